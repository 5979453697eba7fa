// Region statistics: the geometry (shoelace and even-odd areas, the crossing
// test), the fast polygon rule against the plain one on awkward outlines,
// and the image actor's answers to 9095 requests on in-memory slices: area
// and extent on several grids, the statistics on known pixels, the limits
// of each pixel type, points on and off the slice, and the requests that get
// no answer.
#include "isRegionStatistics.h"

#include "ImageActorFixture.h"

#include "ROICircle.h"
#include "ROILine.h"
#include "ROIPoint.h"
#include "ROIPolygon.h"
#include "isActorImage.h"
#include "isNodeImage.h"
#include "isRenderWindow.h"

#include "HeadlessDirector.h"

#include "NSNotificationCenter.h"
#include "NotificationIds.h"
#include "StringUtil.h"

#include "2d/Scene.h"
#include "base/Director.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using cocos2d::Vec2;
using cocos2d::Vec3;
using namespace isImageSDK;
using namespace imageactor;

namespace {

// Tests region statistics at two levels. The geometry tests call isRegionStatistics directly with
// outlines and a small pixel grid. The fixture tests go the way of the program: a slice is shown
// by an image actor attached to a window, a measurement is posted to that window as
// CMD_ROI_MEASURE_TEXT, and the actor answers under the same ID with text. Requests carry a
// measurement object and answers do not, which is how the recorder tells them apart. Regions are
// given in slice millimetres and turned into world points, so a slice has to be shown before a
// region is built.
constexpr int32_t kKey = 0x5eed;
constexpr int32_t kSerial = 3;

// What came back for a request.
struct Answer
{
    // Separates no answer at all from an answer with empty text; `count` also shows when more than
    // one came.
    bool heard = false;
    int count = 0;
    std::string text;
    int32_t indexValue = 0;
    int32_t intValue = 0;
    bool withObject = false;
};

// Keeps the latest answer posted to a window. The observer's lambda holds `this`, so the
// destructor takes the observer out again. A recorder that never calls listen() can still serve as
// a sender, as the fixture's `asker` does.
class AnswerRecorder : public cocos2d::Ref
{
public:
    ~AnswerRecorder() override { NSUI::NSNotificationCenter::getInstance()->removeAllObservers(this); }
    void listen(void* scope)
    {
        NSUI::NSNotificationCenter::getInstance()->addObserver(
            this, scope,
            [this](cocos2d::Ref*, unsigned int, NSUI::NSNotificationData* data) {
                // Requests (with a measurement) are this recorder's own.
                if (data == nullptr || data->getObject() != nullptr) {
                    // Without this return the test's own request would count as heard, and the
                    // tests that expect silence could not work.
                    return;
                }
                answer.heard = true;
                ++answer.count;
                answer.text = data->getStringValue();
                answer.indexValue = data->getIndexValue();
                answer.intValue = data->getIntValue();
            },
            NSUI::CMD_ROI_MEASURE_TEXT);
    }
    Answer answer;
};

class isRegionStatisticsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scene = cocos2d::Scene::create();
        cocos2d::Director::getInstance()->runWithScene(scene);
        frames.step();
        window = isRenderWindow::create();
        window->setContentSize(cocos2d::Size(256, 256));
        scene->addChild(window);
        actor = isActorImage::create();
        // The actor is no child of any node, so the fixture holds a reference of its own until
        // TearDown. The window is kept by the scene.
        actor->retain();
        actor->attachToWindow(window);
        recorder = new AnswerRecorder();
        recorder->listen(window);
        asker = new AnswerRecorder();
    }
    void TearDown() override
    {
        // The recorder goes while the notification centre still exists, because its destructor
        // asks the centre to remove its observers. The centre itself is destroyed last, so nothing
        // queued or observed carries over to the next test.
        recorder->release();
        asker->release();
        actor->release();
        scene->removeAllChildren();
        frames.step();
        NSUI::NSNotificationCenter::destroyInstance();
    }

    // One slice of spec shown by the actor.
    void show(const SliceSpec& spec)
    {
        // The fixture keeps the series in `data` for the rest of the test. A failed assertion
        // below ends this helper only, not the test that called it.
        data = makeSeries({spec});
        actor->setImageData(data.get());
        ASSERT_NE(actor->getCurrentSlice(), nullptr);
    }
    // The world point of slice millimetres (x along the rows, y down).
    Vec3 world(float x, float y)
    {
        Vec3 out;
        // Uses the matrix of the slice now shown, so the same millimetres hit the same pixels
        // wherever the slice lies in space.
        actor->getCurrentSlice()->sliceToWorld.transformPoint(Vec3(x, y, 0.0f), &out);
        return out;
    }
    Answer ask(ROIData* measurement)
    {
        // Cleared first, so a request that gets no answer returns a blank Answer and not the one
        // before it.
        recorder->answer = Answer();
        auto* request = new NSUI::NSNotificationData();
        request->setObject(measurement);
        // The key and the serial are there to be sent back: an answer must repeat both so that the
        // asker can match it to its request.
        request->setIndexValue(kKey);
        request->setIntValue(kSerial);
        NSUI::NSNotificationCenter::getInstance()->postNotification(asker, NSUI::CMD_ROI_MEASURE_TEXT, request,
                                                                    window, false);
        request->release();
        // The request has to be delivered and then the answer posted back to it, so several frames
        // are stepped before looking.
        deliver(frames, 4);
        return recorder->answer;
    }
    ROIData* circle(float x, float y, float radius)
    {
        ROIData* c = ROICircle::create();
        // Point 0 is the centre and point 1 lies on the rim, so the radius is the distance between
        // them.
        c->setPoint(0, world(x, y));
        c->setPoint(1, world(x + radius, y));
        return c;
    }
    ROIData* polygon(const std::vector<Vec2>& mm)
    {
        ROIPolygon* p = ROIPolygon::create();
        // The outline closes by itself: the first corner is not repeated at the end, and a square
        // has four points.
        for (const Vec2& v : mm) {
            p->addPoint(world(v.x, v.y));
        }
        return p;
    }
    ROIData* point(float x, float y)
    {
        ROIData* p = ROIPoint::create();
        p->setPoint(0, world(x, y));
        return p;
    }

    // Declared first and so destroyed last: the director outlives the image data and whatever that
    // releases.
    testing_support::HeadlessDirector frames{cocos2d::Size(640, 480)};
    cocos2d::Scene* scene = nullptr;
    isRenderWindow* window = nullptr;
    isActorImage* actor = nullptr;
    AnswerRecorder* recorder = nullptr;
    AnswerRecorder* asker = nullptr;
    Owned<isImageData> data;
};

