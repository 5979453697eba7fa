// test-labels: gl
// Measurements in the image pane, on real series and a real CT slice:
// statistics against an independent computation (region_statistics.py with
// pydicom and numpy), lengths, angles and circles drawn by touches through
// the offscreen window, measurements of unrelated series kept apart, and
// what the measurements look like on screen.
#include "isViewerImage.h"

#include "PaneFixture.h"
#include "ViewerSceneFixture.h"

#include "HeadlessInput.h"
#include "TestPaths.h"

#include "ROICircle.h"
#include "ROIData.h"
#include "ROIPoint.h"
#include "ROIPolygon.h"
#include "isActorROI.h"
#include "isActorROIBase.h"
#include "isActorROICircle.h"
#include "isActorROILine.h"
#include "isActorROIPolygon.h"
#include "isDcmReader.h"
#include "isInteractorBase.h"
#include "isInteractorImage.h"
#include "isNodeText.h"
#include "isROIManager.h"
#include "isSliceInfo.h"
#include "isViewerBrowser.h"

#include "NotificationIds.h"

#include "base/Clock.h"
#include "platform/Device.h"
#include "platform/GLViewImpl.h"

#include <algorithm>
#include <array>
#include <map>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>

using namespace panefixture;
using namespace isImageSDK;
using cocos2d::Vec2;
using cocos2d::Vec3;
using testing_support::OffscreenDirector;

namespace {

// The tests drive a real viewer pane in an offscreen window: a fixture makes two synthetic CT
// series once, places a pane, turns voxel positions into touches and runs frames until the pane
// has answered. Results are then read from the labels, from the layer's list of measurement
// actors, or from the pixels of a drawn frame. Expected values come from arithmetic on the known
// spacing or from Python scripts run as child processes. Time is advanced by hand, and nearly
// every check depends on frames having been delivered after the gesture or request before it.
const std::string kCtSmall = "/usr/lib/python3/dist-packages/pydicom/data/test_files/CT_small.dcm";
constexpr float kSpacing = 0.8f;   // make_ct_series.py's pixels
constexpr float kThickness = 2.5f; // and slices

// Standard error is merged into the returned text, so a Python traceback shows up in the failure
// message. A non-zero exit is a non-fatal failure and the text is still returned. If the pipe
// cannot be opened the result is empty, and the caller stops when it asks for the first line.
std::string runScript(const std::string& arguments)
{
    const std::string command = "/usr/bin/python3 " + testing_support::sourceDir() +
                                "/tests/imaging/viewer/region_statistics.py " + arguments + " 2>&1";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        // A line longer than the buffer arrives in several pieces, and appending them joins it
        // again.
        while (fgets(buffer, sizeof(buffer), pipe) != nullptr) {
            out += buffer;
        }
        const int status = pclose(pipe);
        if (status != 0) {
            ADD_FAILURE() << "region_statistics.py failed (" << status << "): " << out;
        }
    }
    return out;
}

// Collects the image actor's answers by serial.
class Answers : public cocos2d::Ref
{
public:
    // The callback captures this object, so it has to be unregistered before the map it writes to
    // is destroyed.
    ~Answers() override { NSUI::NSNotificationCenter::getInstance()->removeAllObservers(this); }
    // The scope must be the same pointer the sender posts with. Callers cast the pane to
    // isRenderWindow* on both sides, because a cast to a base class can change the address.
    void listen(void* scope)
    {
        NSUI::NSNotificationCenter::getInstance()->addObserver(
            this, scope,
            [this](cocos2d::Ref*, unsigned int, NSUI::NSNotificationData* data) {
                // Requests and answers share one notification id. A request carries the
                // measurement as its object and an answer carries none, so this test keeps the
                // test's own requests out of the map.
                if (data != nullptr && data->getObject() == nullptr) {
                    texts[data->getIntValue()] = data->getStringValue();
                }
            },
            NSUI::CMD_ROI_MEASURE_TEXT);
    }
    std::map<int, std::string> texts;
};

// The limits leave room for blended edges: (100, 160, 100) still counts as green. Grey and white
// fail because their three channels are equal, and yellow fails on its red channel.
bool isGreen(const cocos2d::Color4B& c)
{
    return c.g > 150 && c.r < 110 && c.b < 110;
}
bool isRed(const cocos2d::Color4B& c)
{
    return c.r > 150 && c.g < 110 && c.b < 110;
}
// Differs from red by the green channel alone: above 150 is yellow, below 110 is red, and anything
// between is neither.
bool isYellow(const cocos2d::Color4B& c)
{
    return c.r > 150 && c.g > 150 && c.b < 110;
}

class MeasurementPaneTest : public testing_support::ViewerSceneFixture
{
protected:
    // The window has the pane's size, and tests using show() pass pane positions straight to
    // touches and pixel reads. Panes inside a browser need convertToWorldSpace first.
    MeasurementPaneTest() : ViewerSceneFixture(cocos2d::Size(kPaneSize, kPaneSize)) {}

    // Runs once for the whole suite. The second series gets another patient name and id but the
    // same size and plane. The outcome is kept in a flag, which SetUp checks before every test.
    static void SetUpTestSuite()
    {
        store = new Store();
        made = makeSeries(store->sub("patient-a"), 20, 128, "axial") &&
               run("/usr/bin/python3 " + testing_support::sourceDir() + "/tools/make_ct_series.py " +
                   store->sub("patient-b") + " 20 128 Other^Patient OTHER002 axial");
    }
    static void TearDownTestSuite()
    {
        delete store;
        store = nullptr;
    }

    // A fatal failure inside the base SetUp would merely return from that function. The macro
    // passes it on, so the test body does not run with a half-built scene.
    void SetUp() override
    {
        ASSERT_TRUE(made) << "the synthetic series could not be made";
        ASSERT_NO_FATAL_FAILURE(ViewerSceneFixture::SetUp());
    }

