// test-labels: threads
// The cache reader's background load, with real DICOM files: decoded files
// matched by path, decoded types checked, undecodable files, waiters, a
// reader destroyed while its loader works, and several decoding workers.
#include "BinReaderFixture.h"

#include <algorithm>
#include <string>
#include <vector>

class isBinReaderLoadTest : public isBinReaderTest
{
protected:
    isBinReaderLoadTest()
    {
        cases = writable.sub("cases/");
        generated = copyLoaderCases(cases);
    }

    // Scans (or reuses) the headers of two series folders.
    static ::testing::AssertionResult twoHeaders(const std::string& first, std::string& firstHeader,
                                                 const std::string& second, std::string& secondHeader)
    {
        firstHeader = findOrBuildCache(first);
        secondHeader = findOrBuildCache(second);
        if (firstHeader.empty() || secondHeader.empty()) {
            return ::testing::AssertionFailure() << "no header for " << first << " or " << second;
        }
        return ::testing::AssertionSuccess();
    }

    // A generated CT series of the given size as the first series and a case
    // folder as the second, with both headers.
    ::testing::AssertionResult ctThenCase(const std::string& name, int slices, int size, const std::string& caseName,
                                          std::string& first, std::string& firstHeader, std::string& second,
                                          std::string& secondHeader)
    {
        if (!generated) {
            return ::testing::AssertionFailure() << "make_loader_cases.py failed";
        }
        first = writable.sub("series/" + name + "/");
        if (!makeCtSeries(first, slices, size)) {
            return ::testing::AssertionFailure() << "make_ct_series.py failed for " << first;
        }
        second = cases + caseName + "/";
        return twoHeaders(first, firstHeader, second, secondHeader);
    }

    // Every slice holds its file as the single-file reader stores it, and
    // the series' pixel file holds them all in slice order.
    static void expectWholeSeries(isImageData* data, const std::string& series)
    {
        for (size_t i = 0; i < data->peekSliceCount(); ++i) {
            const isSliceInfo* slice = data->peekSlice(int(i));
            EXPECT_EQ(slicePixels(*slice), referenceDecode(slice->filePath).bytes) << slice->filePath;
        }
        EXPECT_EQ(readBytes(isDcmScan::getPixelPath(series)), allPixels(data));
    }

    // Waits, stepping the main loop, for the predicate.
    ::testing::AssertionResult waitFor(const std::function<bool()>& predicate, const std::string& what)
    {
        return loop.waitUntil(predicate, kWaitMs, what);
    }

    std::string cases;
    bool generated = false;
};

TEST_F(isBinReaderLoadTest, ShortReadOfTheRightSizePixelFileRemovesItAndDecodesTheFiles)
{
    ASSERT_TRUE(generated);
    const std::string series = cases + "i16/";
    const std::string built = findOrBuildCache(series);
    ASSERT_FALSE(built.empty());
    listenToLoading();
    isBinReader* first = open(series, built);
    ASSERT_TRUE(waitFor([&]() { return listener->count(NSUI::CMD_VOLUME_LOADED) == 1; }, "the first 9111"));
    const auto expected = allPixels(first->getOutputData());
    ASSERT_EQ(readBytes(first->getRawPath()), expected);

    testing_support::LogCapture log;
    TestReader* second = TestReader::create();
    second->shortReadAtBlock = 1;
    open(series, built, second);
    EXPECT_TRUE(log.contains("short read of slice 1")) << "the short read is logged with its slice";
    EXPECT_NE(second->getLoader(), nullptr) << "the files are decoded instead";
    ASSERT_TRUE(waitFor([&]() { return second->isLoadingComplete() && second->isRawFileExist(); },
                        "the second reader's decoding and its new pixel file"));
    EXPECT_EQ(allPixels(second->getOutputData()), expected);
    EXPECT_EQ(readBytes(second->getRawPath()), expected);
}

