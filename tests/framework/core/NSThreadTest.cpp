// test-labels: threads
#include "NSThread.h"
#include "NSThreadRequest.h"
#include "NSThreadSafeDestroy.h"

#include "Gate.h"
#include "HeadlessDirector.h"
#include "TrackedRef.h"
#include "Waits.h"

#include "base/Director.h"
#include "base/Ref.h"
#include "base/Scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testing_support::eventually;
using testing_support::Gate;
using testing_support::TrackedRef;
using NSUI::NSThreadRequest;

constexpr int kWaitMs = 10000;

class TrackedRequest : public NSThreadRequest
{
public:
    TrackedRequest(const std::string& name, uint32_t id, std::atomic<int>* freed) : _freed(freed)
    {
        setName(name);
        setRequestId(id);
    }
    ~TrackedRequest() override { ++*_freed; }

private:
    std::atomic<int>* _freed;
};

// What the worker and the main loop saw; outlives the thread.
struct Journal
{
    std::mutex mutex; // guards ran and runThreads
    std::vector<std::string> ran;
    std::vector<std::thread::id> runThreads;
    std::vector<std::string> completed; // main loop only
    std::vector<int> completedCancelFlags;
    std::atomic<int> runsFinished{0};
    std::atomic<int> requestsFreed{0};
    std::atomic<bool> threadDestroyed{false};
    std::thread::id destroyedOn;

    std::vector<std::string> ranSoFar()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return ran;
    }
};

class JournalThread : public NSUI::NSThread
{
public:
    using Work = std::function<void(NSThreadRequest*)>;

    JournalThread(Journal* journal, Work work = nullptr) : _journal(journal), _work(std::move(work))
    {
        setThreadName("journal-worker");
        setCompletionCallback([journal](NSThreadRequest* request) {
            journal->completed.push_back(request->getName());
            journal->completedCancelFlags.push_back(request->getCancelled());
        });
    }

    // For the hand-back race: lets the test hold the queue lock.
    std::recursive_mutex& queueLock() { return _queueLock; }

protected:
    ~JournalThread() override
    {
        _journal->destroyedOn = std::this_thread::get_id();
        _journal->threadDestroyed = true;
    }

    void run(NSThreadRequest* request) override
    {
        {
            std::lock_guard<std::mutex> guard(_journal->mutex);
            _journal->ran.push_back(request->getName());
            _journal->runThreads.push_back(std::this_thread::get_id());
        }
        if (_work) {
            _work(request);
        }
        ++_journal->runsFinished;
    }

private:
    Journal* _journal;
    Work _work;
};

using Strings = std::vector<std::string>;

class NSThreadTest : public ::testing::Test
{
protected:
    NSThreadRequest* request(const std::string& name, uint32_t id = 0)
    {
        return new TrackedRequest(name, id, &journal.requestsFreed);
    }

    // Queues a request and drops the test's own reference.
    void add(NSUI::NSThread* thread, const std::string& name, uint32_t id = 0)
    {
        NSThreadRequest* made = request(name, id);
        EXPECT_TRUE(thread->addRequest(made));
        made->release();
    }

    testing_support::HeadlessDirector loop;
    Journal journal;
    NSUI::NSThreadSafeDestroy owner;
};

TEST_F(NSThreadTest, RequestsRunOnTheWorkerAndCompleteOnTheMainLoopInTheOrderAdded)
{
    auto* thread = new JournalThread(&journal);
    for (const char* name : {"r0", "r1", "r2", "r3", "r4"}) {
        add(thread, name);
    }
    ASSERT_TRUE(loop.waitUntil([this]() { return journal.completed.size() == 5; }, kWaitMs, "five completions"));
    EXPECT_EQ(journal.ranSoFar(), (Strings{"r0", "r1", "r2", "r3", "r4"}));
    EXPECT_EQ(journal.completed, (Strings{"r0", "r1", "r2", "r3", "r4"}));
    for (std::thread::id id : journal.runThreads) {
        EXPECT_NE(id, std::this_thread::get_id());
    }
    // Completed requests were handed back and then let go (the worker may
    // drop its own reference a moment after the hand-back).
    EXPECT_TRUE(eventually([this]() { return journal.requestsFreed.load() == 5; }, "all five requests freed"));
    owner.stopThreadAndWait(thread);
    EXPECT_TRUE(journal.threadDestroyed.load());
}

