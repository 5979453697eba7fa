/*
 * Tests for the DICOM folder scan and its cache: the header file that describes a series and the
 * pixel file named by the same folder key. Most tests lay out a folder, pass it to openCache,
 * which reuses or rebuilds the header as needed, and then decode that header with readCache to
 * check its kind, names and records. The recurring question is whether a folder ends up as a
 * "volume", which takes evenly spaced slices that agree with each other, or as a plain "series".
 * Other tests cover the folder keys, the removal of stale buffers, the progress posts and the
 * image limit. Folders are changed before the scan that should see the change, because a header
 * that is still valid is reused without looking at the folder.
 */
#include "isDcmScan.h"

#include "DicomTestFolder.h"
#include "isSeriesCacheFormat.h"

#include "HeadlessDirector.h"
#include "LogCapture.h"
#include "NSNotificationCenter.h"
#include "NotificationIds.h"
#include "TempDir.h"

#include "dcmCallbacks.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace isImageSDK;
namespace fs = std::filesystem;

namespace {

// Must equal the number of entries in kScrambled, since makeSeries copies one file per entry. Some
// tests also spell out the instance numbers 1 to 8, so a new value here means editing those lists
// too.
constexpr int kSlices = 8;

// File names that sort in another order than the slices: the listing order
// must not decide the slice order.
const std::map<std::string, std::string> kScrambled = {
    {"CT0001.dcm", "m.dcm"},     {"CT0002.dcm", "sub/b.dcm"}, {"CT0003.dcm", "z.dcm"},  {"CT0004.dcm", "a.dcm"},
    {"CT0005.dcm", "sub/k.dcm"}, {"CT0006.dcm", "c.dcm"},     {"CT0007.dcm", "y1.dcm"}, {"CT0008.dcm", "d.dcm"},
};

// The scrambled names of the slices, in instance-number order.
std::vector<std::string> instanceOrder()
{
    // The map iterates by key, CT0001 to CT0008, so the values come out as m.dcm, sub/b.dcm, z.dcm
    // and so on. Plain sorting would instead begin with a.dcm, which is slice 4.
    std::vector<std::string> names;
    for (const auto& entry : kScrambled) {
        names.push_back(entry.second);
    }
    return names;
}

// Works on its own copy of the list and keeps the order of what remains, so the caller's list can
// serve the next case.
std::vector<std::string> without(std::vector<std::string> names, const std::string& name)
{
    names.erase(std::remove(names.begin(), names.end(), name), names.end());
    return names;
}

// The viewer's loading order: reuse a valid header, else scan and look again.
struct CacheResult
{
    std::string headerPath; // "" when there is still no valid header
    // Tells a reused header from a rebuilt one; headerPath alone cannot, as both have the same
    // path.
    bool scanned = false;
};

// Success is judged by looking the header up again, not by createBuffer's result: that is expected
// to be true even for a folder without images, where headerPath stays "".
CacheResult openCache(const std::string& folder)
{
    CacheResult result;
    std::string path = isDcmScan::getBufferPath(folder);
    if (!path.empty() && isDcmScan::isValidBuffer(path)) {
        result.headerPath = path;
        return result;
    }
    // Reached when there is no header and also when one exists but is not valid, so an outdated or
    // truncated file leads to a new scan.
    isDcmScan scan;
    EXPECT_TRUE(scan.createBuffer(folder));
    result.scanned = true;
    path = isDcmScan::getBufferPath(folder);
    if (!path.empty() && isDcmScan::isValidBuffer(path)) {
        result.headerPath = path;
    }
    return result;
}

// A failed read is reported with its reason but does not end the test, because EXPECT, unlike
// ASSERT, can be used in a function that returns a value. The caller then goes on with whatever
// readFile left in the cache.
isSeriesCache readCache(const std::string& headerPath)
{
    isSeriesCache cache;
    std::string why;
    EXPECT_TRUE(isSeriesCacheFormat::readFile(headerPath, cache, why)) << why;
    return cache;
}

std::vector<int> instanceNumbers(const isSeriesCache& cache)
{
    std::vector<int> numbers;
    for (const isDcmFileInfo& record : cache.records) {
        numbers.push_back(record.instanceNumber);
    }
    return numbers;
}

// Sets both access and modification time to that many seconds before now. ASSERT_EQ needs a void
// function and leaves only this helper, not the calling test.
void setAge(const std::string& path, std::time_t seconds)
{
    const std::time_t when = std::time(nullptr) - seconds;
    struct utimbuf times {
        when, when
    };
    ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

// Creates missing parent folders first, since an ofstream does not. The temporary stream closes at
// the end of its statement, so the one-byte file is complete before the caller goes on.
void touch(const std::string& path)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "x";
}

class isDcmScanTest : public ::testing::Test
{
protected:
    // A CT series of kSlices slices under the writable path, renamed by
    // kScrambled. The files are made once for the program and copied.
    std::string makeSeries(const std::string& name = "series")
    {
        // Static, so the directory with the generated originals outlives the single test and is
        // there for later ones to copy from.
        static const testing_support::TempDir madeOnce;
        static const std::string made = madeOnce.file("series");
        // Runs the generator through the folder of whichever test gets here first. The result is
        // kept, so after a failure the check below reports it in every later test that calls
        // makeSeries, not just in the first.
        static const bool generated = folder.makeCtSeries(made, kSlices, 16);
        EXPECT_TRUE(generated) << "tools/make_ct_series.py failed";
        const std::string target = folder.writable() + "lh/dicom/" + name;
        for (const auto& entry : kScrambled) {
            fs::create_directories(fs::path(target + "/" + entry.second).parent_path());
            // copy_file throws if the target exists, so a test that needs several series must give
            // each its own name.
            fs::copy_file(made + "/" + entry.first, target + "/" + entry.second);
        }
        return target;
    }

