/*
 * Reads and writes PNG and JPEG pictures through libpng and libjpeg, with one pixel buffer of
 * tight 8-bit RGB or RGBA rows between them. Loading picks the decoder from the file's first
 * bytes, saving picks the encoder from the path's extension. Decoders fill the buffer and
 * premultiply PNG alpha; encoders take a converted copy from rowsForEncoder, so saving leaves the
 * image unchanged. Both libraries report fatal errors by longjmp into the function that called
 * them, which frees the library state and returns a reason. The public methods log that reason.
 */
#include "renderer/Image.h"

#include "base/Console.h"

#include <png.h>
// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <cstring>
#include <csetjmp>
#include <jpeglib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>

namespace cocos2d {

namespace {

constexpr int kJpegQuality = 90;
// Larger images are refused before any allocation: a corrupt header must not
// ask for gigabytes.
constexpr long long kMaxPixels = 1LL << 28;

// Lets FilePtr close the file on each return path, including those reached by a longjmp into the
// function that owns it. unique_ptr skips the deleter for a null pointer, so a failed fopen needs
// no extra care.
struct FileCloser
{
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// libjpeg reports fatal errors through error_exit, which must not return.
struct JpegErrorManager
{
    // Must stay the first member: libjpeg knows only the address of base, and jpegErrorExit casts
    // that address back to the whole struct.
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Formats the message before jumping, because the caller destroys the libjpeg object right after
// landing and then reads only manager->message.
void jpegErrorExit(j_common_ptr info)
{
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

// Corrupt-data warnings become errors: a picture with holes is not loaded.
void jpegEmitMessage(j_common_ptr info, int level)
{
    // libjpeg passes -1 for a corrupt-data warning and 0 or more for trace messages, which are
    // dropped here.
    if (level < 0) {
        jpegErrorExit(info);
    }
}

// Lives in the function that calls libpng, so the text outlasts both the jump and the destroyed
// png struct.
struct PngError
{
    std::string message;
};

// libpng requires that an error handler does not return. The text is stored first, then control
// goes to the setjmp of the running decodePng or writePng.
void pngErrorHandler(png_structp png, png_const_charp message)
{
    auto* error = static_cast<PngError*>(png_get_error_ptr(png));
    error->message = message != nullptr ? message : "unknown libpng error";
    png_longjmp(png, 1);
}

// Unlike JPEG warnings, libpng warnings neither stop the work nor reach the log.
void pngWarningHandler(png_structp, png_const_charp) {}

// Returns the extension without its dot, in lower case: "a/b.PNG" gives "png". A dot that belongs
// to a directory does not count, so "dir.v2/photo" gives an empty string.
std::string lowerExtension(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return std::string();
    }
    std::string ext = path.substr(dot + 1);
    // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
    // char can hold for non-ASCII bytes.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

} // namespace

// Drops the previous picture first, so a failed load never leaves old pixels behind. The content
// decides the format; the extension is not looked at.
bool Image::initWithImageFile(const std::string& fullPath)
{
    _filePath = fullPath;
    _width = _height = 0;
    _fileType = Format::UNKNOWN;
    _data.clear();

    FilePtr file(std::fopen(fullPath.c_str(), "rb"));
    if (!file) {
        log("Image: cannot open \"%s\": %s", fullPath.c_str(), std::strerror(errno));
        return false;
    }
    unsigned char signature[8] = {};
    const size_t got = std::fread(signature, 1, sizeof(signature), file.get());
    // The decoders open the path again themselves and so start at byte 0, with the signature still
    // to be read.
    file.reset();

    std::string why;
    bool ok = false;
    // got is checked before the bytes are compared, so a file shorter than a signature falls
    // through to the error text.
    if (got >= 8 && png_sig_cmp(signature, 0, 8) == 0) {
        _fileType = Format::PNG;
        ok = decodePng(fullPath, why);
    } else if (got >= 3 && signature[0] == 0xFF && signature[1] == 0xD8 && signature[2] == 0xFF) {
        _fileType = Format::JPG;
        ok = decodeJpeg(fullPath, why);
    } else {
        why = got == 0 ? "the file is empty" : "not a PNG or JPEG file";
    }
    if (!ok) {
        log("Image: cannot read \"%s\": %s", fullPath.c_str(), why.c_str());
        // A decoder may have sized or partly filled _data before it failed. _fileType keeps the
        // format that the signature showed.
        _width = _height = 0;
        _data.clear();
    }
    return ok;
}

bool Image::initWithRawData(const unsigned char* data, size_t dataLen, int width, int height, bool hasAlpha,
                            bool premultipliedAlpha)
{
    // Zero stands for an unusable size. A 2x2 picture needs 12 bytes as RGB and 16 as RGBA; any
    // other dataLen is refused, and the image then keeps its former content.
    const size_t expected =
        width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) * (hasAlpha ? 4 : 3) : 0;
    if (data == nullptr || expected == 0 || dataLen != expected) {
        log("Image: cannot take %dx%d %s pixels from %zu bytes: %zu are needed", width, height,
            hasAlpha ? "RGBA" : "RGB", dataLen, expected);
        return false;
    }
    _width = width;
    _height = height;
    _hasAlpha = hasAlpha;
    // Without an alpha channel the flag is forced off, whatever the caller passed.
    _premultipliedAlpha = hasAlpha && premultipliedAlpha;
    _fileType = Format::RAW_DATA;
    _data.assign(data, data + dataLen);
    _filePath.clear();
    return true;
}

// Fills _data and the size and alpha fields, or returns false with the reason in why.
// initWithImageFile cleans up after a failure.
bool Image::decodePng(const std::string& path, std::string& why)
{
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        why = std::strerror(errno);
        return false;
    }
    PngError error;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, pngErrorHandler, pngWarningHandler);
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
    std::vector<png_bytep> rows;
    // An error in any libpng call below lands here. file, error and rows are declared above this
    // point, so the jump skips no destructor and they are released on return.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        why = error.message;
        return false;
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // The product is formed in 64 bits, where it cannot overflow. The limit is 268435456 pixels:
    // 16384x16384 just passes, which is 1 GiB as RGBA.
    if (width == 0 || height == 0 || static_cast<long long>(width) * height > kMaxPixels) {
        png_destroy_read_struct(&png, &info, nullptr);
        why = "the image size " + std::to_string(width) + "x" + std::to_string(height) + " is out of range";
        return false;
    }
    const int colorType = png_get_color_type(png, info);
    // A tRNS chunk gives transparency to images without an alpha channel, such as palette ones;
    // png_set_expand turns it into real alpha, so it counts as alpha here.
    const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // Everything becomes 8-bit RGB or RGBA.
    png_set_expand(png);
    png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    }
    png_set_interlace_handling(png);
    // Must follow all the transformations above, as it makes png_get_rowbytes report the converted
    // row size.
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    const size_t channels = alpha ? 4 : 3;
    // The buffer size and the four-byte steps of the premultiply loop rest on this layout, so
    // anything else is refused before allocation.
    if (rowBytes != width * channels) {
        png_destroy_read_struct(&png, &info, nullptr);
        why = "unexpected row layout after conversion";
        return false;
    }
    _data.assign(rowBytes * height, 0);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        // The row pointers point into _data, which must not be resized until png_read_image is
        // done.
        rows[y] = _data.data() + y * rowBytes;
    }
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);

    _width = static_cast<int>(width);
    _height = static_cast<int>(height);
    _hasAlpha = alpha;
    _premultipliedAlpha = alpha;
    if (alpha) {
        for (size_t i = 0; i < _data.size(); i += 4) {
            const unsigned a = _data[i + 3];
            for (size_t c = 0; c < 3; ++c) {
                // Adding 127 rounds to nearest: colour 200 at alpha 128 gives (25600 + 127) / 255
                // = 100. Alpha 255 leaves the colour as it was, alpha 0 makes it 0.
                _data[i + c] = static_cast<unsigned char>((_data[i + c] * a + 127) / 255);
            }
        }
    }
    return true;
}