TEST_F(NSThreadTest, MoveRequestToFrontPicksTheFirstRequestWithTheId)
{
    Gate gate;
    std::atomic<bool> firstStarted{false};
    auto* thread = new JournalThread(&journal, [&](NSThreadRequest* r) {
        if (r->getName() == "A") {
            firstStarted = true;
            gate.pass();
        }
    });
    add(thread, "A", 1);
    ASSERT_TRUE(eventually([&]() { return firstStarted.load(); }, "the first request starting"));
    add(thread, "B", 2);
    add(thread, "C", 3);
    add(thread, "D", 4);
    add(thread, "E", 3); // shares C's id, as two requests made in one second do
    thread->moveRequestToFront(4);  // D B C E
    thread->moveRequestToFront(3);  // C D B E
    thread->moveRequestToFront(99); // no request has it
    thread->moveRequestToFront(3);  // already first
    gate.open();

    ASSERT_TRUE(loop.waitUntil([this]() { return journal.completed.size() == 5; }, kWaitMs, "five completions"));
    EXPECT_EQ(journal.ranSoFar(), (Strings{"A", "C", "D", "B", "E"}));
    EXPECT_EQ(journal.completed, (Strings{"A", "C", "D", "B", "E"}));
    owner.stopThreadAndWait(thread);
}

