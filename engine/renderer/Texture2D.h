// Texture2D: an image the GPU samples. With a GL context it owns a texture
// object, uploaded on the main thread; in the null renderer it keeps only its
// size (GL name 0). Textures hold premultiplied alpha, so sprites draw with
// ALPHA_PREMULTIPLIED.
//
// Rows are uploaded as given, first row first: the first row of an image file
// (its top) is texture coordinate v = 0.
//
// Created and used on the main thread (the texture cache's loader thread
// decodes Images and never touches a Texture2D).
#pragma once

#include "base/Ref.h"
#include "math/Size.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace cocos2d {

class Image;

class Texture2D : public Ref
{
public:
    enum class PixelFormat : int
    {
        RGBA8888 = 0,
        RGB888 = 1,
        // One alpha byte per pixel (glyphs).
        A8 = 2,
        // Two bytes per pixel: luminance then alpha (GL_LUMINANCE_ALPHA); the
        // image nodes put a 16-bit value's low byte first, its high byte second.
        AI88 = 3,
    };

    // GL enum values (GL_LINEAR, GL_CLAMP_TO_EDGE, ...).
    struct TexParams
    {
        unsigned int minFilter;
        unsigned int magFilter;
        unsigned int wrapS;
        unsigned int wrapT;
    };

    static int bytesPerPixel(PixelFormat format);

    Texture2D();
    ~Texture2D() override;

    bool initWithImage(const Image* image);
    // data holds pixelsWide x pixelsHigh pixels of the format, rows packed;
    // contentSize is the part shown, in points. False (logged) for a length
    // that does not match, a size the driver cannot hold or a failed upload.
    bool initWithData(const void* data, size_t dataLen, PixelFormat pixelFormat, int pixelsWide, int pixelsHigh,
                      const Size& contentSize);
    // New pixels, in the texture's format, for the width x height rectangle
    // at (offsetX, offsetY) of a texture made by initWithData: the GL
    // texture stays. False (nothing changes) for a rectangle outside it.
    bool updateWithData(const void* data, int offsetX, int offsetY, int width, int height);
    // A texture of that size whose contents the caller provides (an image
    // node's processor output); null mode keeps the size only.
    bool initWithSize(int pixelsWide, int pixelsHigh);

    int getPixelsWide() const { return _pixelsWide; }
    int getPixelsHigh() const { return _pixelsHigh; }
    PixelFormat getPixelFormat() const { return _pixelFormat; }
    // In points; the content scale is 1, so points are pixels.
    Size getContentSize() const { return _contentSize; }
    Size getContentSizeInPixels() const { return _contentSize; }
    // The GL texture object; 0 in the null renderer.
    unsigned int getName() const { return _name; }
    bool hasPremultipliedAlpha() const { return _hasPremultipliedAlpha; }
    bool hasAlpha() const { return _hasAlpha; }

    // Sampling: nearest (alias) or linear (antialias), clamped to the edge.
    void setAliasTexParameters();
    void setAntiAliasTexParameters();
    bool isAntialiased() const { return _antialias; }
    void setTexParameters(const TexParams& params);

    // The file it was loaded from, empty for textures made in memory.
    const std::string& getPath() const { return _path; }
    void setPath(const std::string& path) { _path = path; }

private:
    bool upload(const void* data, PixelFormat format, int pixelsWide, int pixelsHigh);
    void releaseGLTexture();

    int _pixelsWide = 0;
    int _pixelsHigh = 0;
    Size _contentSize;
    PixelFormat _pixelFormat = PixelFormat::RGBA8888;
    unsigned int _name = 0;
    uint32_t _generation = 0; // the GL context _name belongs to
    bool _hasPremultipliedAlpha = true;
    bool _hasAlpha = true;
    bool _antialias = true;
    std::string _path;
};

} // namespace cocos2d