bool Image::decodeJpeg(const std::string& path, std::string& why)
{
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        why = std::strerror(errno);
        return false;
    }
    jpeg_decompress_struct info;
    JpegErrorManager error;
    // Clears message too, so it is a valid empty string before any error is formatted.
    std::memset(&error, 0, sizeof(error));
    info.err = jpeg_std_error(&error.base);
    // The two handlers replace defaults that jpeg_std_error has just filled in, so they must be
    // set after it.
    error.base.error_exit = jpegErrorExit;
    error.base.emit_message = jpegEmitMessage;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        why = error.message;
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file.get());
    jpeg_read_header(&info, TRUE);
    // Set after jpeg_read_header, which chooses its own default, and before jpeg_start_decompress,
    // which uses it. Greyscale files thus also give three channels.
    info.out_color_space = JCS_RGB;
    if (info.image_width == 0 || info.image_height == 0 ||
        static_cast<long long>(info.image_width) * info.image_height > kMaxPixels) {
        jpeg_destroy_decompress(&info);
        why = "the image size is out of range";
        return false;
    }
    jpeg_start_decompress(&info);
    const size_t rowBytes = static_cast<size_t>(info.output_width) * info.output_components;
    _data.assign(rowBytes * info.output_height, 0);
    // jpeg_read_scanlines advances output_scanline itself, so the row address is worked out anew
    // on each turn.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = _data.data() + static_cast<size_t>(info.output_scanline) * rowBytes;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    _width = static_cast<int>(info.output_width);
    _height = static_cast<int>(info.output_height);
    _hasAlpha = false;
    _premultipliedAlpha = false;
    jpeg_destroy_decompress(&info);
    return true;
}