TEST_F(isBinReaderLoadTest, PixelFileIsWrittenUnderATemporaryNameAndRenamed)
{
    ASSERT_TRUE(generated);
    const std::string series = cases + "u16/";
    const std::string built = findOrBuildCache(series);
    ASSERT_FALSE(built.empty());
    listenToLoading();

    // A folder where the temporary file would go: the write fails, and no
    // file stands under the pixel file's name.
    const std::string partial = built.substr(0, built.size() - 7) + ".part.raw";
    std::filesystem::create_directories(partial);
    testing_support::LogCapture log;
    isBinReader* blocked = open(series, built);
    // The load is complete before the worker tries the write: the folder
    // stays until that try has failed, or the write would succeed after all.
    ASSERT_TRUE(waitFor([&]() { return log.contains("cannot write the pixel file " + partial); },
                        "the blocked reader's failed write"));
    EXPECT_TRUE(blocked->isLoadingComplete());
    loop.step(10);
    EXPECT_FALSE(blocked->isRawFileExist());
    EXPECT_EQ(listener->count(NSUI::CMD_VOLUME_LOADED), 0u) << "no 9111 without a pixel file";

    std::filesystem::remove(partial);
    isBinReader* fresh = isBinReader::create();
    readers.push_back(fresh);
    ASSERT_TRUE(fresh->setFile(series, built));
    fresh->update();
    ASSERT_TRUE(waitFor([&]() { return listener->count(NSUI::CMD_VOLUME_LOADED, fresh) >= 1; },
                        "the fresh reader's 9111"));
    EXPECT_TRUE(fresh->isRawFileExist());
    EXPECT_FALSE(exists(partial)) << "the temporary file was renamed";
    EXPECT_EQ(readBytes(fresh->getRawPath()), allPixels(fresh->getOutputData()));
}

TEST_F(isBinReaderLoadTest, FileChangedToAnotherPixelTypeAfterTheScanIsNotCopied)
{
    ASSERT_TRUE(generated);
    const std::string series = cases + "rgb/";
    const std::string built = findOrBuildCache(series);
    ASSERT_FALSE(built.empty());
    // Same size, one byte a pixel instead of three.
    std::filesystem::copy_file(cases + "grey8_7x5.dcm", series + "C.dcm",
                               std::filesystem::copy_options::overwrite_existing);
    listenToLoading();
    testing_support::LogCapture log;
    isBinReader* reader = open(series, built);
    ASSERT_EQ(reader->getOutputData()->peekSliceCount(), 1u);
    ASSERT_EQ(reader->getOutputData()->peekSlice(0)->pixelType, isImageSDK::IS_PIXEL_RGB24);
    ASSERT_TRUE(waitFor([&]() { return log.contains("dropped the pixels of " + series + "C.dcm"); },
                        "the dropped file's log line"));
    loop.step(10);
    EXPECT_FALSE(reader->isSliceLoaded(0));
    EXPECT_EQ(reader->getLoadedCount(), 0);
    EXPECT_FALSE(reader->isRawFileExist());
    EXPECT_EQ(listener->count(NSUI::CMD_VOLUME_LOADING), 0u);
    const auto pixels = slicePixels(*reader->getOutputData()->peekSlice(0));
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0), std::ptrdiff_t(pixels.size()));
}

TEST_F(isBinReaderLoadTest, UndecodableFileLeavesTheLoadIncompleteWithoutPixelFileOr9111)
{
    ASSERT_TRUE(generated);
    const std::string series = cases + "i16/";
    const std::string built = findOrBuildCache(series);
    ASSERT_FALSE(built.empty());
    writeBytes(series + "S02.dcm", std::vector<unsigned char>(300, 'z'));
    listenToLoading();
    testing_support::LogCapture log;
    isBinReader* reader = open(series, built);
    ASSERT_EQ(reader->getOutputData()->peekSliceCount(), 4u);
    ASSERT_TRUE(waitFor([&]() { return reader->getLoadedCount() == 3; }, "the three good files"));
    ASSERT_TRUE(waitFor([&]() { return log.contains("cannot load the pixels of " + series + "S02.dcm"); },
                        "the bad file's log line"));
    loop.step(10);
    EXPECT_FALSE(reader->isLoadingComplete());
    EXPECT_FALSE(reader->isRawFileExist());
    EXPECT_EQ(listener->count(NSUI::CMD_VOLUME_LOADED), 0u);
    EXPECT_EQ(listener->count(NSUI::CMD_VOLUME_LOADING), 3u);
    int empty = -1;
    for (int i = 0; i < 4; ++i) {
        if (!reader->isSliceLoaded(i)) {
            empty = i;
        }
    }
    ASSERT_GE(empty, 0);
    EXPECT_EQ(reader->getOutputData()->peekSlice(empty)->filePath, series + "S02.dcm");
    const auto pixels = slicePixels(*reader->getOutputData()->peekSlice(empty));
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0), std::ptrdiff_t(pixels.size()));
}

