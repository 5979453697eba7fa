/*
 * Checks how a window of width and centre is turned into a grey map, how window changes are posted
 * to listeners, and how colour tables are loaded. A test creates a table, sets its ranges, curve
 * and window, has the map rebuilt and then reads single entries. The posting tests also step a
 * headless main loop, since a post reaches its listeners only when a frame runs. Integer mode and
 * float mode differ in both respects: integer windows fill the map and are posted one by one,
 * while float windows fill no map and replace an earlier post still waiting.
 */
#include "isClut.h"

#include "NotificationRecorder.h"

#include "HeadlessDirector.h"
#include "NSNotificationCenter.h"
#include "NotificationIds.h"

#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

using isImageSDK::isClut;

namespace {

// One eighth of a second has an exact binary value, so adding up frames brings no rounding.
constexpr float kFrameDt = 0.125f;

// A table made outside any pool; the test releases it.
isClut* makeClut()
{
    isClut* clut = isClut::create();
    // create hands the table over in the autorelease pool, as cocos2d objects are. The retain has
    // to come before the pool is cleared, or the clear would free the table. Afterwards the caller
    // holds the single reference.
    clut->retain();
    cocos2d::PoolManager::getInstance()->getCurrentPool()->clear();
    return clut;
}

struct Probe
{
    int value; // a stored value
    int mapped;
};

// One set of table settings with the greys expected from it. The table size is given apart from
// the input range, so that maps longer or shorter than the range can be tested.
struct MapCase
{
    const char* what;
    float width;
    float centre;
    isClut::Curve curve;
    int inputMin;
    int inputMax;
    int tableSize;
    int outputLow;
    int outputHigh;
    std::vector<Probe> probes;
};

// Entry 0 of the map belongs to the lowest input value. With a range starting at -32768, the
// stored value -160 is entry 32608. The value must lie inside the map, as nothing checks it here.
int mappedValue(const isClut* clut, int value)
{
    return clut->getGreyMap()[value - clut->getInputMin()];
}

// Every table posts its window through the notification centre, which runs
// on a (headless) main loop.
class isClutTest : public ::testing::Test
{
protected:
    isClutTest() : loop(cocos2d::Size(640, 480), kFrameDt) {}
    // Runs after a derived fixture has released its recorders and before the loop is destroyed, so
    // no listener or waiting post reaches the next test through the shared centre.
    ~isClutTest() override { NSUI::NSNotificationCenter::destroyInstance(); }

    testing_support::HeadlessDirector loop;
};

} // namespace

