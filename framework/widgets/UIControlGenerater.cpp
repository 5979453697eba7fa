/*
 * Feeds image files to image widgets and sprites, one asynchronous load at a time. The two load
 * calls hand a cached file straight to apply and otherwise append an entry to _pending;
 * processNextImage moves the front entry into _current and starts it in the texture cache, and
 * onImageLoaded applies it and empties _current for the next. A non-null _current.widget is what
 * marks a load as running. The widget reference taken in enqueue travels with the entry and is
 * given back in onImageLoaded or in the destructor. createTextField stands apart and uses none of
 * this state.
 */
#include "UIControlGenerater.h"

#include "NSTextField.h"

#include "2d/Sprite.h"
#include "base/Director.h"
#include "renderer/TextureCache.h"
#include "ui/ImageView.h"

#include <limits>

namespace NSUI {

namespace {

constexpr float kTextFieldWidth = 150.0f;

cocos2d::TextureCache* textureCache()
{
    return cocos2d::Director::getInstance()->getTextureCache();
}

float ratio(float target, float side)
{
    // The zero case is explicit because 0 / 0 would give NaN, and fitScale's comparison could then
    // pick it.
    return side == 0.0f ? std::numeric_limits<float>::infinity() : target / side;
}

// The fitting scale, or false when the image has no size to fit.
bool fitScale(const cocos2d::Size& target, const cocos2d::Size& size, float& scale)
{
    if (size.width == 0.0f && size.height == 0.0f) {
        return false;
    }
    // A target of 100 x 50 and an image of 400 x 100 give 0.25 and 0.5; 0.25 is taken and the
    // image shows at 100 x 25, inside the target on both sides.
    const float byWidth = ratio(target.width, size.width);
    const float byHeight = ratio(target.height, size.height);
    scale = byHeight < byWidth ? byHeight : byWidth;
    return true;
}

} // namespace

UIControlGenerater::~UIControlGenerater()
{
    // The running load's completion must never reach this object.
    if (_loadingCache != nullptr) {
        _loadingCache->unbindImageAsyncForTarget(this);
        _loadingCache->release();
    }
    for (PendingLoad& load : _pending) {
        load.widget->release();
    }
    _pending.clear();
    // The running load was popped from _pending when it started, so the loop above has not
    // released its widget.
    if (_current.widget != nullptr) {
        _current.widget->release();
        _current.widget = nullptr;
    }
}

void UIControlGenerater::loadImageViewAsync(cocos2d::ui::ImageView* widget, const std::string& path,
                                            const cocos2d::Size& targetSize)
{
    if (widget == nullptr) {
        return;
    }
    if (textureCache()->getTextureForKey(path) != nullptr) {
        // Applied within this call, so the entry needs no reference to the widget.
        apply({path, widget, true, FitMode::FIT_TO_TARGET, targetSize, 1.0f});
        return;
    }
    enqueue(path, widget, true, FitMode::FIT_TO_TARGET, targetSize, 1.0f);
}

void UIControlGenerater::loadImageAsync(cocos2d::Sprite* sprite, const std::string& path,
                                        const cocos2d::Size& targetSize, float xScaleFactor)
{
    if (sprite == nullptr) {
        return;
    }
    if (textureCache()->getTextureForKey(path) != nullptr) {
        apply({path, sprite, false, FitMode::FIT_TO_TARGET, targetSize, xScaleFactor});
        return;
    }
    enqueue(path, sprite, false, FitMode::FIT_TO_TARGET, targetSize, xScaleFactor);
}

void UIControlGenerater::queueImageView(cocos2d::ui::ImageView* widget, const std::string& path)
{
    if (widget != nullptr) {
        // TEXTURE_ONLY makes apply skip the fitting, so the zero size and the factor are never
        // read.
        enqueue(path, widget, true, FitMode::TEXTURE_ONLY, cocos2d::Size::ZERO, 1.0f);
    }
}

void UIControlGenerater::enqueue(const std::string& path, cocos2d::Node* widget, bool isImageView, FitMode mode,
                                 const cocos2d::Size& targetSize, float xScaleFactor)
{
    widget->retain();
    _pending.push_back({path, widget, isImageView, mode, targetSize, xScaleFactor});
}

void UIControlGenerater::processNextImage()
{
    if (_pending.empty() || _current.widget != nullptr) {
        return;
    }
    // Copied before the pop, which destroys the queue's own element; the widget reference moves
    // along with the copy.
    _current = _pending.front();
    _pending.pop_front();
    // For a file already cached the callback runs inside this call and ends
    // the load: nothing of _current may be read after it.
    const std::string path = _current.path;
    cocos2d::TextureCache* cache = textureCache();
    if (cache != _loadingCache) {
        // A different cache is adopted only here, where no load is running. It is retained before
        // the old one is let go, and this object's bindings in the old one are dropped, so the
        // destructor has a single cache to clean up.
        cache->retain();
        if (_loadingCache != nullptr) {
            _loadingCache->unbindImageAsyncForTarget(this);
            _loadingCache->release();
        }
        _loadingCache = cache;
    }
    cache->addImageAsync(
        path, [this](cocos2d::Texture2D* texture) { onImageLoaded(texture); }, this);
}

void UIControlGenerater::onImageLoaded(cocos2d::Texture2D* texture)
{
    if (_current.widget == nullptr) {
        return;
    }
    // The entry is taken out and _current cleared before anything is applied, so the generator
    // already counts as idle while apply runs, and the local copy stays valid whatever happens to
    // _current.
    const PendingLoad load = _current;
    _current = PendingLoad();
    if (texture != nullptr) {
        apply(load);
    }
    // Reached for a null texture too, so a failed load gives its reference back. It comes last
    // because it may be the widget's final reference.
    load.widget->release();
}

void UIControlGenerater::apply(const PendingLoad& load)
{
    float scale = 1.0f;
    if (load.isImageView) {
        // The cast relies on isImageView having been set by the caller that knew the widget's
        // type; a wrong flag would go unnoticed here.
        auto* view = static_cast<cocos2d::ui::ImageView*>(load.widget);
        view->loadTexture(load.path, cocos2d::ui::Widget::TextureResType::LOCAL);
        if (load.mode == FitMode::FIT_TO_TARGET && fitScale(load.targetSize, view->getVirtualRendererSize(), scale)) {
            // The scale is set, not multiplied, so applying a second image does not build on the
            // fit of the first.
            view->setScale(scale);
        }
        return;
    }
    auto* sprite = static_cast<cocos2d::Sprite*>(load.widget);
    sprite->setTexture(load.path);
    if (load.mode == FitMode::FIT_TO_TARGET && fitScale(load.targetSize, sprite->getTextureRect().size, scale)) {
        // With a fit of 0.5 and a factor of 2 the sprite gets 1.0 across and 0.5 upright.
        sprite->setScale(scale * load.xScaleFactor, scale);
    }
}

NSTextField* UIControlGenerater::createTextField(const std::string& placeHolder, const cocos2d::Vec2& position,
                                                 int fontSize, const cocos2d::Vec2& anchor)
{
    NSTextField* field = NSTextField::create(placeHolder, cocos2d::Size(kTextFieldWidth, static_cast<float>(fontSize)));
    if (field == nullptr) {
        return nullptr;
    }
    field->setPosition(position);
    field->setAnchorPoint(anchor);
    // The placeholder too: a field made at a size shows all its text at it.
    field->fontSize = fontSize;
    field->placeHolderFontSize = fontSize;
    // The sizes above are stored straight into members, so the string on show is set once more
    // after them; the branch keeps a placeholder a placeholder and text text.
    if (field->isPlaceHolderShown()) {
        field->setPlaceHolder(field->getPlaceHolder());
    } else {
        field->setString(field->getString());
    }
    return field;
}

} // namespace NSUI
