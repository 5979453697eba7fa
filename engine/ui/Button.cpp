/*
 * Draws a button from three sprites and a title label held as protected children, and chooses
 * which sprite shows by state. Loading an image stores that sprite's content size, and the normal
 * image or the title then gives the size passed to updateContentSizeWithTextureSize. Once the
 * sprites exist, onSizeChanged replays the hook for the current state, and the press-state hooks
 * all end in showRenderer, which sets visibility and refits the three sprites. The loaders and
 * title setters use the renderers unchecked, so initRenderer has to run before them.
 */
#include "ui/Button.h"

#include "2d/Label.h"
#include "2d/Sprite.h"
#include "ui/RendererFit.h"

namespace cocos2d {
namespace ui {

namespace {
// The three images can share one z order because showRenderer leaves one of them visible; the
// title sits one step higher and draws over it.
constexpr int kRendererZ = -2;
constexpr int kTitleZ = -1;
const Color3B kDisabledTint(128, 128, 128);

// A size with a zero side counts as no image: 40 x 20 passes, 40 x 0 and 0 x 0 do not. The pressed
// and disabled states then fall back to the normal sprite.
bool hasImage(const Size& size)
{
    return size.width > 0.0f && size.height > 0.0f;
}
} // namespace

Button* Button::create()
{
    // A new object starts with one reference. On failure release() gives it up; on success the
    // autorelease pool takes it over, so the caller must retain the button or add it to a parent
    // to keep it.
    auto* button = new Button();
    if (!button->init()) {
        button->release();
        return nullptr;
    }
    button->autorelease();
    return button;
}

Button* Button::create(const std::string& normalImage, const std::string& selectedImage,
                       const std::string& disableImage, TextureResType type)
{
    auto* button = new Button();
    if (!button->init(normalImage, selectedImage, disableImage, type)) {
        button->release();
        return nullptr;
    }
    button->autorelease();
    return button;
}

bool Button::init()
{
    return init("", "", "", TextureResType::LOCAL);
}

bool Button::init(const std::string& normalImage, const std::string& selectedImage,
                  const std::string& disableImage, TextureResType type)
{
    // Has to succeed before loadTextures, which works on the sprites made by initRenderer.
    if (!Widget::init()) {
        return false;
    }
    setTouchEnabled(true);
    loadTextures(normalImage, selectedImage, disableImage, type);
    return true;
}

void Button::initRenderer()
{
    _buttonNormalRenderer = Sprite::create();
    _buttonClickedRenderer = Sprite::create();
    _buttonDisabledRenderer = Sprite::create();
    _titleRenderer = Label::create();
    _titleRenderer->setSystemFontSize(14.0f);
    // onSizeChanged tests just the normal sprite for null, so all four renderers are created
    // before the first one is added.
    addProtectedChild(_buttonNormalRenderer, kRendererZ, -1);
    addProtectedChild(_buttonClickedRenderer, kRendererZ, -1);
    addProtectedChild(_buttonDisabledRenderer, kRendererZ, -1);
    addProtectedChild(_titleRenderer, kTitleZ, -1);
    _buttonClickedRenderer->setVisible(false);
    _buttonDisabledRenderer->setVisible(false);
}

void Button::loadTextures(const std::string& normal, const std::string& selected, const std::string& disabled,
                          TextureResType type)
{
    loadTextureNormal(normal, type);
    loadTexturePressed(selected, type);
    loadTextureDisabled(disabled, type);
}

void Button::loadTextureNormal(const std::string& normal, TextureResType type)
{
    loadSpriteTexture(_buttonNormalRenderer, normal);
    _normalTextureSize = _buttonNormalRenderer->getContentSize();
    // Reads _normalTextureSize through getVirtualRendererSize, so the new size must be stored
    // first. Of the three images, this one alone can resize the button.
    updateContentSizeWithTextureSize(getVirtualRendererSize());
}

void Button::loadTexturePressed(const std::string& selected, TextureResType type)
{
    loadSpriteTexture(_buttonClickedRenderer, selected);
    _pressedTextureSize = _buttonClickedRenderer->getContentSize();
    // The button keeps its size here; the call reapplies the current state, so a button held down
    // changes from the normal sprite to the new pressed image at once.
    onSizeChanged();
}

void Button::loadTextureDisabled(const std::string& disabled, TextureResType type)
{
    loadSpriteTexture(_buttonDisabledRenderer, disabled);
    _disabledTextureSize = _buttonDisabledRenderer->getContentSize();
    // Reapplies the state as well: a disabled button showing the tinted normal sprite switches to
    // its own image and loses the tint.
    onSizeChanged();
}

// ---- Title -------------------------------------------------------------------------

void Button::setTitleText(const std::string& text)
{
    _titleRenderer->setString(text);
    // The title decides the size while there is no normal image, so changes to its text, font or
    // font size all recompute it.
    updateContentSizeWithTextureSize(getVirtualRendererSize());
}

const std::string& Button::getTitleText() const
{
    return _titleRenderer->getString();
}

void Button::setTitleColor(const Color3B& color)
{
    _titleRenderer->setTextColor(Color4B(color));
}

Color3B Button::getTitleColor() const
{
    return Color3B(_titleRenderer->getTextColor());
}

void Button::setTitleFontSize(float size)
{
    _titleRenderer->setSystemFontSize(size);
    updateContentSizeWithTextureSize(getVirtualRendererSize());
}

float Button::getTitleFontSize() const
{
    return _titleRenderer->getSystemFontSize();
}

void Button::setTitleFontName(const std::string& name)
{
    _titleRenderer->setSystemFontName(name);
    updateContentSizeWithTextureSize(getVirtualRendererSize());
}

const std::string& Button::getTitleFontName() const
{
    return _titleRenderer->getSystemFontName();
}

// ---- States --------------------------------------------------------------------------

void Button::setPressedActionEnabled(bool enabled)
{
    _pressedActionEnabled = enabled;
}

// The null test covers a call made before initRenderer. With a 120 x 40 image and a 200 x 30 title
// the result is 120 x 40; without the image it is 200 x 30.
Size Button::getVirtualRendererSize() const
{
    // A button without an image is as large as its title.
    if (!hasImage(_normalTextureSize) && _titleRenderer != nullptr && !_titleRenderer->getString().empty()) {
        return _titleRenderer->getContentSize();
    }
    return _normalTextureSize;
}

// Answers by state alone, disabled before highlighted, even while a hook is showing the normal
// sprite in place of a missing image.
Node* Button::getVirtualRenderer()
{
    if (!_enabled) {
        return _buttonDisabledRenderer;
    }
    return _highlighted ? _buttonClickedRenderer : _buttonNormalRenderer;
}

void Button::showRenderer(Sprite* shown, float zoom)
{
    _buttonNormalRenderer->setVisible(shown == _buttonNormalRenderer);
    _buttonClickedRenderer->setVisible(shown == _buttonClickedRenderer);
    _buttonDisabledRenderer->setVisible(shown == _buttonDisabledRenderer);
    // Zoom goes to the shown sprite and the title, while hidden sprites are fitted at 1. The
    // disabled sprite is never zoomed.
    fitRenderer(_buttonNormalRenderer, _normalTextureSize, _contentSize, _ignoreSize,
                shown == _buttonNormalRenderer ? zoom : 1.0f);
    fitRenderer(_buttonClickedRenderer, _pressedTextureSize, _contentSize, _ignoreSize,
                shown == _buttonClickedRenderer ? zoom : 1.0f);
    fitRenderer(_buttonDisabledRenderer, _disabledTextureSize, _contentSize, _ignoreSize, 1.0f);
    _titleRenderer->setScale(zoom);
    _titleRenderer->setPosition(Vec2(_contentSize.width * 0.5f, _contentSize.height * 0.5f));
}

void Button::onPressStateChangedToNormal()
{
    _buttonNormalRenderer->setColor(Color3B::WHITE);
    showRenderer(_buttonNormalRenderer, 1.0f);
}

void Button::onPressStateChangedToPressed()
{
    // Clears the tint that the disabled state may have left on the normal sprite.
    _buttonNormalRenderer->setColor(Color3B::WHITE);
    const float zoom = _pressedActionEnabled ? 1.0f + _zoomScale : 1.0f;
    showRenderer(hasImage(_pressedTextureSize) ? _buttonClickedRenderer : _buttonNormalRenderer, zoom);
}

void Button::onPressStateChangedToDisabled()
{
    if (hasImage(_disabledTextureSize)) {
        _buttonNormalRenderer->setColor(Color3B::WHITE);
        showRenderer(_buttonDisabledRenderer, 1.0f);
    } else {
        // The tint stays on the sprite until another hook sets it back to white, which is why each
        // of them does so.
        _buttonNormalRenderer->setColor(kDisabledTint);
        showRenderer(_buttonNormalRenderer, 1.0f);
    }
}

void Button::onSizeChanged()
{
    Widget::onSizeChanged();
    // A size change can arrive before initRenderer has made the sprites; there is nothing to fit
    // then.
    if (_buttonNormalRenderer == nullptr) {
        return;
    }
    if (!_enabled) {
        onPressStateChangedToDisabled();
    } else if (_highlighted) {
        onPressStateChangedToPressed();
    } else {
        onPressStateChangedToNormal();
    }
}

void Button::onFlipChanged()
{
    // All three sprites are mirrored, so a later state change keeps the flip. The title is left
    // readable.
    for (Sprite* renderer : {_buttonNormalRenderer, _buttonClickedRenderer, _buttonDisabledRenderer}) {
        renderer->setFlippedX(_flippedX);
        renderer->setFlippedY(_flippedY);
    }
}

} // namespace ui
} // namespace cocos2d
