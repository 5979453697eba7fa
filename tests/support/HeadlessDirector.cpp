/*
 * Runs the cocos2d main loop by hand for a test: the constructor sets up a new Director on manual
 * time, the step calls run frames, and two waiting calls step until a predicate holds. The
 * Director is a shared singleton, so making a second HeadlessDirector would destroy the one the
 * first is using.
 */
#include "HeadlessDirector.h"

#include "base/AutoreleasePool.h"
#include "base/Clock.h"
#include "base/PoolManager.h"

#include <chrono>
#include <thread>

namespace testing_support {

HeadlessDirector::HeadlessDirector(const cocos2d::Size& winSize, float frameDt)
    : _frameDt(frameDt)
{
    // The order counts: the old director goes first, then time becomes manual, and only then does
    // getInstance() make the new director.
    reset();
    cocos2d::Clock::useManualTime(kStartSeconds);
    cocos2d::Director::getInstance()->setWinSizeHeadless(winSize);
}

HeadlessDirector::~HeadlessDirector()
{
    reset();
    cocos2d::Clock::useSteadyTime();
}

void HeadlessDirector::reset()
{
    cocos2d::Director::destroyInstance();
    // Cleared second, so that objects the director's teardown left in the pool are released too.
    cocos2d::PoolManager::getInstance()->getCurrentPool()->clear();
}

cocos2d::Director* HeadlessDirector::director() const
{
    // Looked up on each call, since reset() replaces the director.
    return cocos2d::Director::getInstance();
}

cocos2d::Scheduler* HeadlessDirector::scheduler() const
{
    return cocos2d::Director::getInstance()->getScheduler();
}

void HeadlessDirector::step(int frames)
{
    stepWithDt(_frameDt, frames);
}

void HeadlessDirector::stepWithDt(float dt, int frames)
{
    for (int i = 0; i < frames; ++i) {
        cocos2d::Director::getInstance()->mainLoop(dt);
    }
}

::testing::AssertionResult HeadlessDirector::runUntil(const std::function<bool()>& predicate, int maxFrames,
                                                      const std::string& what)
{
    for (int frame = 0; frame < maxFrames; ++frame) {
        if (predicate()) {
            return ::testing::AssertionSuccess();
        }
        step();
    }
    // The last step may have made it true: with maxFrames 3 there are up to three frames and four
    // checks.
    if (predicate()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "after " << maxFrames << " frames, " << what << " still did not hold";
}

::testing::AssertionResult HeadlessDirector::waitUntil(const std::function<bool()>& predicate, int timeoutMs,
                                                       const std::string& what)
{
    // Taken from the real clock, since cocos2d::Clock is on manual time and cannot bound a wait
    // for other threads.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int frames = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (predicate()) {
            return ::testing::AssertionSuccess();
        }
        step();
        ++frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (predicate()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "after " << timeoutMs << " ms (" << frames << " frames), " << what
                                         << " still did not hold";
}

} // namespace testing_support
