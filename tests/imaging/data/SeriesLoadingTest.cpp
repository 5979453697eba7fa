// test-labels: threads
// A series opened the way the viewer screen opens it: on a one-off thread,
// find or build the cache, read it, register the reader in the shared
// objects under the series folder, run its first update there and post 2000;
// then, on the main loop, the pixels arrive in the background, the pixel
// file is written and 9111 posted; closing and opening the series again gives
// the same pixels at once from the pixel file. One pass per pixel type, plus
// a multi-frame file, an RGB file and a generated CT stack.
#include "LoaderFixture.h"

#include "isSharedObjects.h"

#include "NSRunableThread.h"
#include "NotificationIds.h"

#include "HeadlessDirector.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

using namespace loadertest;
using isImageSDK::isBinReader;
using isImageSDK::isImageData;
using isImageSDK::isSharedObjects;

namespace {

class Screen : public cocos2d::Ref
{
};

class SeriesLoadingTest : public ::testing::Test
{
protected:
    SeriesLoadingTest() : loop(cocos2d::Size(640, 480)), listener(new Listener()), screen(new Screen())
    {
        listener->listen(NSUI::NOTIFY_SERIES_LOADED, screen);
        listener->listen(NSUI::CMD_VOLUME_LOADING, nullptr);
        listener->listen(NSUI::CMD_VOLUME_LOADED, nullptr);
        loop.step(40);
        cases = writable.sub("store/cases/");
        generated = copyLoaderCases(cases);
    }
    ~SeriesLoadingTest() override
    {
        isSharedObjects::destroyInstance();
        listener->release();
        screen->release();
        NSUI::NSNotificationCenter::destroyInstance();
    }

    // The viewer screen's loading thread, as it runs it.
    static void loadSeries(const std::string& folder, Screen* screen)
    {
        auto* centre = NSUI::NSNotificationCenter::getInstance();
        const std::string header = findOrBuildCache(folder);
        if (header.empty()) {
            centre->postIntNotification(nullptr, NSUI::NOTIFY_SERIES_LOADED, -1, screen, true);
            return;
        }
        isBinReader* reader = isBinReader::create();
        reader->setFile(folder, header);
        if (reader->isValid()) {
            isSharedObjects::getInstance()->addObject(reader);
            reader->setName(folder);
            reader->update();
        }
        reader->release();
        centre->postNotification(nullptr, NSUI::NOTIFY_SERIES_LOADED, nullptr, screen, true);
    }

    // Starts the loading thread and waits for its 2000; the registered
    // reader, or null.
    isBinReader* open(const std::string& folder)
    {
        const size_t before = listener->count(NSUI::NOTIFY_SERIES_LOADED);
        NSUI::NSRunableThread::create([folder, this](void*) { loadSeries(folder, screen); }, nullptr);
        EXPECT_TRUE(loop.waitUntil([&]() { return listener->count(NSUI::NOTIFY_SERIES_LOADED) > before; }, kWaitMs,
                                   "2000 from the loading thread"));
        return dynamic_cast<isBinReader*>(isSharedObjects::getInstance()->getObjectByName(folder));
    }

    struct Expected
    {
        const char* name;
        std::string folder;
        int pixelType;
        bool volume;
        size_t slices;
        int frames; // of the first slice
    };

    // Open, load in the background, close, open again from the pixel file.
    void roundTrip(const Expected& e)
    {
        SCOPED_TRACE(e.name);
        listener->heard.clear();
        EXPECT_FALSE(exists(isImageSDK::isDcmScan::getPixelPath(e.folder))) << "the first opening decodes";
        isBinReader* reader = open(e.folder);
        ASSERT_NE(reader, nullptr) << "the reader is registered under its folder";
        ASSERT_FALSE(listener->heard.empty());
        EXPECT_FALSE(listener->of(NSUI::NOTIFY_SERIES_LOADED, screen).back().hasData) << "success carries no data";
        isImageData* data = reader->getOutputData();
        ASSERT_EQ(data->peekSliceCount(), e.slices);
        EXPECT_EQ(data->isVolume(), e.volume);
        EXPECT_EQ(data->peekSlice(0)->frameCount, e.frames);

        ASSERT_TRUE(loop.waitUntil([&]() { return listener->count(NSUI::CMD_VOLUME_LOADED) == 1; }, kWaitMs,
                                   "9111 after the background load"));
        EXPECT_TRUE(reader->isLoadingComplete());
        EXPECT_TRUE(reader->isRawFileExist());
        EXPECT_EQ(listener->count(NSUI::CMD_VOLUME_LOADING), e.slices);
        for (size_t i = 0; i < e.slices; ++i) {
            const isImageSDK::isSliceInfo* slice = data->getSlice(int(i));
            const Reference reference = referenceDecode(slice->filePath);
            EXPECT_EQ(slice->pixelType, e.pixelType) << slice->filePath;
            EXPECT_EQ(reference.pixelType, e.pixelType) << slice->filePath;
            EXPECT_EQ(slicePixels(*slice), reference.bytes) << slice->filePath;
        }
        const auto firstPixels = allPixels(data);
        const std::string rawPath = reader->getRawPath();
        EXPECT_EQ(readBytes(rawPath), firstPixels);
        struct stat before {};
        ::stat(rawPath.c_str(), &before);

        // Closing the series drops the reader, and its loader with it.
        isSharedObjects::getInstance()->removeObjectByName(e.folder);
        EXPECT_EQ(isSharedObjects::getInstance()->getObjectByName(e.folder), nullptr);

        listener->heard.clear();
        isBinReader* again = open(e.folder);
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(again->isLoadingComplete()) << "every slice from the pixel file at the first update";
        EXPECT_EQ(again->getLoader(), nullptr);
        EXPECT_EQ(allPixels(again->getOutputData()), firstPixels);
        loop.step(10);
        EXPECT_EQ(listener->count(NSUI::CMD_VOLUME_LOADING), 0u);
        EXPECT_EQ(listener->count(NSUI::CMD_VOLUME_LOADED), 0u);
        struct stat after {};
        ::stat(rawPath.c_str(), &after);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << "the pixel file is never written again";
        isSharedObjects::getInstance()->removeObject(again);
    }