    // A negative index leaves the slice the pane chose itself. The index is set after the image
    // because it counts the slices of that image, and frames are delivered before the pane is
    // handed back.
    isViewerImage* show(isImageData* data, int sliceIndex = -1)
    {
        isViewerImage* pane = placePane(scene);
        pane->setImageData(data);
        if (sliceIndex >= 0) {
            pane->setSliceIndex(sliceIndex, false);
        }
        deliver(director);
        return pane;
    }
    static isActorROI* layerOf(isViewerImage* pane) { return pane->getManager()->getROILayer(); }
    // The world point of pixel (column, row) of the shown slice.
    static Vec3 pixel(isViewerImage* pane, float column, float row)
    {
        const isSliceInfo* slice = pane->getImageActor()->getSliceInfo();
        Vec3 out;
        // The slice's own coordinates are millimetres in its plane, with z at 0. At 0.8 mm
        // spacing, column 10 and row 30 become (8, 24, 0) before the transform. The result belongs
        // to the slice shown at the time of the call.
        slice->sliceToWorld.transformPoint(Vec3(column * slice->spacingX, row * slice->spacingY, 0.0f), &out);
        return out;
    }
    void tool(isViewerImage* pane, unsigned int id)
    {
        // Posted with the pane as scope, through the same cast the listeners use. The frames that
        // follow let the tool change take effect before the next touch.
        NSUI::NSNotificationCenter::getInstance()->postNotification(nullptr, id, nullptr,
                                                                    static_cast<isRenderWindow*>(pane), true);
        deliver(director, 2);
    }
    // One finger from the first world point through the others, a second
    // after the last gesture.
    void stroke(isViewerImage* pane, const std::vector<Vec3>& points)
    {
        // The pause keeps a tap from pairing with the previous one into a double tap. Tests that
        // place vertices by successive taps depend on it.
        cocos2d::Clock::advance(1.0);
        input.touchDown(windowPoint(pane, points[0]));
        // With a single point the loop does nothing and the gesture is a plain tap, which is how
        // tapAt uses it. The list must not be empty.
        for (size_t i = 1; i < points.size(); ++i) {
            input.touchMove(windowPoint(pane, points[i]));
        }
        input.touchUp(windowPoint(pane, points.back()));
        deliver(director, 2);
    }
    void tapAt(isViewerImage* pane, const Vec3& p) { stroke(pane, {p}); }
    // Two taps 50 ms apart.
    void doubleTapAt(isViewerImage* pane, const Vec3& p)
    {
        // First a long pause to separate this from earlier touches, then a short one between the
        // two taps. Without the first, an earlier tap could count as the first half of the pair.
        cocos2d::Clock::advance(1.0);
        input.touchDown(windowPoint(pane, p));
        input.touchUp(windowPoint(pane, p));
        cocos2d::Clock::advance(0.05);
        input.touchDown(windowPoint(pane, p));
        input.touchUp(windowPoint(pane, p));
        deliver(director, 2);
    }
    // New measurements are appended, so the back of the list is the latest one drawn. An empty
    // layer gives null, which labelOf turns into an empty string, so a missing measurement fails a
    // comparison instead of crashing.
    static isActorROIBase* last(isViewerImage* pane)
    {
        const auto& actors = layerOf(pane)->getActors();
        return actors.empty() ? nullptr : actors.back();
    }
    static std::string labelOf(isActorROIBase* actor)
    {
        return actor != nullptr && actor->getLabelNode() != nullptr ? actor->getLabelNode()->getString() : "";
    }

    static Store* store;
    static bool made;
    testing_support::HeadlessInput input{director.view()};
};

Store* MeasurementPaneTest::store = nullptr;
bool MeasurementPaneTest::made = false;

// "Area:a,W:w H:h Unit:cm\nAvg:m,StdDev:s,Total:t\nMin:n,Max:x" as numbers.
bool parseRegion(const std::string& text, std::array<double, 8>& out)
{
    // The order is area, width, height, mean, deviation, total, minimum, maximum. All eight must
    // be read for success. White space in a scanf format matches any run of white space, so the
    // line breaks themselves are not checked here.
    return std::sscanf(text.c_str(), "Area:%lf,W:%lf H:%lf Unit:cm\nAvg:%lf,StdDev:%lf,Total:%lf\nMin:%lf,Max:%lf",
                       &out[0], &out[1], &out[2], &out[3], &out[4], &out[5], &out[6], &out[7]) == 8;
}

// Two decimals in the text, plus what a float holds of a large total.
double tolerance(double value)
{
    // The relative part is about one step of a 32-bit float. A total of 5,000,000 is allowed 0.01
    // + 0.6 = 0.61, while a mean of 100 gets practically just the 0.01.
    return 0.01 + std::fabs(value) * 1.2e-7;
}

} // namespace

