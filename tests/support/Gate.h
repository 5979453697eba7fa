// Gate: holds worker threads in a test until the test opens it. The hold is
// bounded, so a broken test fails on its own checks instead of hanging.
//
// Owner: one test. open() from the test's thread, pass() from any thread.
#pragma once

#include "Waits.h"

#include <condition_variable>
#include <mutex>

namespace testing_support {

class Gate
{
public:
    explicit Gate(int holdMs = kDefaultWaitMs) : _holdMs(holdMs) {}
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    void open();
    // Returns once the gate is open, or after the hold time.
    void pass();

private:
    const int _holdMs;
    std::mutex _mutex; // guards _open
    std::condition_variable _condition;
    bool _open = false;
};

} // namespace testing_support
