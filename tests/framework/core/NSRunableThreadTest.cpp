// test-labels: threads
#include "NSRunableThread.h"
#include "NSThreadSafeDestroy.h"

#include "Gate.h"
#include "HeadlessDirector.h"
#include "TrackedRef.h"
#include "Waits.h"

#include "base/Director.h"
#include "base/Ref.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testing_support::eventually;
using testing_support::Gate;
using testing_support::TrackedRef;
using NSUI::NSRunableThread;
using NSUI::NSThreadSafeDestroy;

// Shared between the test and the worker, which holds a bare pointer to it, so it must outlive the
// work. ranOn and argument are plain fields: the atomic flags stored after them are what make them
// readable from the test's thread.
struct Job
{
    Gate gate;
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    std::thread::id ranOn;
    std::string argument;
};

void runJob(void* arg)
{
    auto* job = static_cast<Job*>(arg);
    job->ranOn = std::this_thread::get_id();
    // Set after ranOn, so a test that has seen started may read ranOn without a lock.
    job->started = true;
    job->gate.pass();
    job->argument = "worked";
    // The last touch of the job: once a test sees finished, argument is complete and the Job may
    // go out of scope, which the test without an owner depends on.
    job->finished = true;
}

class NSRunableThreadTest : public ::testing::Test
{
protected:
    testing_support::HeadlessDirector loop;
};

TEST_F(NSRunableThreadTest, CompletionRunsOnTheMainLoopAfterTheWork)
{
    NSThreadSafeDestroy owner;
    Job job;
    std::thread::id completedOn;
    std::string argumentAtCompletion;
    NSRunableThread::create(runJob, &job, &owner, [&]() {
        completedOn = std::this_thread::get_id();
        // Copied here, not read at the end, to show that the work's result was already there when
        // the completion ran.
        argumentAtCompletion = job.argument;
    });
    ASSERT_TRUE(eventually([&]() { return job.started.load(); }, "the work starting"));
    // The work is held at the gate, so the owner still has a running thread.
    EXPECT_FALSE(owner.isDone());
    job.gate.open();
    ASSERT_TRUE(eventually([&]() { return owner.isDone(); }, "the one-off thread ending"));
    EXPECT_NE(job.ranOn, std::this_thread::get_id());
    // Nothing runs on the main loop until it turns.
    EXPECT_TRUE(argumentAtCompletion.empty());
    loop.step();
    EXPECT_EQ(completedOn, std::this_thread::get_id());
    EXPECT_EQ(argumentAtCompletion, "worked");
}

TEST_F(NSRunableThreadTest, TwoArgumentFormRunsTheWorkAlone)
{
    Job job;
    // Opened beforehand, so the work runs straight through.
    job.gate.open();
    NSRunableThread::create(runJob, &job);
    ASSERT_TRUE(eventually([&]() { return job.finished.load(); }, "the work finishing"));
    EXPECT_EQ(job.argument, "worked");
    loop.step(2);
    // With no completion given, nothing may be left waiting for the main loop.
    EXPECT_EQ(loop.scheduler()->getPendingFunctionCount(), 0u);
}

TEST_F(NSRunableThreadTest, OwnerWithTwoThreadsIsDoneOnlyWhenBothHaveEnded)
{
    NSThreadSafeDestroy owner;
    Job first;
    Job second;
    NSRunableThread::create(runJob, &first, &owner, nullptr);
    NSRunableThread::create(runJob, &second, &owner, nullptr);
    // Both must be running before the first is let go; otherwise the check below would not show
    // one thread ending while the other works.
    ASSERT_TRUE(eventually([&]() { return first.started.load() && second.started.load(); }, "both works starting"));

    first.gate.open();
    ASSERT_TRUE(eventually([&]() { return first.finished.load(); }, "the first work finishing"));
    // Give the first thread time to delete itself; the second still runs, so
    // the owner must not look done however long we wait.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(owner.isDone());

    second.gate.open();
    EXPECT_TRUE(eventually([&]() { return owner.isDone(); }, "both one-off threads ending"));
}

TEST_F(NSRunableThreadTest, CompletionAimedAtAnOwnerThatIsGoneIsDropped)
{
    auto owner = std::make_unique<NSThreadSafeDestroy>();
    Job job;
    job.gate.open();
    int completions = 0;
    NSRunableThread::create(runJob, &job, owner.get(), [&completions]() { ++completions; });
    ASSERT_TRUE(eventually([&]() { return owner->isDone(); }, "the one-off thread ending"));
    // The thread has ended but the loop has not turned, so the completion has had no chance to run
    // before its owner goes.
    owner.reset();
    loop.step(3);
    EXPECT_EQ(completions, 0);
}

TEST_F(NSRunableThreadTest, ACompletionAfterTheDirectorHasGoneMakesNoNewDirector)
{
    NSThreadSafeDestroy owner;
    Job job;
    int completions = 0;
    NSRunableThread::create(runJob, &job, &owner, [&completions]() { ++completions; });
    ASSERT_TRUE(eventually([&]() { return job.started.load(); }, "the work starting"));
    // Done while the work is held at the gate, so the thread can only end after the director has
    // gone.
    testing_support::HeadlessDirector::reset();
    job.gate.open();
    ASSERT_TRUE(eventually([&]() { return owner.isDone(); }, "the one-off thread ending"));
    // Asked this way because Director::getInstance() would itself create one.
    EXPECT_EQ(cocos2d::Director::getInstanceIfExists(), nullptr);
    EXPECT_EQ(completions, 0);
}

TEST_F(NSRunableThreadTest, WhatTheWorkAutoreleasesIsFreedWhenTheThreadEnds)
{
    NSThreadSafeDestroy owner;
    std::atomic<int> freed{0};
    NSRunableThread::create(
        [&freed](void*) {
            (new TrackedRef(&freed))->autorelease();
            (new TrackedRef(&freed))->autorelease();
        },
        nullptr, &owner, nullptr);
    ASSERT_TRUE(eventually([&]() { return owner.isDone(); }, "the one-off thread ending"));
    // The main loop is never stepped here, so the frees cannot come from a turn of it.
    EXPECT_EQ(freed.load(), 2);
}

// A subclass fills its own fields between start() and launch(); the body
// sees them.
class LateLaunchThread : public NSRunableThread
{
public:
    LateLaunchThread(std::atomic<int>* seen, NSThreadSafeDestroy* owner)
    {
        // The body captures this and reads the fields only when it runs, so it can be handed over
        // before they are set.
        start([this](void*) { _seen->store(_value); }, nullptr, owner);
        _seen = seen;
        _value = 41 + 1;
        // Must stay last: until the assignments above, _seen is null and _value is 0, and the body
        // stores through _seen.
        launch();
    }

private:
    std::atomic<int>* _seen = nullptr;
    int _value = 0;
};

TEST_F(NSRunableThreadTest, SubclassReleasesItsThreadWhenReady)
{
    NSThreadSafeDestroy owner;
    std::atomic<int> seen{0};
    // The test keeps no pointer and deletes nothing; it follows the thread through owner alone.
    new LateLaunchThread(&seen, &owner);
    ASSERT_TRUE(eventually([&]() { return owner.isDone(); }, "the subclass thread ending"));
    EXPECT_EQ(seen.load(), 42);
}

} // namespace
