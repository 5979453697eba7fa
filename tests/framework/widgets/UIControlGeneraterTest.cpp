// test-labels: threads
#include "UIControlGenerater.h"

#include "2d/Sprite.h"
#include "base/AutoreleasePool.h"
#include "base/Director.h"
#include "base/PoolManager.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "ui/ImageView.h"

#include "HeadlessDirector.h"
#include "LogCapture.h"
#include "TestImageFiles.h"

#include <gtest/gtest.h>

#include <memory>

using namespace cocos2d;
using NSUI::UIControlGenerater;
using testing_support::HeadlessDirector;
using testing_support::TestImageFiles;

namespace {

constexpr int kWaitMs = 10000;

// Counts the completions that reach it.
class CountingGenerater : public UIControlGenerater
{
public:
    // The counter belongs to the test and must outlive the generator. That lets a test read it
    // after the generator has been destroyed.
    explicit CountingGenerater(int* completions) : _completions(completions) {}
    void onImageLoaded(Texture2D* texture) override
    {
        // Counts first, then hands on to the base class, which applies the image. Both happen in
        // one call, so a test that sees the new count between frames also sees the result.
        ++*_completions;
        UIControlGenerater::onImageLoaded(texture);
    }

private:
    int* _completions; // the test's
};

// Holds two image files of different shape, wide at 200 x 100 and tall at 50 x 60, and the widgets
// the tests load them into. The fixture keeps one reference to each widget, so any reference above
// one belongs to a load.
class UIControlGeneraterTest : public ::testing::Test
{
protected:
    UIControlGeneraterTest()
    {
        wide = images.writePng("wide.png", 200, 100);
        tall = images.writeJpeg("tall.jpg", 50, 60);
    }
    ~UIControlGeneraterTest() override
    {
        // Runs after the test body has ended, so a generator local to the test has already let go
        // of its widgets.
        for (Ref* ref : held) ref->release();
    }

    // A widget the test holds one reference to.
    ui::ImageView* imageView()
    {
        ui::ImageView* view = ui::ImageView::create();
        // create() leaves a reference to the autorelease pool. Retaining makes it two, and
        // clearing the pool brings it back to the test's one. Clearing before the retain would
        // destroy the widget.
        view->retain();
        held.push_back(view);
        dropAutoreleases();
        return view;
    }
    Sprite* sprite()
    {
        Sprite* s = Sprite::create();
        s->retain();
        held.push_back(s);
        dropAutoreleases();
        return s;
    }
    // So each widget's count is the test's one reference (and the loads').
    static void dropAutoreleases() { PoolManager::getInstance()->getCurrentPool()->clear(); }
    TextureCache* cache() const { return Director::getInstance()->getTextureCache(); }
    // Runs the owner's timer step each frame until the queue is worked off.
    ::testing::AssertionResult drain(UIControlGenerater& generater)
    {
        // The condition does the work too: each check may start the next load. Both parts are
        // needed, since a load leaves the pending count when it starts, and the last one would
        // still be running at a count of 0.
        return frames.waitUntil(
            [&generater] {
                generater.processNextImage();
                return generater.getPendingCount() == 0 && !generater.isLoading();
            },
            kWaitMs, "the queue to be worked off");
    }