// Two files of one series whose 32-bit file keys collide: each must get its
// own pixels, and the pixel file must hold both.
TEST_F(isBinReaderLoadTest, FilesWhoseKeysCollideEachGetTheirOwnPixels)
{
    ASSERT_TRUE(generated);
    const std::string series = writable.sub("series/collide/");
    std::filesystem::create_directories(series);
    std::unordered_map<uint32_t, int> seen;
    std::string nameA;
    std::string nameB;
    for (int n = 0; n < 2000000 && nameA.empty(); ++n) {
        const uint32_t key = isImageSDK::foldedKey(series + "c" + std::to_string(n));
        auto it = seen.find(key);
        if (it != seen.end()) {
            nameA = "c" + std::to_string(it->second);
            nameB = "c" + std::to_string(n);
        } else {
            seen.emplace(key, n);
        }
    }
    ASSERT_FALSE(nameA.empty()) << "no two colliding names found";
    ASSERT_EQ(isImageSDK::foldedKey(series + nameA), isImageSDK::foldedKey(series + nameB));
    std::filesystem::copy_file(cases + "i16/S01.dcm", series + nameA);
    std::filesystem::copy_file(cases + "i16/S03.dcm", series + nameB);
    const Reference a = referenceDecode(series + nameA);
    const Reference b = referenceDecode(series + nameB);
    ASSERT_NE(a.bytes, b.bytes);

    const std::string built = findOrBuildCache(series);
    ASSERT_FALSE(built.empty());
    listenToLoading();
    isBinReader* reader = open(series, built);
    ASSERT_EQ(reader->getOutputData()->peekSliceCount(), 2u);
    ASSERT_TRUE(waitFor([&]() { return listener->count(NSUI::CMD_VOLUME_LOADED) == 1; }, "9111"));
    for (int i = 0; i < 2; ++i) {
        const isSliceInfo* slice = reader->getOutputData()->peekSlice(i);
        const Reference& expected = slice->filePath == series + nameA ? a : b;
        EXPECT_EQ(slicePixels(*slice), expected.bytes) << slice->filePath;
    }
    EXPECT_EQ(readBytes(reader->getRawPath()), allPixels(reader->getOutputData()));
    EXPECT_EQ(listener->count(NSUI::CMD_VOLUME_LOADING), 2u);
}

TEST_F(isBinReaderLoadTest, WaitersAreToldOnceWithTheirOwnScopeAndTheFileKey)
{
    ASSERT_TRUE(generated);
    const std::string series = cases + "i16/";
    const std::string built = findOrBuildCache(series);
    ASSERT_FALSE(built.empty());
    Gate gate;
    listenToLoading();
    int paneA = 0;
    int paneB = 0;
    int paneC = 0;
    for (void* scope : {static_cast<void*>(&paneA), static_cast<void*>(&paneB), static_cast<void*>(&paneC)}) {
        listener->listen(NSUI::CMD_SLICE_LOADED, scope);
    }
    TestReader* reader = TestReader::create(&gate);
    EXPECT_TRUE(reader->setFile(series, built));
    reader->requestFile(reinterpret_cast<cocos2d::Ref*>(&paneA), series + "S03.dcm");
    EXPECT_EQ(reader->getWaiterCount(), 0u) << "without a loader a request does nothing";
    open(series, built, reader);
    isImageData* data = reader->getOutputData();
    ASSERT_EQ(data->peekSliceCount(), 4u);
    ASSERT_TRUE(gate.waitForArrivals(1)) << "the worker never took its first file";

    const std::string path = data->peekSlice(2)->filePath;
    reader->requestFile(reinterpret_cast<cocos2d::Ref*>(&paneA), path);
    reader->requestFile(reinterpret_cast<cocos2d::Ref*>(&paneA), path);
    reader->requestFile(reinterpret_cast<cocos2d::Ref*>(&paneB), path);
    EXPECT_EQ(reader->getWaiterCount(), 2u) << "one entry per waiter and file";
    EXPECT_EQ(reader->getLoader()->getPendingSliceIndices(), (std::vector<int32_t>{2, 1, 3}));

    gate.open();
    ASSERT_TRUE(waitFor([&]() { return listener->count(NSUI::CMD_VOLUME_LOADED) == 1; }, "9111"));
    const int key = static_cast<int>(isImageSDK::foldedKey(path));
    for (void* scope : {static_cast<void*>(&paneA), static_cast<void*>(&paneB)}) {
        const auto told = listener->of(NSUI::CMD_SLICE_LOADED, scope);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].indexValue, key);
        EXPECT_EQ(told[0].sender, reader);
    }
    EXPECT_EQ(reader->getWaiterCount(), 0u);

    const auto loading = listener->of(NSUI::CMD_VOLUME_LOADING, nullptr);
    ASSERT_EQ(loading.size(), 4u);
    for (size_t i = 0; i < loading.size(); ++i) {
        EXPECT_EQ(loading[i].indexValue, static_cast<int>(isImageSDK::foldedKey(data->getDataKey())));
        EXPECT_FLOAT_EQ(loading[i].floatValue, float(i + 1) / 4.0f);
        EXPECT_EQ(loading[i].sender, reader);
    }
    const auto loaded = listener->of(NSUI::CMD_VOLUME_LOADED, nullptr);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_FALSE(loaded[0].hasData);

    // A file that has arrived already is answered at once, not remembered.
    reader->requestFile(reinterpret_cast<cocos2d::Ref*>(&paneC), data->peekSlice(0)->filePath);
    EXPECT_EQ(reader->getWaiterCount(), 0u);
    loop.step(3);
    const auto toldC = listener->of(NSUI::CMD_SLICE_LOADED, &paneC);
    ASSERT_EQ(toldC.size(), 1u);
    EXPECT_EQ(toldC[0].indexValue, static_cast<int>(isImageSDK::foldedKey(data->peekSlice(0)->filePath)));
}

