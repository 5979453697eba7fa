// A malformed DICOM file in a series folder (tools/make_malformed_dicom.py:
// each is known to crash or exhaust DCMTK) goes through the single-file
// reader, the scanner and the background loader in a forked child: the file
// is reported unreadable, the rest of the folder loads, and the child lives
// to exit normally. The JPEGs of every reserved marker go through the reader
// and one scanned folder together.
#include "LoaderFixture.h"

#include "dcmSDK.h"

#include "HeadlessDirector.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

using namespace loadertest;
using isImageSDK::isBinReader;
using isImageSDK::isDcmReader;
using isImageSDK::isDcmScan;

namespace {

constexpr int kGoodSlices = 4;

// What the DICOM layer logs in the child.
std::mutex g_linesMutex; // guards g_lines
std::vector<std::string> g_lines;

void keepLine(const char* text)
{
    std::lock_guard<std::mutex> guard(g_linesMutex);
    g_lines.emplace_back(text);
}

bool logged(const std::string& text)
{
    std::lock_guard<std::mutex> guard(g_linesMutex);
    for (const std::string& line : g_lines) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

class MalformedFilesTest : public ::testing::TestWithParam<const char*>
{
protected:
    static void SetUpTestSuite()
    {
        writable = new WritableFolder();
        good = writable->sub("good/");
        malformed = writable->sub("malformed/");
        made = makeCtSeries(good, kGoodSlices, 16) &&
               run(python() + testing_support::sourceDir() + "/tools/make_malformed_dicom.py " + malformed);
    }
    static void TearDownTestSuite()
    {
        delete writable;
        writable = nullptr;
    }

    static std::string goodFile(int k)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "CT%04d.dcm", k + 1);
        return good + name;
    }

    // A series folder of the good files, plus the malformed one under its name.
    static std::string folderWith(const std::string& tag, const std::string& fixture, int goodFiles)
    {
        // Each case's own folders: the children run one after another in one tree.
        const std::string folder = writable->sub(tag + "-" + fixture + "/");
        std::filesystem::create_directories(folder);
        for (int k = 0; k < goodFiles; ++k) {
            std::filesystem::copy_file(goodFile(k), folder + std::filesystem::path(goodFile(k)).filename().string());
        }
        if (!fixture.empty()) {
            std::filesystem::copy_file(malformed + fixture, folder + fixture);
        }
        return folder;
    }

    // The file reader: an empty output and the report; "" when it held.
    static std::string readAlone(const std::string& bad)
    {
        isDcmReader* reader = isDcmReader::create();
        reader->setFileName(bad);
        reader->update();
        const size_t readSlices = reader->getOutputData()->peekSliceCount();
        reader->release();
        if (readSlices != 0) {
            return "the file reader made a slice of " + bad;
        }
        if (!logged(bad + ": this file is unreadable")) {
            return "the file reader did not report " + bad + " unreadable";
        }
        return std::string();
    }

    // The scanner: the malformed files left out of the scanned folder, the
    // good ones in the header and loaded; "" when it held.
    static std::string scanWith(testing_support::HeadlessDirector& loop, const std::string& scanned)
    {
        const std::string header = findOrBuildCache(scanned);
        if (header.empty()) {
            return "the scan of " + scanned + " wrote no header";
        }
        isBinReader* series = isBinReader::create();
        series->setFile(scanned, header);
        series->update();
        const size_t seriesSlices = series->getOutputData()->peekSliceCount();
        const bool seriesLoaded = loop.waitUntil([&]() { return series->isLoadingComplete(); }, kWaitMs,
                                                 "the scanned series' pixels");
        series->release();
        if (seriesSlices != kGoodSlices - 1 || !seriesLoaded) {
            return "the scanned series has " + std::to_string(seriesSlices) + " slices, loaded: " +
                   std::to_string(seriesLoaded);
        }
        return std::string();
    }

