#include "NSThreadSafeDestroy.h"

#include "NSMainLoop.h"
#include "NSThread.h"

#include "base/Console.h"
#include "platform/Application.h"

#include <chrono>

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
    auto stopSignal = std::make_shared<StopSignal>();
    thread->setDestroyWaiter(stopSignal);
    if (runQueued) {
        thread->stopAfterQueue();
    } else {
        thread->stop();
    }
    // From here on the thread may be gone: only its address is logged.
    const void* worker = thread;
    auto nextLog = std::chrono::steady_clock::now() + kSlowStopLogInterval;
    std::unique_lock<std::mutex> lock(stopSignal->mutex);
    while (!stopSignal->condition.wait_for(lock, kQuitPollInterval, [&stopSignal]() { return stopSignal->gone; })) {
        const auto now = std::chrono::steady_clock::now();
        if (cocos2d::Application::isQuitRequested()) {
            const auto limit = cocos2d::Application::getQuitRequestTime() + std::chrono::seconds(kQuitWaitSeconds);
            if (now >= limit) {
                cocos2d::log("NSThreadSafeDestroy::stopThreadAndWait: the program is quitting and worker %p has not "
                             "finished its request %d s after the quit request; leaving it behind",
                             worker, kQuitWaitSeconds);
                return;
            }
        } else if (now >= nextLog) {
            // A run() that does not poll its cancel flag keeps us here.
            cocos2d::log("NSThreadSafeDestroy::stopThreadAndWait: still waiting for worker %p to finish its request",
                         worker);
            nextLog = now + kSlowStopLogInterval;
        }
    }
}

void NSThreadSafeDestroy::StopSignal::signal()
{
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
