/*
 * Writes test files into one folder that lives as long as the object. The overloads without pixels
 * build an RGB gradient and pass it to the overloads that take pixels, which hand it to the
 * engine's Image for encoding. Raw bytes bypass the engine, so they can hold any content,
 * including a broken image. Failed steps that are detected throw instead of returning a path.
 */
#include "TestImageFiles.h"

#include "renderer/Image.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace testing_support {

namespace {

std::vector<unsigned char> gradient(int width, int height)
{
    // The casts come before the multiplication so that the size is computed in size_t, not int.
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Three bytes per pixel, row by row: with width 4, the pixel at x 1, y 2 starts at (2
            // * 4 + 1) * 3 = 27.
            unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            // Red runs from 0 at the left to 255 at the right: width 5 gives 0, 63, 127, 191, 255.
            // The max avoids a division by zero when the image is one pixel wide.
            p[0] = static_cast<unsigned char>(x * 255 / std::max(1, width - 1));
            p[1] = static_cast<unsigned char>(y * 255 / std::max(1, height - 1));
            p[2] = 128;
        }
    }
    return rgb;
}

} // namespace

TestImageFiles::TestImageFiles()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "glenarch-images-XXXXXX").string();
    // The name is completed inside the string's own buffer, so pattern holds the real folder
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("TestImageFiles: cannot make a temporary folder from " + pattern);
    }
    _folder = pattern;
}

TestImageFiles::~TestImageFiles()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(_folder, ignored);
}

std::string TestImageFiles::writeBytes(const std::string& name, const std::string& bytes)
{
    const std::string path = _folder + "/" + name;
    // Binary mode keeps the bytes unchanged, and an existing file of the same name is replaced.
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("TestImageFiles: cannot write " + path);
    }
    return path;
}

std::string TestImageFiles::writePng(const std::string& name, int width, int height)
{
    return writePng(name, width, height, gradient(width, height), false);
}

std::string TestImageFiles::writeJpeg(const std::string& name, int width, int height)
{
    return writeJpeg(name, width, height, gradient(width, height));
}

std::string TestImageFiles::writePng(const std::string& name, int width, int height,
                                     const std::vector<unsigned char>& pixels, bool hasAlpha)
{
    const std::string path = _folder + "/" + name;
    cocos2d::Image image;
    // hasAlpha describes the input pixels; its inverse is passed to the save, so that an image
    // with alpha isn't reduced to RGB.
    if (!image.initWithRawData(pixels.data(), pixels.size(), width, height, hasAlpha, false) ||
        !image.saveToFile(path, !hasAlpha)) {
        throw std::runtime_error("TestImageFiles: cannot write " + path);
    }
    return path;
}

std::string TestImageFiles::writeJpeg(const std::string& name, int width, int height,
                                      const std::vector<unsigned char>& rgb)
{
    const std::string path = _folder + "/" + name;
    cocos2d::Image image;
    // No format is passed to the save, only the path, so name needs a JPEG extension.
    if (!image.initWithRawData(rgb.data(), rgb.size(), width, height, false) || !image.saveToFile(path)) {
        throw std::runtime_error("TestImageFiles: cannot write " + path);
    }
    return path;
}

} // namespace testing_support