// The worker is writing the pixel file when the reader is given another
// series: the switch stops the write at its next block instead of waiting
// for the whole file, which is removed and never renamed.
TEST_F(isBinReaderLoadTest, AnotherHeaderDuringThePixelFileWriteStopsItBetweenBlocks)
{
    ASSERT_TRUE(generated);
    const std::string first = cases + "i16/";
    const std::string second = cases + "u16/";
    std::string firstHeader;
    std::string secondHeader;
    ASSERT_TRUE(twoHeaders(first, firstHeader, second, secondHeader));
    testing_support::LogCapture log;
    listenToLoading();
    TestReader* reader = TestReader::create();
    reader->holdWriteUntilCancelled = true;
    open(first, firstHeader, reader);
    ASSERT_EQ(reader->getOutputData()->peekSliceCount(), 4u);
    ASSERT_TRUE(testing_support::eventually([&]() { return reader->blocksWritten.load() >= 1; },
                                            "the writer's first block", kWaitMs));

    ASSERT_TRUE(reader->setFile(second, secondHeader));
    EXPECT_EQ(reader->blocksWritten.load(), 1) << "no block after the switch";
    EXPECT_TRUE(log.contains("stopped writing the pixel file"));
    const std::string partial = firstHeader.substr(0, firstHeader.size() - 7) + ".part.raw";
    EXPECT_FALSE(exists(partial)) << "the temporary file is removed";
    EXPECT_FALSE(exists(isDcmScan::getPixelPath(first))) << "nothing is renamed";
    loop.step(5);
    EXPECT_EQ(listener->count(NSUI::CMD_VOLUME_LOADED), 0u);

    reader->update();
    ASSERT_TRUE(waitFor([&]() { return listener->count(NSUI::CMD_VOLUME_LOADED) == 1; }, "9111 of the second series"));
    EXPECT_EQ(readBytes(isDcmScan::getPixelPath(second)), allPixels(reader->getOutputData()));
}