std::string line(const std::string& text, int which)
{
    // Counts from 0 and skips one newline per step; `which` must be below the number of lines. For
    // the last line find() returns npos, and substr cuts the huge length down to the end of the
    // text.
    size_t begin = 0;
    for (int i = 0; i < which; ++i) {
        begin = text.find('\n', begin) + 1;
    }
    return text.substr(begin, text.find('\n', begin) - begin);
}

} // namespace

TEST(isRegionStatisticsGeometry, AreasOfSimpleAndCrossedOutlines)
{
    const std::vector<Vec2> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_DOUBLE_EQ(isRegionStatistics::polygonArea(square.data(), square.size()), 100.0);
    EXPECT_DOUBLE_EQ(isRegionStatistics::evenOddArea(square.data(), square.size()), 100.0);
    // An L shape: a 10 by 4 bar and a 4 by 6 block on it, 40 + 24 = 64.
    const std::vector<Vec2> concave = {{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}};
    EXPECT_DOUBLE_EQ(isRegionStatistics::polygonArea(concave.data(), concave.size()), 64.0);
    EXPECT_NEAR(isRegionStatistics::evenOddArea(concave.data(), concave.size()), 64.0, 1e-9);
    // A bow-tie: the shoelace sum cancels its two lobes; the region the
    // pixels are counted in has both.
    const std::vector<Vec2> bowTie = {{0, 0}, {10, 10}, {10, 0}, {0, 10}};
    EXPECT_NEAR(isRegionStatistics::polygonArea(bowTie.data(), bowTie.size()), 0.0, 1e-9);
    EXPECT_NEAR(isRegionStatistics::evenOddArea(bowTie.data(), bowTie.size()), 50.0, 1e-9);
    // A pentagram's centre is outside under even-odd: five points of area.
    std::vector<Vec2> star;
    for (int i = 0; i < 5; ++i) {
        // Steps of 144 degrees join every second corner of a regular pentagon, which makes the
        // outline cross itself around its centre.
        const double a = M_PI / 2 + i * 4 * M_PI / 5;
        star.emplace_back(static_cast<float>(10 * std::cos(a)), static_cast<float>(10 * std::sin(a)));
    }
    const double inner = 10 * std::sin(M_PI / 10) / std::sin(7 * M_PI / 10); // the inner pentagon's radius
    const double pentagon = 2.5 * inner * inner * std::sin(2 * M_PI / 5);
    const double outer = 2.5 * 100 * std::sin(2 * M_PI / 5);
    // The star's even-odd area is the outer tips: (convex hull of the
    // points) - (five notches) - (inner pentagon) = the tips; check against
    // an independent sampling instead of a formula.
    double sampled = 0.0;
    const int n = 2000;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            // Samples sit at cell centres, from -9.995 to 9.995, over the 20 by 20 square around
            // the star.
            const double x = -10 + 20.0 * (i + 0.5) / n;
            const double y = -10 + 20.0 * (j + 0.5) / n;
            sampled += isRegionStatistics::pointInPolygon(star.data(), star.size(), x, y) ? 1 : 0;
        }
    }
    // Each of the 4 million samples stands for 0.0001 of area, so the tolerance of 0.05 below
    // equals 500 samples.
    sampled *= 400.0 / (double(n) * n);
    EXPECT_NEAR(isRegionStatistics::evenOddArea(star.data(), star.size()), sampled, 0.05);
    // A loose upper bound: the outer pentagon is about 237.8 and the inner one about 34.7, so the
    // tips must stay below 203.1.
    EXPECT_LT(sampled, outer - pentagon);
}

