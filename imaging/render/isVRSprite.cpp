/*
 * Holds the newest rendered image as pending pixels and moves it into a texture when the sprite is
 * drawn. setImage replaces the pending pixels and sets rectangle and scale; draw calls upload,
 * which reuses the kept texture or makes another. A pending width above 0 is the signal between
 * them.
 */
#include "isVRSprite.h"

#include "renderer/Texture2D.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace isImageSDK {

isVRSprite* isVRSprite::create(const std::string& placeholder)
{
    auto* sprite = new (std::nothrow) isVRSprite();
    if (sprite == nullptr) {
        return nullptr;
    }
    if (!sprite->initWithFile(placeholder) && !sprite->init()) {
        delete sprite;
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

void isVRSprite::setImage(std::vector<unsigned char>&& rgb, int32_t width, int32_t height, float scaleX, float scaleY)
{
    // Checked before the move, so a refused image stays with the caller and the older pending one
    // survives.
    if (width < 1 || height < 1 || rgb.size() < static_cast<size_t>(width) * height * 3) {
        return;
    }
    _pending = std::move(rgb);
    _pendingWidth = width;
    _pendingHeight = height;
    // Recovers the full viewport size from the reduced image: 256 pixels at scale 2 give 512.
    _viewportWidth = static_cast<int32_t>(std::lround(width * scaleX));
    _viewportHeight = static_cast<int32_t>(std::lround(height * scaleY));
    setTextureRect(cocos2d::Rect(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)));
    setScale(scaleX, scaleY);
    // An image of the same size changes neither: the upload waits for a draw.
    setNeedsRedraw();
}

void isVRSprite::upload()
{
    const int32_t width = _pendingWidth;
    const int32_t height = _pendingHeight;
    // Cleared before the attempt, so an upload that fails is not repeated at each later draw.
    _pendingWidth = 0;
    _pendingHeight = 0;
    const cocos2d::Rect rect(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
    // _image is an unretained pointer, valid only while it is still the sprite's texture. The
    // comparison must come before the call, in case another texture has been set.
    if (_image != nullptr && _image == _texture && _image->updateWithData(_pending.data(), 0, 0, width, height)) {
        ++_uploadCount;
        setTextureRect(rect);
        return;
    }
    auto* texture = new (std::nothrow) cocos2d::Texture2D();
    if (texture == nullptr) {
        return;
    }
    // The size of the whole viewport (the image at full resolution), or of
    // the kept texture when larger: made again only when the pane grows.
    const bool kept = _image != nullptr && _image == _texture;
    // Each side takes its own maximum, so growing one does not shrink the other: a kept 800 x 600
    // texture and a 700 x 900 viewport give 800 x 900 for an image within them.
    const int32_t textureWidth = std::max({width, _viewportWidth, kept ? _image->getPixelsWide() : 0});
    const int32_t textureHeight = std::max({height, _viewportHeight, kept ? _image->getPixelsHigh() : 0});
    bool made = false;
    if (textureWidth == width && textureHeight == height) {
        made = texture->initWithData(_pending.data(), _pending.size(), cocos2d::Texture2D::PixelFormat::RGB888, width,
                                     height, rect.size);
    } else {
        // The larger texture starts out black, and the image then fills its top-left corner.
        std::vector<unsigned char> blank(static_cast<size_t>(textureWidth) * textureHeight * 3, 0);
        made = texture->initWithData(blank.data(), blank.size(), cocos2d::Texture2D::PixelFormat::RGB888,
                                     textureWidth, textureHeight,
                                     cocos2d::Size(static_cast<float>(textureWidth), static_cast<float>(textureHeight))) &&
               texture->updateWithData(_pending.data(), 0, 0, width, height);
    }
    if (!made) {
        texture->release();
        return;
    }
    ++_uploadCount;
    ++_textureCount;
    setTexture(texture);
    texture->release(); // the sprite holds it
    _image = texture;
    // Set after setTexture, because texture coordinates are worked out from the current texture's
    // size.
    setTextureRect(rect);
}

void isVRSprite::draw(cocos2d::Renderer* renderer, const cocos2d::Mat4& transform, uint32_t flags)
{
    if (_pendingWidth > 0) {
        upload();
    }
    cocos2d::Sprite::draw(renderer, transform, flags);
}

} // namespace isImageSDK
