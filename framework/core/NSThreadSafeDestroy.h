// NSThreadSafeDestroy: a second base of the objects that own background work
// (the study database, the importer, the pixel loader's reader, the volume
// actor, screens that run one-off threads). It lets the owner's clean-up stop
// its NSThread and block until the worker has really gone, and it counts the
// owner's running NSRunableThreads so the owner can wait for them too.
//
// Threads: stopThreadAndWait on the main loop (it blocks it); isDone from any
// thread. The waiting is released by the worker's thread-object destructor.
//
// Quitting: once the application has a quit request (SIGTERM, SIGINT), a
// wait ends at most kQuitWaitSeconds after that request, whether the worker
// has gone or not: a worker stuck in a decoder is logged and left behind, so
// that the exit can still stop the store in order and the process ends. A
// wait that gave its worker up answers false: the owner then keeps itself and
// whatever that worker uses (the worker may wake at any time), and the
// application ends the process without the rest of its teardown.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace NSUI {

class NSThread;
class NSRunableThread;

class NSThreadSafeDestroy
{
public:
    static constexpr int kQuitWaitSeconds = 3;

    // What the worker's thread-object destructor signals. Held by the waiter
    // and the thread alike: a wait given up at quit frees nothing the worker
    // still signals later.
    struct StopSignal
    {
        std::mutex mutex; // guards gone
        std::condition_variable condition;
        bool gone = false;
        // Bumped by the worker as it gets on (NSThread::noteProgress): a
        // worker that still gets on at quit is waited for, not left behind.
        std::atomic<unsigned long> progress{0};
        void signal();
    };

    NSThreadSafeDestroy() = default;
    NSThreadSafeDestroy(const NSThreadSafeDestroy&) = delete;
    NSThreadSafeDestroy& operator=(const NSThreadSafeDestroy&) = delete;
    // Drops the main-loop completions of one-off threads still aimed at this
    // owner. Logs when one-off threads of this owner still run.
    ~NSThreadSafeDestroy();

    // Stops the thread (queued requests dropped) and returns once its
    // destructor has run. A null thread returns at once; a thread that never
    // started is deleted at once and returns too. The thread must not be
    // used afterwards. False only when the worker was left behind at quit.
    bool stopThreadAndWait(NSThread* thread);
    // The same, except that the worker first runs everything still queued
    // (NSThread::stopAfterQueue).
    bool finishThreadAndWait(NSThread* thread);
    // Blocks until none of this owner's one-off threads runs, calling
    // eachPoll (if any) before every 1 ms pause. False only when they were
    // left behind at quit.
    bool waitForOneOffThreads(const std::function<void()>& eachPoll = {}) const;

    // True while none of this owner's one-off threads runs. Owners poll it
    // (1 ms sleeps) before they let go of what those threads use.
    bool isDone() const { return _liveOneOffThreads.load(std::memory_order_acquire) == 0; }

private:
    friend class NSThread;
    friend class NSRunableThread;

    bool waitForThread(NSThread* thread, bool runQueued);
    // True once the quit's grace for workers has passed, counted from the
    // quit request or the worker's last progress, whichever came later; logs
    // what is left.
    static bool quitGraceHasPassed(const void* worker, const char* what,
                                   std::chrono::steady_clock::time_point lastProgress = {});
    void oneOffThreadStarted();  // NSRunableThread::start, on the starting thread
    void oneOffThreadEnded();    // the NSRunableThread's destructor, on its thread
    void completionPosted() { _completionPosted.store(true, std::memory_order_release); }

    std::atomic<int> _liveOneOffThreads{0};
    std::atomic<bool> _completionPosted{false};
};

} // namespace NSUI
