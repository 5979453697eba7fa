// IndexBatchGate: holds the study database's next index batch at its sync
// hook, where the worker holds the database lock, until open() or
// kHoldSeconds have passed: a test shows that the main loop goes on drawing
// meanwhile (a main loop waiting for the lock steps no frame until the hold
// runs out, which open() then reports).
// Owner: the test's stack; it opens and removes the hook when it goes.
// Threads: the hook runs on the database's worker, the rest on the test's
// thread.
#pragma once

#include "dicomDBIndexer.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

class IndexBatchGate
{
public:
    static constexpr int kHoldSeconds = 20;

    IndexBatchGate()
    {
        dicomDBIndexer::setSyncHook([this](size_t) {
            std::unique_lock<std::mutex> lock(_mutex);
            _held = true;
            _changed.notify_all();
            if (!_changed.wait_for(lock, std::chrono::seconds(kHoldSeconds), [this]() { return _open; })) {
                _ranOut = true;
            }
        });
    }
    ~IndexBatchGate()
    {
        open();
        // Waits for a hook still running: the indexer calls it under the
        // lock that setting it takes.
        dicomDBIndexer::setSyncHook(nullptr);
    }
    IndexBatchGate(const IndexBatchGate&) = delete;
    IndexBatchGate& operator=(const IndexBatchGate&) = delete;

    bool isHeld()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _held;
    }
    // Lets the batch go on; false when it had stopped waiting before (the
    // hold ran out).
    bool open()
    {
        bool ranOut = false;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _open = true;
            ranOut = _ranOut;
        }
        _changed.notify_all();
        return !ranOut;
    }

private:
    std::mutex _mutex; // guards the three flags
    std::condition_variable _changed;
    bool _held = false;
    bool _open = false;
    bool _ranOut = false;
};