    // gtest builds a new fixture object for each test, so this is made anew every time, unlike the
    // static originals in makeSeries.
    dicomtest::DicomTestFolder folder;
};

} // namespace

// The fold XORs the upper and lower halves of the 64-bit hash. For "a" the hash is
// af63dc4c8601ec8c, and af63dc4c ^ 8601ec8c = 296230c0, which is 694300864. These values name the
// cache files, so a different hash would no longer find existing ones.
TEST(isDcmScanKeyTest, FoldedKeyIsFnv1aFoldedTo32Bits)
{
    EXPECT_EQ(foldedKey(""), 1339080641u);
    EXPECT_EQ(foldedKey("a"), 694300864u);
    EXPECT_EQ(foldedKey("foobar"), 1923950233u);
}

// With and without a trailing "/" a folder must give one key, or the same series would be cached
// twice. The example key, 3190731555, would read -1104235741 if it were written as a signed 32-bit
// number, hence the check on the file names.
TEST_F(isDcmScanTest, FolderKeyDropsTheWritablePathAndIsWrittenUnsigned)
{
    EXPECT_EQ(isDcmScan::getBufferFolder(), folder.writable() + "lh/tmp/dcmbuf/");
    const std::string series = folder.writable() + "lh/dicom/1.2.3/4.5.6";
    // The key of "lh/dicom/1.2.3/4.5.6/" is above 2^31.
    EXPECT_EQ(isDcmScan::getFolderKey(series), 3190731555u);
    EXPECT_EQ(isDcmScan::getFolderKey(series + "/"), 3190731555u);
    EXPECT_EQ(isDcmScan::getHeaderPath(series), folder.writable() + "lh/tmp/dcmbuf/3190731555.prebin");
    EXPECT_EQ(isDcmScan::getPixelPath(series + "/"), folder.writable() + "lh/tmp/dcmbuf/3190731555.raw");
    // A folder elsewhere is hashed whole.
    EXPECT_EQ(isDcmScan::getFolderKey("/elsewhere/series"), 1472715864u);
    EXPECT_EQ(isDcmScan::getFolderKey("/elsewhere/series/"), 1472715864u);
}

