#include "renderer/Texture2D.h"

#include "base/Console.h"
#include "renderer/Image.h"

namespace cocos2d {

Texture2D::Texture2D() = default;

Texture2D::~Texture2D() = default;

bool Texture2D::initWithImage(const Image* image)
{
    if (image == nullptr || image->getWidth() <= 0 || image->getHeight() <= 0) {
        log("Texture2D: cannot make a texture of %s: the image is empty",
            image != nullptr ? image->getFilePath().c_str() : "a null image");
        return false;
    }
    _pixelsWide = image->getWidth();
    _pixelsHigh = image->getHeight();
    _hasAlpha = image->hasAlpha();
    _path = image->getFilePath();
    return true;
}

bool Texture2D::initWithSize(int pixelsWide, int pixelsHigh)
{
    if (pixelsWide <= 0 || pixelsHigh <= 0) {
        log("Texture2D: cannot make a %d x %d texture: the size must be positive", pixelsWide, pixelsHigh);
        return false;
    }
    _pixelsWide = pixelsWide;
    _pixelsHigh = pixelsHigh;
    return true;
}

} // namespace cocos2d