TEST(isRegionStatisticsGeometry, TheCrossingTestIsHalfOpen)
{
    // Left and bottom edges belong to the region, right and top edges do not. Two regions that
    // share an edge therefore count a pixel centre on it once, not twice or never.
    const std::vector<Vec2> square = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    EXPECT_TRUE(isRegionStatistics::pointInPolygon(square.data(), 4, 2, 2));
    EXPECT_TRUE(isRegionStatistics::pointInPolygon(square.data(), 4, 0, 0)) << "the lower-left corner belongs";
    EXPECT_FALSE(isRegionStatistics::pointInPolygon(square.data(), 4, 4, 2)) << "the right edge does not";
    EXPECT_FALSE(isRegionStatistics::pointInPolygon(square.data(), 4, 2, 4)) << "nor the top";
    EXPECT_FALSE(isRegionStatistics::pointInPolygon(square.data(), 4, -1, 2));
}

TEST(isRegionStatisticsGeometry, TheFastPolygonRuleCountsThePlainRulesPixels)
{
    // A fixed seed repeats the same outlines on every run with one standard library. The
    // distribution's arithmetic is not fixed by the standard, so another library may draw
    // different ones.
    std::mt19937 random(7);
    // The grid spans about 28 by 39 mm, so corners between -5 and 45 can fall outside it on every
    // side.
    std::uniform_real_distribution<float> coordinate(-5.0f, 45.0f);
    std::vector<int16_t> pixels(40 * 30);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // 7919 and 2001 share no factor, so the 1200 pixels all differ and a wrong minimum or
        // maximum cannot hide behind an equal neighbour. Pixel 0 is -1000 and pixel 1 is 7919 - 3
        // * 2001 - 1000 = 916. The subtraction wraps in size_t, and the cast brings the negative
        // value back.
        pixels[i] = static_cast<int16_t>((i * 7919) % 2001 - 1000);
    }
    isRegionStatistics::Grid grid;
    // The grid only points at the pixels, so the vector must outlive it and must not be resized.
    grid.pixels = reinterpret_cast<const unsigned char*>(pixels.data());
    grid.pixelType = IS_PIXEL_INT16;
    grid.width = 40;
    grid.height = 30;
    // Unequal spacings, so that a mix-up of the two axes changes the pixels counted.
    grid.spacingX = 0.7f;
    grid.spacingY = 1.3f;
    for (int trial = 0; trial < 200; ++trial) {
        // Random outlines cross themselves, run off the slice and put
        // vertices on pixel centres (every fifth one snapped).
        std::vector<Vec2> outline(3 + trial % 9);
        for (size_t k = 0; k < outline.size(); ++k) {
            outline[k].set(coordinate(random), coordinate(random));
            if (k % 5 == 0) {
                // Pixel centres lie at whole multiples of the spacing, beginning at 0. An x of 10
                // becomes 14 * 0.7 = 9.8, exactly where a rule that treats edges differently would
                // show.
                outline[k].set(std::round(outline[k].x / 0.7f) * 0.7f, std::round(outline[k].y / 1.3f) * 1.3f);
            }
        }
        isRegionStatistics::Result fast;
        isRegionStatistics::Result plain;
        ASSERT_TRUE(isRegionStatistics::polygon(grid, outline.data(), outline.size(), fast));
        ASSERT_TRUE(isRegionStatistics::polygonByPoints(grid, outline.data(), outline.size(), plain));
        // An assertion, since with different pixel counts the other comparisons would just repeat
        // the failure.
        ASSERT_EQ(fast.count, plain.count) << "trial " << trial;
        // Compared without a tolerance: the pixels are small whole numbers, and their sum does not
        // depend on the order of adding.
        EXPECT_EQ(fast.total, plain.total) << "trial " << trial;
        EXPECT_EQ(fast.minimum, plain.minimum) << "trial " << trial;
        EXPECT_EQ(fast.maximum, plain.maximum) << "trial " << trial;
    }
}

