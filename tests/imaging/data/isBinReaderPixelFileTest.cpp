// test-labels: threads
// The cache reader with the series' pixel file in the background: a reopened
// series announces each slice as it is read, the middle one first and a
// requested one next, with the first opening's bytes; a slice the file
// cannot give is decoded from its DICOM file; and a first opening announces
// the volume before the pixel file's write has ended.
#include "BinReaderFixture.h"

#include "Gate.h"

#include <sys/stat.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

// A reader that treats every series as large, on one worker, so the order of
// its reads shows. Its pixel-file reads can be held at one block or come up
// short there; its writes can be held at the first block.
class LargeSeriesReader : public isBinReader
{
public:
    static LargeSeriesReader* create()
    {
        auto* reader = new LargeSeriesReader();
        reader->init();
        return reader;
    }

    // Read blocks are counted from 0 in the order the worker reads them.
    // The gates hold longer than a test waits, so an announcement that
    // comes only after a held read or write fails the wait.
    int holdReadAtBlock = -1;
    int shortReadAtBlock = -1;
    testing_support::Gate readGate{2 * kWaitMs};
    std::atomic<bool> readHeld{false};
    bool holdFirstWrite = false;
    testing_support::Gate writeGate{2 * kWaitMs};
    std::atomic<bool> writeHeld{false};

    // The slice index of each block read, in order (slices of equal size).
    std::vector<int> readOrder()
    {
        std::lock_guard<std::mutex> guard(_readsLock);
        return _reads;
    }
    size_t sliceBytes = 1;

protected:
    ~LargeSeriesReader() override { cleanup(); }

    uint64_t getSmallSeriesBytes() const override { return 0; }
    isImageSDK::dcmLoadingThread* makeLoader() override { return new isImageSDK::dcmLoadingThread(1); }

    size_t readRawBytes(std::FILE* file, unsigned char* out, size_t size) override
    {
        int block = 0;
        {
            std::lock_guard<std::mutex> guard(_readsLock);
            block = static_cast<int>(_reads.size());
            _reads.push_back(static_cast<int>(static_cast<size_t>(::ftello(file)) / sliceBytes));
        }
        if (block == holdReadAtBlock) {
            readHeld.store(true);
            readGate.pass();
        }
        return isBinReader::readRawBytes(file, out, block == shortReadAtBlock ? size / 2 : size);
    }

    size_t writeRawBytes(std::FILE* file, const unsigned char* bytes, size_t size) override
    {
        if (holdFirstWrite && !writeHeld.exchange(true)) {
            writeGate.pass();
        }
        return isBinReader::writeRawBytes(file, bytes, size);
    }

private:
    std::mutex _readsLock; // guards _reads
    std::vector<int> _reads;
};

class isBinReaderPixelFileTest : public isBinReaderTest
{
protected:
    static constexpr int kSlices = 9;
    static constexpr int kSize = 32;

    isBinReaderPixelFileTest()
    {
        series = writable.sub("series/ct/");
        made = makeCtSeries(series, kSlices, kSize);
        built = made ? findOrBuildCache(series) : std::string();
    }

    // The first opening, from the DICOM files: its bytes once the pixel file
    // is on disk.
    std::vector<unsigned char> firstOpening()
    {
        isBinReader* first = open(series, built);
        EXPECT_TRUE(loop.waitUntil([&]() { return first->isRawFileExist(); }, kWaitMs, "the first pixel file"));
        return allPixels(first->getOutputData());
    }

    std::string series;
    std::string built;
    bool made = false;
};

} // namespace