// The worker holds a file of one series when the reader is given another
// series: that file must reach neither the new slices nor the counts.
TEST_F(isBinReaderLoadTest, AnotherHeaderWhileAFileDecodesDropsTheOldSeries)
{
    ASSERT_TRUE(generated);
    const std::string first = cases + "i16/";
    const std::string second = cases + "u16/";
    std::string firstHeader;
    std::string secondHeader;
    ASSERT_TRUE(twoHeaders(first, firstHeader, second, secondHeader));
    Gate gate;
    listenToLoading();
    TestReader* reader = TestReader::create(&gate);
    open(first, firstHeader, reader);
    ASSERT_EQ(reader->getOutputData()->peekSliceCount(), 4u);
    ASSERT_TRUE(gate.waitForArrivals(1)) << "the worker never took its first file";

    ASSERT_TRUE(reader->setFile(second, secondHeader));
    EXPECT_EQ(reader->getOutputData()->peekSliceCount(), 0u) << "the output is emptied at once";
    EXPECT_EQ(reader->getLoadedCount(), 0);
    reader->update();
    isImageData* data = reader->getOutputData();
    ASSERT_EQ(data->peekSliceCount(), 3u);
    gate.open();
    ASSERT_TRUE(waitFor([&]() { return listener->count(NSUI::CMD_VOLUME_LOADED) == 1; }, "9111 of the second series"));
    EXPECT_EQ(reader->getLoadedCount(), 3);
    EXPECT_EQ(listener->count(NSUI::CMD_VOLUME_LOADING), 3u) << "no progress from the first series' file";
    for (int i = 0; i < 3; ++i) {
        const isSliceInfo* slice = data->peekSlice(i);
        EXPECT_EQ(slice->filePath.rfind(second, 0), 0u) << slice->filePath;
        EXPECT_EQ(slicePixels(*slice), referenceDecode(slice->filePath).bytes) << slice->filePath;
    }
    EXPECT_TRUE(exists(isDcmScan::getPixelPath(second)));
    EXPECT_FALSE(exists(isDcmScan::getPixelPath(first))) << "the first series never completed";
}

// The worker is inside its file while the reader is released on another
// thread: clean-up must stop it before the waiters and slices go.
TEST_F(isBinReaderLoadTest, ReleasingTheReaderWhileItsWorkerDecodesWaitsForTheWorker)
{
    ASSERT_TRUE(generated);
    const std::string series = cases + "i16/";
    const std::string built = findOrBuildCache(series);
    ASSERT_FALSE(built.empty());
    Gate gate;
    int pane = 0;
    TestReader* reader = TestReader::create(&gate);
    ASSERT_TRUE(reader->setFile(series, built));
    reader->update();
    ASSERT_TRUE(gate.waitForArrivals(1));
    const std::string first = reader->getOutputData()->peekSlice(0)->filePath;
    reader->requestFile(reinterpret_cast<cocos2d::Ref*>(&pane), first);
    ASSERT_EQ(reader->getWaiterCount(), 1u);
    isImageSDK::dcmLoadingThread* loader = reader->getLoader();

    std::thread releasing([reader]() { reader->release(); });
    // The loader cannot delete itself while its worker waits at the gate.
    EXPECT_TRUE(testing_support::eventually([loader]() { return loader->isQuitting(); },
                                            "the loader's stop by the release", kWaitMs));
    gate.open();
    releasing.join();
    loop.step(5);
}

// Releases readers at random moments of their load, many times.
TEST_F(isBinReaderLoadTest, ReleasingReadersAtAnyMomentOfTheLoadIsSafe)
{
    const std::string series = writable.sub("series/ct/");
    ASSERT_TRUE(makeCtSeries(series, 24, 48));
    const std::string built = findOrBuildCache(series);
    ASSERT_FALSE(built.empty());
    int pane = 0;
    for (int round = 0; round < 12; ++round) {
        isBinReader* reader = isBinReader::create();
        ASSERT_TRUE(reader->setFile(series, built));
        reader->update();
        ASSERT_EQ(reader->getOutputData()->peekSliceCount(), 24u);
        for (int i = 0; i < 24; i += 5) {
            reader->requestFile(reinterpret_cast<cocos2d::Ref*>(&pane), reader->getOutputData()->peekSlice(i)->filePath);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(round * 700));
        loop.step(1);
        reader->release();
        std::filesystem::remove(isDcmScan::getPixelPath(series));
    }
    loop.step(5);
}

// --- Several decoding workers ----------------------------------------------

