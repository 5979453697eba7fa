/*
 * Shows one image through a sprite held as a protected child. loadTexture takes the natural size
 * from the sprite, and onSizeChanged fits the sprite to the widget's content size. The sprite must
 * exist before loadTexture or onFlipChanged runs, as neither checks for null.
 */
#include "ui/ImageView.h"

#include "2d/Sprite.h"
#include "ui/RendererFit.h"

namespace cocos2d {
namespace ui {

namespace {
constexpr int kImageRendererZ = -1;
} // namespace

ImageView* ImageView::create()
{
    auto* view = new ImageView();
    if (!view->init()) {
        view->release();
        return nullptr;
    }
    view->autorelease();
    return view;
}

ImageView* ImageView::create(const std::string& file, TextureResType type)
{
    auto* view = new ImageView();
    if (!view->init(file, type)) {
        view->release();
        return nullptr;
    }
    view->autorelease();
    return view;
}

bool ImageView::init()
{
    return Widget::init();
}

bool ImageView::init(const std::string& file, TextureResType type)
{
    if (!Widget::init()) {
        return false;
    }
    loadTexture(file, type);
    return true;
}

void ImageView::initRenderer()
{
    _imageRenderer = Sprite::create();
    addProtectedChild(_imageRenderer, kImageRendererZ, -1);
}

void ImageView::loadTexture(const std::string& file, TextureResType type)
{
    // Stored whatever the load's result, so getTextureFile returns the last name asked for.
    _textureFile = file;
    loadSpriteTexture(_imageRenderer, file);
    // Read after the load, when the sprite has the new image's size.
    _imageTextureSize = _imageRenderer->getContentSize();
    updateContentSizeWithTextureSize(_imageTextureSize);
}

Node* ImageView::getVirtualRenderer()
{
    return _imageRenderer;
}

void ImageView::onSizeChanged()
{
    Widget::onSizeChanged();
    // Skips size changes that come before initRenderer.
    if (_imageRenderer != nullptr) {
        fitRenderer(_imageRenderer, _imageTextureSize, _contentSize, _ignoreSize, 1.0f);
    }
}

void ImageView::onFlipChanged()
{
    _imageRenderer->setFlippedX(_flippedX);
    _imageRenderer->setFlippedY(_flippedY);
}

} // namespace ui
} // namespace cocos2d
