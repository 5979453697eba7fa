#include "NSThreadSafeDestroy.h"

#include "NSMainLoop.h"
#include "NSThread.h"

#include "base/Console.h"

#include <chrono>

namespace NSUI {

namespace {

constexpr auto kSlowStopLogInterval = std::chrono::seconds(5);

} // namespace

NSThreadSafeDestroy::~NSThreadSafeDestroy()
{
    const int live = _liveOneOffThreads.load();
    if (live != 0) {
        cocos2d::log("NSThreadSafeDestroy: owner %p destroyed while %d of its one-off threads still run", this, live);
    }
    if (_completionPosted.load()) {
        NSMainLoop::dropHandBacks(this);
    }
}

void NSThreadSafeDestroy::stopThreadAndWait(NSThread* thread)
{
    waitForThread(thread, false);
}

void NSThreadSafeDestroy::finishThreadAndWait(NSThread* thread)
{
    waitForThread(thread, true);
}

void NSThreadSafeDestroy::waitForThread(NSThread* thread, bool runQueued)
{
    if (thread == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(_waitMutex);
        _threadGone = false;
    }
    thread->setDestroyWaiter(this);
    if (runQueued) {
        thread->stopAfterQueue();
    } else {
        thread->stop();
    }
    std::unique_lock<std::mutex> lock(_waitMutex);
    while (!_waitCondition.wait_for(lock, kSlowStopLogInterval, [this]() { return _threadGone; })) {
        // A run() that does not poll its cancel flag keeps us here.
        cocos2d::log("NSThreadSafeDestroy::stopThreadAndWait: still waiting for worker %p to finish its request", thread);
    }
}

void NSThreadSafeDestroy::threadDestroyed()
{
    // Signal under the mutex: once it is released the owner may return and
    // free this object.
    std::lock_guard<std::mutex> guard(_waitMutex);
    _threadGone = true;
    _waitCondition.notify_all();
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
