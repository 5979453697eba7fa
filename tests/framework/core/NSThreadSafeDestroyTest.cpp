// test-labels: threads
// A worker stuck in its request (a decoder that never returns) holds up its
// owner's stopThreadAndWait only until the program quits: then the wait is
// given up kQuitWaitSeconds after the quit request, and the worker, let go
// later, signals nothing that has been freed. Run in a forked child, whose
// quit request cannot reach the other tests.
#include "NSThread.h"
#include "NSThreadRequest.h"
#include "NSThreadSafeDestroy.h"

#include "ChildProcess.h"
#include "Gate.h"

#include "platform/Application.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// Far beyond the quit bound: the request "never returns" while the wait runs.
constexpr int kStuckHoldMs = 60000;

enum ChildResult : int
{
    kWaitGivenUp = 0,
    kWorkerNeverStarted = 10,
    kWaitEndedBeforeTheWorker = 11,
    kLateWorkerNeverEnded = 12,
    kGivenUpWaitAnsweredGone = 13,
    kLeftBehindNotNoted = 14,
    kWorkerGettingOnWasLeftBehind = 15,
};

// Gets on steadily for longer than the quit's grace: a store indexing what
// it was sent.
constexpr int kSteps = 16;
constexpr auto kStep = std::chrono::milliseconds(300);

class SteadyThread : public NSUI::NSThread
{
public:
    explicit SteadyThread(std::atomic<bool>& entered)
        : _entered(entered)
    {
        setThreadName("steady-worker");
    }

protected:
    void run(NSUI::NSThreadRequest*) override
    {
        _entered.store(true);
        for (int i = 0; i < kSteps; ++i) {
            std::this_thread::sleep_for(kStep);
            noteProgress();
        }
    }

private:
    std::atomic<bool>& _entered;
};

class StuckThread : public NSUI::NSThread
{
public:
    StuckThread(testing_support::Gate& gate, std::atomic<bool>& entered, std::atomic<bool>& destroyed)
        : _gate(gate)
        , _entered(entered)
        , _destroyed(destroyed)
    {
        setThreadName("stuck-decoder");
    }

protected:
    ~StuckThread() override { _destroyed.store(true); }
    void run(NSUI::NSThreadRequest*) override
    {
        _entered.store(true);
        _gate.pass(); // polls no cancel flag, like a decoder inside a library
    }

private:
    testing_support::Gate& _gate;
    std::atomic<bool>& _entered;
    std::atomic<bool>& _destroyed;
};

bool spinUntil(const std::atomic<bool>& flag)
{
    for (int i = 0; i < 20000 && !flag.load(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return flag.load();
}

int runStuckWorkerAtQuit()
{
    testing_support::Gate gate(kStuckHoldMs);
    std::atomic<bool> entered{false};
    std::atomic<bool> destroyed{false};
    auto* thread = new StuckThread(gate, entered, destroyed);
    auto* request = new NSUI::NSThreadRequest();
    thread->addRequest(request);
    request->release();
    if (!spinUntil(entered)) {
        return kWorkerNeverStarted;
    }
    cocos2d::Application::requestQuit();
    auto owner = std::make_unique<NSUI::NSThreadSafeDestroy>();
    const bool gone = owner->stopThreadAndWait(thread);
    if (destroyed.load()) {
        return kWaitEndedBeforeTheWorker;
    }
    if (gone) {
        return kGivenUpWaitAnsweredGone;
    }
    if (!cocos2d::Application::hasLeftWorkersBehind()) {
        return kLeftBehindNotNoted;
    }
    // The owner goes while its worker still runs; the worker signals its
    // shared stop signal when it is finally let go.
    owner.reset();
    gate.open();
    return spinUntil(destroyed) ? kWaitGivenUp : kLateWorkerNeverEnded;
}

int runSteadyWorkerAtQuit()
{
    std::atomic<bool> entered{false};
    auto* thread = new SteadyThread(entered);
    auto* request = new NSUI::NSThreadRequest();
    thread->addRequest(request);
    request->release();
    if (!spinUntil(entered)) {
        return kWorkerNeverStarted;
    }
    cocos2d::Application::requestQuit();
    NSUI::NSThreadSafeDestroy owner;
    const bool gone = owner.finishThreadAndWait(thread);
    return gone && !cocos2d::Application::hasLeftWorkersBehind() ? kWaitGivenUp : kWorkerGettingOnWasLeftBehind;
}

int runInChild(int (*body)())
{
    const pid_t child = fork();
    if (child == 0) {
        _exit(body());
    }
    const int code = testing_support::waitForChild(child, kStuckHoldMs / 2);
    if (code < 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    return code;
}

} // namespace

TEST(NSThreadSafeDestroyTest, AtQuitAWorkerThatStillGetsOnIsWaitedForPastTheGrace)
{
    EXPECT_EQ(runInChild(runSteadyWorkerAtQuit), kWaitGivenUp)
        << "15: a worker noting progress every " << kStep.count() << " ms was left behind";
}

TEST(NSThreadSafeDestroyTest, AtQuitTheWaitForAStuckWorkerIsGivenUpAndTheWorkerEndsSafelyLater)
{
    const int code = runInChild(runStuckWorkerAtQuit);
    if (code < 0) {
        FAIL() << "the wait for a stuck worker did not end after the quit request";
    }
    switch (code) {
    case kWaitGivenUp:
        break;
    case kWorkerNeverStarted:
        FAIL() << "the worker never started its request";
        break;
    case kWaitEndedBeforeTheWorker:
        FAIL() << "the worker was not stuck when the wait ended";
        break;
    case kLateWorkerNeverEnded:
        FAIL() << "the worker let go after the given-up wait never ended";
        break;
    case kGivenUpWaitAnsweredGone:
        FAIL() << "the given-up wait told its owner the worker had gone";
        break;
    case kLeftBehindNotNoted:
        FAIL() << "the application was not told a worker was left behind";
        break;
    default:
        FAIL() << "the child ended with " << code;
    }
}
