#include "renderer/Image.h"

#include "base/Console.h"

#include <png.h>
// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <cstring>
#include <csetjmp>
#include <jpeglib.h>

#include <cerrno>
#include <memory>

namespace cocos2d {

namespace {

struct FileCloser
{
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// libjpeg reports fatal errors through error_exit, which must not return.
struct JpegErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr info)
{
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

struct PngError
{
    std::string message;
};

void pngErrorHandler(png_structp png, png_const_charp message)
{
    auto* error = static_cast<PngError*>(png_get_error_ptr(png));
    error->message = message != nullptr ? message : "unknown libpng error";
    png_longjmp(png, 1);
}

void pngWarningHandler(png_structp, png_const_charp) {}

} // namespace

bool Image::initWithImageFile(const std::string& fullPath)
{
    _filePath = fullPath;
    _width = _height = 0;
    _fileType = Format::UNKNOWN;

    FilePtr file(std::fopen(fullPath.c_str(), "rb"));
    if (!file) {
        log("Image: cannot open \"%s\": %s", fullPath.c_str(), std::strerror(errno));
        return false;
    }
    unsigned char signature[8] = {};
    const size_t got = std::fread(signature, 1, sizeof(signature), file.get());
    file.reset();

    std::string why;
    bool ok = false;
    if (got >= 8 && png_sig_cmp(signature, 0, 8) == 0) {
        _fileType = Format::PNG;
        ok = readPngHeader(fullPath, why);
    } else if (got >= 3 && signature[0] == 0xFF && signature[1] == 0xD8 && signature[2] == 0xFF) {
        _fileType = Format::JPG;
        ok = readJpegHeader(fullPath, why);
    } else {
        why = got == 0 ? "the file is empty" : "not a PNG or JPEG file";
    }
    if (ok && (_width <= 0 || _height <= 0)) {
        ok = false;
        why = "the image has no pixels";
    }
    if (!ok) {
        log("Image: cannot read \"%s\": %s", fullPath.c_str(), why.c_str());
        _width = _height = 0;
    }
    return ok;
}

bool Image::readPngHeader(const std::string& path, std::string& why)
{
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        why = std::strerror(errno);
        return false;
    }
    PngError error;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, pngErrorHandler,
                                             pngWarningHandler);
    if (png == nullptr) {
        why = "libpng could not allocate a reader";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        why = "libpng could not allocate the header";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        why = error.message;
        return false;
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    _width = static_cast<int>(png_get_image_width(png, info));
    _height = static_cast<int>(png_get_image_height(png, info));
    const int colorType = png_get_color_type(png, info);
    _hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool Image::readJpegHeader(const std::string& path, std::string& why)
{
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        why = std::strerror(errno);
        return false;
    }
    jpeg_decompress_struct info;
    JpegErrorManager error;
    std::memset(&error, 0, sizeof(error));
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = jpegErrorExit;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        why = error.message;
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file.get());
    jpeg_read_header(&info, TRUE);
    _width = static_cast<int>(info.image_width);
    _height = static_cast<int>(info.image_height);
    _hasAlpha = false;
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace cocos2d
