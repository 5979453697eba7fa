// TestImageFiles: small real PNG and JPEG files written into a fresh
// temporary folder, for tests that load images by path, through the engine's
// own encoder. The folder and its files are removed on destruction.
//
// One per test, on the test's thread.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

class TestImageFiles
{
public:
    TestImageFiles();
    ~TestImageFiles();
    TestImageFiles(const TestImageFiles&) = delete;
    TestImageFiles& operator=(const TestImageFiles&) = delete;

    const std::string& folder() const { return _folder; }
    // Each returns the absolute path of the file written. Without pixels the
    // picture is an opaque gradient.
    std::string writePng(const std::string& name, int width, int height);
    std::string writeJpeg(const std::string& name, int width, int height);
    // Rows from the top; RGBA (straight alpha) when hasAlpha, else RGB.
    std::string writePng(const std::string& name, int width, int height, const std::vector<unsigned char>& pixels,
                         bool hasAlpha);
    std::string writeJpeg(const std::string& name, int width, int height, const std::vector<unsigned char>& rgb);
    std::string writeBytes(const std::string& name, const std::string& bytes);

private:
    std::string _folder;
};

} // namespace testing_support
