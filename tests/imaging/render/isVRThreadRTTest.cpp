// test-labels: threads
#include "isVRThreadRT.h"
#include "isVRThreadBest.h"

#include "isVRRenderRequest.h"

#include "Gate.h"
#include "HeadlessDirector.h"

#include "NSThreadSafeDestroy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

using isImageSDK::isVRRenderRequest;
using isImageSDK::isVRThreadBest;
using isImageSDK::isVRThreadRT;

namespace {

// A frame that renders nothing: it says it started, waits at the gate when
// given one, and is done.
class ScriptedFrame : public isVRRenderRequest
{
public:
    ScriptedFrame(const std::string& name, testing_support::Gate* gate, std::atomic<int>* started)
        : isVRRenderRequest(nullptr, nullptr, isImageSDK::isVRCameraSnapshot(), false), _gate(gate),
          _started(started)
    {
        setName(name);
    }
    void render(bool keepCancelled) override
    {
        _started->fetch_add(1);
        if (_gate != nullptr) {
            _gate->pass();
        }
    }

private:
    testing_support::Gate* _gate;
    std::atomic<int>* _started;
};

struct Owner : NSUI::NSThreadSafeDestroy
{
};

struct Completion
{
    std::string name;
    bool cancelled;
};

template <typename Thread>
class RenderThreadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        thread = Thread::create();
        thread->setCompletionCallback([this](NSUI::NSThreadRequest* request) {
            done.push_back({request->getName(), request->isCancelled()});
        });
    }
    void TearDown() override { owner.stopThreadAndWait(thread); }
    void add(const std::string& name, testing_support::Gate* gate)
    {
        auto* frame = new ScriptedFrame(name, gate, &started);
        thread->addRequest(frame);
        frame->release();
    }

    testing_support::HeadlessDirector frames;
    Owner owner;
    Thread* thread = nullptr;
    std::atomic<int> started{0};
    std::vector<Completion> done;
};

using isVRThreadRTTest = RenderThreadTest<isVRThreadRT>;
using isVRThreadBestTest = RenderThreadTest<isVRThreadBest>;

} // namespace

TEST_F(isVRThreadRTTest, OnlyTheNewestOfTheViewsWaitingIsRendered)
{
    testing_support::Gate gate;
    add("running", &gate);
    ASSERT_TRUE(frames.waitUntil([this]() { return started.load() == 1; }, 5000, "the first frame running"));
    add("first change", nullptr);
    add("second change", nullptr);
    EXPECT_FALSE(thread->isIdle());
    gate.open();
    ASSERT_TRUE(frames.waitUntil([this]() { return done.size() == 2; }, 5000, "two frames back"));
    frames.step(3);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0].name, "running");
    EXPECT_EQ(done[1].name, "second change");
    EXPECT_EQ(started.load(), 2);
    EXPECT_TRUE(thread->isIdle());
}

TEST_F(isVRThreadBestTest, ANewBestFrameCancelsTheOneRendering)
{
    testing_support::Gate gate;
    add("old view", &gate);
    ASSERT_TRUE(frames.waitUntil([this]() { return started.load() == 1; }, 5000, "the old frame running"));
    add("new view", nullptr);
    gate.open();
    ASSERT_TRUE(frames.waitUntil(
        [this]() { return !done.empty() && done.back().name == "new view"; }, 5000, "the new frame back"));
    for (const Completion& completion : done) {
        EXPECT_TRUE(completion.name == "new view" || completion.cancelled) << completion.name;
    }
    EXPECT_FALSE(done.back().cancelled);
}