// A linear window runs from centre minus half the width to centre plus half the width, and
// fractions are cut off. For width 100 and centre 50, stored value 20 gives 20 * 255 / 100 = 51,
// and 50 gives 127.5, stored as 127. With the output range 50 to 200, value 51 of the full window
// gives 50 + 51 * 150 / 255 = 80.
TEST_F(isClutTest, GreyMapFollowsWindowCentreAndCurve)
{
    using C = isClut::Curve;
    // A window reaching below the input range is cut and its ramp spread over the rest: -30 to 70
    // becomes 0 to 70, so 35 gives 127. Width 0 leaves two entries, the low and high output, with
    // 0 before and 255 after them. With x running from 0 to 1 across the window, the log values
    // fit 255 * log10(1 + 9x), so 25 of 255 gives 70. The inverse log is the same curve turned
    // round: 255 * (1 - log10(1 + 9(1 - x))), so 128 gives 66.
    const std::vector<MapCase> cases = {
        {"the full 8-bit window is the identity", 255, 128, C::LINEAR, 0, 255, 256, 0, 255,
         {{0, 0}, {1, 1}, {77, 77}, {128, 128}, {254, 254}, {255, 255}}},
        {"width 0 is a two-entry ramp", 0, 100, C::LINEAR, 0, 255, 256, 0, 255,
         {{0, 0}, {99, 0}, {100, 0}, {101, 255}, {102, 255}, {255, 255}}},
        {"width 0 ramps between the output range", 0, 100, C::LINEAR, 0, 255, 256, 30, 220,
         {{99, 0}, {100, 30}, {101, 220}, {102, 255}}},
        {"a narrow window reaches the top exactly", 100, 50, C::LINEAR, 0, 255, 256, 0, 255,
         {{0, 0}, {20, 51}, {50, 127}, {99, 252}, {100, 255}, {101, 255}, {200, 255}}},
        {"a window cut by the input's low end", 100, 20, C::LINEAR, 0, 255, 256, 0, 255,
         {{0, 0}, {35, 127}, {70, 255}, {71, 255}}},
        {"the output range bounds the window", 255, 128, C::LINEAR, 0, 255, 256, 50, 200,
         {{0, 50}, {51, 80}, {255, 200}}},
        {"a window below every value", 100, -500, C::LINEAR, 0, 255, 256, 0, 255,
         {{0, 0}, {1, 255}, {128, 255}, {255, 255}}},
        {"a window above every value is all zeros", 10, 1000, C::LINEAR, 0, 255, 256, 0, 255,
         {{0, 0}, {128, 0}, {255, 0}}},
        {"a window whose low edge is the input's top", 10, 260, C::LINEAR, 0, 255, 256, 0, 255,
         {{0, 0}, {254, 0}, {255, 0}}},
        {"log rises fast at first", 255, 128, C::LOG, 0, 255, 256, 0, 255,
         {{0, 0}, {1, 3}, {25, 70}, {128, 189}, {254, 254}, {255, 255}}},
        {"inverse log rises fast at the end", 255, 128, C::INVERSE_LOG, 0, 255, 256, 0, 255,
         {{0, 0}, {1, 0}, {128, 66}, {254, 251}, {255, 255}}},
        {"log over a narrow window", 100, 150, C::LOG, 0, 255, 256, 0, 255,
         {{99, 0}, {100, 0}, {200, 255}, {201, 255}}},
        {"signed 16-bit stored values", 400, 40, C::LINEAR, -32768, 32767, 65536, 0, 255,
         {{-32768, 0}, {-161, 0}, {-160, 0}, {40, 127}, {240, 255}, {241, 255}, {32767, 255}}},
        {"unsigned 16-bit stored values", 4000, 2000, C::LINEAR, 0, 65535, 65536, 0, 255,
         {{0, 0}, {2000, 127}, {4000, 255}, {65535, 255}}},
        {"a map larger than the input range", 0, 255, C::LINEAR, 0, 255, 300, 0, 255,
         {{254, 0}, {255, 0}, {256, 255}, {299, 255}}},
        {"a map smaller than the input range", 255, 128, C::LINEAR, 0, 4095, 256, 0, 255,
         {{0, 0}, {255, 255}}},
    };
    for (const MapCase& c : cases) {
        isClut* clut = makeClut();
        clut->setInputRange(c.inputMin, c.inputMax);
        clut->setTableSize(c.tableSize);
        clut->setOutputRange(c.outputLow, c.outputHigh);
        clut->setCurve(c.curve);
        // Without automatic updates, the map is built once, by the explicit call below, after
        // every setting is in place.
        clut->setAutoUpdate(false);
        clut->setWindowInt(static_cast<int>(c.width), static_cast<int>(c.centre));
        // A window equal to the current one does not ask for a rebuild, and the first case uses
        // the default window, 255 and 128. Setting the flag by hand makes sure each case builds
        // its map.
        clut->setDirty(true);
        clut->updateTable();
        EXPECT_FALSE(clut->isDirty()) << c.what;
        ASSERT_NE(clut->getGreyMap(), nullptr) << c.what;
        for (const Probe& p : c.probes) {
            EXPECT_EQ(mappedValue(clut, p.value), p.mapped) << c.what << ", stored value " << p.value;
        }
        // Every curve rises (or stays) across the map.
        for (int k = 1; k < clut->getTableSize(); ++k) {
            ASSERT_LE(clut->getGreyMap()[k - 1], clut->getGreyMap()[k]) << c.what << ", entry " << k;
        }
        clut->release();
    }
}

