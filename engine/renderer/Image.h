// Image: the pixels of a PNG or JPEG file, decoded, or of memory given to it,
// and the encoder that writes them back as PNG or JPEG. Rows run from the top
// of the picture (as files store them). PNG alpha is premultiplied on
// decoding, as textures hold it; an image without alpha is RGB888, one with
// alpha RGBA8888, a JPEG always RGB888.
//
// Any thread may use its own Image: the texture cache decodes files on its
// loader thread and uploads them on the main loop.
#pragma once

#include "renderer/Texture2D.h"

#include <cstddef>
#include <string>
#include <vector>

namespace cocos2d {

class Image
{
public:
    enum class Format : int
    {
        UNKNOWN = 0,
        PNG = 1,
        JPG = 2,
        RAW_DATA = 3,
    };

    // Decodes the file at fullPath; false (and a log line naming the file and
    // the reason) when it is missing, unreadable, of another format or
    // corrupt, pixel data included.
    bool initWithImageFile(const std::string& fullPath);
    // 8 bits per channel, rows top first: RGBA when hasAlpha, else RGB.
    // dataLen must be width x height x (4 or 3).
    bool initWithRawData(const unsigned char* data, size_t dataLen, int width, int height, bool hasAlpha,
                         bool premultipliedAlpha = false);

    // PNG or JPEG by the file's extension (".png", ".jpg", ".jpeg", any
    // case). isToRGB drops alpha (JPEG always does). False, with a log line
    // naming the file and the reason, when nothing was written.
    bool saveToFile(const std::string& path, bool isToRGB = true) const;

    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    Format getFileType() const { return _fileType; }
    bool hasAlpha() const { return _hasAlpha; }
    bool hasPremultipliedAlpha() const { return _premultipliedAlpha; }
    Texture2D::PixelFormat getRenderFormat() const
    {
        return _hasAlpha ? Texture2D::PixelFormat::RGBA8888 : Texture2D::PixelFormat::RGB888;
    }
    int getBytesPerPixel() const { return _hasAlpha ? 4 : 3; }
    const unsigned char* getData() const { return _data.data(); }
    size_t getDataLen() const { return _data.size(); }
    const std::string& getFilePath() const { return _filePath; }

private:
    bool decodePng(const std::string& path, std::string& why);
    bool decodeJpeg(const std::string& path, std::string& why);
    bool writePng(const std::string& path, bool withAlpha, std::string& why, bool& opened) const;
    bool writeJpeg(const std::string& path, std::string& why, bool& opened) const;
    // Straight-alpha or RGB rows for an encoder.
    std::vector<unsigned char> rowsForEncoder(bool withAlpha) const;

    int _width = 0;
    int _height = 0;
    Format _fileType = Format::UNKNOWN;
    bool _hasAlpha = false;
    bool _premultipliedAlpha = false;
    std::vector<unsigned char> _data;
    std::string _filePath;
};

} // namespace cocos2d