// Four workers each hold a file at the gate while a pane asks for slice 10:
// the queue they all take from then starts with it. Once the gate opens
// every count holds: one 9109 per slice with the progress in order, one 9108
// for the pane, one 9111, and the pixel file holds every slice as decoded.
TEST_F(isBinReaderLoadTest, FourWorkersKeepTheRequestedFileFirstAndEveryCount)
{
    const std::string series = writable.sub("series/ct16/");
    ASSERT_TRUE(makeCtSeries(series, 16, 32));
    const std::string built = findOrBuildCache(series);
    ASSERT_FALSE(built.empty());
    Gate gate;
    listenToLoading();
    int pane = 0;
    listener->listen(NSUI::CMD_SLICE_LOADED, &pane);
    TestReader* reader = TestReader::create(&gate, 4);
    open(series, built, reader);
    isImageData* data = reader->getOutputData();
    ASSERT_EQ(data->peekSliceCount(), 16u);
    ASSERT_TRUE(gate.waitForArrivals(4)) << "four workers each hold a file";
    EXPECT_EQ(reader->getLoader()->getPendingSliceIndices(),
              (std::vector<int32_t>{4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));

    const std::string path = data->peekSlice(10)->filePath;
    reader->requestFile(reinterpret_cast<cocos2d::Ref*>(&pane), path);
    EXPECT_EQ(reader->getLoader()->getPendingSliceIndices(),
              (std::vector<int32_t>{10, 9, 11, 8, 12, 7, 13, 6, 14, 5, 15, 4}));
    gate.open();
    ASSERT_TRUE(waitFor([&]() { return listener->count(NSUI::CMD_VOLUME_LOADED) == 1; }, "9111"));
    loop.step(5);

    EXPECT_EQ(reader->getLoadedCount(), 16);
    const auto loading = listener->of(NSUI::CMD_VOLUME_LOADING, nullptr);
    ASSERT_EQ(loading.size(), 16u) << "one 9109 per slice";
    for (size_t i = 0; i < loading.size(); ++i) {
        EXPECT_FLOAT_EQ(loading[i].floatValue, float(i + 1) / 16.0f);
        EXPECT_EQ(loading[i].indexValue, static_cast<int>(isImageSDK::foldedKey(data->getDataKey())));
    }
    const auto told = listener->of(NSUI::CMD_SLICE_LOADED, &pane);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].indexValue, static_cast<int>(isImageSDK::foldedKey(path)));
    EXPECT_EQ(listener->count(NSUI::CMD_VOLUME_LOADED), 1u);
    EXPECT_EQ(reader->getWaiterCount(), 0u);
    expectWholeSeries(data, series);
}

// Each slice's pages are first written by the worker that converts it: one,
// two or four workers, with the huge-page advice on or off, give the same
// bytes.
TEST_F(isBinReaderLoadTest, OneTwoOrFourWorkersWithTheAdviceOnOrOffGiveTheSameBytes)
{
    // 24 slices of 512 x 512: 12 MB, over the size that may be advised onto
    // 2 MB pages.
    const std::string series = writable.sub("series/ct24/");
    ASSERT_TRUE(makeCtSeries(series, 24, 512));
    const std::string built = findOrBuildCache(series);
    ASSERT_FALSE(built.empty());
    const bool before = isImageData::getHugePageAdvice();
    std::vector<unsigned char> first;
    for (const bool advise : {true, false}) {
        for (const int workers : {1, 2, 4}) {
            SCOPED_TRACE(std::string("advice ") + (advise ? "on" : "off") + ", " + std::to_string(workers) +
                         " workers");
            isImageData::setHugePageAdvice(advise);
            std::filesystem::remove(isDcmScan::getPixelPath(series)); // decoded from the files each time
            TestReader* reader = TestReader::create(nullptr, workers);
            open(series, built, reader);
            ASSERT_TRUE(waitFor([&]() { return reader->isLoadingComplete() && reader->isRawFileExist(); },
                                "the whole load"));
            expectWholeSeries(reader->getOutputData(), series);
            const std::vector<unsigned char> loaded = allPixels(reader->getOutputData());
            if (first.empty()) {
                first = loaded;
                EXPECT_EQ(first.size(), size_t(24) * 512 * 512 * 2);
            } else {
                EXPECT_TRUE(loaded == first) << "the pixels differ from the first load's";
            }
        }
    }
    isImageData::setHugePageAdvice(before);
}