// The shape strings are used twice: handed as they are to the script, and parsed here into
// measurements sent to the pane. Both sides therefore work on the same numbers, in millimetres of
// the slice plane, and the results are matched by position in the list.
TEST_F(MeasurementPaneTest, StatisticsOfARealCtSliceAgreeWithAnIndependentComputation)
{
    isDcmReader* reader = isDcmReader::create();
    reader->setFileName(kCtSmall);
    reader->update();
    isViewerImage* pane = show(reader->getOutputData());
    const isSliceInfo* slice = pane->getImageActor()->getSliceInfo();
    ASSERT_NE(slice, nullptr);
    ASSERT_EQ(slice->width, 128);
    const float sx = slice->spacingX;
    const float sy = slice->spacingY;
    char onCentre[64];
    // Whole multiples of the spacing, so the point is exactly the centre of column 64, row 70.
    std::snprintf(onCentre, sizeof(onCentre), "point:%.6f,%.6f", 64 * sx, 70 * sy);
    char outside[64];
    // Column 0 reaches half a pixel to the left of its centre, so -0.9 pixel lies outside the
    // image. Rounding gives column -1; cutting off the fraction would give 0 and wrongly find a
    // value.
    std::snprintf(outside, sizeof(outside), "point:%.6f,30.0", -0.9 * sx);
    // A circle is centre and radius, a polygon is a list of x,y pairs. The second circle runs over
    // the left edge (3.1 - 9.7 = -6.6 mm), the second polygon is a concave L, and the third
    // crosses itself like a bow tie.
    const std::vector<std::string> shapes = {
        "circle:40.3117,42.1071,12.3731",
        "circle:3.1013,50.2191,9.7317",
        "polygon:20.1437,10.2213,60.3617,12.4711,70.2519,40.1423,45.1439,60.3617,15.2513,45.1471",
        "polygon:10.1117,10.1313,50.1171,10.1313,50.1171,25.1719,25.1133,25.1719,25.1133,70.1191,10.1117,70.1191",
        "polygon:20.3173,20.2119,60.4137,60.2191,60.4137,20.2119,20.3173,60.2191",
        onCentre,
        outside,
    };
    std::string arguments = kCtSmall;
    for (const std::string& s : shapes) {
        arguments += " " + s;
    }
    std::istringstream expected(runScript(arguments));

    Answers* answers = new Answers();
    answers->listen(static_cast<isRenderWindow*>(pane));
    // Serves as the sender of the requests and does not listen. The answers are collected by the
    // other object, which hears them through the pane's scope.
    auto* asker = new Answers();
    for (size_t k = 0; k < shapes.size(); ++k) {
        // "circle:40.3117,42.1071,12.3731" splits at the colon into the kind and a list of three
        // numbers.
        const std::string kind = shapes[k].substr(0, shapes[k].find(':'));
        std::vector<float> numbers;
        std::stringstream list(shapes[k].substr(shapes[k].find(':') + 1));
        for (std::string item; std::getline(list, item, ',');) {
            numbers.push_back(std::stof(item));
        }
        // Takes millimetres, unlike pixel(), which takes pixel numbers and multiplies by the
        // spacing.
        auto at = [&](float x, float y) {
            Vec3 out;
            slice->sliceToWorld.transformPoint(Vec3(x, y, 0.0f), &out);
            return out;
        };
        ROIData* roi = nullptr;
        // A circle is stored as its centre and a point on the rim. For the first shape the rim
        // point is (40.3117, 42.1071 + 12.3731) = (40.3117, 54.4802).
        if (kind == "circle") {
            roi = ROICircle::create();
            roi->setPoint(0, at(numbers[0], numbers[1]));
            roi->setPoint(1, at(numbers[0], numbers[1] + numbers[2]));
        } else if (kind == "polygon") {
            auto* polygon = ROIPolygon::create();
            for (size_t i = 0; i + 1 < numbers.size(); i += 2) {
                polygon->addPoint(at(numbers[i], numbers[i + 1]));
            }
            roi = polygon;
        } else {
            roi = ROIPoint::create();
            roi->setPoint(0, at(numbers[0], numbers[1]));
        }
        auto* request = new NSUI::NSNotificationData();
        request->setObject(roi);
        // The serial is the shape's index. It comes back with the answer, so the order in which
        // answers arrive does not matter.
        request->setIntValue(static_cast<int>(k));
        NSUI::NSNotificationCenter::getInstance()->postNotification(asker, NSUI::CMD_ROI_MEASURE_TEXT, request,
                                                                    static_cast<isRenderWindow*>(pane), false);
        request->release();
    }
    // The answers come while frames run, so this must stand between the posting loop and the
    // comparison.
    deliver(director, 40);

    for (size_t k = 0; k < shapes.size(); ++k) {
        SCOPED_TRACE(shapes[k]);
        std::string line;
        ASSERT_TRUE(static_cast<bool>(std::getline(expected, line)));
        // Checked before the lookup below, since operator[] on a missing serial would insert an
        // empty text and hide that no answer came.
        ASSERT_EQ(answers->texts.count(static_cast<int>(k)), 1u);
        const std::string& text = answers->texts[static_cast<int>(k)];
        if (line == "unknown") {
            EXPECT_EQ(text, "Unknown");
            continue;
        }
        // A prefix test: rfind with position 0 can match at the start alone. The six characters of
        // "value " are then skipped to reach the number.
        if (line.rfind("value ", 0) == 0) {
            double value = 0.0;
            ASSERT_EQ(std::sscanf(text.c_str(), "Value:%lf", &value), 1) << text;
            EXPECT_NEAR(value, std::stod(line.substr(6)), 0.01);
            continue;
        }
        std::istringstream numbers(line);
        double count, minimum, maximum, mean, deviation, total, area, width, height;
        // The script gives area in square millimetres and sizes in millimetres, while the label
        // uses centimetres. Hence the division by 100 for the area and by 10 for width and height:
        // 314 mm2 is 3.14 cm2.
        numbers >> count >> minimum >> maximum >> mean >> deviation >> total >> area >> width >> height;
        std::array<double, 8> got{};
        ASSERT_TRUE(parseRegion(text, got)) << text;
        EXPECT_NEAR(got[0], area / 100.0, 0.01);
        EXPECT_NEAR(got[1], width / 10.0, 0.01);
        EXPECT_NEAR(got[2], height / 10.0, 0.01);
        EXPECT_NEAR(got[3], mean, tolerance(mean));
        EXPECT_NEAR(got[4], deviation, tolerance(deviation));
        EXPECT_NEAR(got[5], total, tolerance(total));
        EXPECT_NEAR(got[6], minimum, 0.01);
        EXPECT_NEAR(got[7], maximum, 0.01);
        // Guards the comparison itself: two empty or tiny regions could agree without proving
        // much.
        EXPECT_GT(count, 100) << "a region worth the name";
    }
    answers->release();
    asker->release();
    // The pane shows the reader's image, so it is taken out and a frame is run before the reader
    // is released.
    pane->removeFromParentAndCleanup(true);
    director.step();
    reader->release();
}

