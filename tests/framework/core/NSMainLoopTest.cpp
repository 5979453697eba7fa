// test-labels: threads
#include "NSMainLoop.h"

#include "HeadlessDirector.h"
#include "Waits.h"

#include "base/Director.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using NSUI::NSMainLoop;
using testing_support::HeadlessDirector;

namespace {

TEST(NSMainLoopTest, HandBacksRunOnTheMainLoopUntilDropped)
{
    HeadlessDirector loop;
    int kept = 0;
    int dropped = 0;
    int keptTarget = 0;
    int droppedTarget = 0;
    std::thread worker([&]() {
        EXPECT_TRUE(NSMainLoop::handBack(&keptTarget, [&kept]() { ++kept; }));
        EXPECT_TRUE(NSMainLoop::handBack(&droppedTarget, [&dropped]() { ++dropped; }));
    });
    worker.join();
    NSMainLoop::dropHandBacks(&droppedTarget);
    loop.step(2);
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(dropped, 0);
}

TEST(NSMainLoopTest, WithoutADirectorAHandBackIsDroppedAndMakesNone)
{
    HeadlessDirector::reset();
    int target = 0;
    std::atomic<bool> queued{true};
    std::thread worker([&]() { queued = NSMainLoop::handBack(&target, []() {}); });
    worker.join();
    NSMainLoop::dropHandBacks(&target);
    EXPECT_FALSE(queued.load());
    EXPECT_EQ(cocos2d::Director::getInstanceIfExists(), nullptr);
}

// A worker handing back while the main thread ends one director after
// another: each hand-back lands on a live director or is dropped, and none
// brings a director back.
TEST(NSMainLoopTest, HandBacksRacingTheDirectorsEndNeverReviveIt)
{
    std::atomic<bool> stop{false};
    std::atomic<int> queued{0};
    std::atomic<int> ran{0};
    int target = 0;
    std::thread worker([&]() {
        while (!stop.load()) {
            if (NSMainLoop::handBack(&target, [&ran]() { ++ran; })) {
                ++queued;
            }
        }
    });
    for (int round = 0; round < 50; ++round) {
        HeadlessDirector loop;
        // A count queued earlier may have gone with the previous director, so
        // each round waits for a hand-back that this director runs.
        const int before = ran.load();
        ASSERT_TRUE(testing_support::eventually(
            [&]() {
                loop.step();
                return ran.load() > before;
            },
            "a hand-back run by this director"));
    }
    stop = true;
    worker.join();
    EXPECT_EQ(cocos2d::Director::getInstanceIfExists(), nullptr);
    EXPECT_GE(ran.load(), 50);
    EXPECT_LE(ran.load(), queued.load());
}

} // namespace
