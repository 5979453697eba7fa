// Image: what the engine learns from a PNG or JPEG file. In the null renderer
// a texture keeps only its size, so only the header is read (width, height,
// whether the pixels carry alpha). Decoding pixels comes with the OpenGL
// backend.
//
// Any thread may use its own Image: the texture cache reads files on its
// loader thread.
#pragma once

#include <string>

namespace cocos2d {

class Image
{
public:
    enum class Format : int
    {
        UNKNOWN = 0,
        PNG = 1,
        JPG = 2,
    };

    // Reads the header of the file at fullPath; false (and a log line naming
    // the file and the reason) when it is missing, unreadable, of another
    // format or corrupt.
    bool initWithImageFile(const std::string& fullPath);

    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    Format getFileType() const { return _fileType; }
    bool hasAlpha() const { return _hasAlpha; }
    const std::string& getFilePath() const { return _filePath; }

private:
    bool readPngHeader(const std::string& path, std::string& why);
    bool readJpegHeader(const std::string& path, std::string& why);

    int _width = 0;
    int _height = 0;
    Format _fileType = Format::UNKNOWN;
    bool _hasAlpha = false;
    std::string _filePath;
};

} // namespace cocos2d