TEST_F(MeasurementPaneTest, LengthsAnglesAndCirclesDrawnByTouch)
{
    LoadedSeries series;
    ASSERT_TRUE(series.load(store->sub("patient-a"), director));
    isViewerImage* pane = show(series.data());

    tool(pane, NSUI::CMD_ROI_LINE);
    // The same column and 40 rows apart, so 40 x 0.8 = 32.0 mm. The middle point is just a step of
    // the drag and does not become part of the line.
    stroke(pane, {pixel(pane, 10, 10), pixel(pane, 10, 30), pixel(pane, 10, 50)});
    EXPECT_EQ(labelOf(last(pane)), "32.0mm");

    tool(pane, NSUI::CMD_ROI_ANGLE);
    // The drag sets the first arm and the tap ends the second. The corner is where the drag began:
    // from (60, 60) the arms go right and up, which is 90 degrees. Measured at (90, 60) it would
    // be 45.
    stroke(pane, {pixel(pane, 60, 60), pixel(pane, 90, 60)});
    tapAt(pane, pixel(pane, 60, 30));
    EXPECT_EQ(labelOf(last(pane)), "90.0deg");

    tool(pane, NSUI::CMD_ROI_CIRCLE);
    const Vec3 centre = pixel(pane, 64, 64);
    // 10 mm is 12.5 pixels of 0.8 mm. The radius of 10 mm gives an area of 314 mm2, shown as 3.14
    // cm2, and a width and height of 2 cm.
    stroke(pane, {centre, pixel(pane, 64 + 10.0f / kSpacing, 64)});
    // The statistics come back through a request, so they need some more frames than a length,
    // which is worked out directly from the points.
    deliver(director, 4);
    EXPECT_EQ(labelOf(last(pane)).substr(0, 26), "Area:3.14,W:2 H:2 Unit:cm\n");
    EXPECT_NE(labelOf(last(pane)).find("Min:1000,Max:1000"), std::string::npos) << "inside the bone sphere";

    // The sagittal plane: 15 rows down and 2 slices along.
    pane->setPlaneOrientation(1);
    deliver(director);
    EXPECT_TRUE(layerOf(pane)->getActors().empty()) << "another plane shows none of the axial ones";
    tool(pane, NSUI::CMD_ROI_LINE);
    isImageData* data = series.data();
    float spacing[3];
    data->getSpacing(spacing);
    ASSERT_FLOAT_EQ(spacing[2], kThickness);
    // In the sagittal plane the slice index is a column of the volume, which fixes the first
    // coordinate of the points below.
    const float column = static_cast<float>(pane->getImageActor()->getSliceIndex());
    // Goes through the volume's own transform instead of the shown slice's, so the expected length
    // does not depend on how the sagittal slice lays out its axes.
    auto voxel = [&](float row, float sliceNumber) {
        Vec3 out;
        data->getImageToWorld().transformPoint(Vec3(column * spacing[0], row * spacing[1], sliceNumber * spacing[2]),
                                               &out);
        return out;
    };
    // 15 rows x 0.8 = 12 mm and 2 slices x 2.5 = 5 mm, so the length is the square root of 144 +
    // 25, or 13 mm. Mixing up the two spacings would give another number.
    stroke(pane, {voxel(40, 8), voxel(55, 10)});
    EXPECT_EQ(labelOf(last(pane)), "13.0mm");
}

TEST_F(MeasurementPaneTest, MeasurementsOfTwoPatientsWithTheSameStudyAndSeriesNumbersStayApart)
{
    LoadedSeries a;
    LoadedSeries b;
    ASSERT_TRUE(a.load(store->sub("patient-a"), director));
    ASSERT_TRUE(b.load(store->sub("patient-b"), director));
    // The precondition of the test: equal keys would leave the two series indistinguishable by
    // key.
    ASSERT_NE(a.data()->getDataKey(), b.data()->getDataKey());
    isViewerImage* pane = show(a.data(), 10);
    tool(pane, NSUI::CMD_ROI_LINE);
    stroke(pane, {pixel(pane, 20, 20), pixel(pane, 60, 20)});
    ASSERT_EQ(layerOf(pane)->getActors().size(), 1u);

    // The same pane and layer get the other patient's image at the same slice index, so nothing
    // but the data itself tells the two apart.
    pane->setImageData(b.data());
    pane->setSliceIndex(10, false);
    deliver(director);
    EXPECT_TRUE(layerOf(pane)->getActors().empty()) << "patient b's slice 10";
    // The layer has to stay empty after an explicit rebuild too, not just after the change of
    // image.
    layerOf(pane)->rebuild();
    EXPECT_TRUE(layerOf(pane)->getActors().empty()) << "nor after a rebuild";
    pane->setImageData(a.data());
    pane->setSliceIndex(10, false);
    deliver(director);
    EXPECT_EQ(layerOf(pane)->getActors().size(), 1u) << "reopening patient a shows the line again";

    // Single files read alone carry no data key.
    isDcmReader* fileA = isDcmReader::create();
    // Both folders hold a file of this name, and each is read by a reader of its own, so neither
    // the file name nor the slice index sets the images apart.
    fileA->setFileName(store->sub("patient-a") + "/CT0011.dcm");
    fileA->update();
    isDcmReader* fileB = isDcmReader::create();
    fileB->setFileName(store->sub("patient-b") + "/CT0011.dcm");
    fileB->update();
    pane->setImageData(fileA->getOutputData());
    deliver(director);
    // The line tool picked earlier is still active after the image changes. A count of one below
    // means the new line is shown without the one drawn in the whole series.
    stroke(pane, {pixel(pane, 20, 40), pixel(pane, 60, 40)});
    EXPECT_EQ(layerOf(pane)->getActors().size(), 1u);
    pane->setImageData(fileB->getOutputData());
    deliver(director);
    EXPECT_TRUE(layerOf(pane)->getActors().empty()) << "another file's only slice";
    pane->setImageData(fileA->getOutputData());
    deliver(director);
    EXPECT_EQ(layerOf(pane)->getActors().size(), 1u);
    // The pane still shows an image of one of the readers, so it goes first, with a frame in
    // between, before either reader is released.
    pane->removeFromParentAndCleanup(true);
    director.step();
    fileA->release();
    fileB->release();
}

namespace {

// The window point nearest p (within reach) whose colour passes test; false
// when none does.
bool findNear(const cocos2d::Image& image, const Vec2& p, int reach, bool (*test)(const cocos2d::Color4B&))
{
    // Scans a square of 2 x reach + 1 pixels a side, 25 pixels for a reach of 2, and stops at the
    // first match in scan order.
    for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
            const int x = int(std::lround(p.x)) + dx;
            const int y = int(std::lround(p.y)) + dy;
            // Points beyond the image are skipped, so p may lie close to the border.
            if (x >= 0 && y >= 0 && x < image.getWidth() && y < image.getHeight() &&
                test(OffscreenDirector::pixelAt(image, x, y))) {
                return true;
            }
        }
    }
    return false;
}

