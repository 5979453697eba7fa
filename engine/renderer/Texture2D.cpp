/*
 * Creates, fills and configures one GL texture, or records just its dimensions when there is no
 * context. initWithImage() passes decoded pixels to initWithData(), which checks the buffer and
 * calls upload(); the size and format fields change only after that succeeds. The GL name is kept
 * together with the generation of the context that made it, and updateWithData() and
 * setTexParameters() leave GL alone when the two no longer match. The _antialias flag outlives the
 * GL object, so a later upload picks the same kind of filter.
 */
#include "renderer/Texture2D.h"

#include "base/Configuration.h"
#include "base/Console.h"
#include "base/Director.h"
#include "renderer/GLStateCache.h"
#include "renderer/Image.h"

#include <GL/glew.h>

namespace cocos2d {

namespace {

const char* formatName(Texture2D::PixelFormat format)
{
    switch (format) {
    case Texture2D::PixelFormat::RGBA8888: return "RGBA8888";
    case Texture2D::PixelFormat::RGB888: return "RGB888";
    case Texture2D::PixelFormat::A8: return "A8";
    case Texture2D::PixelFormat::AI88: return "AI88";
    }
    return "unknown";
}

// upload() uses this value both as the internal format and as the layout of the incoming pixels.
// It has to agree with bytesPerPixel(): a new format needs a case in both, or GL reads a different
// number of bytes than initWithData() checked.
GLenum glFormat(Texture2D::PixelFormat format)
{
    switch (format) {
    case Texture2D::PixelFormat::RGBA8888: return GL_RGBA;
    case Texture2D::PixelFormat::RGB888: return GL_RGB;
    case Texture2D::PixelFormat::A8: return GL_ALPHA;
    case Texture2D::PixelFormat::AI88: return GL_LUMINANCE_ALPHA;
    }
    return GL_RGBA;
}

} // namespace

int Texture2D::bytesPerPixel(PixelFormat format)
{
    switch (format) {
    case PixelFormat::RGBA8888: return 4;
    case PixelFormat::RGB888: return 3;
    case PixelFormat::A8: return 1;
    case PixelFormat::AI88: return 2;
    }
    return 4;
}

Texture2D::Texture2D() = default;

Texture2D::~Texture2D()
{
    releaseGLTexture();
}

// The generation goes along with the name so that the state cache can tell which context the name
// came from. Zeroing _name afterwards makes updateWithData() refuse and setTexParameters() skip
// its GL calls until the next upload.
void Texture2D::releaseGLTexture()
{
    GL::deleteTexture(_name, _generation);
    _name = 0;
    _generation = 0;
}

bool Texture2D::initWithImage(const Image* image)
{
    if (image == nullptr || image->getWidth() <= 0 || image->getHeight() <= 0) {
        log("Texture2D: cannot make a texture of %s: the image is empty",
            image != nullptr ? image->getFilePath().c_str() : "a null image");
        return false;
    }
    const Size size(static_cast<float>(image->getWidth()), static_cast<float>(image->getHeight()));
    // Sizes only (the null renderer) need no pixels.
    if (!GL::isContextReady()) {
        _pixelsWide = image->getWidth();
        _pixelsHigh = image->getHeight();
        _contentSize = size;
        _pixelFormat = image->getRenderFormat();
    } else if (!initWithData(image->getData(), image->getDataLen(), image->getRenderFormat(), image->getWidth(),
                             image->getHeight(), size)) {
        return false;
    }
    // Replaces the value initWithData() derived from the format alone: an RGBA image may still
    // report that it has no alpha.
    _hasAlpha = image->hasAlpha();
    _hasPremultipliedAlpha = true; // JPEG and RGB have alpha 1, PNG alpha was premultiplied
    _path = image->getFilePath();
    return true;
}

// The buffer is checked even without a context, so the null renderer refuses a short one too. A
// longer buffer is accepted and its tail ignored.
bool Texture2D::initWithData(const void* data, size_t dataLen, PixelFormat pixelFormat, int pixelsWide,
                             int pixelsHigh, const Size& contentSize)
{
    if (pixelsWide <= 0 || pixelsHigh <= 0) {
        log("Texture2D: cannot make a %d x %d %s texture: the size must be positive", pixelsWide, pixelsHigh,
            formatName(pixelFormat));
        return false;
    }
    // A 2 x 2 RGB888 texture needs 2 * 2 * 3 = 12 bytes. The factors are widened to size_t first,
    // so the product is not computed in int.
    const size_t needed = static_cast<size_t>(pixelsWide) * static_cast<size_t>(pixelsHigh) *
                          static_cast<size_t>(bytesPerPixel(pixelFormat));
    if (data == nullptr || dataLen < needed) {
        log("Texture2D: cannot make a %d x %d %s texture from %zu bytes: %zu are needed", pixelsWide, pixelsHigh,
            formatName(pixelFormat), data == nullptr ? size_t(0) : dataLen, needed);
        return false;
    }
    if (GL::isContextReady() && !upload(data, pixelFormat, pixelsWide, pixelsHigh)) {
        return false;
    }
    _pixelsWide = pixelsWide;
    _pixelsHigh = pixelsHigh;
    _contentSize = contentSize;
    _pixelFormat = pixelFormat;
    _hasAlpha = pixelFormat != PixelFormat::RGB888;
    _hasPremultipliedAlpha = true;
    return true;
}

// Replaces the GL object with a new one holding the given pixels. An oversized request is refused
// before the old object is released; if the driver refuses later, the old one is already gone and
// _name stays 0.
bool Texture2D::upload(const void* data, PixelFormat format, int pixelsWide, int pixelsHigh)
{
    const int maxSize = Configuration::getInstance()->getMaxTextureSize();
    // A limit of 0 or less skips this check and leaves the decision to the driver.
    if (maxSize > 0 && (pixelsWide > maxSize || pixelsHigh > maxSize)) {
        log("Texture2D: refused a %d x %d %s texture: the driver takes at most %d pixels a side", pixelsWide,
            pixelsHigh, formatName(format), maxSize);
        return false;
    }
    releaseGLTexture();
    // Clears errors left by earlier GL calls, so that the check after glTexImage2D reports this
    // upload and not something older.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    GL::bindTexture2D(name);
    // Rows are packed. A 3-pixel RGB888 row is 9 bytes, but GL's default alignment of 4 would step
    // 12, shearing the picture and reading past the buffer.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLenum f = glFormat(format);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(f), pixelsWide, pixelsHigh, 0, f, GL_UNSIGNED_BYTE, data);
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        log("Texture2D: the driver refused a %d x %d %s texture: GL error 0x%04x", pixelsWide, pixelsHigh,
            formatName(format), error);
        // The new name has not been stored in _name yet, so releaseGLTexture() would not find it;
        // it is deleted here directly.
        GL::deleteTexture(name, GL::contextGeneration());
        return false;
    }
    _name = name;
    _generation = GL::contextGeneration();
    const GLint filter = _antialias ? GL_LINEAR : GL_NEAREST;
    // No mipmaps are uploaded, and GL's default minifying filter expects them: without a plain
    // filter set here the texture would be incomplete and not sample properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // A texture filled again in place changes what its sprites show.
    Director::requestRedraw();
    return true;
}