    WritableFolder writable;
    testing_support::HeadlessDirector loop;
    Listener* listener;
    Screen* screen;
    std::string cases;
    bool generated = false;
};

} // namespace

TEST_F(SeriesLoadingTest, EveryPixelTypeComesBackIdenticalFromThePixelFile)
{
    ASSERT_TRUE(generated);
    const std::vector<Expected> all = {
        {"uint8 series of two sizes", cases + "u8/", isImageSDK::IS_PIXEL_UINT8, false, 2, 1},
        {"int16 CT volume", cases + "i16/", isImageSDK::IS_PIXEL_INT16, true, 4, 1},
        {"uint16 MR volume", cases + "u16/", isImageSDK::IS_PIXEL_UINT16, true, 3, 1},
        {"float PT volume", cases + "f32/", isImageSDK::IS_PIXEL_FLOAT32, true, 3, 1},
        {"RGB file", cases + "rgb/", isImageSDK::IS_PIXEL_RGB24, false, 1, 1},
    };
    for (const Expected& e : all) {
        roundTrip(e);
    }
}

TEST_F(SeriesLoadingTest, MultiFrameFileComesBackWithEveryFrame)
{
    const std::string folder = writable.sub("store/cine/");
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(makeMultiframe(folder + "cine.dcm", 5, 16));
    roundTrip({"multi-frame", folder, isImageSDK::IS_PIXEL_UINT16, false, 1, 5});
}

TEST_F(SeriesLoadingTest, CtStackLoadsInSliceOrderWithItsMarkers)
{
    const std::string folder = writable.sub("store/ct/");
    ASSERT_TRUE(makeCtSeries(folder, 12, 16));
    roundTrip({"CT stack", folder, isImageSDK::IS_PIXEL_INT16, true, 12, 1});

    // Pixel (0,0) of file k holds -1024 + k: along the stack the markers
    // step by one, in one direction.
    isBinReader* reader = open(folder);
    ASSERT_NE(reader, nullptr);
    isImageData* data = reader->getOutputData();
    std::vector<int16_t> markers;
    for (size_t i = 0; i < data->peekSliceCount(); ++i) {
        int16_t value = 0;
        std::memcpy(&value, data->peekSlice(int(i))->pixels, sizeof(value));
        markers.push_back(value);
    }
    const int step = markers[1] - markers[0];
    EXPECT_TRUE(step == 1 || step == -1) << "first step " << step;
    for (size_t i = 1; i < markers.size(); ++i) {
        EXPECT_EQ(markers[i] - markers[i - 1], step) << "at slice " << i;
        EXPECT_GE(markers[i], -1024);
        EXPECT_LE(markers[i], -1024 + 11);
    }
}

TEST_F(SeriesLoadingTest, FolderWithoutImagesPostsMinusOne)
{
    const std::string folder = writable.sub("store/empty/");
    std::filesystem::create_directories(folder);
    isBinReader* reader = open(folder);
    EXPECT_EQ(reader, nullptr);
    const auto heard = listener->of(NSUI::NOTIFY_SERIES_LOADED, screen);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(heard[0].hasData);
    EXPECT_EQ(heard[0].intValue, -1);
}

// A pane of the viewer asks for a slice while the rest still loads: it is
// told with its own scope, and the data key lets the panes of another series
// ignore the progress.
TEST_F(SeriesLoadingTest, PaneAskingForASliceIsToldWhenItArrives)
{
    const std::string folder = writable.sub("store/big/");
    ASSERT_TRUE(makeCtSeries(folder, 30, 64));
    int pane = 0;
    listener->listen(NSUI::CMD_SLICE_LOADED, &pane);
    isBinReader* reader = open(folder);
    ASSERT_NE(reader, nullptr);
    isImageData* data = reader->getOutputData();
    ASSERT_EQ(data->peekSliceCount(), 30u);
    const std::string path = data->peekSlice(20)->filePath;
    reader->requestFile(reinterpret_cast<cocos2d::Ref*>(&pane), path);
    ASSERT_TRUE(loop.waitUntil([&]() { return !listener->of(NSUI::CMD_SLICE_LOADED, &pane).empty(); }, kWaitMs,
                               "9108 for the pane"));
    EXPECT_EQ(listener->of(NSUI::CMD_SLICE_LOADED, &pane)[0].indexValue,
              static_cast<int>(isImageSDK::foldedKey(path)));
    EXPECT_TRUE(reader->isSliceLoaded(20));
    ASSERT_TRUE(loop.waitUntil([&]() { return listener->count(NSUI::CMD_VOLUME_LOADED) == 1; }, kWaitMs, "9111"));
    const std::string key = data->getDataKey();
    EXPECT_EQ(key.rfind("1,2,", 0), 0u) << key;
    for (const Heard& h : listener->of(NSUI::CMD_VOLUME_LOADING, nullptr)) {
        EXPECT_EQ(h.indexValue, static_cast<int>(isImageSDK::foldedKey(key)));
    }
    EXPECT_EQ(listener->of(NSUI::CMD_SLICE_LOADED, &pane).size(), 1u);
}