// Windows that no image gives: the map is still written inside its bounds
// only (the sanitizer build checks) and stays a rising map.
TEST_F(isClutTest, ExtremeWindowsNeverWriteOutsideTheMap)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float huge = std::numeric_limits<float>::max();
    // The pairs cover infinite, NaN and negative widths, and sums beyond the float range: the
    // largest float as centre plus half of it as width has no finite value.
    const float windows[][2] = {{huge, 0}, {huge, huge}, {huge, -huge}, {nan, 10}, {10, nan}, {-500, 128},
                                {1, -huge}, {1, huge}, {std::numeric_limits<float>::infinity(), 0}};
    for (auto curve : {isClut::Curve::LINEAR, isClut::Curve::LOG, isClut::Curve::INVERSE_LOG}) {
        for (const auto& w : windows) {
            isClut* clut = makeClut();
            clut->setCurve(curve);
            clut->setInputRange(-100, 400); // wider than the 256-entry map
            clut->setOutputRange(-1000, 1000);
            // A new table is in integer mode, where the window is cut to whole numbers. In C++,
            // converting a NaN or an out-of-range float to an integer is undefined, so such values
            // must be dealt with before the conversion.
            clut->setWindow(w[0], w[1]);
            clut->setDirty(true);
            clut->updateTable();
            for (int k = 1; k < clut->getTableSize(); ++k) {
                ASSERT_LE(clut->getGreyMap()[k - 1], clut->getGreyMap()[k]) << w[0] << " / " << w[1];
            }
            clut->release();
        }
    }
}

TEST_F(isClutTest, NewTableHasItsDefaultsAndAGreyRamp)
{
    isClut* clut = makeClut();
    EXPECT_EQ(clut->getReferenceCount(), 1u);
    EXPECT_EQ(clut->getMode(), 0);
    EXPECT_FLOAT_EQ(clut->getWindowWidth(), 255.0f);
    EXPECT_FLOAT_EQ(clut->getWindowCentre(), 128.0f);
    EXPECT_EQ(clut->getTableSize(), 256);
    EXPECT_EQ(clut->getCurve(), isClut::Curve::LINEAR);
    EXPECT_TRUE(clut->isAutoUpdate());
    EXPECT_FALSE(clut->isDirty()) << "init builds the map";
    EXPECT_EQ(clut->getNotifyScope(), nullptr);
    for (int k = 0; k < 256; ++k) {
        ASSERT_EQ(clut->getGreyMap()[k], k);
        // Colours are packed with red in the top byte, then green, blue and an opaque alpha: entry
        // 1 is 0x010101ff.
        ASSERT_EQ(clut->getColorTable()[k], (uint32_t(k) << 24) | (uint32_t(k) << 16) | (uint32_t(k) << 8) | 0xffu);
    }
    clut->release();
}

TEST_F(isClutTest, FloatModeLeavesTheMapUnfilled)
{
    isClut* clut = makeClut();
    // The mode has to be set before the window, because integer mode would cut 400.5 to 400.
    clut->setMode(isClut::kFloatMode);
    clut->setWindow(400.5f, 40.0f);
    EXPECT_FLOAT_EQ(clut->getWindowWidth(), 400.5f);
    EXPECT_FLOAT_EQ(clut->getWindowCentre(), 40.0f);
    EXPECT_FALSE(clut->isDirty()) << "a float window builds no map";
    // Even a rebuild asked for by hand only clears the flag. The entries stay zero, and the ramp
    // from the table's creation is gone too.
    clut->setDirty(true);
    clut->updateTable();
    EXPECT_FALSE(clut->isDirty());
    for (int k = 0; k < clut->getTableSize(); ++k) {
        ASSERT_EQ(clut->getGreyMap()[k], 0);
    }
    clut->release();
}

// Adds two recorders for the same notification, one in the table's scope and one in another. The
// first shows what was posted, and the second shows that a post does not leave its scope.
class isClutPostTest : public isClutTest
{
protected:
    isClutPostTest()
        : recorder(new testing_support::NotificationRecorder())
        , stranger(new testing_support::NotificationRecorder())
        , clut(makeClut())
    {
        recorder->listen(NSUI::CMD_OVERLAY_WW_WL, &paneScope);
        stranger->listen(NSUI::CMD_OVERLAY_WW_WL, &otherScope);
        clut->setNotifyScope(&paneScope);
        loop.step(5); // past the first-delivery delay
    }
    ~isClutPostTest() override
    {
        clut->release();
        stranger->release();
        recorder->release();
    }

    // Only the addresses of these two integers matter, as they serve as the identity of a scope.
    // Their values are not read.
    int paneScope = 0;
    int otherScope = 0;
    testing_support::NotificationRecorder* recorder;
    testing_support::NotificationRecorder* stranger;
    isClut* clut;
};