    HeadlessDirector frames;
    TestImageFiles images;
    std::string wide, tall;
    std::vector<Ref*> held;
};

TEST_F(UIControlGeneraterTest, TwoLoadsForOneWidgetApplyInOrder)
{
    int completions = 0;
    CountingGenerater generater(&completions);
    ui::ImageView* view = imageView();
    generater.queueImageView(view, wide);
    generater.queueImageView(view, tall);
    EXPECT_EQ(generater.getPendingCount(), 2u);
    generater.processNextImage();
    // This wait takes no timer steps, so the second load cannot start and the first result can be
    // looked at alone.
    ASSERT_TRUE(frames.waitUntil([&] { return completions == 1; }, kWaitMs, "the first image"));
    EXPECT_EQ(view->getTextureFile(), wide);
    ASSERT_TRUE(drain(generater));
    EXPECT_EQ(view->getTextureFile(), tall);
    EXPECT_EQ(view->getVirtualRendererSize(), Size(50, 60));
    EXPECT_EQ(view->getScale(), 1.0f) << "queued image views are not fitted";
    // Both loads held the same widget, and both have let go.
    EXPECT_EQ(view->getReferenceCount(), 1u);
}

TEST_F(UIControlGeneraterTest, CachedImageIsFittedAtOnceAndNotQueued)
{
    // Puts the texture into the cache beforehand, which is what makes the loads below finish
    // within the call.
    ASSERT_NE(cache()->addImage(wide), nullptr);
    UIControlGenerater generater;
    ui::ImageView* view = imageView();
    generater.loadImageViewAsync(view, wide, Size(100, 100));
    // 200 x 100 into 100 x 100 gives the ratios 0.5 and 1, and the smaller one is used for both
    // axes.
    EXPECT_EQ(view->getScale(), 0.5f);
    EXPECT_EQ(generater.getPendingCount(), 0u);
    EXPECT_EQ(view->getReferenceCount(), 1u);

    Sprite* s = sprite();
    generater.loadImageAsync(s, wide, Size(100, 100), 2.0f);
    // The last argument stretches x alone: the fitting ratio 0.5 times 2 gives 1 across, while y
    // keeps 0.5.
    EXPECT_EQ(s->getScaleX(), 1.0f);
    EXPECT_EQ(s->getScaleY(), 0.5f);
    EXPECT_EQ(generater.getPendingCount(), 0u);
}

TEST_F(UIControlGeneraterTest, QueuedLoadsAreFittedWhenTheyArrive)
{
    UIControlGenerater generater;
    ui::ImageView* view = imageView();
    Sprite* s = sprite();
    generater.loadImageViewAsync(view, wide, Size(100, 100));
    generater.loadImageAsync(s, tall, Size(100, 120), 2.0f);
    EXPECT_EQ(generater.getPendingCount(), 2u);
    ASSERT_TRUE(drain(generater));
    EXPECT_EQ(view->getScale(), 0.5f);
    // 50 x 60 into 100 x 120 gives 2 on both sides; the factor 2 doubles that to 4 for x.
    EXPECT_EQ(s->getScaleX(), 4.0f);
    EXPECT_EQ(s->getScaleY(), 2.0f);
}

TEST_F(UIControlGeneraterTest, ZeroSideLetsTheOtherRatioWin)
{
    ASSERT_NE(cache()->addImage(wide), nullptr);
    UIControlGenerater generater;
    ui::ImageView* view = imageView();
    generater.loadImageViewAsync(view, wide, Size(0, 50));
    // The ratios are 0 / 200 = 0 and 50 / 100 = 0.5. The call below is the mirror case, with 300 /
    // 200 = 1.5 and 0.
    EXPECT_EQ(view->getScale(), 0.0f) << "the smaller ratio wins, even 0";
    ui::ImageView* other = imageView();
    generater.loadImageViewAsync(other, wide, Size(300, 0));
    EXPECT_EQ(other->getScale(), 0.0f);
}

TEST_F(UIControlGeneraterTest, OneLoadAtATime)
{
    UIControlGenerater generater;
    generater.queueImageView(imageView(), wide);
    generater.queueImageView(imageView(), tall);
    generater.queueImageView(imageView(), images.writePng("third.png", 10, 10));
    generater.processNextImage();
    // The first load is still running, so this second step must start nothing: of three queued
    // images two remain pending.
    generater.processNextImage();
    EXPECT_TRUE(generater.isLoading());
    EXPECT_EQ(generater.getPendingCount(), 2u);
    EXPECT_LE(cache()->getPendingAsyncCount(), 1u);
    ASSERT_TRUE(drain(generater));
}

TEST_F(UIControlGeneraterTest, UnreadableFilesDoNotStallTheQueue)
{
    testing_support::LogCapture logs;
    UIControlGenerater generater;
    ui::ImageView* missing = imageView();
    ui::ImageView* garbage = imageView();
    ui::ImageView* good = imageView();
    // One file that does not exist and one that is no image go ahead of a good one, so the good
    // one is reached only if both failures let the queue move on.
    generater.loadImageViewAsync(missing, images.folder() + "/none.png", Size(10, 10));
    generater.loadImageViewAsync(garbage, images.writeBytes("garbage.png", "this is no image"), Size(10, 10));
    generater.loadImageViewAsync(good, wide, Size(100, 100));
    ASSERT_TRUE(drain(generater));
    EXPECT_EQ(missing->getTextureFile(), "") << "nothing is applied for an unreadable file";
    EXPECT_EQ(garbage->getTextureFile(), "");
    EXPECT_EQ(good->getScale(), 0.5f);
    // A failed load has to give its widget back just as a successful one does.
    for (Ref* ref : held) EXPECT_EQ(ref->getReferenceCount(), 1u);
}

TEST_F(UIControlGeneraterTest, DestroyedGeneratorGetsNoCompletionAndReleasesItsWidgets)
{
    int completions = 0;
    auto generater = std::make_unique<CountingGenerater>(&completions);
    ui::ImageView* running = imageView();
    ui::ImageView* queued = imageView();
    generater->queueImageView(running, wide);
    generater->queueImageView(queued, tall);
    generater->processNextImage();
    ASSERT_TRUE(generater->isLoading());
    // The generator holds a reference for the running load as well as for the waiting one, so a
    // widget cannot vanish before its image arrives.
    EXPECT_EQ(running->getReferenceCount(), 2u);
    EXPECT_EQ(queued->getReferenceCount(), 2u);

    // Destroyed in the middle of a load. Both references must go at once, without waiting for the
    // texture cache.
    generater.reset();
    EXPECT_EQ(running->getReferenceCount(), 1u);
    EXPECT_EQ(queued->getReferenceCount(), 1u);
    ASSERT_TRUE(frames.waitUntil([this] { return cache()->getPendingAsyncCount() == 0; }, kWaitMs,
                                 "the texture cache to forget the load"));
    // The cache has dropped the load by now; a few more frames give a late callback the chance to
    // show up in the count.
    frames.step(3);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(running->getTextureFile(), "");
}

TEST_F(UIControlGeneraterTest, ALeavingScreenStopsStartingButTheRunningLoadCompletes)
{
    int completions = 0;
    CountingGenerater generater(&completions);
    ui::ImageView* first = imageView();
    ui::ImageView* second = imageView();
    generater.queueImageView(first, wide);
    generater.queueImageView(second, tall);
    generater.processNextImage();
    // No more steps: the screen has left.
    ASSERT_TRUE(frames.waitUntil([&] { return completions == 1; }, kWaitMs, "the running load"));
    frames.step(5);
    EXPECT_EQ(first->getTextureFile(), wide);
    EXPECT_EQ(first->getReferenceCount(), 1u);
    EXPECT_EQ(second->getTextureFile(), "");
    // The second image is still queued, and the generator, a local of this test, is destroyed with
    // it waiting.
    EXPECT_EQ(generater.getPendingCount(), 1u);
}

} // namespace
