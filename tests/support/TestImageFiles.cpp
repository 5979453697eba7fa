#include "TestImageFiles.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace testing_support {

namespace {

uint32_t crc32(const std::string& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return crc ^ 0xFFFFFFFFu;
}

void putBigEndian32(std::string& out, uint32_t value)
{
    out.push_back(static_cast<char>(value >> 24));
    out.push_back(static_cast<char>(value >> 16));
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value));
}

void putBigEndian16(std::string& out, uint16_t value)
{
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value));
}

void putChunk(std::string& out, const std::string& type, const std::string& data)
{
    putBigEndian32(out, static_cast<uint32_t>(data.size()));
    out += type;
    out += data;
    putBigEndian32(out, crc32(type + data));
}

} // namespace

TestImageFiles::TestImageFiles()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "glenarch-images-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("TestImageFiles: cannot make a temporary folder from " + pattern);
    }
    _folder = pattern;
}

TestImageFiles::~TestImageFiles()
{
    std::error_code ignored;
    std::filesystem::remove_all(_folder, ignored);
}

std::string TestImageFiles::writeBytes(const std::string& name, const std::string& bytes)
{
    const std::string path = _folder + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("TestImageFiles: cannot write " + path);
    }
    return path;
}

std::string TestImageFiles::writePng(const std::string& name, int width, int height)
{
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    putBigEndian32(header, static_cast<uint32_t>(width));
    putBigEndian32(header, static_cast<uint32_t>(height));
    header += std::string("\x08\x06\x00\x00\x00", 5); // 8-bit RGBA, no interlace
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
    putChunk(png, "IEND", std::string());
    return writeBytes(name, png);
}

std::string TestImageFiles::writeJpeg(const std::string& name, int width, int height)
{
    std::string jpeg("\xFF\xD8", 2); // SOI
    // DQT: one 8-bit table of ones.
    jpeg += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');
    // SOF0: 8-bit, height, width, one component sampled 1x1 with table 0.
    jpeg += std::string("\xFF\xC0\x00\x0B\x08", 5);
    putBigEndian16(jpeg, static_cast<uint16_t>(height));
    putBigEndian16(jpeg, static_cast<uint16_t>(width));
    jpeg += std::string("\x01\x01\x11\x00", 4);
    // DHT: DC and AC table 0, each one code of length 1.
    for (char tableClass : {'\x00', '\x10'}) {
        jpeg += std::string("\xFF\xC4\x00\x14", 4);
        jpeg.push_back(tableClass);
        jpeg += std::string("\x01", 1) + std::string(15, '\x00');
        jpeg.push_back('\x00');
    }
    // SOS, a few bytes of scan data, EOI.
    jpeg += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
    jpeg += std::string("\x00\x00\xFF\xD9", 4);
    return writeBytes(name, jpeg);
}

} // namespace testing_support