TEST_F(isClutPostTest, IntegerModeTruncatesStoresAndPostsEveryWindowOnePerFrame)
{
    // Both values are cut towards zero, so -40.9 becomes -40 and not -41.
    clut->setWindow(400.9f, -40.9f);
    EXPECT_FLOAT_EQ(clut->getWindowWidth(), 400.0f);
    EXPECT_FLOAT_EQ(clut->getWindowCentre(), -40.0f);
    EXPECT_FALSE(clut->isDirty()) << "auto-update rebuilt the map at once";
    // The window -240 .. 160 is cut at the map's first value, 0.
    EXPECT_EQ(mappedValue(clut, 0), 0);
    // The window left after the cut is 0 to 160, so 80 gives 80 * 255 / 160 = 127.5, stored as
    // 127.
    EXPECT_EQ(mappedValue(clut, 80), 127);
    EXPECT_EQ(mappedValue(clut, 160), 255);
    EXPECT_EQ(mappedValue(clut, 161), 255);
    // Together with the first window, three posts are now waiting, two of them equal. Each step
    // below delivers exactly one, in the order of the calls.
    clut->setWindowInt(80, 30);
    clut->setWindowInt(80, 30);
    EXPECT_TRUE(recorder->heard.empty()) << "nothing is delivered before the main loop runs";

    loop.step();
    EXPECT_EQ(recorder->takeTexts(), (std::vector<std::string>{"{\"ww\":\"400\",\"wl\":\"-40\"}"}));
    loop.step();
    EXPECT_EQ(recorder->takeTexts(), (std::vector<std::string>{"{\"ww\":\"80\",\"wl\":\"30\"}"}));
    loop.step();
    EXPECT_EQ(recorder->takeTexts(), (std::vector<std::string>{"{\"ww\":\"80\",\"wl\":\"30\"}"}))
        << "the same window is posted again";
    loop.step(2);
    EXPECT_TRUE(recorder->heard.empty());
    EXPECT_TRUE(stranger->heard.empty()) << "another pane's scope hears nothing";
}

TEST_F(isClutPostTest, TheSameIntegerWindowPostsAgainButDoesNotAskForARebuild)
{
    // With automatic updates on, the flag would be cleared within setWindowInt and the test could
    // not see whether a rebuild had been asked for.
    clut->setAutoUpdate(false);
    clut->setWindowInt(300, 60);
    EXPECT_TRUE(clut->isDirty());
    clut->updateTable();
    EXPECT_FALSE(clut->isDirty());
    clut->setWindowInt(300, 60);
    EXPECT_FALSE(clut->isDirty());
    loop.step(3);
    // Both calls were posted, although the second changed nothing: a post follows each call, a
    // rebuild follows a change.
    EXPECT_EQ(recorder->takeTexts().size(), 2u);
}

TEST_F(isClutPostTest, FloatModePostsOneDecimalAndOnlyTheLatestOfAFrame)
{
    clut->setMode(isClut::kFloatMode);
    clut->setWindow(3.25f, 1.0f);
    clut->setWindow(12.0f, -7.75f);
    clut->setWindow(400.5f, 40.0f);
    loop.step();
    // Sender and id are looked at first, because takeTexts empties the list.
    ASSERT_EQ(recorder->heard.size(), 1u);
    EXPECT_EQ(recorder->heard[0].sender, clut);
    EXPECT_EQ(recorder->heard[0].id, NSUI::CMD_OVERLAY_WW_WL);
    EXPECT_EQ(recorder->takeTexts(), (std::vector<std::string>{"{\"ww\":\"400.5\",\"wl\":\"40.0\"}"}));
    loop.step(3);
    EXPECT_TRUE(recorder->heard.empty()) << "the earlier windows were dropped";
    EXPECT_TRUE(stranger->heard.empty());
}

// In float mode a new window drops the table's own waiting post. Here two tables share scope and
// notification id, so the sender must be part of what is matched, or the second table would cancel
// the first one's post.
TEST_F(isClutPostTest, APostFromAnotherTableIsNotCancelled)
{
    isClut* other = makeClut();
    other->setNotifyScope(&paneScope);
    other->setMode(isClut::kFloatMode);
    clut->setMode(isClut::kFloatMode);
    other->setWindow(1.5f, 2.5f);
    clut->setWindow(9.0f, 8.0f);
    loop.step(3);
    EXPECT_EQ(recorder->takeTexts(), (std::vector<std::string>{"{\"ww\":\"1.5\",\"wl\":\"2.5\"}",
                                                               "{\"ww\":\"9.0\",\"wl\":\"8.0\"}"}));
    other->release();
}