// The reading is held in the middle of the file: by then the middle slice,
// which a pane shows first, has been read and announced, and a slice a pane
// asks for is read next, as from the DICOM files. The pixel file is only read.
TEST_F(isBinReaderPixelFileTest, ReopeningAnnouncesSlicesWhileTheFileIsRead)
{
    ASSERT_TRUE(made) << "make_ct_series.py failed";
    ASSERT_FALSE(built.empty());
    const std::vector<unsigned char> expected = firstOpening();
    const std::string rawPath = isDcmScan::getPixelPath(series);
    ASSERT_EQ(readBytes(rawPath), expected);
    struct stat before {};
    ::stat(rawPath.c_str(), &before);

    listenToLoading();
    int pane = 0;
    listener->listen(NSUI::CMD_SLICE_LOADED, &pane);
    LargeSeriesReader* reader = LargeSeriesReader::create();
    reader->sliceBytes = size_t(kSize) * kSize * 2;
    reader->holdReadAtBlock = kSlices / 2;
    open(series, built, reader);
    EXPECT_FALSE(reader->isLoadingComplete()) << "the first update reads nothing of a large series";
    const auto heldAndAnnounced = [&]() {
        return reader->readHeld.load() && listener->count(NSUI::CMD_VOLUME_LOADING) > 0;
    };
    ASSERT_TRUE(loop.waitUntil(heldAndAnnounced, kWaitMs, "the read held in the middle and a slice announced"));
    EXPECT_TRUE(reader->isSliceLoaded(kSlices / 2)) << "the middle slice first";
    EXPECT_FALSE(reader->isLoadingComplete());
    EXPECT_FALSE(reader->isSliceLoaded(kSlices - 1)) << "the last slice is still to come";
    const std::string asked = reader->getOutputData()->peekSlice(kSlices - 1)->filePath;
    reader->requestFile(reinterpret_cast<cocos2d::Ref*>(&pane), asked);

    reader->readGate.open();
    ASSERT_TRUE(loop.waitUntil([&]() { return listener->count(NSUI::CMD_VOLUME_LOADED) == 1; }, kWaitMs, "9111"));
    EXPECT_TRUE(reader->isLoadingComplete());
    const std::vector<int> order = reader->readOrder();
    ASSERT_EQ(order.size(), size_t(kSlices));
    EXPECT_EQ(order.front(), kSlices / 2);
    EXPECT_EQ(order[size_t(kSlices / 2) + 1], kSlices - 1) << "the asked slice right after the held one";
    EXPECT_EQ(listener->count(NSUI::CMD_VOLUME_LOADING), size_t(kSlices));
    const auto told = listener->of(NSUI::CMD_SLICE_LOADED, &pane);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].indexValue, static_cast<int>(isImageSDK::foldedKey(asked)));
    EXPECT_EQ(allPixels(reader->getOutputData()), expected);
    struct stat after {};
    ::stat(rawPath.c_str(), &after);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << "the pixel file is never written again";
    EXPECT_EQ(readBytes(rawPath), expected);
}

// A read of the pixel file that comes up short: that slice comes from its
// DICOM file, the file is removed, the slices after it are decoded too, and
// the whole series writes the file anew with the first opening's bytes.
TEST_F(isBinReaderPixelFileTest, ASliceThePixelFileCannotGiveIsDecodedAndTheFileWrittenAnew)
{
    ASSERT_TRUE(made) << "make_ct_series.py failed";
    ASSERT_FALSE(built.empty());
    const std::vector<unsigned char> expected = firstOpening();

    testing_support::LogCapture log;
    listenToLoading();
    LargeSeriesReader* reader = LargeSeriesReader::create();
    reader->sliceBytes = size_t(kSize) * kSize * 2;
    reader->shortReadAtBlock = 2;
    open(series, built, reader);
    ASSERT_TRUE(loop.waitUntil([&]() { return reader->isLoadingComplete() && reader->isRawFileExist(); }, kWaitMs,
                               "the decoding and the new pixel file"));
    EXPECT_TRUE(log.contains("short read")) << "the short read is logged";
    EXPECT_EQ(reader->readOrder().size(), 3u) << "no read of the pixel file after the failed one";
    EXPECT_EQ(allPixels(reader->getOutputData()), expected);
    EXPECT_EQ(readBytes(reader->getRawPath()), expected);
    ASSERT_TRUE(loop.waitUntil([&]() { return listener->count(NSUI::CMD_VOLUME_LOADED) == 1; }, kWaitMs, "9111"));
    EXPECT_EQ(listener->count(NSUI::CMD_VOLUME_LOADING), size_t(kSlices));
}

// The first opening of a large series: 9111 reaches the main loop while the
// pixel file's write is held at its first block; the file then appears whole.
TEST_F(isBinReaderPixelFileTest, TheVolumeIsAnnouncedBeforeThePixelFileIsWritten)
{
    ASSERT_TRUE(made) << "make_ct_series.py failed";
    ASSERT_FALSE(built.empty());
    listenToLoading();
    LargeSeriesReader* reader = LargeSeriesReader::create();
    reader->holdFirstWrite = true;
    open(series, built, reader);
    ASSERT_TRUE(loop.waitUntil([&]() { return listener->count(NSUI::CMD_VOLUME_LOADED) == 1; }, kWaitMs,
                               "9111 while the write is held"));
    EXPECT_TRUE(reader->writeHeld.load());
    EXPECT_TRUE(reader->isLoadingComplete());
    EXPECT_FALSE(reader->isRawFileExist()) << "the write has not ended";

    reader->writeGate.open();
    ASSERT_TRUE(loop.waitUntil([&]() { return reader->isRawFileExist(); }, kWaitMs, "the pixel file"));
    EXPECT_EQ(readBytes(reader->getRawPath()), allPixels(reader->getOutputData()));
    loop.step(5);
    EXPECT_EQ(listener->count(NSUI::CMD_VOLUME_LOADED), 1u);
}