// Rounds to the nearest pixel without checking the image bounds; callers must pass points inside
// the window.
cocos2d::Color4B at(const cocos2d::Image& image, const Vec2& p)
{
    return OffscreenDirector::pixelAt(image, int(std::lround(p.x)), int(std::lround(p.y)));
}

} // namespace

// Slice 10 of a 128 x 128 axial series at 400/40 with one measurement of each
// kind drawn by touches, the line's label dragged aside: written as
// measurements.png and read back at chosen points.
TEST_F(MeasurementPaneTest, WhatAUserSees)
{
    // 2 mm at 96 DPI is 2 / 25.4 x 96 = 7.56, of which the whole 7 units are expected below.
    // Another DPI would move the label, so the test stops here first.
    ASSERT_EQ(cocos2d::Device::getDPI(), 96) << "the label's gap below is 2 mm at 96 DPI";
    LoadedSeries series;
    ASSERT_TRUE(series.load(store->sub("patient-a"), director));
    isViewerImage* pane = show(series.data(), 10);
    // Shows values from about -160 to 240 as shades of grey. Grey passes none of the three colour
    // tests, so a coloured pixel comes from a measurement.
    pane->getImageActor()->setWindow(400.0f, 40.0f);

    // A line across the body, still selected after the drag: its handles.
    tool(pane, NSUI::CMD_ROI_LINE);
    const Vec3 left = pixel(pane, 10, 100);
    const Vec3 right = pixel(pane, 118, 100);
    stroke(pane, {left, pixel(pane, 60, 100), right});
    auto* line = dynamic_cast<isActorROILine*>(last(pane));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(labelOf(line), "86.4mm");
    // Handle 1 is the end where the drag stopped, at the right. That is why the right end is
    // tested for red and the left one for yellow.
    EXPECT_EQ(line->getSelectedHandle(), 1);
    std::unique_ptr<cocos2d::Image> image = director.drawAndRead();
    ASSERT_NE(image, nullptr);
    const Vec2 l = windowPoint(pane, left);
    const Vec2 r = windowPoint(pane, right);
    // Handles are drawn before lines: look above and below the 4-wide line.
    EXPECT_TRUE(isRed(at(*image, r + Vec2(0, 4)))) << "the active handle, 10 units wide";
    EXPECT_TRUE(isRed(at(*image, r + Vec2(0, -4))));
    EXPECT_FALSE(isRed(at(*image, r + Vec2(0, 7))));
    EXPECT_TRUE(isYellow(at(*image, l + Vec2(0, 4)))) << "the other handle";
    EXPECT_TRUE(isYellow(at(*image, l + Vec2(0, -4))));
    // Halfway along, far from both handles, so the green rows counted here belong to the line
    // alone. One row more or less than 4 is accepted for how the edge falls on the pixels.
    const Vec2 middle = (l + r) * 0.5f;
    int greenRows = 0;
    for (int dy = -8; dy <= 8; ++dy) {
        greenRows += isGreen(at(*image, middle + Vec2(0, float(dy)))) ? 1 : 0;
    }
    EXPECT_GE(greenRows, 3) << "a line 4 wide";
    EXPECT_LE(greenRows, 5);
    // The label stands 7 units (2 mm at 96 DPI) above the upper-left end.
    isNodeText* label = line->getLabelNode();
    ASSERT_NE(label, nullptr);
    const Vec2 end0 = windowPoint(pane, line->getROIData()->getPoint(0));
    const Vec2 end1 = windowPoint(pane, line->getROIData()->getPoint(1));
    // The y axis points up, so the upper-left corner is the smaller x with the larger y. Taking
    // both over the two ends works whichever end was drawn first.
    EXPECT_NEAR(label->getPosition().x, std::min(end0.x, end1.x), 1e-3f);
    EXPECT_NEAR(label->getPosition().y, std::max(end0.y, end1.y) + 7.0f, 1e-3f);
    bool white = false;
    // The label's position is the lower-left corner of its box. The scan goes right and up from
    // there and ends at the first white pixel.
    for (int x = 0; x < int(label->getContentSize().width) && !white; ++x) {
        for (int y = 0; y < int(label->getContentSize().height) && !white; ++y) {
            const cocos2d::Color4B c = at(*image, label->getPosition() + Vec2(float(x), float(y)));
            white = c.r > 200 && c.g > 200 && c.b > 200;
        }
    }
    EXPECT_TRUE(white) << "the label's white text";

    // An angle at the top left.
    tool(pane, NSUI::CMD_ROI_ANGLE);
    stroke(pane, {pixel(pane, 14, 14), pixel(pane, 34, 14)});
    tapAt(pane, pixel(pane, 14, 34));
    EXPECT_EQ(labelOf(last(pane)), "90.0deg");

    // A circle on the sphere's left edge.
    tool(pane, NSUI::CMD_ROI_CIRCLE);
    const Vec3 rim = pixel(pane, 44, 80);
    stroke(pane, {pixel(pane, 36, 80), rim});
    auto* circle = dynamic_cast<isActorROICircle*>(last(pane));
    ASSERT_NE(circle, nullptr);

    // A polygon in the body's upper part: closing edge stippled while drawn.
    tool(pane, NSUI::CMD_ROI_POLYGON);
    const std::vector<Vec3> corners = {pixel(pane, 32, 30), pixel(pane, 62, 30), pixel(pane, 64, 42),
                                       pixel(pane, 30, 42)};
    // The drag places the first two vertices and each tap adds one more. The polygon stays open,
    // so its closing edge can be looked at while it is still provisional.
    stroke(pane, {corners[0], corners[1]});
    tapAt(pane, corners[2]);
    tapAt(pane, corners[3]);
    auto* polygon = dynamic_cast<isActorROIPolygon*>(last(pane));
    ASSERT_NE(polygon, nullptr);
    image = director.drawAndRead();
    // Captures the image pointer by reference, so a later call reads whichever frame was drawn
    // last. The check after finishing the polygon relies on this.
    auto closingGreen = [&]() {
        int green = 0;
        const Vec2 from = windowPoint(pane, corners[3]);
        const Vec2 to = windowPoint(pane, corners[0]);
        // Samples 33 points from 4/40 to 36/40 of the edge. The tenth at either end is left out to
        // keep the vertices and their handles from counting.
        for (int k = 4; k <= 36; ++k) {
            green += isGreen(at(*image, from + (to - from) * (k / 40.0f))) ? 1 : 0;
        }
        return green;
    };
    // The closing edge runs from the rubber-band vertex (at the last tap).
    const int dashed = closingGreen();
    EXPECT_GT(dashed, 3) << "dashes";
    EXPECT_LT(dashed, 30) << "with gaps";
    // Lands inside the outline, away from the four vertices. The count stays at 4, so the double
    // tap closes the shape without leaving a vertex of its own.
    doubleTapAt(pane, pixel(pane, 44, 36));
    EXPECT_TRUE(polygon->isComplete());
    EXPECT_EQ(polygon->getPointCount(), 4);

    // A point in the water below the sphere.
    tool(pane, NSUI::CMD_ROI_POINT);
    const Vec3 probe = pixel(pane, 40, 116);
    tapAt(pane, probe);
    deliver(director, 6);
    // The line break is part of the comparison, so a value such as 0.5 would not pass as 0.
    EXPECT_EQ(labelOf(last(pane)).substr(0, 8), "Value:0\n") << labelOf(last(pane));

    // The line's label dragged aside.
    tool(pane, NSUI::CMD_TOOL_MOVE);
    // Six units in from the lower-left corner, so the touch lands on the label and not on the line
    // below it.
    const Vec2 grab = label->getPosition() + Vec2(6, 6);
    cocos2d::Clock::advance(1.0);
    input.touchDown(grab);
    input.touchMove(grab + Vec2(150, -30));
    input.touchMove(grab + Vec2(300, -60));
    input.touchUp(grab + Vec2(300, -60));
    deliver(director, 6);
    EXPECT_TRUE(label->isMoved());
    // Once moved, the label starts with the measurement's number and the same number stands in a
    // node of its own, so text and shape can still be matched.
    EXPECT_EQ(label->getString(), "1. 86.4mm");
    ASSERT_NE(line->getSerialNode(), nullptr);
    EXPECT_EQ(line->getSerialNode()->getString(), "1 ");

    image = director.drawAndRead();
    ASSERT_NE(image, nullptr);
    OffscreenDirector::writePng(*image, "measurements.png");
    // 33 is the full number of samples, so not one gap is left.
    EXPECT_EQ(closingGreen(), 33) << "solid once finished";
    EXPECT_TRUE(findNear(*image, windowPoint(pane, rim), 2, isGreen)) << "the outline through the rim";
    EXPECT_FALSE(isGreen(at(*image, windowPoint(pane, pixel(pane, 36, 80))))) << "nothing at the centre";
    const Vec2 p = windowPoint(pane, probe);
    // The arms of the cross run from 5 to 15 units. Nothing is green within 3, the arm is hit at
    // 10, and the search around 20 begins at 19, beyond the end.
    EXPECT_FALSE(findNear(*image, p, 3, isGreen)) << "the cross leaves a gap of 5 units";
    EXPECT_TRUE(isGreen(at(*image, p + Vec2(10, 0))));
    EXPECT_TRUE(isGreen(at(*image, p + Vec2(0, -10))));
    EXPECT_FALSE(findNear(*image, p + Vec2(20, 0), 1, isGreen)) << "15 units out at most";
    const std::string circleText = labelOf(circle);
    EXPECT_EQ(circleText.substr(0, 5), "Area:");
    // Two line breaks mean three lines: size, averages, and minimum with maximum.
    EXPECT_EQ(std::count(circleText.begin(), circleText.end(), '\n'), 2) << circleText;
    const std::string polygonText = labelOf(polygon);
    EXPECT_EQ(std::count(polygonText.begin(), polygonText.end(), '\n'), 2) << polygonText;
}