TEST_F(isRegionStatisticsTest, CirclesAndSquaresGiveTheirAreaAndExtentOnAnyGrid)
{
    struct Case
    {
        float spacing;
        bool circle;
        const char* first;
    };
    // The figures follow from the outline and not from counted pixels, so they are the same on
    // each grid: a radius of 10 mm is 1 cm, giving an area of 3.14 and an extent of 2 by 2, and a
    // 10 mm square gives 1 and 1 by 1.
    const std::vector<Case> cases = {
        {0.3f, true, "Area:3.14,W:2 H:2 Unit:cm"},
        {0.5f, true, "Area:3.14,W:2 H:2 Unit:cm"},
        {1.0f, true, "Area:3.14,W:2 H:2 Unit:cm"},
        {0.5f, false, "Area:1,W:1 H:1 Unit:cm"},
    };
    for (const Case& c : cases) {
        SliceSpec spec;
        // About 30 mm a side at any of the spacings, so the circle from 5 to 25 mm fits inside.
        spec.width = spec.height = static_cast<int>(30.0f / c.spacing);
        spec.spacing[0] = spec.spacing[1] = c.spacing;
        spec.value = [](int, int) { return 9; };
        show(spec);
        const Answer a = ask(c.circle ? circle(15, 15, 10)
                                      : polygon({{5.1f, 5.1f}, {15.1f, 5.1f}, {15.1f, 15.1f}, {5.1f, 15.1f}}));
        ASSERT_TRUE(a.heard) << c.spacing;
        EXPECT_EQ(line(a.text, 0), c.first) << c.spacing;
        // The comparison stops at the T of Total, because the sum grows with the number of pixels
        // and so differs from grid to grid.
        EXPECT_EQ(line(a.text, 1).substr(0, 16), "Avg:9,StdDev:0,T") << c.spacing;
        EXPECT_EQ(a.indexValue, kKey) << "the answer carries the request's key";
        EXPECT_EQ(a.intValue, kSerial) << "and serial";
    }
}