// Builds a tight copy with 3 or 4 channels. When alpha is dropped, premultiplied colours are
// copied as they are, which looks like the picture laid over black.
std::vector<unsigned char> Image::rowsForEncoder(bool withAlpha) const
{
    const size_t pixels = static_cast<size_t>(_width) * static_cast<size_t>(_height);
    const size_t inChannels = _hasAlpha ? 4 : 3;
    const size_t outChannels = withAlpha ? 4 : 3;
    std::vector<unsigned char> out(pixels * outChannels);
    for (size_t p = 0; p < pixels; ++p) {
        const unsigned char* in = &_data[p * inChannels];
        unsigned char* o = &out[p * outChannels];
        const unsigned a = _hasAlpha ? in[3] : 255;
        // Undoes premultiplication with rounding: 100 at alpha 128 gives (25500 + 64) / 128 = 199.
        // The cap at 255 handles raw data whose colour exceeds its alpha; alpha 0 skips the
        // division.
        for (size_t c = 0; c < 3; ++c) {
            // A file holds straight alpha.
            o[c] = withAlpha && _premultipliedAlpha && a > 0 ? static_cast<unsigned char>(std::min(255u, (in[c] * 255 + a / 2) / a))
                                                              : in[c];
        }
        if (withAlpha) {
            o[3] = static_cast<unsigned char>(a);
        }
    }
    return out;
}

bool Image::saveToFile(const std::string& path, bool isToRGB) const
{
    std::string why;
    bool ok = false;
    bool opened = false;
    const std::string ext = lowerExtension(path);
    if (_data.empty() || _width <= 0 || _height <= 0) {
        why = "the image holds no pixels";
    } else if (ext == "png") {
        ok = writePng(path, _hasAlpha && !isToRGB, why, opened);
    } else if (ext == "jpg" || ext == "jpeg") {
        ok = writeJpeg(path, why, opened);
    } else {
        why = "the extension names neither PNG nor JPEG";
    }
    if (!ok) {
        log("Image: cannot save \"%s\": %s", path.c_str(), why.c_str());
        // opened stays false when fopen failed, so a file that could not be opened for writing is
        // not deleted. The writer has already closed its handle by now.
        if (opened) {
            std::remove(path.c_str()); // no half-written file stays behind
        }
    }
    return ok;
}

bool Image::writePng(const std::string& path, bool withAlpha, std::string& why, bool& opened) const
{
    FilePtr file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        why = std::strerror(errno);
        return false;
    }
    opened = true;
    // The copy and the row table are built before setjmp, so a libpng error jumps over no C++
    // object.
    const std::vector<unsigned char> pixels = rowsForEncoder(withAlpha);
    const size_t rowBytes = static_cast<size_t>(_width) * (withAlpha ? 4 : 3);
    std::vector<png_bytep> rows(static_cast<size_t>(_height));
    for (int y = 0; y < _height; ++y) {
        rows[static_cast<size_t>(y)] = const_cast<png_bytep>(pixels.data() + static_cast<size_t>(y) * rowBytes);
    }
    PngError error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, pngErrorHandler, pngWarningHandler);
    if (png == nullptr) {
        why = "libpng could not allocate a writer";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        why = "libpng could not allocate the header";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        why = error.message;
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(_width), static_cast<png_uint_32>(_height), 8,
                 withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may fail only when they reach the disk. FileCloser ignores the result of
    // fclose, so the flush here is what reveals a full disk.
    if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
        why = std::strerror(errno);
        return false;
    }
    return true;
}

bool Image::writeJpeg(const std::string& path, std::string& why, bool& opened) const
{
    FilePtr file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        why = std::strerror(errno);
        return false;
    }
    opened = true;
    const std::vector<unsigned char> pixels = rowsForEncoder(false);
    jpeg_compress_struct info;
    JpegErrorManager error;
    std::memset(&error, 0, sizeof(error));
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = jpegErrorExit;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        why = error.message;
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file.get());
    info.image_width = static_cast<JDIMENSION>(_width);
    info.image_height = static_cast<JDIMENSION>(_height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Needs in_color_space to be set already, and must come before jpeg_set_quality, whose tables
    // it would otherwise overwrite.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, kJpegQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const size_t rowBytes = static_cast<size_t>(_width) * 3;
    // libjpeg advances next_scanline with each row written; the loop ends when all rows are in, as
    // jpeg_finish_compress requires.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + static_cast<size_t>(info.next_scanline) * rowBytes);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
        why = std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace cocos2d
