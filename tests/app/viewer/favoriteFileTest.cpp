// test-labels: threads
// The favourite file read back by pydicom (favorite_check.py beside this
// file): geometry and values of real slices, the pixel conversions, unique
// names and fresh study UIDs, the database row it becomes, and the failures.
#include "favoriteFile.h"
#include "windowPreset.h"

#include "../services/StoreFixture.h"

#include "NSNotificationCenter.h"
#include "NotificationIds.h"

#include "dcmLibrary.h"
#include "isDcmReader.h"
#include "isImageData.h"
#include "isImageTypes.h"
#include "isSliceInfo.h"

#include "HeadlessDirector.h"
#include "ScopedWallClock.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using isImageSDK::isSliceInfo;

namespace {

using Fields = std::map<std::string, std::string>;

// The exit status is dropped and a shell that cannot be started gives an empty string, so callers
// have to judge a command by its text alone.
std::string outputOf(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    // The read count goes to append, so a last block shorter than the buffer adds no stale bytes;
    // a count of zero ends the loop at end of file or on a read error.
    size_t read = 0;
    while ((read = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, read);
    pclose(pipe);
    return out;
}

// favorite_check.py's lines of a favourite (and its source).
Fields readBack(const std::string& favourite, const std::string& source = "")
{
    const std::string script = testing_support::sourceDir() + "/tests/app/viewer/favorite_check.py";
    std::string command = "/usr/bin/python3 " + storetest::quote(script) + " " + storetest::quote(favourite);
    if (!source.empty()) command += " " + storetest::quote(source);
    Fields fields;
    // Standard error is folded in so that a Python traceback is collected too and can be shown in
    // a failing test's message.
    std::istringstream lines(outputOf(command + " 2>&1"));
    std::string line;
    std::string all;
    while (std::getline(lines, line)) {
        all += line + "\n";
        const size_t equals = line.find('=');
        // The split is at the first '=', so a value may hold further ones: "slope=0.03125" becomes
        // the field "slope" with the value "0.03125". A line without '=' is kept only in the full
        // text.
        if (equals != std::string::npos) fields[line.substr(0, equals)] = line.substr(equals + 1);
    }
    // A "rows" line is taken as the sign that the script got through. Without one the whole output
    // goes under "error", which the tests check before they call at() for other fields, as at()
    // throws on a missing key.
    if (fields.count("rows") == 0) fields["error"] = all;
    return fields;
}

// Splits the comma-separated "values" field into numbers. A missing field gives an empty vector,
// so the caller's comparison fails cleanly instead of at() throwing.
std::vector<double> valuesOf(const Fields& fields)
{
    std::vector<double> values;
    std::istringstream in(fields.count("values") ? fields.at("values") : "");
    std::string value;
    while (std::getline(in, value, ',')) values.push_back(std::atof(value.c_str()));
    return values;
}

// A record as an image pane hands it over: calloc'd pixels, owned by the taker.
isSliceInfo* makeRecord(int pixelType, int width, int height, const void* pixels, const std::string& patient)
{
    auto* record = new isSliceInfo();
    record->width = width;
    record->height = height;
    record->pixelType = pixelType;
    record->spacingX = 0.5f;
    record->spacingY = 0.75f;
    record->patientName = patient;
    record->windowWidth = 400.0f;
    record->windowCenter = 40.0f;
    // The caller's buffer must hold at least this many bytes: a 3 by 2 image with 4-byte float
    // samples needs 3 * 2 * 4 = 24.
    const size_t bytes = static_cast<size_t>(width) * height * isImageSDK::bytesPerSample(pixelType);
    // The block starts zeroed, so a record made with null pixels is a valid black image; a test
    // that wants no pixels at all has to free the block itself.
    record->pixels = static_cast<unsigned char*>(std::calloc(bytes, 1));
    if (pixels != nullptr) std::memcpy(record->pixels, pixels, bytes);
    return record;
}

// Builds a separate record from a slice that still belongs to its reader, because the saver takes
// over the record it is given while the reader is released on its own.
isSliceInfo* copyOf(const isSliceInfo& slice)
{
    isSliceInfo* record = makeRecord(slice.pixelType, slice.width, slice.height, slice.pixels, slice.patientName);
    record->copyFrom(slice);
    // Geometry is assigned outright so that the comparison with the source does not hang on what
    // copyFrom carries over; makeRecord has already put in its own 0.5 and 0.75 spacing, which
    // must not survive here.
    record->spacingX = slice.spacingX;
    record->spacingY = slice.spacingY;
    record->sliceToWorld = slice.sliceToWorld;
    record->patientPosture = slice.patientPosture;
    record->patientDirection = slice.patientDirection;
    return record;
}

// Keeps every 9104 delivered.
class SavedRecorder : public cocos2d::Ref
{
public:
    SavedRecorder()
    {
        // The recorder itself is the observer key, and the destructor removes by that same key.
        // The lambda captures this, so a registration that outlived the recorder would write into
        // a dead object.
        NSUI::NSNotificationCenter::getInstance()->addObserver(
            this, nullptr,
            [this](cocos2d::Ref*, unsigned int, NSUI::NSNotificationData* data) {
                // Both vectors grow together, so paths[i] and ints[i] come from the same
                // notification.
                paths.push_back(data->getStringValue());
                ints.push_back(data->getIntValue());
            },
            NSUI::CMD_FAVORITE_SAVED);
    }
    ~SavedRecorder() override { NSUI::NSNotificationCenter::getInstance()->removeAllObservers(this); }
    std::vector<std::string> paths;
    std::vector<int> ints;
};

// The CT series are made once for the whole suite and shared through static members, while each
// test saves into its own fixture's writable folder. A test that reads the series must first
// assert seriesMade; the others can run without it.
class favoriteFileTest : public storetest::StoreFixture
{
protected:
    static void SetUpTestSuite()
    {
        // This has to be a writable array, since mkdtemp replaces the six X characters in place
        // with the name it picked.
        char pattern[] = "/tmp/glenarch-x1-series-XXXXXX";
        const char* made = mkdtemp(pattern);
        seriesRoot = made != nullptr ? made : "";
        const std::string tool = testing_support::sourceDir() + "/tools/make_ct_series.py";
        headFirst = seriesRoot + "/headFirst";
        feetFirst = seriesRoot + "/feetFirst";
        // The steps build on each other and stop at the first failure: make the series, copy it,
        // then set Patient Position to FFS in the copies, so the two series differ in orientation.
        // The -nb option suppresses dcmodify's backup files, which the directory loop in the
        // geometry test would otherwise pick up as slices. The asterisk stays outside the quotes
        // so that the shell expands it.
        seriesMade = storetest::run("/usr/bin/python3 " + storetest::quote(tool) + " " + storetest::quote(headFirst) +
                                    " 3 48 Oblique^Phantom OBL001 oblique") &&
                     storetest::run("cp -r " + storetest::quote(headFirst) + " " + storetest::quote(feetFirst)) &&
                     storetest::run("dcmodify -nb -m '(0018,5100)=FFS' " + storetest::quote(feetFirst) + "/*");
    }
    static void TearDownTestSuite()
    {
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ignored;
        std::filesystem::remove_all(seriesRoot, ignored);
    }

    std::string folder() const { return writable() + favoriteFile::kFolderBelowWritablePath; }

    static std::string seriesRoot;
    static std::string headFirst;
    static std::string feetFirst;
    static bool seriesMade;
};

std::string favoriteFileTest::seriesRoot;
std::string favoriteFileTest::headFirst;
std::string favoriteFileTest::feetFirst;
bool favoriteFileTest::seriesMade = false;

// Each slice goes through the reader, a copy, the saver and then the Python check, which gets the
// source as well and so can compare geometry and pixels against it. Running both orientations
// shows that feet-first slices are not written as head-first ones.
TEST_F(favoriteFileTest, SlicesKeepTheirPatientGeometryAndRescaledValues)
{
    ASSERT_TRUE(seriesMade) << "make_ct_series.py or dcmodify failed";
    SavedRecorder saved;
    for (const std::string& series : {headFirst, feetFirst}) {
        for (const auto& entry : std::filesystem::directory_iterator(series)) {
            const std::string source = entry.path().string();
            SCOPED_TRACE(source);
            isImageSDK::isDcmReader* reader = isImageSDK::isDcmReader::create();
            reader->setFileName(source);
            reader->update();
            isImageSDK::isImageData* data = reader->getOutputData();
            ASSERT_NE(data, nullptr);
            const isSliceInfo* slice = data->getSlice(0);
            ASSERT_NE(slice, nullptr);
            EXPECT_EQ(slice->patientDirection, series == feetFirst ? isImageSDK::IS_DIRECTION_FEET_FIRST
                                                                   : isImageSDK::IS_DIRECTION_HEAD_FIRST);
            // The copy must be made before the reader is released, because the slice is part of
            // the reader's output and may not be touched afterwards.
            const std::string path = favoriteFile::save(copyOf(*slice), folder());
            reader->release();
            ASSERT_FALSE(path.empty());
            const Fields back = readBack(path, source);
            ASSERT_EQ(back.count("error"), 0u) << back.at("error");
            EXPECT_EQ(back.at("geometry"), "ok");
            EXPECT_EQ(back.at("pixels"), "ok");
            EXPECT_EQ(back.at("patient"), "Oblique^Phantom");
            EXPECT_EQ(back.at("signed"), "1");
        }
    }
    // Posts are queued and reach the recorder only when the loop runs, so counting before this
    // step would miss them. Six is three files in each of the two series.
    loop.step(10);
    EXPECT_EQ(saved.paths.size(), 6u);
}

// The expected slope is the largest finite magnitude divided by 32000, so that value lands on
// 32000 or -32000 and fits a signed 16-bit sample. For the first case 1000 / 32000 = 0.03125;
// 500.7 is then stored as 16022 and reads back as 500.6875, well inside the tolerance.
TEST_F(favoriteFileTest, FloatsAreScaledIntoSixteenBitsAndNonFiniteValuesReadZero)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The six values fill the 3 by 2 image row by row, and expected lists what they read back as
    // after the slope is applied. The tolerance is one slope step, the most that rounding to a
    // whole stored number can lose.
    struct Case
    {
        const char* what;
        std::vector<float> values;
        double slope;
        std::vector<double> expected;
        double tolerance;
    };
    // The second case has nothing above 0.01, so the slope stays 1 and the values all round to
    // zero instead of noise being stretched over the full range. In the third case the infinities
    // must not count towards the maximum: -8 sets the slope, 8 / 32000.
    const std::vector<Case> cases = {
        {"-2.5 to 1000", {-2.5f, 0.0f, 0.1f, 1000.0f, 500.7f, 3.14159f}, 0.03125,
         {-2.5, 0.0, 0.1, 1000.0, 500.7, 3.14159}, 1.0 / 32.0},
        {"all within 0.01", {0.004f, -0.009f, 0.0f, 0.0099f, 0.001f, -0.001f}, 1.0, {0, 0, 0, 0, 0, 0}, 0.0},
        {"NaN and infinities", {nan, 5.0f, inf, -8.0f, -inf, 2.0f}, 8.0 / 32000.0, {0, 5, 0, -8, 0, 2}, 8.0 / 32000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path =
            favoriteFile::save(makeRecord(isImageSDK::IS_PIXEL_FLOAT32, 3, 2, c.values.data(), "Float^Case"), folder());
        ASSERT_FALSE(path.empty());
        const Fields back = readBack(path);
        ASSERT_EQ(back.count("error"), 0u) << back.at("error");
        EXPECT_NEAR(std::atof(back.at("slope").c_str()), c.slope, 1e-9);
        EXPECT_EQ(back.at("signed"), "1");
        const std::vector<double> values = valuesOf(back);
        // Equal sizes are asserted first because the loop indexes expected by the position in
        // values.
        ASSERT_EQ(values.size(), c.expected.size());
        for (size_t i = 0; i < values.size(); ++i) {
            EXPECT_NEAR(values[i], c.expected[i], c.tolerance + 1e-9) << "value " << i;
        }
    }
}

TEST_F(favoriteFileTest, Unsigned8IsWidenedAndColourStaysColour)
{
    // The values sit on both sides of the sign bit: read as signed bytes, 128 would come back as
    // -128 and 255 as -1.
    const std::vector<unsigned char> grey = {0, 1, 127, 128, 254, 255};
    Fields back = readBack(favoriteFile::save(makeRecord(isImageSDK::IS_PIXEL_UINT8, 3, 2, grey.data(), "Grey"), folder()));
    ASSERT_EQ(back.count("error"), 0u) << back.at("error");
    EXPECT_EQ(back.at("bits"), "16");
    EXPECT_EQ(back.at("signed"), "0");
    EXPECT_EQ(valuesOf(back), (std::vector<double>{0, 1, 127, 128, 254, 255}));

    // Six pixels of three bytes each: pure red, green and blue, then three mixed ones, so a
    // swapped channel or a plane-by-plane order would change the list.
    const std::vector<unsigned char> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    back = readBack(favoriteFile::save(makeRecord(isImageSDK::IS_PIXEL_RGB24, 3, 2, rgb.data(), "Colour"), folder()));
    ASSERT_EQ(back.count("error"), 0u) << back.at("error");
    EXPECT_EQ(back.at("samples"), "3");
    EXPECT_EQ(back.at("bits"), "8");
    EXPECT_EQ(back.at("photometric"), "RGB");
    EXPECT_EQ(valuesOf(back), std::vector<double>(rgb.begin(), rgb.end()));
}

TEST_F(favoriteFileTest, SavesInOneSecondGetTheirOwnFilesAndEachFavouriteItsOwnStudy)
{
    // With the clock held at one second the three saves compete for the same base name, which
    // forces the numbered suffixes; a tick in between would give them different names anyway.
    testing_support::ScopedWallClock clock(1700000000);
    SavedRecorder saved;
    const std::vector<uint16_t> pixels(16, 7);
    // Two writers at once, then one more: three names for one second.
    favoriteFile::saveInBackground(makeRecord(isImageSDK::IS_PIXEL_UINT16, 4, 4, pixels.data(), "Patient^A"), folder());
    // makeRecord copied the pixels, so the two writer threads share no image memory with each
    // other or with this test's vector.
    favoriteFile::saveInBackground(makeRecord(isImageSDK::IS_PIXEL_UINT16, 4, 4, pixels.data(), "Patient^B"), folder());
    // The third save starts only after both posts have arrived, so two names are already taken and
    // its own must end in _2.
    ASSERT_TRUE(loop.waitUntil([&saved]() { return saved.paths.size() == 2; }, 20000, "both background saves to post"));
    const std::string third =
        favoriteFile::save(makeRecord(isImageSDK::IS_PIXEL_UINT16, 4, 4, pixels.data(), "Patient^A"), folder());
    EXPECT_EQ(third, folder() + "1700000000_2.dcm");
    std::vector<std::string> paths = saved.paths;
    // The two writers may finish in either order, so the paths are sorted before the comparison.
    // The plain name comes first because '.' sorts before '_'.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{folder() + "1700000000.dcm", folder() + "1700000000_1.dcm"}));
    EXPECT_EQ(saved.ints, (std::vector<int>{favoriteFile::kScaleFromFile, favoriteFile::kScaleFromFile}));

    std::map<std::string, std::string> studyOf;
    std::map<std::string, std::string> seriesOf;
    // DICOM software groups images by their study and series UIDs, so favourites saved in the same
    // second, even for the same patient name, must not end up sharing them.
    for (const std::string& path : {paths[0], paths[1], third}) {
        const Fields back = readBack(path);
        ASSERT_EQ(back.count("error"), 0u) << back.at("error");
        EXPECT_FALSE(back.at("study").empty());
        studyOf[path] = back.at("study");
        seriesOf[path] = back.at("series");
    }
    EXPECT_NE(studyOf[paths[0]], studyOf[paths[1]]);
    EXPECT_NE(studyOf[paths[0]], studyOf[third]);
    EXPECT_NE(seriesOf[paths[1]], seriesOf[third]);
}

TEST_F(favoriteFileTest, EachSaveBecomesOneRowScaledByWidthOverHeight)
{
    // The database is opened before the saves because its rows come from the posts those saves
    // make.
    openDb();
    ASSERT_TRUE(db()->isOpen());
    testing_support::ScopedWallClock clock(1700000100);
    const std::vector<uint16_t> pixels(128 * 256, 300);
    std::vector<std::string> written;
    for (int i = 0; i < 2; ++i) {
        isSliceInfo* record = makeRecord(isImageSDK::IS_PIXEL_UINT16, 128, 256, pixels.data(), "Tall^Image");
        // Equal spacing in both directions makes the physical ratio the same as the pixel ratio,
        // 128 / 256 = 0.5. With makeRecord's 0.5 and 0.75 the two ratios would differ.
        record->spacingX = record->spacingY = 0.6f;
        written.push_back(favoriteFile::save(record, folder()));
        ASSERT_FALSE(written.back().empty());
    }
    ASSERT_TRUE(loop.waitUntil([this]() { return db()->getFavoriteCount() == 2; }, 20000,
                               "the database to file both favourites"));
    settle();
    // Ordering by ID lines row n up with written[n], since the saves were made one after the
    // other.
    const NSUI::NSDBDataModel rows = query("select image, scale from favorite where type=2 order by ID");
    ASSERT_EQ(rows.getRowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        // The database keeps the path below the writable folder.
        EXPECT_EQ(writable() + rows.getValue(row, 0), written[row]);
        EXPECT_NEAR(std::atof(rows.getValue(row, 1).c_str()), 0.5, 1e-6);
    }
}

TEST_F(favoriteFileTest, TheExitsWaitForTheLibraryCoversTheWholeWriteAndItsPost)
{
    SavedRecorder saved;
    const std::vector<uint16_t> pixels(64 * 64, 9);
    // The save has to count as a library user before this call returns; if the new thread only
    // registered itself later, the wait below could pass before the write had begun.
    favoriteFile::saveInBackground(makeRecord(isImageSDK::IS_PIXEL_UINT16, 64, 64, pixels.data(), "Exit"), folder());
    // What the exit does before shutting the library down.
    dcmSDK::dcmLibrary::waitForUsers();
    EXPECT_EQ(dcmSDK::dcmLibrary::userCount(), 0);
    // The loop has not run since the save began, so the post must still be waiting in the queue.
    // It also has to be queued before the writer stops counting as a user, or this could read
    // zero.
    EXPECT_EQ(NSUI::NSNotificationCenter::getInstance()->getPendingCount(), 1u) << "9104 was not posted yet";
    loop.step(2);
    ASSERT_EQ(saved.paths.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(saved.paths[0]));
}

TEST_F(favoriteFileTest, AFolderThatCannotBeMadeOrARecordWithoutPixelsPostsNothing)
{
    SavedRecorder saved;
    // An ordinary file stands where a parent folder is needed, so creating the folder fails
    // whatever the permissions are, even when the tests run as root.
    const std::string blocker = temp() + "/aFile";
    ASSERT_TRUE(storetest::run("touch " + storetest::quote(blocker)));
    const std::vector<uint16_t> pixels(4, 1);
    EXPECT_EQ(favoriteFile::save(makeRecord(isImageSDK::IS_PIXEL_UINT16, 2, 2, pixels.data(), "X"), blocker + "/fav/"),
              "");
    isSliceInfo* empty = makeRecord(isImageSDK::IS_PIXEL_UINT16, 2, 2, nullptr, "X");
    std::free(empty->pixels);
    // The pointer is cleared after the free so that whoever disposes of the record does not free
    // the block a second time.
    empty->pixels = nullptr;
    EXPECT_EQ(favoriteFile::save(empty, folder()), "");
    EXPECT_EQ(favoriteFile::save(nullptr, folder()), "");
    // The loop gets the chance to deliver a stray post; without these steps the empty list would
    // prove nothing.
    loop.step(10);
    EXPECT_TRUE(saved.paths.empty());
    EXPECT_FALSE(std::filesystem::exists(blocker + "/fav"));
}

} // namespace

namespace {

// The Modality a written file holds, as DCMTK's dcmdump reads it.
std::string modalityIn(const std::string& path)
{
    std::string out;
    if (FILE* pipe = popen(("dcmdump +P 0008,0060 " + storetest::quote(path) + " 2>&1").c_str(), "r")) {
        char line[256];
        while (fgets(line, sizeof(line), pipe) != nullptr) {
            out += line;
        }
        pclose(pipe);
    }
    // dcmdump prints the value between square brackets, so "CS [CT]" yields "CT". When no bracket
    // is found the whole output is returned, and a failed comparison then shows the tool's own
    // message.
    const size_t open = out.find('[');
    const size_t close = out.find(']', open);
    return open != std::string::npos && close != std::string::npos ? out.substr(open + 1, close - open - 1) : out;
}

} // namespace

// A CT slice's favourite says CT and so offers the CT presets; a source of
// no known modality gives "OT".
TEST_F(favoriteFileTest, AFavouriteCarriesItsSourcesModality)
{
    ASSERT_TRUE(seriesMade) << "make_ct_series.py or dcmodify failed";
    // Directory order is unspecified, which does not matter here because one CT slice is as good
    // as another. The iterator may be dereferenced only if the folder holds a file, hence the
    // assertion above.
    const std::string source = std::filesystem::directory_iterator(headFirst)->path().string();
    isImageSDK::isDcmReader* reader = isImageSDK::isDcmReader::create();
    reader->setFileName(source);
    reader->update();
    ASSERT_NE(reader->getOutputData(), nullptr);
    const isSliceInfo* slice = reader->getOutputData()->getSlice(0);
    ASSERT_NE(slice, nullptr);
    ASSERT_EQ(slice->modality, isImageSDK::IS_MODALITY_CT);

    struct Case
    {
        const char* what;
        int32_t modality;
        const char* written;
    };
    const Case cases[] = {{"CT", isImageSDK::IS_MODALITY_CT, "CT"}, {"unknown", isImageSDK::IS_MODALITY_OTHER, "OT"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case needs a fresh copy, as the saver takes the record over. The first reader
        // therefore stays alive until after the loop, because slice points into its output.
        isSliceInfo* record = copyOf(*slice);
        record->modality = c.modality;
        const std::string path = favoriteFile::save(record, folder());
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(modalityIn(path), c.written);
        isImageSDK::isDcmReader* back = isImageSDK::isDcmReader::create();
        back->setFileName(path);
        back->update();
        ASSERT_NE(back->getOutputData(), nullptr);
        const isSliceInfo* read = back->getOutputData()->getSlice(0);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->modality, c.modality);
        const std::vector<windowPreset> offered = windowPreset::forModality(read->modality);
        const std::vector<windowPreset> wanted = windowPreset::forModality(c.modality);
        ASSERT_EQ(offered.size(), wanted.size());
        for (size_t k = 0; k < offered.size(); ++k) {
            EXPECT_EQ(offered[k].name, wanted[k].name);
        }
        back->release();
    }
    // Without this check the comparisons in the loop would also pass if every modality were
    // offered the same list.
    EXPECT_NE(windowPreset::forModality(isImageSDK::IS_MODALITY_CT).front().name,
              windowPreset::forModality(isImageSDK::IS_MODALITY_OTHER).front().name)
        << "CT has presets of its own";
    reader->release();
    loop.step(10);
}