    // The child's whole run; "" when everything held.
    static std::string runInChild(const std::string& fixture)
    {
        dcmSDK::setLogCallback(&keepLine);
        testing_support::HeadlessDirector loop(cocos2d::Size(640, 480));
        const std::string bad = malformed + fixture;
        std::string error = readAlone(bad);
        if (error.empty()) {
            error = scanWith(loop, folderWith("scanned", fixture, kGoodSlices - 1));
        }
        if (!error.empty()) {
            return error;
        }

        // The loader: a file scanned good, then replaced by the malformed one.
        const std::string loading = folderWith("loading-" + fixture, "", kGoodSlices);
        const std::string loadingHeader = findOrBuildCache(loading);
        if (loadingHeader.empty()) {
            return "the good series wrote no header";
        }
        const std::string replaced = loading + std::filesystem::path(goodFile(1)).filename().string();
        std::filesystem::copy_file(bad, replaced, std::filesystem::copy_options::overwrite_existing);
        isBinReader* loader = isBinReader::create();
        loader->setFile(loading, loadingHeader);
        loader->update();
        const bool rest = loop.waitUntil(
            [&]() { return loader->getLoadedCount() == kGoodSlices - 1 && logged(replaced + ": this file is unreadable"); },
            kWaitMs, "the other files' pixels and the report");
        const bool complete = loader->isLoadingComplete();
        loader->release();
        if (!rest || complete) {
            return "the loader did not load the other files or did not report " + replaced;
        }
        return std::string();
    }

    static inline WritableFolder* writable = nullptr;
    static inline std::string good;
    static inline std::string malformed;
    static inline bool made = false;
};

TEST_P(MalformedFilesTest, TheFileIsUnreadableTheRestLoadsAndTheProcessLives)
{
    ASSERT_TRUE(made);
    const std::string fixture = GetParam();
    EXPECT_EXIT(
        {
            const std::string error = runInChild(fixture);
            std::fprintf(stderr, "%s\n", error.empty() ? "the child lived" : error.c_str());
            std::fflush(stderr);
            _exit(error.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "the child lived");
}

// One JPEG for each reserved marker (FF 03 to FF BF) before a TEM marker:
// each refused by the file reader, all of them left out of one scanned folder.
TEST_F(MalformedFilesTest, EveryReservedJpegMarkerIsUnreadableToTheReaderAndTheScanner)
{
    ASSERT_TRUE(made);
    EXPECT_EXIT(
        {
            dcmSDK::setLogCallback(&keepLine);
            testing_support::HeadlessDirector loop(cocos2d::Size(640, 480));
            const std::string scanned = folderWith("scanned-reserved", "", kGoodSlices - 1);
            std::string error;
            for (int marker = 0x03; marker <= 0xBF && error.empty(); ++marker) {
                char name[32];
                std::snprintf(name, sizeof(name), "jpeg_reserved_%02X.dcm", marker);
                error = readAlone(malformed + name);
                std::filesystem::copy_file(malformed + name, scanned + name);
            }
            if (error.empty()) {
                error = scanWith(loop, scanned);
            }
            std::fprintf(stderr, "%s\n", error.empty() ? "the child lived" : error.c_str());
            std::fflush(stderr);
            _exit(error.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "the child lived");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MalformedFilesTest,
                         ::testing::Values("DICOMDIR", "rle_empty_fragment.dcm", "deep_nesting.dcm",
                                           "huge_fragment.dcm", "deflate_bomb.dcm", "implicit_as_explicit.dcm",
                                           "unknown_syntax.dcm", "jpeg_tem.dcm", "nonstandard_vr.dcm",
                                           "DICOMDIR_bad_vr", "unknown_syntax_big.dcm", "unknown_vr_long.dcm",
                                           "odd_first_vr.dcm", "explicit_big_unknown.dcm",
                                           "element_in_sequence.dcm", "delimiter_in_item.dcm",
                                           "item_delimiter_in_sequence.dcm", "jpeg_reserved_03.dcm",
                                           "jpeg_reserved_5F.dcm", "jpeg_reserved_BF.dcm"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

} // namespace