namespace {

// Counts the measurements' statistics requests (9095 carrying a measurement).
class Requests : public cocos2d::Ref
{
public:
    // The counter lives on the test's stack, so it has to be unregistered before its count goes
    // out of scope.
    ~Requests() override { NSUI::NSNotificationCenter::getInstance()->removeAllObservers(this); }
    void listen(void* scope)
    {
        NSUI::NSNotificationCenter::getInstance()->addObserver(
            this, scope,
            [this](cocos2d::Ref*, unsigned int, NSUI::NSNotificationData* data) {
                // The opposite condition to Answers: a notification with an object is a request,
                // and the replies under the same id are not counted.
                count += data != nullptr && data->getObject() != nullptr ? 1 : 0;
            },
            NSUI::CMD_ROI_MEASURE_TEXT);
    }
    int count = 0;
};

// Where a line's or a circle's label is meant to stand (2 mm above it): the
// upper left of the shape as the pane projects it now.
Vec2 labelAnchor(isViewerImage* pane, isActorROIBase* actor)
{
    const ROIData* data = actor->getROIData();
    const Vec2 a = windowPoint(pane, data->getPoint(0));
    const Vec2 b = windowPoint(pane, data->getPoint(1));
    // The radius is measured between the projected points, so it follows the zoom. Centre (200,
    // 200) and rim (230, 200) give the anchor (170, 230).
    if (data->getKind() == ROIData::kCircle) {
        const float r = a.distance(b);
        return Vec2(a.x - r, a.y + r);
    }
    return Vec2(std::min(a.x, b.x), std::max(a.y, b.y));
}

// How far p lies from a label's box (0 inside): a label kept inside the
// pane may stand left of its anchor.
float distanceToBox(const isNodeText& label, const Vec2& p)
{
    const Vec2 low = label.getPosition();
    const Vec2 high = low + Vec2(label.getContentSize().width, label.getContentSize().height);
    // At most one of the two differences is positive. For a box from 10 to 50, a point at 60 gives
    // 10 and a point at 30 gives 0.
    const float dx = std::max({low.x - p.x, 0.0f, p.x - high.x});
    const float dy = std::max({low.y - p.y, 0.0f, p.y - high.y});
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

// Browser panes re-laid out, zoomed and panned: every label follows its
// shape, without asking for statistics again; a dragged label keeps its
// offset from its shape.
TEST_F(MeasurementPaneTest, LabelsFollowTheirShapesThroughEveryLayoutZoomAndPan)
{
    LoadedSeries series;
    ASSERT_TRUE(series.load(store->sub("patient-a"), director));
    isViewerBrowser* browser = isViewerBrowser::create();
    browser->setContentSize(cocos2d::Size(kPaneSize, kPaneSize));
    scene->addChild(browser);
    browser->setImageData(series.data());
    browser->setViewerType(isImageSDK::isViewer::VIEWER_TYPE_AXIAL);
    browser->setTiles(2, 2);
    browser->layoutPanes();
    browser->setSliceIndex(10, true);
    deliver(director, 30);
    // This pointer is used through all the layouts below, so the first pane has to survive every
    // change of tiles.
    isViewerImage* pane = browser->getPanes().front();
    // A browser pane covers just a part of the window, so its own coordinates have to be shifted
    // before they can serve as touches.
    auto screenPoint = [&](const Vec3& world) { return pane->convertToWorldSpace(windowPoint(pane, world)); };
    auto drag = [&](const Vec3& from, const Vec3& to) {
        cocos2d::Clock::advance(1.0);
        input.touchDown(screenPoint(from));
        input.touchMove(screenPoint((from + to) * 0.5f));
        input.touchMove(screenPoint(to));
        input.touchUp(screenPoint(to));
        deliver(director, 4);
    };
    tool(pane, NSUI::CMD_ROI_LINE);
    drag(pixel(pane, 30, 80), pixel(pane, 60, 100));
    tool(pane, NSUI::CMD_ROI_CIRCLE);
    drag(pixel(pane, 90, 40), pixel(pane, 98, 40));
    ASSERT_EQ(layerOf(pane)->getActors().size(), 2u);
    isActorROIBase* line = layerOf(pane)->getActors()[0];
    isActorROIBase* circle = layerOf(pane)->getActors()[1];
    ASSERT_NE(line->getLabelNode(), nullptr);
    ASSERT_NE(circle->getLabelNode(), nullptr);
    // The circle's statistics must have arrived before the counter starts, or its first request
    // could be mistaken for one caused by a new view.
    ASSERT_EQ(labelOf(circle).substr(0, 5), "Area:");

    Requests requests;
    requests.listen(static_cast<isRenderWindow*>(pane));
    // One notification object held for the whole test. It names the pane by its reference id and
    // is released at the end, as the step's lambda refers to it.
    auto* maximise = new NSUI::NSNotificationData();
    maximise->setUintValue(pane->getRefID());
    maximise->setStringValue("{\"x\":\"0\",\"y\":\"0\",\"w\":\"512\",\"h\":\"512\"}");
    struct Step
    {
        const char* what;
        std::function<void()> act;
    };
    // The steps build on one another and nothing is reset: the zoom acts on the maximised pane and
    // the pan on the zoomed one.
    const std::vector<Step> steps = {
        {"1x1", [&] { browser->onCommand(NSUI::CMD_TILE_1X1, nullptr, nullptr); }},
        {"1x2", [&] { browser->onCommand(NSUI::CMD_TILE_1X2, nullptr, nullptr); }},
        {"maximised",
         [&] {
             NSUI::NSNotificationCenter::getInstance()->postNotification(nullptr, NSUI::CMD_MAXIMIZE_VIEWER, maximise,
                                                                         nullptr, true);
         }},
        {"zoom x2", [&] { pane->zoomBy(2.0f); }},
        {"panned", [&] { pane->panBy(40.0f, -25.0f); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        deliver(director, 6);
        for (isActorROIBase* actor : {line, circle}) {
            const isNodeText* label = actor->getLabelNode();
            // Twice the label's own height leaves room for the gap above the shape and for a label
            // pushed back inside the pane, while a label left behind by a step would be much
            // further off.
            const float reach = 2.0f * label->getContentSize().height;
            EXPECT_LE(distanceToBox(*label, labelAnchor(pane, actor)), reach)
                << (actor == line ? "the line's" : "the circle's") << " label at (" << label->getPosition().x << ", "
                << label->getPosition().y << ")";
        }
    }
    EXPECT_EQ(requests.count, 0) << "a new view asks for no statistics";
    EXPECT_EQ(labelOf(circle).substr(0, 5), "Area:");

    // The line's label dragged aside, then the view panned back.
    tool(pane, NSUI::CMD_TOOL_MOVE);
    isNodeText* label = line->getLabelNode();
    const Vec2 grab = pane->convertToWorldSpace(label->getPosition() + Vec2(6, 6));
    cocos2d::Clock::advance(1.0);
    input.touchDown(grab);
    input.touchMove(grab + Vec2(30, -40));
    input.touchMove(grab + Vec2(60, -80));
    input.touchUp(grab + Vec2(60, -80));
    deliver(director, 6);
    ASSERT_TRUE(label->isMoved());
    // Measured from the shape's anchor, not from the pane, so it should stay the same when shape
    // and label move together. The pan that follows undoes the earlier one of (40, -25).
    const Vec2 offset = label->getPosition() - labelAnchor(pane, line);
    pane->panBy(-40.0f, 25.0f);
    deliver(director, 6);
    const Vec2 after = label->getPosition() - labelAnchor(pane, line);
    EXPECT_NEAR(after.x, offset.x, 1.0f);
    EXPECT_NEAR(after.y, offset.y, 1.0f);
    maximise->release();
}

namespace {

// The polygon's area from its vertices (shoelace in the slice's plane), cm2.
double shoelaceCm2(isViewerImage* pane, const ROIData* polygon)
{
    // A copy, since inverse() changes the matrix in place and the slice's own transform must stay
    // as it is.
    cocos2d::Mat4 worldToSlice = pane->getImageActor()->getSliceInfo()->sliceToWorld;
    worldToSlice.inverse();
    double twice = 0.0;
    const int32_t n = polygon->getPointCount();
    for (int32_t i = 0; i < n; ++i) {
        Vec3 a;
        Vec3 b;
        worldToSlice.transformPoint(polygon->getPoint(i), &a);
        // The remainder leads the last vertex back to the first, which adds the closing edge.
        worldToSlice.transformPoint(polygon->getPoint((i + 1) % n), &b);
        twice += double(a.x) * b.y - double(b.x) * a.y;
    }
    // The sign depends on the direction in which the vertices were placed, hence the absolute
    // value. A square of 10 mm a side sums to 200, which gives 100 mm2, or 1 cm2.
    return std::fabs(twice) * 0.5 / 100.0;
}

} // namespace

// Vertices placed by single clicks, then a double click: every placed vertex
// stays, whether the double click lands on the last one or on a new spot.
TEST_F(MeasurementPaneTest, ADoubleClickClosesThePolygonWithEveryPlacedVertex)
{
    LoadedSeries series;
    ASSERT_TRUE(series.load(store->sub("patient-a"), director));
    isViewerImage* pane = show(series.data(), 10);
    const std::vector<Vec2> pentagon = {{30, 30}, {90, 30}, {100, 70}, {60, 100}, {20, 70}};
    const std::vector<Vec2> triangle = {{30, 30}, {90, 30}, {60, 90}};
    struct Case
    {
        const char* what;
        std::vector<Vec2> clicks; // pixels (column, row)
        Vec2 doubleClick;
    };
    // The number of clicks is the expected number of vertices in each case, so the double click
    // must neither add a vertex nor take one away.
    const std::vector<Case> cases = {
        {"on the fifth vertex", pentagon, pentagon.back()},
        {"on a new spot", pentagon, {64, 50}},
        {"on the third vertex of a triangle", triangle, triangle.back()},
    };
    // Raised before each use, so the three cases are drawn on slices 11, 12 and 13.
    int sliceIndex = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each on its own slice: the slice shows only its own measurements.
        pane->setSliceIndex(++sliceIndex, false);
        deliver(director);
        tool(pane, NSUI::CMD_ROI_POLYGON);
        for (const Vec2& click : c.clicks) {
            tapAt(pane, pixel(pane, click.x, click.y));
        }
        doubleTapAt(pane, pixel(pane, c.doubleClick.x, c.doubleClick.y));
        deliver(director, 6);
        auto* polygon = dynamic_cast<isActorROIPolygon*>(last(pane));
        ASSERT_NE(polygon, nullptr);
        EXPECT_TRUE(polygon->isComplete());
        // Fatal, because the loop below reads the vertices by the index of the click.
        ASSERT_EQ(polygon->getPointCount(), int32_t(c.clicks.size()));
        for (size_t k = 0; k < c.clicks.size(); ++k) {
            // Half a millimetre is less than one pixel of 0.8 mm, so a vertex moved to a
            // neighbouring pixel would be noticed.
            EXPECT_LE(polygon->getROIData()->getPoint(int32_t(k)).distance(pixel(pane, c.clicks[k].x, c.clicks[k].y)),
                      0.5f)
                << "vertex " << k;
        }
        std::array<double, 8> region{};
        ASSERT_TRUE(parseRegion(labelOf(polygon), region)) << labelOf(polygon);
        const double expected = shoelaceCm2(pane, polygon->getROIData());
        // The label's area comes from whole pixels and the expected one from the exact outline, so
        // they differ along the edge. The triangle covers 1800 pixels x 0.64 mm2 = 11.52 cm2,
        // which allows about 0.35.
        EXPECT_NEAR(region[0], expected, expected * 0.03) << "the pixels the outline covers";
    }
}

// A point's coordinates are the pixel centre's patient coordinates (from the
// file, read by pydicom), whatever the patient's position.
TEST_F(MeasurementPaneTest, APointReadsItsPatientCoordinatesInEveryPatientPosition)
{
    const std::string folder = store->sub("patient-a");
    const std::vector<std::string> positions = {"HFS", "FFS", "HFP"};
    for (const std::string& position : positions) {
        SCOPED_TRACE(position);
        const std::string copy = store->sub("position-" + position);
        // Works on copies so that the shared series stays unchanged for the other tests. Just the
        // patient position attribute is rewritten; image position and orientation stay, so the
        // expected coordinates must not change with it.
        ASSERT_TRUE(run("mkdir -p " + copy + " && cp " + folder + "/*.dcm " + copy + "/ && dcmodify -nb -m \"(0018,5100)=" +
                        position + "\" " + copy + "/*.dcm"));
        LoadedSeries series;
        ASSERT_TRUE(series.load(copy, director));
        isViewerImage* pane = show(series.data(), 7);
        const isSliceInfo* slice = pane->getImageActor()->getSliceInfo();
        ASSERT_NE(slice, nullptr);
        const int column = 37;
        const int row = 81;
        // Placed directly through the layer, so the point is exactly the pixel's centre without
        // the rounding of a touch.
        layerOf(pane)->addPointROI(pixel(pane, float(column), float(row)));
        deliver(director, 6);
        double value = 0.0;
        double shown[3] = {};
        const std::string text = labelOf(last(pane));
        ASSERT_EQ(std::sscanf(text.c_str(), "Value:%lf\nx=%lf,y=%lf,z=%lf", &value, &shown[0], &shown[1], &shown[2]), 4)
            << text;
        // The DICOM formula: the image position plus the row direction times column and the column
        // direction times row. PixelSpacing lists the distance between rows first, so the column
        // number goes with its second entry.
        const std::string script =
            "/usr/bin/python3 -c \"import pydicom; d = pydicom.dcmread('" + slice->filePath +
            "'); p = [float(v) for v in d.ImagePositionPatient]; o = [float(v) for v in d.ImageOrientationPatient]; "
            "s = [float(v) for v in d.PixelSpacing]; "
            "print(' '.join('%.4f' % (p[i] + o[i] * s[1] * " +
            std::to_string(column) + " + o[3 + i] * s[0] * " + std::to_string(row) + ") for i in range(3)))\"";
        FILE* pipe = popen(script.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        double expected[3] = {};
        const int read = std::fscanf(pipe, "%lf %lf %lf", &expected[0], &expected[1], &expected[2]);
        // Closed before the check on the number of values, because a failed ASSERT leaves the
        // function at once.
        pclose(pipe);
        ASSERT_EQ(read, 3) << script;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(shown[i], expected[i], 0.01) << "xyz"[i] << " in " << text;
        }
        // Every round makes its own pane and series. The pane is removed and a frame run before
        // the series goes out of scope at the end of the round.
        pane->removeFromParentAndCleanup(true);
        director.step();
    }
}
