// TestImageFiles: tiny PNG and JPEG files written into a fresh temporary
// folder, for tests that load images by path. Only the headers are complete
// (what the null renderer reads); the pixel data is a placeholder. The folder
// and its files are removed on destruction.
//
// One per test, on the test's thread.
#pragma once

#include <string>

namespace testing_support {

class TestImageFiles
{
public:
    TestImageFiles();
    ~TestImageFiles();
    TestImageFiles(const TestImageFiles&) = delete;
    TestImageFiles& operator=(const TestImageFiles&) = delete;

    const std::string& folder() const { return _folder; }
    // Each returns the absolute path of the file written.
    std::string writePng(const std::string& name, int width, int height);
    std::string writeJpeg(const std::string& name, int width, int height);
    std::string writeBytes(const std::string& name, const std::string& bytes);

private:
    std::string _folder;
};

} // namespace testing_support
