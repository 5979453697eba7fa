/*
 * Blocks an owner until its background threads have gone, and gives up only some seconds after a
 * quit request. For an NSThread the wait sleeps on a StopSignal shared with the worker, whose
 * destructor signals it; one-off threads are only counted, so that wait polls the count. Both ask
 * quitGraceHasPassed() whether to give up, and without a quit request neither has a time limit.
 */
#include "NSThreadSafeDestroy.h"

#include "NSMainLoop.h"
#include "NSThread.h"

#include "base/Console.h"
#include "platform/Application.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace NSUI {

namespace {

constexpr auto kSlowStopLogInterval = std::chrono::seconds(5);
// How often a wait looks for a quit request.
constexpr auto kQuitPollInterval = std::chrono::milliseconds(50);

} // namespace

NSThreadSafeDestroy::~NSThreadSafeDestroy()
{
    const int live = _liveOneOffThreads.load();
    if (live != 0) {
        cocos2d::log("NSThreadSafeDestroy: owner %p destroyed while %d of its one-off threads still run", this, live);
    }
    // The flag is never cleared, so an owner that once had a completion posted asks for the drop
    // even when that completion has already run.
    if (_completionPosted.load()) {
        NSMainLoop::dropHandBacks(this);
    }
}

bool NSThreadSafeDestroy::stopThreadAndWait(NSThread* thread)
{
    return waitForThread(thread, false);
}

bool NSThreadSafeDestroy::finishThreadAndWait(NSThread* thread)
{
    return waitForThread(thread, true);
}

bool NSThreadSafeDestroy::quitGraceHasPassed(const void* worker, const char* what,
                                             std::chrono::steady_clock::time_point lastProgress)
{
    if (!cocos2d::Application::isQuitRequested()) {
        return false;
    }
    // The later of the two times counts. With a quit request at second 10 and progress last seen
    // at second 12, the wait gives up at second 15; with no progress seen, lastProgress is the
    // clock's epoch and the limit is second 13.
    const auto limit = std::max(cocos2d::Application::getQuitRequestTime(), lastProgress) +
                       std::chrono::seconds(kQuitWaitSeconds);
    if (std::chrono::steady_clock::now() < limit) {
        return false;
    }
    cocos2d::log("NSThreadSafeDestroy: the program is quitting and %s %p has not finished %d s after the quit "
                 "request; leaving it behind",
                 what, worker, kQuitWaitSeconds);
    cocos2d::Application::noteWorkerLeftBehind();
    return true;
}

bool NSThreadSafeDestroy::waitForOneOffThreads(const std::function<void()>& eachPoll) const
{
    while (!isDone()) {
        if (eachPoll) {
            eachPoll();
        }
        // No progress time is passed, so one-off threads get the bare grace after the quit
        // request, however busy they are.
        if (quitGraceHasPassed(this, "a one-off thread of owner")) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool NSThreadSafeDestroy::waitForThread(NSThread* thread, bool runQueued)
{
    if (thread == nullptr) {
        return true;
    }
    auto stopSignal = std::make_shared<StopSignal>();
    // Must come before the stop: a thread that never started deletes itself inside stop(), and its
    // destructor signals only a waiter already set. The wait below then finds gone true and
    // returns without sleeping.
    thread->setDestroyWaiter(stopSignal);
    if (runQueued) {
        thread->stopAfterQueue();
    } else {
        thread->stop();
    }
    // From here on the thread may be gone: only its address is logged.
    const void* worker = thread;
    auto nextLog = std::chrono::steady_clock::now() + kSlowStopLogInterval;
    unsigned long progressSeen = stopSignal->progress.load();
    std::chrono::steady_clock::time_point lastProgress;
    std::unique_lock<std::mutex> lock(stopSignal->mutex);
    while (!stopSignal->condition.wait_for(lock, kQuitPollInterval, [&stopSignal]() { return stopSignal->gone; })) {
        const auto now = std::chrono::steady_clock::now();
        // Progress is noticed only at a poll, so lastProgress can be up to about one poll interval
        // late, which lengthens the grace slightly.
        if (stopSignal->progress.load() != progressSeen) {
            progressSeen = stopSignal->progress.load();
            lastProgress = now;
        }
        if (cocos2d::Application::isQuitRequested()) {
            if (quitGraceHasPassed(worker, "worker", lastProgress)) {
                return false;
            }
        } else if (now >= nextLog) {
            // A run() that does not poll its cancel flag keeps us here.
            cocos2d::log("NSThreadSafeDestroy::stopThreadAndWait: still waiting for worker %p to finish its request",
                         worker);
            nextLog = now + kSlowStopLogInterval;
        }
    }
    return true;
}

void NSThreadSafeDestroy::StopSignal::signal()
{
    // Set under the mutex the waiter tests it with, so a signal cannot slip in between its test
    // and its sleep.
    std::lock_guard<std::mutex> guard(mutex);
    gone = true;
    condition.notify_all();
}

void NSThreadSafeDestroy::oneOffThreadStarted()
{
    _liveOneOffThreads.fetch_add(1, std::memory_order_acq_rel);
}

void NSThreadSafeDestroy::oneOffThreadEnded()
{
    _liveOneOffThreads.fetch_sub(1, std::memory_order_acq_rel);
}

} // namespace NSUI
