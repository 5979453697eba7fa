// The image actor on a generated CT series read through the series reader
// while its pixel loader still decodes the files (no ".raw" yet): the shown
// file is asked for, its arrival (9108, in the actor's own scope) makes the
// node pull again, and sagittal planes, which cross every file, fill in as
// the files arrive (9109).
#include "isActorImage.h"

#include "ImageActorFixture.h"

#include "../data/LoaderFixture.h"

#include "isDcmScan.h"
#include "isImagePlane.h"
#include "isNodeImage.h"
#include "isRenderWindow.h"

#include "HeadlessDirector.h"

#include "NSNotificationCenter.h"
#include "NotificationIds.h"

#include "2d/Scene.h"
#include "base/Director.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using isImageSDK::isActorImage;
using isImageSDK::isImageData;
using isImageSDK::isRenderWindow;
using isImageSDK::isSliceInfo;

namespace {

// With six files the actor starts on slice 6 / 2 = 3, which leaves file 0 free to play the file
// that is not shown.
constexpr int kSlices = 6;
constexpr int kSize = 32;

// Builds a real series on disk and holds its loader at a gate, so a test decides when decoding may
// begin. Both recorders listen before any data is set, one in the window's scope and one in the
// actor's.
class isActorImageLoadingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        series = writable.sub("series/ct/");
        ASSERT_TRUE(loadertest::makeCtSeries(series, kSlices, kSize)) << "make_ct_series.py failed";
        // The reader takes this header together with the folder in openHeld, so an empty one ends
        // the test here.
        header = loadertest::findOrBuildCache(series);
        ASSERT_FALSE(header.empty()) << "no cache header for " << series;

        scene = cocos2d::Scene::create();
        cocos2d::Director::getInstance()->runWithScene(scene);
        frames.step();
        window = isRenderWindow::create();
        window->setContentSize(cocos2d::Size(128, 128));
        scene->addChild(window);
        actor = isActorImage::create();
        actor->retain();
        actor->attachToWindow(window);
        recorder = new imageactor::Recorder();
        recorder->listen({NSUI::CMD_OVERLAY_ROI_TEXT}, window);
        heardLoaded = new imageactor::Recorder();
        heardLoaded->listen({NSUI::CMD_SLICE_LOADED}, actor);
        // Runs the queue once so that messages from building the scene are out of the way before
        // the test body starts.
        imageactor::deliver(frames, imageactor::kQueueFrames);
    }
    void TearDown() override
    {
        recorder->release();
        heardLoaded->release();
        actor->release();
        scene->removeAllChildren();
        frames.step();
        // Readers go after the actor and the window's nodes, which show their data, and while the
        // gate they point to is still alive.
        for (isImageSDK::isBinReader* reader : readers) {
            reader->release();
        }
        NSUI::NSNotificationCenter::destroyInstance();
    }

    // A reader of the series whose loader waits at the gate before each file.
    isImageData* openHeld()
    {
        auto* reader = loadertest::TestReader::create(&gate);
        // Stored at once, so TearDown releases the reader even when a later check fails. No
        // reference is taken on the returned data; the reader stays in this list until then.
        readers.push_back(reader);
        EXPECT_TRUE(reader->setFile(series, header));
        EXPECT_FALSE(reader->isRawFileExist()) << "the pixels must come from the loader";
        reader->update();
        return reader->getOutputData();
    }

    ::testing::AssertionResult waitFor(const std::function<bool()>& predicate, const std::string& what)
    {
        // Decoding happens on a worker, so its results cannot be expected after a fixed number of
        // frames. The time limit turns a stalled loader into a failure that names what was
        // awaited.
        return frames.waitUntil(predicate, loadertest::kWaitMs, what);
    }

    // A missing slice or one without pixels gives an empty list, so a plane can be compared before
    // anything has arrived.
    static std::vector<unsigned char> planePixels(const isSliceInfo* slice)
    {
        return slice != nullptr && slice->pixels != nullptr ? loadertest::slicePixels(*slice)
                                                            : std::vector<unsigned char>();
    }

    loadertest::WritableFolder writable;
    testing_support::HeadlessDirector frames{cocos2d::Size(640, 480)};
    loadertest::Gate gate;
    std::vector<isImageSDK::isBinReader*> readers;
    std::string series;
    std::string header;
    cocos2d::Scene* scene = nullptr;
    isRenderWindow* window = nullptr;
    isActorImage* actor = nullptr;
    imageactor::Recorder* recorder = nullptr;
    imageactor::Recorder* heardLoaded = nullptr;
};

} // namespace