// Four workers each hold a file of one series (and a pane waits for one)
// when the reader is given another series: nothing of the first series is
// posted or written, and the second loads whole.
TEST_F(isBinReaderLoadTest, AnotherHeaderWhileFourWorkersDecodeLeavesNothingOfTheOldSeries)
{
    std::string first;
    std::string firstHeader;
    std::string second;
    std::string secondHeader;
    ASSERT_TRUE(ctThenCase("ct12", 12, 24, "u16", first, firstHeader, second, secondHeader));
    Gate gate;
    listenToLoading();
    int pane = 0;
    listener->listen(NSUI::CMD_SLICE_LOADED, &pane);
    TestReader* reader = TestReader::create(&gate, 4);
    open(first, firstHeader, reader);
    ASSERT_EQ(reader->getOutputData()->peekSliceCount(), 12u);
    ASSERT_TRUE(gate.waitForArrivals(4)) << "four workers each hold a file";
    reader->requestFile(reinterpret_cast<cocos2d::Ref*>(&pane), reader->getOutputData()->peekSlice(1)->filePath);

    ASSERT_TRUE(reader->setFile(second, secondHeader));
    EXPECT_TRUE(reader->getLoader()->getPendingSliceIndices().empty());
    reader->update();
    isImageData* data = reader->getOutputData();
    ASSERT_EQ(data->peekSliceCount(), 3u);
    // The cancelled load touched nothing that is visible now: the new
    // series' slices read black until their own files arrive.
    for (size_t i = 0; i < data->peekSliceCount(); ++i) {
        const isSliceInfo* slice = data->peekSlice(static_cast<int>(i));
        EXPECT_FALSE(slice->pixelsLoaded.load());
        const std::vector<unsigned char> pixels = slicePixels(*slice);
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0), static_cast<long>(pixels.size())) << "slice " << i;
    }
    gate.open();
    ASSERT_TRUE(waitFor([&]() { return listener->count(NSUI::CMD_VOLUME_LOADED) == 1; }, "9111 of the second series"));
    loop.step(5);

    const auto loading = listener->of(NSUI::CMD_VOLUME_LOADING, nullptr);
    ASSERT_EQ(loading.size(), 3u) << "no progress from the first series' files";
    for (const Heard& h : loading) {
        EXPECT_EQ(h.indexValue, static_cast<int>(isImageSDK::foldedKey(data->getDataKey())));
    }
    EXPECT_TRUE(listener->of(NSUI::CMD_SLICE_LOADED, &pane).empty()) << "the first series' file never arrived";
    EXPECT_EQ(listener->count(NSUI::CMD_VOLUME_LOADED), 1u);
    EXPECT_FALSE(exists(isDcmScan::getPixelPath(first)));
    expectWholeSeries(data, second);
}

// Switches series at a different moment of a four-worker load each round,
// with workers converting, posting or writing the pixel file: the second
// series always loads whole, and a pixel file of the first exists only when
// it had completed, with its every byte right.
TEST_F(isBinReaderLoadTest, SwitchingSeriesAtAnyMomentOfAFourWorkerLoadKeepsEachSeriesWhole)
{
    std::string first;
    std::string firstHeader;
    std::string second;
    std::string secondHeader;
    ASSERT_TRUE(ctThenCase("ct24", 24, 48, "i16", first, firstHeader, second, secondHeader));
    const std::string firstRaw = isDcmScan::getPixelPath(first);
    const std::string secondRaw = isDcmScan::getPixelPath(second);
    std::vector<unsigned char> firstPixels;
    {
        isBinReader* whole = open(first, firstHeader, TestReader::create(nullptr, 4));
        ASSERT_TRUE(waitFor([&]() { return whole->isLoadingComplete() && exists(firstRaw); }, "the first series"));
        firstPixels = allPixels(whole->getOutputData());
    }
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::filesystem::remove(firstRaw);
        std::filesystem::remove(secondRaw);
        TestReader* reader = TestReader::create(nullptr, 4);
        ASSERT_TRUE(reader->setFile(first, firstHeader));
        reader->update();
        std::this_thread::sleep_for(std::chrono::microseconds(round * 400));
        ASSERT_TRUE(reader->setFile(second, secondHeader));
        reader->update();
        ASSERT_TRUE(waitFor([&]() { return reader->isLoadingComplete() && exists(secondRaw); }, "the second series"));
        EXPECT_EQ(readBytes(secondRaw), allPixels(reader->getOutputData()));
        reader->release();
        if (exists(firstRaw)) {
            EXPECT_EQ(readBytes(firstRaw), firstPixels) << "a pixel file of the first series is whole or absent";
        }
        for (const auto& entry : std::filesystem::directory_iterator(isDcmScan::getBufferFolder())) {
            EXPECT_EQ(entry.path().string().find(".part.raw"), std::string::npos) << entry.path();
        }
    }
}