// The rectangle may touch the far edges: in a 64-pixel-wide texture, offsetX 60 with width 4
// passes and width 5 is refused. The data must hold width * height packed pixels; its length is
// not passed, so it cannot be checked here.
bool Texture2D::updateWithData(const void* data, int offsetX, int offsetY, int width, int height)
{
    if (data == nullptr || width <= 0 || height <= 0 || offsetX < 0 || offsetY < 0 ||
        offsetX + width > _pixelsWide || offsetY + height > _pixelsHigh) {
        return false;
    }
    // The null renderer keeps no pixels, so a valid rectangle counts as updated.
    if (!GL::isContextReady()) {
        return true;
    }
    // A name from an earlier context may mean nothing, or a different texture, in the current one.
    if (_name == 0 || _generation != GL::contextGeneration()) {
        return false;
    }
    GL::bindTexture2D(_name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, offsetX, offsetY, width, height, glFormat(_pixelFormat), GL_UNSIGNED_BYTE,
                    data);
    return true;
}

// Records the dimensions and makes no GL call; _name, _generation and the pixel format keep their
// values.
bool Texture2D::initWithSize(int pixelsWide, int pixelsHigh)
{
    if (pixelsWide <= 0 || pixelsHigh <= 0) {
        log("Texture2D: cannot make a %d x %d texture: the size must be positive", pixelsWide, pixelsHigh);
        return false;
    }
    _pixelsWide = pixelsWide;
    _pixelsHigh = pixelsHigh;
    _contentSize = Size(static_cast<float>(pixelsWide), static_cast<float>(pixelsHigh));
    return true;
}

void Texture2D::setAliasTexParameters()
{
    _antialias = false;
    setTexParameters({GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE});
}

void Texture2D::setAntiAliasTexParameters()
{
    _antialias = true;
    setTexParameters({GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE});
}

// The flag is stored even when there is no live GL texture, so a choice made before the upload
// still takes effect. Only the flag is remembered: upload() uses one filter for both directions
// and clamps at the edges, whatever other parameters were set before.
void Texture2D::setTexParameters(const TexParams& params)
{
    _antialias = params.magFilter != GL_NEAREST;
    if (_name == 0 || _generation != GL::contextGeneration()) {
        return;
    }
    GL::bindTexture2D(_name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(params.minFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(params.magFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(params.wrapS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(params.wrapT));
}

} // namespace cocos2d