TEST_F(isRegionStatisticsTest, StatisticsOfKnownPixels)
{
    struct Case
    {
        const char* what;
        int pixelType;
        std::function<double(int, int)> value;
        // A function and not a finished measurement, because world() needs the case's own slice,
        // which is shown later in the loop.
        std::function<ROIData*()> region;
        const char* second;
        const char* third;
    };
    // Centres exactly on the rim count: a radius of 2 takes 1 + 4 + 4 + 4 = 13 pixels, 91 in
    // total. The deviation divides by n - 1: 1, 2, 3 gives the root of 2 / 2 = 1, and 4 and 12
    // give the root of 32 / 1 = 5.66. A single pixel gives 0. The rectangles from -0.5 to 2.5 hold
    // pixels 0 to 2 of the first row. At the slice's corner, radius 1.5 reaches four pixels of 2,
    // total 8; the huge circle takes 400, total 800.
    const std::vector<Case> cases = {
        // A 2 mm radius on a 1 mm grid holds 13 centres.
        {"constant 7", IS_PIXEL_UINT8, [](int, int) { return 7; }, [this] { return circle(10, 10, 2); },
         "Avg:7,StdDev:0,Total:91", "Min:7,Max:7"},
        {"one pixel of 5", IS_PIXEL_UINT16, [](int x, int y) { return x == 10 && y == 10 ? 5 : 60000; },
         [this] { return circle(10, 10, 0.4f); }, "Avg:5,StdDev:0,Total:5", "Min:5,Max:5"},
        {"1, 2, 3", IS_PIXEL_INT16, [](int x, int) { return x + 1; },
         [this] { return polygon({{-0.5f, -0.5f}, {2.5f, -0.5f}, {2.5f, 0.5f}, {-0.5f, 0.5f}}); },
         "Avg:2,StdDev:1,Total:6", "Min:1,Max:3"},
        {"negative 16-bit", IS_PIXEL_INT16, [](int x, int) { return -1000 - x; },
         [this] { return polygon({{-0.5f, -0.5f}, {2.5f, -0.5f}, {2.5f, 0.5f}, {-0.5f, 0.5f}}); },
         "Avg:-1001,StdDev:1,Total:-3003", "Min:-1002,Max:-1000"},
        {"PET above 100000", IS_PIXEL_FLOAT32, [](int x, int) { return 250000.0 + 10 * x; },
         [this] { return polygon({{-0.5f, -0.5f}, {2.5f, -0.5f}, {2.5f, 0.5f}, {-0.5f, 0.5f}}); },
         "Avg:250010,StdDev:10,Total:750030", "Min:250000,Max:250020"},
        {"float below -100000", IS_PIXEL_FLOAT32, [](int x, int) { return -250000.0 - x; },
         [this] { return polygon({{-0.5f, -0.5f}, {1.5f, -0.5f}, {1.5f, 0.5f}, {-0.5f, 0.5f}}); },
         "Avg:-250000.5,StdDev:0.71,Total:-500001", "Min:-250001,Max:-250000"},
        {"not a number left out", IS_PIXEL_FLOAT32,
         [](int x, int) { return x == 1 ? std::numeric_limits<double>::quiet_NaN() : 4.0 * (x + 1); },
         [this] { return polygon({{-0.5f, -0.5f}, {2.5f, -0.5f}, {2.5f, 0.5f}, {-0.5f, 0.5f}}); },
         "Avg:8,StdDev:5.66,Total:16", "Min:4,Max:12"},
        {"a circle past the slice's corner counts only the slice", IS_PIXEL_UINT8,
         [](int, int) { return 2; }, [this] { return circle(0, 0, 1.5f); }, "Avg:2,StdDev:0,Total:8",
         "Min:2,Max:2"},
        {"a circle far larger than the slice walks only the slice", IS_PIXEL_UINT8, [](int, int) { return 2; },
         [this] { return circle(10, 10, 1.0e7f); }, "Avg:2,StdDev:0,Total:800", "Min:2,Max:2"},
        {"no pixel inside", IS_PIXEL_UINT8, [](int, int) { return 2; }, [this] { return circle(-30, -30, 1); },
         "Avg:0,StdDev:0,Total:0", "Min:0,Max:0"},
    };
    for (const Case& c : cases) {
        SliceSpec spec;
        spec.width = spec.height = 20;
        spec.pixelType = c.pixelType;
        spec.value = c.value;
        show(spec);
        const Answer a = ask(c.region());
        // A region without pixels is answered too, with zeros; silence is kept for requests that
        // cannot be measured.
        ASSERT_TRUE(a.heard) << c.what;
        EXPECT_EQ(line(a.text, 1), c.second) << c.what;
        EXPECT_EQ(line(a.text, 2), c.third) << c.what;
    }
}