namespace {

class TempFolder
{
public:
    TempFolder()
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/isClutTest-XXXXXX";
        const char* made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        _path = made != nullptr ? made : "/tmp";
    }
    ~TempFolder() { std::system(("rm -rf '" + _path + "'").c_str()); }
    const std::string& path() const { return _path; }

private:
    std::string _path;
};

// Builds one colour channel of a property list, a key followed by an array of count integers. The
// value is a plain function pointer, so the lambdas passed in may not capture anything.
std::string channel(const char* key, int count, int (*value)(int))
{
    std::string text = "<key>" + std::string(key) + "</key><array>";
    for (int i = 0; i < count; ++i) {
        text += "<integer>" + std::to_string(value(i)) + "</integer>";
    }
    return text + "</array>";
}

// The three counts are separate so that a list with one short channel can be written. Entry 200 is
// red 200, green 1400 % 256 = 120 and blue 55. The first ten blue values are 300, beyond what a
// byte holds.
void writePlist(const std::string& path, int redCount, int greenCount, int blueCount)
{
    std::ofstream out(path);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        << channel("Red", redCount, [](int i) { return i; })
        << channel("Green", greenCount, [](int i) { return (i * 7) % 256; })
        << channel("Blue", blueCount, [](int i) { return i < 10 ? 300 : 255 - i; }) << "</dict></plist>\n";
}

uint32_t rgba(int r, int g, int b)
{
    return (uint32_t(r) << 24) | (uint32_t(g) << 16) | (uint32_t(b) << 8) | 0xffu;
}

} // namespace

// These two names are recognised without a folder or a file behind them: one gives a falling grey
// ramp, the other a rising one.
TEST(isClutColorTableTest, BuiltInTablesAreMadeWithoutAFile)
{
    isClut* clut = makeClut();
    ASSERT_TRUE(clut->loadColorTable("bwInverse.plist"));
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(clut->getColorTable()[i], rgba(255 - i, 255 - i, 255 - i));
    }
    ASSERT_TRUE(clut->loadColorTable("noClut.plist"));
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(clut->getColorTable()[i], rgba(i, i, i));
    }
    clut->release();
}

TEST(isClutColorTableTest, PropertyListsFillTheTableAndBadOnesAreIgnored)
{
    TempFolder folder;
    // The files for HotMetal and Perfusion have the same content, so a difference between the
    // loaded tables can come from the file name alone.
    const std::string hot = folder.path() + "/HotMetal.plist";
    const std::string perfusion = folder.path() + "/Perfusion.plist";
    const std::string shortBlue = folder.path() + "/Short.plist";
    writePlist(hot, 256, 256, 256);
    writePlist(perfusion, 256, 256, 256);
    writePlist(shortBlue, 256, 256, 255);

    isClut* clut = makeClut();
    ASSERT_TRUE(clut->loadColorTable(hot));
    // Blue values above 255 are held to 255.
    EXPECT_EQ(clut->getColorTable()[3], rgba(3, 21, 255));
    EXPECT_EQ(clut->getColorTable()[200], rgba(200, (200 * 7) % 256, 55));
    // The RGB copy has three bytes for each of the 256 entries and leaves out alpha. Its last byte
    // is the blue of entry 255, which is 255 - 255 = 0.
    unsigned char rgb[768];
    clut->getColorTableRGB(rgb);
    EXPECT_EQ(rgb[200 * 3], 200);
    EXPECT_EQ(rgb[200 * 3 + 1], (200 * 7) % 256);
    EXPECT_EQ(rgb[200 * 3 + 2], 55);
    EXPECT_EQ(rgb[767], 0);

    ASSERT_TRUE(clut->loadColorTable(perfusion));
    EXPECT_EQ(clut->getColorTable()[200], rgba(55, (200 * 7) % 256, 200)) << "red and blue swap places";

    // The blue channel has 255 entries instead of 256. The perfusion colours are still loaded at
    // this point, so a table filled halfway before the refusal would show in entry 200.
    EXPECT_FALSE(clut->loadColorTable(shortBlue));
    EXPECT_EQ(clut->getColorTable()[200], rgba(55, (200 * 7) % 256, 200)) << "a bad table changes nothing";
    EXPECT_FALSE(clut->loadColorTable(folder.path() + "/Missing.plist"));
    clut->release();
}
