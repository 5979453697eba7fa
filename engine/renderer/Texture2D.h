// Texture2D: an image the GPU samples. In the null renderer it keeps only its
// size (no pixels, GL name 0); the OpenGL backend adds the upload. Textures
// hold premultiplied alpha, so sprites draw with ALPHA_PREMULTIPLIED.
//
// Created and used on the main thread (the texture cache's loader thread only
// reads image headers and never touches a Texture2D).
#pragma once

#include "base/Ref.h"
#include "math/Size.h"

#include <string>

namespace cocos2d {

class Image;

class Texture2D : public Ref
{
public:
    Texture2D();
    ~Texture2D() override;

    bool initWithImage(const Image* image);
    // A texture of that size whose contents the caller provides (an image
    // node's processor output); null mode keeps the size only.
    bool initWithSize(int pixelsWide, int pixelsHigh);

    int getPixelsWide() const { return _pixelsWide; }
    int getPixelsHigh() const { return _pixelsHigh; }
    // In points; the content scale is 1, so points are pixels.
    Size getContentSize() const { return Size(static_cast<float>(_pixelsWide), static_cast<float>(_pixelsHigh)); }
    Size getContentSizeInPixels() const { return getContentSize(); }
    // The GL texture object; 0 in the null renderer.
    unsigned int getName() const { return _name; }
    bool hasPremultipliedAlpha() const { return _hasPremultipliedAlpha; }
    bool hasAlpha() const { return _hasAlpha; }

    // Sampling: nearest (alias) or linear (antialias). Recorded for the backend.
    void setAliasTexParameters() { _antialias = false; }
    void setAntiAliasTexParameters() { _antialias = true; }
    bool isAntialiased() const { return _antialias; }

    // The file it was loaded from, empty for textures made in memory.
    const std::string& getPath() const { return _path; }
    void setPath(const std::string& path) { _path = path; }

private:
    int _pixelsWide = 0;
    int _pixelsHigh = 0;
    unsigned int _name = 0;
    bool _hasPremultipliedAlpha = true;
    bool _hasAlpha = true;
    bool _antialias = true;
    std::string _path;
};

} // namespace cocos2d
