// LogCapture: collects what cocos2d::log() prints while it is alive, so a test
// can assert on logged failure texts. Restores the previous hook on destruction.
#pragma once

#include "base/Console.h"

#include <mutex>
#include <string>
#include <vector>

namespace testing_support {

class LogCapture
{
public:
    LogCapture();
    ~LogCapture();

    std::vector<std::string> lines() const;
    // Whether any captured line contains the text.
    bool contains(const std::string& text) const;
    void clear();

private:
    mutable std::mutex _mutex; // guards _lines
    std::vector<std::string> _lines;
    cocos2d::LogHook _previous;
};

} // namespace testing_support
