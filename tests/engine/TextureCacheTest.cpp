// test-labels: threads
#include "base/Director.h"
#include "HeadlessDirector.h"
#include "LogCapture.h"
#include "TestImageFiles.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cocos2d;
using testing_support::HeadlessDirector;
using testing_support::LogCapture;
using testing_support::TestImageFiles;

namespace {

// Gives each test its own director and a place for image files. The cache is fetched from the
// director on each call, so no pointer to it is kept in the fixture.
class TextureCacheTest : public ::testing::Test
{
protected:
    TextureCache* cache() { return Director::getInstance()->getTextureCache(); }

    HeadlessDirector frames;
    TestImageFiles images;
};

constexpr int kWaitMs = 5000;

} // namespace

TEST_F(TextureCacheTest, AddImageKeepsOneTexturePerFileWithItsSize)
{
    const std::string png = images.writePng("a.png", 12, 34);
    Texture2D* texture = cache()->addImage(png);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getContentSize(), Size(12, 34));
    EXPECT_TRUE(texture->hasPremultipliedAlpha());
    // The path is the key: a second request returns the same object, not an equal copy.
    EXPECT_EQ(cache()->addImage(png), texture);
    EXPECT_EQ(cache()->getTextureForKey(png), texture);

    // The texture may be destroyed here, so afterwards only the key is looked up.
    cache()->removeTextureForKey(png);
    EXPECT_EQ(cache()->getTextureForKey(png), nullptr);
}

TEST_F(TextureCacheTest, AsynchronousLoadsCallBackOnTheMainLoopInOrder)
{
    const std::string first = images.writePng("first.png", 3, 5);
    const std::string second = images.writeJpeg("second.jpg", 9, 2);
    // The different sizes show which file called back and in what order. A failed load would add
    // an empty size and so fail the comparison.
    std::vector<Size> loaded;
    cache()->addImageAsync(first, [&loaded](Texture2D* t) { loaded.push_back(t ? t->getContentSize() : Size()); });
    cache()->addImageAsync(second, [&loaded](Texture2D* t) { loaded.push_back(t ? t->getContentSize() : Size()); });
    EXPECT_TRUE(loaded.empty()) << "an uncached file never calls back during the call";

    ASSERT_TRUE(frames.waitUntil([&loaded] { return loaded.size() == 2; }, kWaitMs, "both loads finishing"));
    EXPECT_EQ(loaded, (std::vector<Size>{Size(3, 5), Size(9, 2)}));
    EXPECT_NE(cache()->getTextureForKey(second), nullptr);

    // Cached now: the callback comes at once.
    bool immediate = false;
    // No frame is stepped between this call and the check, so the callback has to run inside the
    // call.
    cache()->addImageAsync(first, [&immediate](Texture2D* t) { immediate = t != nullptr; });
    EXPECT_TRUE(immediate);
}

TEST_F(TextureCacheTest, UnboundLoadsNeverCallBack)
{
    const std::string png = images.writePng("late.png", 4, 4);
    // Only the addresses of these two matter; they stand for the owners of the loads.
    int ownerA = 0;
    int ownerB = 0;
    bool calledA = false;
    bool calledB = false;
    cache()->addImageAsync(png, [&calledA](Texture2D*) { calledA = true; }, &ownerA);
    cache()->addImageAsync(images.writePng("other.png", 2, 2), [&calledB](Texture2D*) { calledB = true; }, &ownerB);
    // Dropped before a frame has run, so the callback cannot have been delivered yet.
    cache()->unbindImageAsyncForTarget(&ownerA);

    ASSERT_TRUE(frames.waitUntil([&calledB] { return calledB; }, kWaitMs, "the other owner's load finishing"));
    // The flag is judged only after the queue is empty; before that, a late callback could still
    // come.
    ASSERT_TRUE(frames.waitUntil([this] { return cache()->getPendingAsyncCount() == 0; }, kWaitMs,
                                 "the dropped load leaving the queue"));
    EXPECT_FALSE(calledA) << "a dropped load must not reach its (possibly destroyed) owner";
}

TEST_F(TextureCacheTest, AMissingFileCallsBackWithNullAndLogsItsName)
{
    LogCapture log;
    bool called = false;
    // A non-null start value, never dereferenced, so that null afterwards proves the callback
    // wrote it.
    Texture2D* result = reinterpret_cast<Texture2D*>(1);
    cache()->addImageAsync(images.folder() + "/absent.png", [&](Texture2D* t) {
        called = true;
        result = t;
    });
    ASSERT_TRUE(frames.waitUntil([&called] { return called; }, kWaitMs, "the failed load calling back"));
    EXPECT_EQ(result, nullptr);
    EXPECT_TRUE(log.contains("absent.png"));
}

TEST_F(TextureCacheTest, DestroyingTheCacheWithLoadsInFlightIsSafe)
{
    // No frame runs during the loop, so none of the twenty callbacks can be delivered before the
    // reset.
    for (int i = 0; i < 20; ++i) {
        cache()->addImageAsync(images.writePng("n" + std::to_string(i) + ".png", 1 + i, 1),
                               [](Texture2D*) { ADD_FAILURE() << "no callback after the director is gone"; });
    }
    HeadlessDirector::reset(); // joins the loader; queued hand-backs are dropped
    // Gives a callback that wrongly survived the reset frames in which to run and fail the test.
    frames.step(2);
}