// The loader reads plain slices straight from their files into the slices
// and decodes every other file through the DICOM library: the slices, the
// pixel file and the log lines are the same whichever way. Folders: a CT
// series of several read blocks a slice (int16), signed, unsigned (uint16
// slices), fractional slope (float slices), 8-bit, and a CT series whose
// files were changed after the scan (pixels cut short, another size, big
// endian, bytes after the pixels that are no element).
TEST_F(isBinReaderLoadTest, StraightReadsAndDecodingGiveTheSameSlicesAndLogLines)
{
    ASSERT_TRUE(generated);
    const std::string ct = writable.sub("series/ct6/");
    ASSERT_TRUE(makeCtSeries(ct, 6, 256));
    const std::string changed = writable.sub("series/changed/");
    ASSERT_TRUE(makeCtSeries(changed, 6, 64));
    const std::string other = writable.sub("series/other/");
    ASSERT_TRUE(makeCtSeries(other, 1, 32));
    const std::string changedHeader = findOrBuildCache(changed);
    ASSERT_FALSE(changedHeader.empty());
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(changed)) {
        files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 6u);
    std::filesystem::resize_file(files[1], std::filesystem::file_size(files[1]) - 100);
    std::filesystem::copy_file(std::filesystem::directory_iterator(other)->path(), files[2],
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(run("dcmconv +tb " + files[3] + " " + files[3])) << "dcmconv (dcmtk) is needed";
    std::vector<unsigned char> tail = readBytes(files[4]);
    tail.insert(tail.end(), {'j', 'u', 'n', 'k'});
    writeBytes(files[4], tail);

    const struct
    {
        std::string folder;
        int loaded; // slices that arrive
        int lines;  // log lines about the folder's files
        int straight; // slices read straight, when that is on
    } folders[] = {
        {ct, 6, 0, 6},           {cases + "i16/", 4, 0, 4}, {cases + "u16/", 3, 0, 3},
        {cases + "f32/", 3, 0, 0}, {cases + "u8/", 2, 0, 0},   {changed, 3, 3, 2},
    };
    for (const auto& f : folders) {
        SCOPED_TRACE(f.folder);
        const std::string built = f.folder == changed ? changedHeader : findOrBuildCache(f.folder);
        ASSERT_FALSE(built.empty());
        std::vector<unsigned char> pixels[2];
        std::vector<std::string> lines[2];
        for (const bool straight : {false, true}) {
            SCOPED_TRACE(straight ? "read straight" : "decoded");
            std::filesystem::remove(isDcmScan::getPixelPath(f.folder));
            testing_support::LogCapture log;
            TestReader* reader = TestReader::create(nullptr, 2);
            reader->readsStraight = straight;
            open(f.folder, built, reader);
            const auto aboutFolder = [&]() {
                std::vector<std::string> found;
                for (const std::string& line : log.lines()) {
                    if (line.find(f.folder) != std::string::npos) {
                        found.push_back(line);
                    }
                }
                std::sort(found.begin(), found.end());
                return found;
            };
            ASSERT_TRUE(waitFor(
                [&]() { return reader->getLoadedCount() == f.loaded && int(aboutFolder().size()) >= f.lines; },
                "the folder's slices and log lines"))
                << reader->getLoadedCount() << " slices loaded; log:\n" << ::testing::PrintToString(aboutFolder());
            if (f.loaded == int(reader->getOutputData()->peekSliceCount())) {
                ASSERT_TRUE(waitFor([&]() { return reader->isRawFileExist(); }, "the pixel file"));
                EXPECT_EQ(readBytes(isDcmScan::getPixelPath(f.folder)), allPixels(reader->getOutputData()));
            }
            // A slice read straight is counted just after it is handed over.
            const int expectedStraight = straight ? f.straight : 0;
            (void)waitFor([&]() { return reader->getLoader()->getStraightReadCount() >= expectedStraight; },
                          "the straight reads counted");
            EXPECT_EQ(reader->getLoader()->getStraightReadCount(), expectedStraight);
            pixels[straight] = allPixels(reader->getOutputData());
            lines[straight] = aboutFolder();
        }
        EXPECT_TRUE(pixels[0] == pixels[1]) << "the slices differ";
        EXPECT_EQ(lines[0], lines[1]);
        EXPECT_EQ(int(lines[1].size()), f.lines);
    }
}