TEST_F(isDcmScanTest, CtSeriesBecomesAVolumeInSliceOrderWhateverTheFileNames)
{
    const std::string series = makeSeries();
    const CacheResult result = openCache(series);
    ASSERT_FALSE(result.headerPath.empty());
    EXPECT_EQ(result.headerPath, isDcmScan::getHeaderPath(series));
    const isSeriesCache cache = readCache(result.headerPath);
    EXPECT_EQ(cache.header.kind, "volume");
    EXPECT_EQ(cache.header.version, "v3.0");
    EXPECT_EQ(cache.sliceCount, kSlices);
    EXPECT_NEAR(cache.spacingZ, 2.5f, 1e-4f);
    EXPECT_EQ(cache.names, instanceOrder());
    // The numbers agree with the names above: both follow the slices, not the sorted listing,
    // which would start with slices 4, 6 and 8.
    EXPECT_EQ(instanceNumbers(cache), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    const isDcmFileInfo& first = cache.records.front();
    EXPECT_EQ(first.columns, 16);
    EXPECT_EQ(first.pixelType, IS_PIXEL_INT16);
    // The first slice is the lowest: head first supine puts patient z in y.
    EXPECT_NEAR(first.sliceToWorld.m[13], -(kSlices - 1) / 2.0f * 2.5f, 1e-3f);
    EXPECT_NEAR(first.sliceToWorld.m[9], 1.0f, 1e-6f);

    // The same folder named without its trailing "/" finds the same files.
    EXPECT_EQ(isDcmScan::getBufferPath(series + "/"), result.headerPath);
}

// Only the numbers are changed, to 8 down to 1; the positions stay. The stack is still regular, so
// it remains a volume, and its records are turned round to run from the lowest slice up.
TEST_F(isDcmScanTest, InstanceNumbersRunningAgainstTheNormalAreStoredReversed)
{
    const std::string series = makeSeries();
    int k = 0;
    for (const std::string& name : instanceOrder()) {
        ASSERT_TRUE(dicomtest::DicomTestFolder::modify(series + "/" + name, "(0020,0013)",
                                                       std::to_string(kSlices - k)));
        ++k;
    }
    const CacheResult result = openCache(series);
    ASSERT_FALSE(result.headerPath.empty());
    const isSeriesCache cache = readCache(result.headerPath);
    EXPECT_EQ(cache.header.kind, "volume");
    EXPECT_EQ(cache.names, instanceOrder()); // still from the lowest slice up
    EXPECT_EQ(instanceNumbers(cache), (std::vector<int>{8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_NEAR(cache.records.front().sliceToWorld.m[13], -(kSlices - 1) / 2.0f * 2.5f, 1e-3f);
}

// Every case keeps readable, numbered single-frame images, so the records can still be put in
// instance-number order; only the volume is ruled out. The next test covers files where even that
// order is given up.
TEST_F(isDcmScanTest, StacksThatAreNotRegularBecomeSeries)
{
    struct Case
    {
        const char* what;
        // Changes the scrambled series; answers the expected names.
        std::function<std::vector<std::string>(const std::string& dir)> change;
    };
    const std::vector<std::string> order = instanceOrder();
    const Case cases[] = {
        {"one slice missing",
         [&](const std::string& dir) {
             // Leaves a gap between slices 3 and 5: one step of 5 among steps of 2.5.
             fs::remove(dir + "/a.dcm"); // slice 4
             return without(order, "a.dcm");
         }},
        {"a copy of the first slice before it (distance 0, then 2.5)",
         [&](const std::string& dir) {
             // The number 0 sorts the copy ahead of slice 1 at the same position. The first step
             // is then 0, so a spacing taken from the first pair alone would be useless.
             fs::copy_file(dir + "/m.dcm", dir + "/0.dcm");
             EXPECT_TRUE(dicomtest::DicomTestFolder::modify(dir + "/0.dcm", "(0020,0013)", "0"));
             std::vector<std::string> names = order;
             names.insert(names.begin(), "0.dcm");
             return names;
         }},
        {"a copy of slice 7 after slice 8 (equal steps, but backwards)",
         [&](const std::string& dir) {
             // The number 9 puts the copy last, so the final step is -2.5 after steps of +2.5.
             // Comparing only the lengths of the steps would accept this stack.
             fs::copy_file(dir + "/y1.dcm", dir + "/back.dcm");
             EXPECT_TRUE(dicomtest::DicomTestFolder::modify(dir + "/back.dcm", "(0020,0013)", "9"));
             std::vector<std::string> names = order;
             names.push_back("back.dcm");
             return names;
         }},
        {"every slice at one position (a dynamic series)",
         [&](const std::string& dir) {
             for (const std::string& name : order) {
                 EXPECT_TRUE(dicomtest::DicomTestFolder::modify(dir + "/" + name, "(0020,0032)", "-6\\-6\\0"));
             }
             return order;
         }},
        {"one slice of another size",
         [&](const std::string& dir) {
             // The second series goes beside dir, not inside it: the scan descends into
             // subfolders, as sub/ shows, and would pick up all of its files.
             const std::string other = dir + "-other";
             EXPECT_TRUE(folder.makeCtSeries(other, kSlices, 20));
             // The old file has to go first, since copy_file does not overwrite by default. The
             // new slice 5 keeps its place and number but is 20 pixels wide where the others are
             // 16.
             fs::remove(dir + "/sub/k.dcm");
             fs::copy_file(other + "/CT0005.dcm", dir + "/sub/k.dcm");
             return order;
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The counter gives each case a fresh folder, and with it a separate cache key, so no case
        // sees the header or the changes of another.
        const std::string series = makeSeries("irregular" + std::to_string(n++));
        const std::vector<std::string> expected = c.change(series);
        const CacheResult result = openCache(series);
        ASSERT_FALSE(result.headerPath.empty());
        const isSeriesCache cache = readCache(result.headerPath);
        EXPECT_EQ(cache.header.kind, "series");
        EXPECT_EQ(cache.names, expected) << "records in instance-number order";
    }
}

// Three files that spoil the stack on their own: one with several frames, one without an instance
// number and one with an unusable position. One such file is enough to make the whole folder a
// "series" sorted by path, even though the other slices are numbered.
TEST_F(isDcmScanTest, FilesThatRuleOutAVolumeWhenReadKeepListingOrder)
{
    std::vector<std::string> listing = instanceOrder();
    std::sort(listing.begin(), listing.end());

    const std::string withCine = makeSeries("cine");
    ASSERT_TRUE(folder.makeMultiframe(withCine + "/n.dcm", 5, 16));
    CacheResult result = openCache(withCine);
    ASSERT_FALSE(result.headerPath.empty());
    isSeriesCache cache = readCache(result.headerPath);
    EXPECT_EQ(cache.header.kind, "series");
    std::vector<std::string> expected = listing;
    expected.push_back("n.dcm");
    // Puts n.dcm between m.dcm and sub/b.dcm, at index 4, the place the scan should give it too.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(cache.names, expected);
    const auto cine = std::find(cache.names.begin(), cache.names.end(), "n.dcm") - cache.names.begin();
    EXPECT_EQ(cache.records[size_t(cine)].frameCount, 5);

    const std::string unnumbered = makeSeries("unnumbered");
    // -e erases the tag from slice 3. -nb stops dcmodify from keeping a backup, which would be one
    // more DICOM file inside the scanned folder.
    ASSERT_EQ(dicomtest::run("dcmodify -nb -e '(0020,0013)' " + dicomtest::quote(unnumbered + "/z.dcm")), true);
    result = openCache(unnumbered);
    ASSERT_FALSE(result.headerPath.empty());
    cache = readCache(result.headerPath);
    EXPECT_EQ(cache.header.kind, "series");
    EXPECT_EQ(cache.names, listing);

    // A position that is not a number would have given the stack a slice
    // spacing of NaN.
    const std::string notANumber = makeSeries("not-a-number");
    ASSERT_TRUE(dicomtest::DicomTestFolder::modify(notANumber + "/c.dcm", "(0020,0032)", "nan\\0\\0"));
    result = openCache(notANumber);
    ASSERT_FALSE(result.headerPath.empty());
    cache = readCache(result.headerPath);
    EXPECT_EQ(cache.header.kind, "series");
    EXPECT_EQ(cache.names, listing);
}

// Frames do not become records: 30 frames in one file count as one record with frameCount 30. The
// record is kept although its geometry is not valid.
TEST_F(isDcmScanTest, ASingleMultiFrameFileIsASeriesOfOneRecord)
{
    const std::string dir = folder.writable() + "lh/dicom/cine";
    fs::create_directories(dir);
    ASSERT_TRUE(folder.makeMultiframe(dir + "/cine.dcm", 30, 16));
    const CacheResult result = openCache(dir);
    ASSERT_FALSE(result.headerPath.empty());
    const isSeriesCache cache = readCache(result.headerPath);
    EXPECT_EQ(cache.header.kind, "series");
    ASSERT_EQ(cache.records.size(), 1u);
    EXPECT_EQ(cache.records[0].frameCount, 30);
    EXPECT_EQ(cache.records[0].pixelType, IS_PIXEL_UINT16);
    EXPECT_FALSE(cache.records[0].geometryValid);
    EXPECT_EQ(cache.names, std::vector<std::string>{"cine.dcm"});
}

// Two files here are no DICOM at all, the other two are DICOM without an image. The kind must
// still be "volume": a rejected file must not count against the regular stack the way the
// multi-frame file does.
TEST_F(isDcmScanTest, FilesThatCannotBeShownAreLeftOut)
{
    const std::string series = makeSeries();
    std::ofstream(series + "/notes.txt") << "not DICOM";
    std::ofstream(series + "/empty.dcm");
    fs::copy_file(dicomtest::pydicomFile("dicomdirtests/DICOMDIR"), series + "/DICOMDIR");
    fs::copy_file(dicomtest::pydicomFile("test-SR.dcm"), series + "/report.dcm");
    const CacheResult result = openCache(series);
    ASSERT_FALSE(result.headerPath.empty());
    const isSeriesCache cache = readCache(result.headerPath);
    EXPECT_EQ(cache.header.kind, "volume");
    EXPECT_EQ(cache.names, instanceOrder());
}

std::vector<std::string>& libraryLines()
{
    static std::vector<std::string> lines; // main test thread only: the scan runs on it
    return lines;
}

// The list's thumbnails beside a series' files are no files of the series:
// the scan does not even open them, so nothing is logged about them.
TEST_F(isDcmScanTest, TheListsThumbnailsAreNotScanned)
{
    const std::string series = makeSeries();
    for (int k = 0; k < 6; ++k) {
        std::ofstream(series + "/thrumb" + std::to_string(k)) << "\x89PNG\r\n\x1a\n a thumbnail";
    }
    // The vector is static and keeps its lines between uses, so it is emptied before the callback
    // is set.
    libraryLines().clear();
    dcmSDK::setLogCallback([](const char* line) { libraryLines().push_back(line); });
    testing_support::LogCapture log;
    const CacheResult result = openCache(series);
    // Taken off before the first ASSERT, which could leave the test early and keep the callback
    // active for the tests that follow.
    dcmSDK::setLogCallback(nullptr);
    ASSERT_FALSE(result.headerPath.empty());
    EXPECT_EQ(readCache(result.headerPath).names, instanceOrder());
    // Messages can arrive by two routes, the program's own log and the library's callback, so both
    // are searched for the thumbnail names.
    std::vector<std::string> lines = log.lines();
    lines.insert(lines.end(), libraryLines().begin(), libraryLines().end());
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("thrumb"), std::string::npos) << line;
    }
}

TEST_F(isDcmScanTest, APathWithACommaIsLeftOutAndLogged)
{
    const std::string series = makeSeries();
    // A copy of slice 1: were it kept, two slices would share a place.
    fs::copy_file(series + "/m.dcm", series + "/copy,1.dcm");
    testing_support::LogCapture log;
    const CacheResult result = openCache(series);
    ASSERT_FALSE(result.headerPath.empty());
    const isSeriesCache cache = readCache(result.headerPath);
    EXPECT_EQ(cache.header.kind, "volume");
    EXPECT_EQ(cache.names, instanceOrder());
    EXPECT_TRUE(log.contains("copy,1.dcm"));
    EXPECT_TRUE(log.contains("create buffer:" + result.headerPath));
}

TEST_F(isDcmScanTest, CacheIsReusedUntilRemovedOrOutdated)
{
    const std::string series = makeSeries();
    CacheResult result = openCache(series);
    ASSERT_TRUE(result.scanned);
    ASSERT_FALSE(result.headerPath.empty());
    const std::string header = result.headerPath;
    const std::string raw = isDcmScan::getPixelPath(series);

    // Valid: reused as it is, even though the folder changed meanwhile.
    fs::remove(series + "/d.dcm");
    // Removing d.dcm, the last slice, leaves seven evenly spaced ones. The reused header still
    // says 8, which proves the folder was not read again; only the scan after the deletion below
    // arrives at 7.
    result = openCache(series);
    EXPECT_FALSE(result.scanned);
    EXPECT_EQ(readCache(header).sliceCount, kSlices);

    // deleteFolderBuffer removes both files; the next opening scans again.
    touch(raw);
    isDcmScan::deleteFolderBuffer(series);
    EXPECT_FALSE(fs::exists(header));
    EXPECT_FALSE(fs::exists(raw));
    EXPECT_EQ(isDcmScan::getBufferPath(series), "");
    result = openCache(series);
    EXPECT_TRUE(result.scanned);
    EXPECT_EQ(readCache(header).sliceCount, kSlices - 1);

    // removeBuffer likewise.
    touch(raw);
    isDcmScan::removeBuffer(series + "/");
    EXPECT_FALSE(fs::exists(header));
    EXPECT_FALSE(fs::exists(raw));
    EXPECT_TRUE(openCache(series).scanned);

    // Another version: not valid, rebuilt as the current one, and the pixel
    // file of the old header goes with it.
    {
        // Opening for both reading and writing keeps the existing content; output alone would
        // truncate the file. The four new bytes replace exactly four old ones, so everything after
        // them stays where it was and only the version differs.
        std::fstream file(header, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(15);
        file.write("v2.9", 4);
    }
    touch(raw);
    EXPECT_FALSE(isDcmScan::isValidBuffer(header));
    result = openCache(series);
    EXPECT_TRUE(result.scanned);
    EXPECT_EQ(result.headerPath, header);
    EXPECT_EQ(readCache(header).header.version, "v3.0");
    EXPECT_FALSE(fs::exists(raw));

    // A header cut short is not valid either and is rebuilt.
    fs::resize_file(header, fs::file_size(header) - 3);
    EXPECT_FALSE(isDcmScan::isValidBuffer(header));
    result = openCache(series);
    EXPECT_TRUE(result.scanned);
    EXPECT_FALSE(result.headerPath.empty());
    // A much deeper cut than the three bytes above, leaving just the first 40 bytes. The check has
    // to answer false for this as well, and the next opening has to recover.
    fs::resize_file(header, 40);
    EXPECT_FALSE(isDcmScan::isValidBuffer(header));
    EXPECT_FALSE(openCache(series).headerPath.empty());
}

// Covers an empty folder, one with only a text file and one that does not exist. None is an error
// for createBuffer, and the buffer folder itself is still created.
TEST_F(isDcmScanTest, FoldersWithoutImagesLeaveNoHeader)
{
    const std::string empty = folder.writable() + "lh/dicom/empty";
    fs::create_directories(empty);
    EXPECT_EQ(openCache(empty).headerPath, "");
    EXPECT_EQ(isDcmScan::getBufferPath(empty), "");
    EXPECT_TRUE(fs::is_directory(isDcmScan::getBufferFolder()));

    const std::string text = folder.writable() + "lh/dicom/text";
    fs::create_directories(text);
    std::ofstream(text + "/readme.txt") << "nothing here";
    // A header left from an earlier scan of the folder does not survive a scan that finds nothing.
    touch(isDcmScan::getHeaderPath(text));
    EXPECT_EQ(openCache(text).headerPath, "");
    EXPECT_EQ(isDcmScan::getBufferPath(text), "");

    EXPECT_EQ(openCache(folder.path("does-not-exist")).headerPath, "");
}

TEST_F(isDcmScanTest, PydicomTreeAndMalformedFilesScanWithoutACrash)
{
    const std::string tree = dicomtest::pydicomFile("dicomdirtests");
    if (!fs::exists(tree)) {
        GTEST_SKIP() << "python3-pydicom's " << tree << " is missing";
    }
    const std::string copy = folder.writable() + "lh/dicom/tree";
    fs::create_directories(copy);
    fs::copy(tree, copy, fs::copy_options::recursive);
    // Every subfolder is opened as a series of its own as well as the top folder. Since scans
    // descend, a parent can get a header from its children's images, which is why the count below
    // is a minimum and not an exact number.
    std::vector<std::string> folders = {copy};
    for (const auto& entry : fs::recursive_directory_iterator(copy)) {
        if (entry.is_directory()) {
            folders.push_back(entry.path().string());
        }
    }
    int withHeader = 0;
    for (const std::string& dir : folders) {
        const CacheResult result = openCache(dir);
        if (!result.headerPath.empty()) {
            ++withHeader;
            const isSeriesCache cache = readCache(result.headerPath);
            for (const std::string& name : cache.names) {
                // Stored names are relative to the scanned folder, so joining them to dir must
                // lead to a real file.
                EXPECT_TRUE(fs::exists(dir + "/" + name)) << name;
            }
        }
    }
    EXPECT_GE(withHeader, 13) << "the tree holds 13 series of images";

    const std::string broken = folder.writable() + "lh/dicom/broken";
    fs::create_directories(broken);
    for (const char* name : {"MR_truncated.dcm", "no_meta.dcm", "badVR.dcm", "rtplan_truncated.dcm",
                             "meta_missing_tsyntax.dcm", "reportsi_with_empty_number_tags.dcm",
                             "JPEG2000-embedded-sequence-delimiter.dcm", "J2K_pixelrep_mismatch.dcm"}) {
        if (fs::exists(dicomtest::pydicomFile(name))) {
            fs::copy_file(dicomtest::pydicomFile(name), broken + "/" + name);
        }
    }
    // The 128-byte preamble and the "DICM" mark are what a DICOM file starts with, so this one
    // passes for DICOM at first sight but ends before any data.
    std::ofstream(broken + "/preamble-only.dcm") << std::string(128, '\0') << "DICM";
    std::ofstream(broken + "/zero.dcm");
    const CacheResult result = openCache(broken);
    // Whether these files give a header at all is left open; if one is written, it has to be
    // valid.
    if (!result.headerPath.empty()) {
        EXPECT_TRUE(isDcmScan::isValidBuffer(result.headerPath));
    }
}

// The limit is inclusive: a file aged exactly 7 days, 604800 seconds, goes, and one 600 seconds
// younger stays, which leaves ten minutes for a slow run. Only pixel files expire, so the header
// stays at 30 days, and subfolders are searched too.
TEST_F(isDcmScanTest, ClearOldBuffersRemovesPixelFilesAWeekOld)
{
    const std::string buffers = isDcmScan::getBufferFolder();
    constexpr std::time_t day = 24 * 60 * 60;
    const struct
    {
        const char* name;
        std::time_t age;
        bool stays;
    } files[] = {
        {"1.raw", 7 * day, false},        {"2.raw", 7 * day + 3600, false}, {"3.raw", 6 * day, true},
        {"4.raw", 7 * day - 600, true},   {"5.prebin", 30 * day, true},     {"sub/6.raw", 8 * day, false},
    };
    for (const auto& f : files) {
        touch(buffers + f.name);
        setAge(buffers + f.name, f.age);
    }
    testing_support::LogCapture log;
    isDcmScan::clearOldBuffers();
    for (const auto& f : files) {
        EXPECT_EQ(fs::exists(buffers + f.name), f.stays) << f.name;
        // The log is held to the same table: a removal must be logged, and a file that stays must
        // not be.
        EXPECT_EQ(log.contains("Clear Buffer:" + buffers + f.name), !f.stays) << f.name;
    }
}

TEST_F(isDcmScanTest, ProgressIsPostedInOrderOnTheBatchQueue)
{
    const std::string series = makeSeries();
    // Earlier scans made the centre without a loop; this one delivers on ours.
    NSUI::NSNotificationCenter::destroyInstance();
    testing_support::HeadlessDirector loop;
    std::vector<int> values;
    struct Observer : cocos2d::Ref
    {
    };
    // Starts with one reference owned by this test, which the release near the end gives back.
    cocos2d::Ref* observer = new Observer();
    NSUI::NSNotificationCenter::getInstance()->addObserver(
        observer, nullptr,
        [&values](cocos2d::Ref* sender, unsigned int, NSUI::NSNotificationData* data) {
            EXPECT_EQ(sender, nullptr);
            // Missing data is recorded as -1, a value that breaks the checks below instead of
            // going unnoticed.
            values.push_back(data != nullptr ? data->getIntValue() : -1);
        },
        NSUI::NOTIFY_ACTIVITY_PROGRESS);
    isDcmScan scan;
    scan.createBuffer(series);
    // 1 + 8 + 8 + 3 = 20 posts: an opening one, two rounds of one per slice and three closing
    // ones. Index 1 + 8 = 9 is therefore the first post of the second round, expected to be 12.
    const size_t expected = 1 + kSlices + kSlices + 3;
    // The posts reach the observer while the loop runs, so the values cannot be checked straight
    // after createBuffer.
    EXPECT_TRUE(loop.runUntil([&] { return values.size() >= expected; }, 120, "every progress post"));
    ASSERT_EQ(values.size(), expected);
    EXPECT_EQ(values.front(), 2);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_EQ(values[1 + kSlices], 12);
    EXPECT_EQ(std::vector<int>(values.end() - 3, values.end()), (std::vector<int>{94, 97, 99}));
    // Removed before the release so that the centre no longer refers to the observer or to the
    // callback, which writes to a local vector. The centre is then destroyed while the loop it
    // delivers on still exists.
    NSUI::NSNotificationCenter::getInstance()->removeAllObservers(observer);
    observer->release();
    NSUI::NSNotificationCenter::destroyInstance();
}

// One image more than 32767, the largest signed 16-bit number. The scan must leave no header at
// all rather than one with a wrong count, and openCache still expects createBuffer to return true.
TEST_F(isDcmScanTest, MoreImagesThanTheCacheCanCountFailCleanly)
{
    const std::string made = folder.path("tiny");
    ASSERT_TRUE(folder.makeCtSeries(made, 1, 2));
    const std::string series = folder.writable() + "lh/dicom/huge";
    fs::create_directories(series);
    // Hard links: 32768 images without 32768 copies.
    for (int i = 0; i < 32768; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "/%05d.dcm", i);
        // A hard link needs both names on one file system. The ASSERT stops at the first link that
        // fails, as fewer files would no longer exceed the limit.
        ASSERT_EQ(link((made + "/CT0001.dcm").c_str(), (series + name).c_str()), 0) << name;
    }
    testing_support::LogCapture log;
    EXPECT_EQ(openCache(series).headerPath, "");
    EXPECT_FALSE(fs::exists(isDcmScan::getHeaderPath(series)));
    EXPECT_TRUE(log.contains("32767")) << "the failure says why";
}
