/*
 * Swaps in a log hook that appends each line under the mutex, which the readers take too, and puts
 * the old hook back at the end.
 */
#include "LogCapture.h"

namespace testing_support {

LogCapture::LogCapture()
{
    _previous = cocos2d::setLogHook([this](const std::string& line) {
        std::lock_guard<std::mutex> lock(_mutex);
        _lines.push_back(line);
    });
}

LogCapture::~LogCapture()
{
    // Nested captures must end in reverse order, since each puts back the hook it found.
    cocos2d::setLogHook(std::move(_previous));
}

std::vector<std::string> LogCapture::lines() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _lines;
}

bool LogCapture::contains(const std::string& text) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    for (const auto& line : _lines) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void LogCapture::clear()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _lines.clear();
}

} // namespace testing_support