TEST_F(isRegionStatisticsTest, ABowTieReportsTheAreaItsPixelsCover)
{
    SliceSpec spec;
    spec.width = spec.height = 20;
    show(spec);
    const Answer a = ask(polygon({{0, 0}, {10, 10}, {10, 0}, {0, 10}}));
    ASSERT_TRUE(a.heard);
    // Both lobes count, 25 + 25 = 50 square millimetres or 0.5 square centimetres, although the
    // signed sum of this outline is 0.
    EXPECT_EQ(line(a.text, 0), "Area:0.5,W:1 H:1 Unit:cm");
}

TEST_F(isRegionStatisticsTest, PointsReadThePixelUnderThemOrUnknown)
{
    SliceSpec spec;
    spec.width = 6;
    spec.height = 6;
    spec.spacing[0] = 0.5f;
    spec.spacing[1] = 0.25f;
    spec.pixelType = IS_PIXEL_FLOAT32;
    // One pixel differs from the rest, and its column and row differ, so swapped axes or a wrong
    // spacing would read 0.
    spec.value = [](int x, int y) { return x == 3 && y == 4 ? 1023.5 : 0.0; };
    show(spec);
    // 1.5 / 0.5 = 3 and 1.0 / 0.25 = 4, the centre of the marked pixel.
    const Vec3 at = world(1.5f, 1.0f);
    Answer a = ask(point(1.5f, 1.0f));
    ASSERT_TRUE(a.heard);
    // Head first supine: patient y is minus world z, patient z is world y.
    char expected[160];
    // A z of 0 is handled apart because negating it gives minus zero, which could be printed with
    // a sign.
    std::snprintf(expected, sizeof(expected), "Value:1023.5\nx=%s,y=%s,z=%s",
                  NSUI::floatToString(at.x, 2).c_str(), NSUI::floatToString(at.z == 0.0f ? 0.0f : -at.z, 2).c_str(),
                  NSUI::floatToString(at.y, 2).c_str());
    EXPECT_EQ(a.text, expected);
    // 1.7 / 0.5 = 3.4 and 1.1 / 0.25 = 4.4, which round to column 3 and row 4.
    a = ask(point(1.7f, 1.1f));
    EXPECT_EQ(line(a.text, 0), "Value:1023.5") << "the nearest pixel centre";
    // -0.3 / 0.5 = -0.6 is nearer to column -1 than to 0. Below, 3.0 / 0.5 = 6 is one past the
    // last column, 5.
    a = ask(point(-0.3f, 0.0f));
    EXPECT_EQ(a.text, "Unknown") << "more than half a pixel before the first";
    a = ask(point(3.0f, 0.0f));
    EXPECT_EQ(a.text, "Unknown") << "past the last column";
}

