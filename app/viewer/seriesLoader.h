// seriesLoader: the one-off worker that loads a series for the image viewer
// screen: validates (or builds) the series cache, reads it with an
// isBinReader, and hands the reader back to the main loop, where it is
// registered in isSharedObjects under the series path and 2000
// NOTIFY_SERIES_LOADED is posted to the screen's scope (intValue -1 on
// failure, no data on success).
//
// The worker keeps nothing of the screen but its address, used only as the
// key of its hand-backs: the folder and the series path are read on the main
// loop before it starts, the indicator's text goes out as 1002
// NOTIFY_ACTIVITY_TEXT, and the result arrives through NSMainLoop::handBack.
// A screen that goes away first raises the job's cancelled flag and calls
// NSMainLoop::dropHandBacks(screen): a hand-back already queued is dropped,
// one queued later sees the flag; either way the reader is released
// unregistered and no 2000 is posted.
//
// Threads: start on the main loop; run on the worker; the hand-back on the
// main loop.
//
// Notification ids written by number above and below: 1002 `NOTIFY_ACTIVITY_TEXT`,
// 2000 `NOTIFY_SERIES_LOADED`.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class seriesLoader
{
public:
    static constexpr const char* kScanText = "Scan Dicoms";
    static constexpr const char* kLoadText = "Loading dicoms";

    struct Job
    {
        void* screen = nullptr;  // hand-back key and 2000's scope; never used as a pointer
        std::string folder;      // absolute, the store root + seriesPath
        std::string seriesPath;  // the registry name
        // Raised on the main loop when the screen goes; read there by the
        // hand-back, and by the worker to skip work nobody will see.
        std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    };

    // Starts the worker on a detached NSUI::NSRunableThread.
    static void start(const Job& job);
    // The worker's body (tests may call it on a thread of their own).
    static void run(const Job& job);

    // Tests: called on the worker before it touches anything (a gate).
    static void setStartHook(const std::function<void()>& hook);
    // Workers started and not yet ended (after their hand-back was queued).
    static int getRunningCount();
};
