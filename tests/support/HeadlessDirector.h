// HeadlessDirector: a test's main loop without a window. Makes a fresh
// Director with the chosen window size on manual time, steps frames with a
// fixed delta, and on destruction destroys the director, drains the main
// thread's pool and puts the steady clock back, so tests do not leak state
// into each other.
//
// One per test, on the test's main thread.
#pragma once

#include "base/Director.h"
#include "base/Scheduler.h"
#include "math/Size.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace testing_support {

class HeadlessDirector
{
public:
    static constexpr float kDefaultFrameDt = 1.0f / 60.0f;
    // Manual time starts here rather than at 0, so code that subtracts
    // timestamps never sees a zero "last time" as special.
    static constexpr double kStartSeconds = 1000.0;

    explicit HeadlessDirector(const cocos2d::Size& winSize = cocos2d::Size(1024, 768),
                              float frameDt = kDefaultFrameDt);
    ~HeadlessDirector();
    HeadlessDirector(const HeadlessDirector&) = delete;
    HeadlessDirector& operator=(const HeadlessDirector&) = delete;

    cocos2d::Director* director() const;
    cocos2d::Scheduler* scheduler() const;
    float frameDt() const { return _frameDt; }

    void step(int frames = 1);
    void stepWithDt(float dt, int frames = 1);

    // Steps frames until the predicate holds, at most maxFrames; the failure
    // says what was awaited. Manual time: for what happens on the main loop.
    ::testing::AssertionResult runUntil(const std::function<bool()>& predicate, int maxFrames,
                                        const std::string& what = "the condition");
    // Steps frames, sleeping 1 ms of real time between them, until the
    // predicate holds or timeoutMs of real time have passed: for results
    // that other threads hand back to the main loop.
    ::testing::AssertionResult waitUntil(const std::function<bool()>& predicate, int timeoutMs,
                                         const std::string& what = "the condition");

    // Destroys the director and drains the pool, as between two tests.
    static void reset();

private:
    float _frameDt;
};

} // namespace testing_support