TEST_F(isActorImageLoadingTest, TheShownFileIsAskedForAndItsArrivalAloneMakesTheNodePullAgain)
{
    isImageData* data = openHeld();
    ASSERT_EQ(data->peekSliceCount(), static_cast<size_t>(kSlices));
    // Once the worker stands at the gate, no file has been decoded, and the request made by
    // setImageData is sure to come before the first arrival.
    ASSERT_TRUE(gate.waitForArrivals(1)) << "the loader's worker never took its first file";
    actor->setImageData(data);
    // Hidden, the node pulls nothing at draws: what raises its flags stays raised.
    actor->getImageNode()->setVisible(false);
    const int shown = actor->getSliceIndex();
    ASSERT_EQ(shown, kSlices / 2);
    const std::string path = data->peekSlice(shown)->filePath;
    EXPECT_EQ(readers[0]->getWaiterCount(), 1u) << "the actor asks for the file of the slice it shows";
    frames.step();
    EXPECT_FALSE(actor->getImageNode()->isSourceDirty());

    // Another file's key, and another series' loading, change nothing.
    auto* centre = NSUI::NSNotificationCenter::getInstance();
    // Sent in the actor's own scope, so it does reach the actor. The folded path of file 0 is the
    // one thing that sets it apart from the arrival being waited for.
    centre->postIndexReady(nullptr, NSUI::CMD_SLICE_LOADED,
                           static_cast<int>(isImageSDK::foldedKey(data->peekSlice(0)->filePath)), actor);
    auto* otherLoading = new NSUI::NSNotificationData();
    otherLoading->setIndexValue(static_cast<int32_t>(isImageSDK::foldedKey("9,9,another series")));
    centre->postNotification(nullptr, NSUI::CMD_VOLUME_LOADING, otherLoading, nullptr, true);
    otherLoading->release();
    imageactor::deliver(frames, imageactor::kQueueFrames);
    // Proves that the posted message was delivered. Otherwise the checks below could pass because
    // nothing had arrived yet.
    ASSERT_EQ(heardLoaded->heard.size(), 1u);
    EXPECT_FALSE(actor->getImageNode()->isSourceDirty()) << "a 9108 of another file";
    EXPECT_FALSE(actor->getPlaneFilter()->getGeometryModifiedFlag());
    EXPECT_TRUE(recorder->of(NSUI::CMD_OVERLAY_ROI_TEXT).empty()) << "no 9110 for another series";

    // Drops the message posted by hand, so that entry 0 below is the loader's first real one.
    heardLoaded->heard.clear();
    gate.open();
    ASSERT_TRUE(waitFor([&]() { return actor->getImageNode()->isSourceDirty(); }, "the node marked to pull again"));
    ASSERT_FALSE(heardLoaded->heard.empty());
    // The first arrival announced to the actor has to be the file it asked for, slice 3, and not
    // the first file of the series.
    EXPECT_EQ(heardLoaded->heard[0].indexValue, static_cast<int>(isImageSDK::foldedKey(path)));
    EXPECT_TRUE(actor->getPlaneFilter()->getDataModifiedFlag());

    ASSERT_TRUE(waitFor([&]() { return readers[0]->isLoadingComplete(); }, "every file decoded"));
    // The loader may finish before its last messages are handed out, so the queue is run again
    // before the forwarded ones are examined.
    imageactor::deliver(frames, imageactor::kQueueFrames);
    const auto forwarded = recorder->of(NSUI::CMD_OVERLAY_ROI_TEXT);
    ASSERT_FALSE(forwarded.empty()) << "each 9109 of this series goes on as 9110";
    EXPECT_EQ(forwarded[0].indexValue, static_cast<int>(isImageSDK::foldedKey(data->getDataKey())));
    EXPECT_EQ(forwarded[0].sender, actor);

    // Visible again, the node may pull at its next draw, and the raised flag should make it fetch
    // the decoded pixels.
    actor->getImageNode()->setVisible(true);
    frames.step(2);
    const isSliceInfo* drawn = actor->getImageNode()->getSlice();
    ASSERT_NE(drawn, nullptr);
    EXPECT_TRUE(drawn->pixelsLoaded.load());
    EXPECT_EQ(planePixels(drawn), loadertest::slicePixels(*data->peekSlice(shown)));
}

TEST_F(isActorImageLoadingTest, ASagittalPlaneShownDuringLoadingEndsAsThePlanePulledAfterIt)
{
    isImageData* data = openHeld();
    // A sagittal plane is cut across the whole stack, so the test makes sense just for data that
    // forms a volume.
    ASSERT_TRUE(data->isVolume()) << "the generated series is one equally spaced stack";
    actor->setImageData(data);
    actor->setOrientation(1);
    frames.step(2);
    const isSliceInfo* early = actor->getImageNode()->getSlice();
    ASSERT_NE(early, nullptr);
    // Copies the bytes while the gate is still shut, so pixels that arrive later cannot alter
    // them.
    const std::vector<unsigned char> before = planePixels(early);

    gate.open();
    ASSERT_TRUE(waitFor([&]() { return readers[0]->isLoadingComplete(); }, "every file decoded"));
    imageactor::deliver(frames, imageactor::kQueueFrames);

    // A separate plane filter with the same input, orientation and index, run after loading, gives
    // the finished plane to compare with.
    imageactor::Owned<isImageSDK::isImagePlane> fresh(isImageSDK::isImagePlane::create());
    fresh->setInputData(data);
    fresh->setOrientation(1);
    fresh->setIndex(actor->getSliceIndex());
    isImageData* after = fresh->getOutputData();
    after->update();
    ASSERT_GT(after->peekSliceCount(), 0u);
    const std::vector<unsigned char> expected = planePixels(after->peekSlice(0));
    // If both planes were equal, the last check would pass even with a node that had not been
    // refreshed.
    ASSERT_NE(expected, before) << "the plane had pixels to gain";
    // Compared as drawn: the node's slice, without a pull of the test's own.
    EXPECT_EQ(planePixels(actor->getImageNode()->getSlice()), expected)
        << "the sagittal plane filled in as the files arrived";
}