TEST_F(isRegionStatisticsTest, RequestsThatGetNoAnswer)
{
    SliceSpec rgb;
    rgb.pixelType = IS_PIXEL_RGB24;
    show(rgb);
    EXPECT_FALSE(ask(circle(1, 1, 1)).heard) << "RGB";
    EXPECT_FALSE(ask(point(1, 1)).heard) << "RGB";

    SliceSpec grey;
    grey.width = grey.height = 10;
    show(grey);
    ROIData* line = ROILine::create();
    line->setPoint(1, world(3, 3));
    EXPECT_FALSE(ask(line).heard) << "a line has no statistics";
    // The same slice does answer a circle, so the silence before it comes from the kind of
    // measurement and not from the slice.
    EXPECT_TRUE(ask(circle(1, 1, 1)).heard);

    // Without the image, nothing to measure.
    actor->setImageData(nullptr);
    EXPECT_FALSE(ask(ROIPoint::create()).heard);

    // A request without a measurement is someone's answer.
    show(grey);
    // This post does not go through ask(), so the recorder is cleared by hand.
    recorder->answer = Answer();
    auto* bare = new NSUI::NSNotificationData();
    NSUI::NSNotificationCenter::getInstance()->postNotification(asker, NSUI::CMD_ROI_MEASURE_TEXT, bare, window, true);
    bare->release();
    deliver(frames, 2);
    // The bare post has no object, so the recorder counts it as an answer. A reply from the actor
    // would make the count 2.
    EXPECT_EQ(recorder->answer.count, 1) << "only the bare post itself, never an answer to it";
}

TEST_F(isRegionStatisticsTest, ASpacingThatIsNotPositiveGivesNoStatisticsAndUnknownPoints)
{
    // Covers zero, negative and infinite spacing along the rows; one bad axis is enough to stop
    // the measurement.
    for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::infinity()}) {
        SliceSpec spec;
        spec.width = spec.height = 10;
        spec.spacing[0] = bad;
        show(spec);
        isSliceInfo* slice = actor->getCurrentSlice();
        ASSERT_NE(slice, nullptr);
        // The reader may give a slice its spacing as it stands in the file.
        slice->spacingX = bad;
        EXPECT_FALSE(ask(circle(2, 2, 1)).heard) << bad;
        EXPECT_FALSE(ask(polygon({{0, 0}, {3, 0}, {3, 3}})).heard) << bad;
        // Unlike the regions, a point is still answered, with text that says its pixel cannot be
        // found.
        const Answer a = ask(point(1, 1));
        EXPECT_EQ(a.text, "Unknown") << bad;
    }
}

TEST_F(isRegionStatisticsTest, TheShownFrameOfAMultiFrameSliceIsMeasured)
{
    // Built by hand because this test needs a slice with several frames. `data` takes over the
    // reference that create() returns.
    data.reset(isImageData::create());
    data->setDataKey("1,2,cine");
    const int size[2] = {4, 4};
    const float spacing[2] = {1.0f, 1.0f};
    isSliceInfo* slice = data->addSlice(size, 3, spacing, IS_PIXEL_UINT8, IS_POSTURE_SUPINE, IS_DIRECTION_HEAD_FIRST,
                                        axialAt(0.0f));
    ASSERT_NE(slice, nullptr);
    for (int frame = 0; frame < 3; ++frame) {
        // A frame is 4 * 4 = 16 pixels of one byte, and the frames follow one another in the
        // buffer, so frame 2 starts at byte 32. Frames 0, 1 and 2 are filled with 10, 11 and 12.
        std::fill(slice->pixels + frame * 16, slice->pixels + frame * 16 + 16, static_cast<unsigned char>(10 + frame));
    }
    actor->setImageData(data.get());
    frames.step(2);
    isNodeImage* node = actor->getImageNode();
    // Called directly on the node, so the frame changes at once without waiting for a
    // notification; two steps lead from frame 0 to frame 2.
    node->onCineCommand(nullptr, NSUI::CMD_CINE_NEXT, nullptr);
    node->onCineCommand(nullptr, NSUI::CMD_CINE_NEXT, nullptr);
    ASSERT_EQ(node->getFrameIndex(), 2);
    // 12 is the value of frame 2 alone. Reading from the start of the buffer would give 10, for
    // the region as well as for the point.
    EXPECT_EQ(line(ask(circle(1, 1, 1)).text, 2), "Min:12,Max:12");
    EXPECT_EQ(line(ask(point(1, 1)).text, 0), "Value:12");
}