TEST_F(NSThreadTest, CancelAllRequestsDropsQueuedAndFinishedAndFlagsTheRunningOne)
{
    std::atomic<bool> pollerStarted{false};
    std::atomic<int> pollerSawCancel{0};
    auto* thread = new JournalThread(&journal, [&](NSThreadRequest* r) {
        if (r->getName() != "poller") {
            return;
        }
        pollerStarted = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (!r->isCancelled() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        pollerSawCancel = r->getCancelled();
    });
    add(thread, "finished-early");
    // It finishes on the worker; the main loop is not stepped, so it waits in
    // the finished list.
    ASSERT_TRUE(eventually([this]() { return journal.runsFinished.load() == 1; }, "the first request finishing"));
    add(thread, "poller");
    ASSERT_TRUE(eventually([&]() { return pollerStarted.load(); }, "the polling request starting"));
    add(thread, "queued-1");
    add(thread, "queued-2");

    thread->cancelAllRequests();
    ASSERT_TRUE(eventually([this]() { return journal.runsFinished.load() == 2; }, "the polling request returning"));
    EXPECT_EQ(pollerSawCancel.load(), 1);

    add(thread, "after");
    ASSERT_TRUE(loop.waitUntil([this]() { return journal.completed.size() >= 2; }, kWaitMs, "two completions"));
    loop.step(3);
    // The request that was running comes back, flagged; what was queued or
    // finished never does; later requests run normally.
    EXPECT_EQ(journal.completed, (Strings{"poller", "after"}));
    EXPECT_EQ(journal.completedCancelFlags, (std::vector<int>{1, 0}));
    EXPECT_EQ(journal.ranSoFar(), (Strings{"finished-early", "poller", "after"}));
    EXPECT_TRUE(eventually([this]() { return journal.requestsFreed.load() == 5; }, "all five requests freed"));
    owner.stopThreadAndWait(thread);
}

TEST_F(NSThreadTest, StopFromInsideACompletionEndsTheHandBacks)
{
    auto* thread = new JournalThread(&journal);
    int completions = 0;
    thread->setCompletionCallback([&completions, thread](NSThreadRequest*) {
        ++completions;
        thread->stop();
    });
    for (const char* name : {"r0", "r1", "r2", "r3"}) {
        add(thread, name);
    }
    // All four finish and wait for the main loop: four hand-backs queued.
    ASSERT_TRUE(eventually([this]() { return journal.runsFinished.load() == 4; }, "four runs finishing"));
    loop.step();
    ASSERT_TRUE(eventually([this]() { return journal.threadDestroyed.load(); }, "the thread object's destruction"));
    loop.step(5);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(journal.requestsFreed.load(), 4);
}

TEST_F(NSThreadTest, StopThreadAndWaitReturnsAfterTheRunningRequestAndTheDestructorOnTheWorker)
{
    std::atomic<bool> started{false};
    std::atomic<bool> returned{false};
    auto* thread = new JournalThread(&journal, [&](NSThreadRequest*) {
        started = true;
        // Long enough for the main thread to be inside the wait.
        std::this_thread::sleep_for(50ms);
        returned = true;
    });
    add(thread, "slow");
    add(thread, "never-run");
    ASSERT_TRUE(eventually([&]() { return started.load(); }, "the slow request starting"));

    owner.stopThreadAndWait(thread);
    EXPECT_TRUE(returned.load());
    EXPECT_TRUE(journal.threadDestroyed.load());
    EXPECT_NE(journal.destroyedOn, std::this_thread::get_id());
    loop.step(3);
    EXPECT_TRUE(journal.completed.empty());
    EXPECT_EQ(journal.ranSoFar(), (Strings{"slow"}));
    EXPECT_EQ(journal.requestsFreed.load(), 2);
}

// At exit some work must not be dropped: the worker runs what is queued,
// in order, accepts nothing more, delivers no completion, then goes.
TEST_F(NSThreadTest, FinishThreadAndWaitRunsEverythingQueuedFirst)
{
    Gate gate;
    auto* thread = new JournalThread(&journal, [&gate](NSThreadRequest* request) {
        if (request->getName() == "first") {
            gate.pass();
        }
    });
    add(thread, "first");
    for (const char* name : {"q1", "q2", "q3"}) {
        add(thread, name);
    }
    ASSERT_TRUE(eventually([this]() { return journal.ranSoFar().size() == 1; }, "the first request running"));
    std::thread opener([&gate]() {
        std::this_thread::sleep_for(20ms);
        gate.open();
    });
    owner.finishThreadAndWait(thread);
    opener.join();
    EXPECT_EQ(journal.ranSoFar(), (Strings{"first", "q1", "q2", "q3"}));
    EXPECT_TRUE(journal.threadDestroyed.load());
    loop.step(3);
    EXPECT_TRUE(journal.completed.empty());
    EXPECT_EQ(journal.requestsFreed.load(), 4);
}

// A run that takes the requests queued behind its own to do them together
// hands each of them back during the run; its own request goes back after
// the run, so it completes after the ones it took along (a taker that needs
// the order they came in moves its answers accordingly).
TEST_F(NSThreadTest, RequestsTakenAlongByARunAreHandedBackInOrder)
{
    class TakingThread : public JournalThread
    {
    public:
        using JournalThread::JournalThread;

    protected:
        void run(NSThreadRequest* request) override
        {
            JournalThread::run(request);
            std::vector<NSThreadRequest*> taken;
            {
                std::lock_guard<std::recursive_mutex> queue(_queueLock);
                while (!_pending.empty()) {
                    NSThreadRequest* next = _pending.front();
                    next->retain();
                    _pending.erase(0);
                    taken.push_back(next);
                }
            }
            for (NSThreadRequest* next : taken) {
                handBackTaken(next);
            }
        }
    };
    Gate gate;
    auto* thread = new TakingThread(&journal, [&gate](NSThreadRequest* request) {
        if (request->getName() == "blocker") {
            gate.pass();
        }
    });
    add(thread, "blocker");
    ASSERT_TRUE(eventually([this]() { return journal.ranSoFar().size() == 1; }, "the blocker running"));
    add(thread, "a");
    add(thread, "b");
    add(thread, "c");
    gate.open();
    ASSERT_TRUE(loop.waitUntil([this]() { return journal.completed.size() == 4; }, kWaitMs, "four completions"));
    // The blocker's run took the three queued behind it along.
    EXPECT_EQ(journal.ranSoFar(), (Strings{"blocker"}));
    EXPECT_EQ(journal.completed, (Strings{"a", "b", "c", "blocker"}));
    EXPECT_TRUE(eventually([this]() { return journal.requestsFreed.load() == 4; }, "all four requests freed"));
    owner.stopThreadAndWait(thread);
}

// A run that polls its cancel flag ends as soon as it is stopped, instead of
// holding the waiting owner (and the main loop) until its work is done.
TEST_F(NSThreadTest, StopThreadAndWaitEndsARunThatPollsItsCancelFlag)
{
    std::atomic<bool> started{false};
    std::atomic<int> sawCancel{0};
    auto* thread = new JournalThread(&journal, [&](NSThreadRequest* r) {
        started = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (!r->isCancelled() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        sawCancel = r->getCancelled();
    });
    add(thread, "long");
    ASSERT_TRUE(eventually([&]() { return started.load(); }, "the long request starting"));

    owner.stopThreadAndWait(thread);
    EXPECT_EQ(sawCancel.load(), 1) << "the run was not told to stop and ran to its deadline";
    EXPECT_TRUE(journal.threadDestroyed.load());
    loop.step(3);
    EXPECT_TRUE(journal.completed.empty());
    EXPECT_EQ(journal.requestsFreed.load(), 1);
}

TEST_F(NSThreadTest, StopThreadAndWaitOnANeverStartedThreadDeletesItAtOnce)
{
    auto* thread = new JournalThread(&journal);
    owner.stopThreadAndWait(thread);
    EXPECT_TRUE(journal.threadDestroyed.load());
    EXPECT_EQ(journal.destroyedOn, std::this_thread::get_id());
    owner.stopThreadAndWait(nullptr);
}

TEST_F(NSThreadTest, AddRequestWhileStoppingIsRefusedWithoutTakingAReference)
{
    Gate gate;
    std::atomic<bool> started{false};
    auto* thread = new JournalThread(&journal, [&](NSThreadRequest*) {
        started = true;
        gate.pass();
    });
    add(thread, "running");
    ASSERT_TRUE(eventually([&]() { return started.load(); }, "the request starting"));
    thread->stop();
    // The worker is held inside run(), so the object is still there.
    NSThreadRequest* late = request("late");
    EXPECT_FALSE(thread->addRequest(late));
    EXPECT_FALSE(thread->addRequest(nullptr));
    EXPECT_EQ(late->getReferenceCount(), 1u);
    late->release();
    gate.open();
    ASSERT_TRUE(eventually([this]() { return journal.threadDestroyed.load(); }, "the thread object's destruction"));
    loop.step(3);
    EXPECT_TRUE(journal.completed.empty());
}

// The worker has finished run() and waits for the queue lock to hand the
// request back when stop() comes: the hand-back must not outlive the thread.
TEST_F(NSThreadTest, StopBetweenRunAndHandBackLeavesNoHandBack)
{
    std::atomic<bool> runEnding{false};
    std::atomic<bool> lockHeld{false};
    auto* thread = new JournalThread(&journal, [&](NSThreadRequest*) {
        runEnding = true;
        eventually([&]() { return lockHeld.load(); }, "the test holding the queue lock");
    });
    add(thread, "caught");
    ASSERT_TRUE(eventually([&]() { return runEnding.load(); }, "the request running"));
    {
        std::lock_guard<std::recursive_mutex> hold(thread->queueLock());
        lockHeld = true;
        // Gives the worker time to return from run() and block on the lock
        // in its hand-back; the outcome must be the same if it is slower.
        std::this_thread::sleep_for(5ms);
        thread->stop();
    }
    ASSERT_TRUE(eventually([this]() { return journal.threadDestroyed.load(); }, "the thread object's destruction"));
    loop.step(5);
    EXPECT_TRUE(journal.completed.empty());
    EXPECT_EQ(journal.requestsFreed.load(), 1);
}

// The request has run and its hand-back waits in the main loop's queue when
// the owner stops the thread: the hand-back must go with the thread, or the
// next frame calls into a deleted object.
TEST_F(NSThreadTest, StopDropsTheHandBackAlreadyQueued)
{
    auto* thread = new JournalThread(&journal);
    add(thread, "done");
    ASSERT_TRUE(eventually([&]() { return journal.runsFinished.load() == 1 && !thread->isBusy(); },
                           "the request running and being handed back"));
    ASSERT_EQ(loop.scheduler()->getPendingFunctionCount(), 1u);

    owner.stopThreadAndWait(thread);
    EXPECT_EQ(loop.scheduler()->getPendingFunctionCount(), 0u);
    loop.step(3);
    EXPECT_TRUE(journal.completed.empty());
    EXPECT_EQ(journal.requestsFreed.load(), 1);
}

// At exit the director goes before a slow request ends: its hand-back is
// dropped, and no director comes back to take it.
TEST_F(NSThreadTest, AHandBackAfterTheDirectorHasGoneMakesNoNewDirector)
{
    Gate gate;
    std::atomic<bool> started{false};
    auto* thread = new JournalThread(&journal, [&](NSThreadRequest*) {
        started = true;
        gate.pass();
    });
    add(thread, "late");
    ASSERT_TRUE(eventually([&]() { return started.load(); }, "the request starting"));
    testing_support::HeadlessDirector::reset();
    gate.open();
    ASSERT_TRUE(eventually([&]() { return journal.runsFinished.load() == 1 && !thread->isBusy(); },
                           "the request being handed back"));
    EXPECT_EQ(cocos2d::Director::getInstanceIfExists(), nullptr);

    owner.stopThreadAndWait(thread);
    EXPECT_EQ(cocos2d::Director::getInstanceIfExists(), nullptr);
    EXPECT_EQ(journal.requestsFreed.load(), 1);
}

TEST_F(NSThreadTest, WhatARequestAutoreleasesIsFreedBeforeItsCompletion)
{
    std::atomic<int> objectsFreed{0};
    std::atomic<int> completions{0};
    auto* thread = new JournalThread(&journal, [&](NSThreadRequest* r) {
        if (r->getName() == "second") {
            // Start only once the first has been handed back, so the first
            // completion sees the first request's objects alone.
            eventually([&]() { return completions.load() == 1; }, "the first completion");
        }
        (new TrackedRef(&objectsFreed))->autorelease();
        (new TrackedRef(&objectsFreed))->autorelease();
    });
    std::vector<int> freedAtCompletion;
    thread->setCompletionCallback([&](NSThreadRequest*) {
        freedAtCompletion.push_back(objectsFreed.load());
        ++completions;
    });
    add(thread, "first");
    add(thread, "second");
    ASSERT_TRUE(loop.waitUntil([&]() { return freedAtCompletion.size() == 2; }, kWaitMs, "two completions"));
    // The worker is still alive: the pool went at the end of each request.
    EXPECT_EQ(freedAtCompletion, (std::vector<int>{2, 4}));
    EXPECT_FALSE(journal.threadDestroyed.load());
    owner.stopThreadAndWait(thread);
}

TEST(NSThreadRequestTest, DefaultIdIsTheTimeInSecondsAndOwnersCanReplaceIt)
{
    const auto before = static_cast<uint32_t>(std::time(nullptr));
    auto* request = new NSThreadRequest();
    const auto after = static_cast<uint32_t>(std::time(nullptr));
    EXPECT_GE(request->getRequestId(), before);
    EXPECT_LE(request->getRequestId(), after);
    EXPECT_TRUE(request->getName().empty());
    EXPECT_FALSE(request->isCancelled());
    request->setRequestId(0xfeedbeefu);
    EXPECT_EQ(request->getRequestId(), 0xfeedbeefu);
    request->release();
}

} // namespace
