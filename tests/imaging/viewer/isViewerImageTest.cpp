// test-labels: gl
// The image pane on screen: orientation of every series kind, head first and
// feet first; the front views; slice paging and the camera; the commands
// through the notification ids; corner texts and colour tables.
#include "isViewerImage.h"

#include "isActorCrossLine.h"
#include "isCamera.h"
#include "isInteractorBase.h"
#include "isInteractorImage.h"
#include "isMeasurementActor.h"
#include "isRenderWindowActors.h"
#include "isNodeLine.h"
#include "isSliceInfo.h"

#include "NotificationRecorder.h"
#include "PaneFixture.h"
#include "ViewerSceneFixture.h"

#include "NotificationIds.h"
#include "UIJson.h"

#include "2d/Scene.h"
#include "base/Clock.h"
#include "base/Director.h"
#include "base/Touch.h"
#include "base/Scheduler.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

using namespace panefixture;
using isImageSDK::isActorImage;
using isImageSDK::isViewerImage;
using cocos2d::Vec2;
using cocos2d::Vec3;
using testing_support::OffscreenDirector;

namespace {

// With the width below, the window runs from -1024 to -1000 (-1012 less and plus 12), so air at
// -1000 draws white and the darker marker pixels stay visible. Under a tissue window both would be
// black.
constexpr float kMarkerCentre = -1012.0f;
constexpr float kMarkerWidth = 24.0f;

// One way of making a series and the letters the pane must then show. The letters are the same for
// head first and feet first, because the view follows the patient's anatomy and not the way the
// patient lay.
struct SeriesKind
{
    const char* name;
    const char* orient;
    bool feetFirst;
    const char* letters; // t/r/b/l
};

const SeriesKind kKinds[] = {
    {"axial head first", "axial", false, "A/L/P/R"},
    {"coronal head first", "coronal", false, "S/L/I/R"},
    {"sagittal head first", "sagittal", false, "S/P/I/A"},
    {"axial feet first", "axial", true, "A/L/P/R"},
    {"coronal feet first", "coronal", true, "S/L/I/R"},
    {"sagittal feet first", "sagittal", true, "S/P/I/A"},
};

// Gives for example "axial-ffs". The names must match those SetUpTestSuite builds, since a folder
// is found again by its name alone.
std::string folderOf(const SeriesKind& kind)
{
    return std::string(kind.orient) + (kind.feetFirst ? "-ffs" : "-hfs");
}

// Mat4 is stored column by column, so column c starts at element 4c: columns 0 to 2 are the axes
// and column 3, elements 12 to 14, is the origin.
Vec3 column(const cocos2d::Mat4& m, int c)
{
    return Vec3(m.m[c * 4], m.m[c * 4 + 1], m.m[c * 4 + 2]);
}

// World point of a voxel (column, row, slice) of a volume.
Vec3 voxel(isImageSDK::isImageData* data, float col, float row, float slice)
{
    // The image-to-world matrix takes distances along the image axes, not indices, so each index
    // is multiplied by its spacing first. Fractions are allowed: 31.5 is the middle of 64 pixels
    // numbered 0 to 63.
    float spacing[3];
    data->getSpacing(spacing);
    Vec3 out;
    data->getImageToWorld().transformPoint(Vec3(col * spacing[0], row * spacing[1], slice * spacing[2]), &out);
    return out;
}

// The payload that CMD_CURSOR_POSITION carries: a world point under the keys x, y and z.
std::string pointJson(const Vec3& p)
{
    std::string json;
    NSUI::UIJson::setFloat(json, "x", p.x);
    NSUI::UIJson::setFloat(json, "y", p.y);
    NSUI::UIJson::setFloat(json, "z", p.z);
    return json;
}

// Posts a command in the pane's own scope. The scope is compared as an address, and a base class
// can sit at another address than the object, so the cast to isRenderWindow must be the one the
// pane observes with. Callers run deliver before they look at the result.
void post(isViewerImage* pane, unsigned int id, const std::string& json)
{
    NSUI::NSNotificationCenter::getInstance()->postStringNotification(
        nullptr, id, json, static_cast<isImageSDK::isRenderWindow*>(pane), true);
}

// The series are written to disk once for the whole suite, and the tests load them afresh from
// there, so a test may change its pane and its loaded data but must leave the made folders as they
// are.
class ViewerImageTest : public testing_support::ViewerSceneFixture
{
protected:
    ViewerImageTest() : ViewerSceneFixture(cocos2d::Size(kPaneSize, kPaneSize)) {}

    // The steps are chained through made: after the first failure the rest are skipped, and SetUp
    // then fails the tests with one clear message instead of many odd ones.
    static void SetUpTestSuite()
    {
        store = new Store();
        for (const char* orient : {"axial", "coronal", "sagittal"}) {
            const std::string hfs = store->sub(std::string(orient) + "-hfs");
            // The feet-first series is derived from the head-first one, so the order inside this
            // chain matters.
            made = made && makeSeries(hfs, 20, 64, orient) && makeFeetFirst(hfs, store->sub(std::string(orient) + "-ffs"));
        }
        made = made && makeSeries(store->sub("bead"), 60, 128, "axial", true);
        // One slice left out: the reader makes a series of 2D slices.
        made = made && run("mkdir -p " + store->sub("gap") + " && cp " + store->sub("axial-hfs") + "/*.dcm " +
                           store->sub("gap") + "/ && rm " + store->sub("gap") + "/CT0010.dcm");
        made = made && makeSeries(store->sub("oblique-gap"), 20, 64, "oblique") &&
               run("rm " + store->sub("oblique-gap") + "/CT0010.dcm");
        // Copies of the head-first axial series with one DICOM attribute changed: the modality
        // (0008,0060) or the photometric interpretation (0028,0004). The pixels stay the same, so
        // a difference in the display comes from that attribute.
        const struct
        {
            const char* folder;
            const char* change;
        } copies[] = {
            {"pt", "-m \"(0008,0060)=PT\""},
            {"mono1", "-m \"(0028,0004)=MONOCHROME1\""},
            {"us", "-m \"(0008,0060)=US\""},
        };
        for (const auto& copy : copies) {
            const std::string folder = store->sub(copy.folder);
            // The option -nb stops dcmodify from leaving a backup beside each changed file, which
            // would put the unchanged slices into the same folder.
            made = made && run("mkdir -p " + folder + " && cp " + store->sub("axial-hfs") + "/*.dcm " + folder +
                               "/ && dcmodify -nb " + copy.change + " " + folder + "/*.dcm");
        }
        made = made && run("mkdir -p " + store->sub("cine") + " && /usr/bin/python3 " + testing_support::sourceDir() +
                           "/tools/make_multiframe.py " + store->sub("cine") + "/MF.dcm 6 32");
    }
    static void TearDownTestSuite()
    {
        delete store;
        store = nullptr;
    }

    void SetUp() override
    {
        // Checked before the base fixture starts, so a missing series ends the test here. The base
        // call is wrapped because a fatal failure inside it would otherwise return from that
        // function alone and let the test body run.
        ASSERT_TRUE(made) << "the synthetic series could not be made";
        ASSERT_NO_FATAL_FAILURE(ViewerSceneFixture::SetUp());
    }

    // A pane showing the series, window set, letters and texts delivered.
    isViewerImage* show(LoadedSeries& series, const std::string& folder)
    {
        // EXPECT and not ASSERT: the fatal macros return without a value and so cannot be used in
        // a function that returns a pane.
        EXPECT_TRUE(series.load(store->sub(folder), director));
        isViewerImage* pane = placePane(scene);
        pane->setImageData(series.data());
        // The window goes on the image actor after the data are bound to the pane. Tests that look
        // at tissue replace it later with 400/40.
        pane->getImageActor()->setWindow(kMarkerWidth, kMarkerCentre);
        deliver(director);
        return pane;
    }

    static Store* store;
    static bool made;
};

Store* ViewerImageTest::store = nullptr;
// Starts true so that the chain of && in SetUpTestSuite runs its first step; it can only turn
// false after that.
bool ViewerImageTest::made = true;

// The fault this guards: the camera's up vector was the opposite of the
// anterior (or superior) edge, turning every view half a turn.
TEST_F(ViewerImageTest, EverySeriesKindShowsItsFirstPixelTopLeftWithRadiologicalLetters)
{
    // The six kinds run in one test, each with its own series and pane. The pane is removed at the
    // end of a pass so that the next drawing holds a single pane.
    for (const SeriesKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        LoadedSeries series;
        isViewerImage* pane = show(series, folderOf(kind));
        ASSERT_NE(pane->getImageActor(), nullptr);
        const isImageSDK::isSliceInfo* slice = pane->getImageActor()->getSliceInfo();
        ASSERT_NE(slice, nullptr);
        auto image = director.drawAndRead();
        ASSERT_NE(image, nullptr);
        // A third of a pixel into the first pixel, which the fit puts half
        // outside the window.
        const Vec3 inside = column(slice->sliceToWorld, 0) * (0.3f * slice->spacingX) +
                            column(slice->sliceToWorld, 1) * (0.3f * slice->spacingY);
        // The slice position is the first pixel's place in the world. Projecting it through the
        // pane's camera tests the geometry, and reading the grey at that spot then tests that the
        // pixels were drawn where the geometry says.
        const Vec2 marker = windowPoint(pane, slice->getPosition() + inside);
        EXPECT_LT(marker.x, kPaneSize * 0.25f) << "the first pixel lies on the left";
        EXPECT_GT(marker.y, kPaneSize * 0.75f) << "the first pixel lies at the top (y from the bottom)";
        // Three pixels further along the row the sample is well clear of the marker. A mirrored or
        // transposed image would fail here or at the marker itself.
        const Vec3 alongRow = column(slice->sliceToWorld, 0) * (3 * slice->spacingX);
        EXPECT_LT(greyAt(*image, marker), 200) << "the marker pixel is dark";
        EXPECT_GT(greyAt(*image, windowPoint(pane, slice->getPosition() + inside + alongRow)), 240) << "air is white";
        EXPECT_EQ(edgeLetters(pane), kind.letters);
        OffscreenDirector::writePng(*image, std::string("orientation-") + folderOf(kind) + ".png");
        pane->removeFromParentAndCleanup(true);
        director.step();
    }
}

// The marker line (pixel 0, 0 of every axial slice, brighter with the slice
// number) seen from the front and from the left: at the left edge, its
// superior end up.
TEST_F(ViewerImageTest, FrontViewsOfAnAxialVolumeShowTheHeadUpAndThePatientsRightOnTheLeft)
{
    LoadedSeries series;
    isViewerImage* pane = show(series, "axial-hfs");
    isImageSDK::isImageData* data = series.data();
    int dims[3];
    data->getDimensions(dims);
    ASSERT_EQ(dims[2], 20);
    float spacing[3];
    data->getSpacing(spacing);
    struct View
    {
        const char* name;
        unsigned int command;
        Vec3 nudge; // a third of a voxel into the volume, in the shown plane
    };
    // The nudge lies in the shown plane: along the columns for the coronal view, along the rows
    // for the sagittal one. A nudge across the plane would not move the sample on the screen.
    const View views[] = {
        {"coronal", NSUI::CMD_VIEW_CORONAL, voxel(data, 0.3f, 0, 0) - voxel(data, 0, 0, 0)},
        {"sagittal", NSUI::CMD_VIEW_SAGITTAL, voxel(data, 0, 0.3f, 0) - voxel(data, 0, 0, 0)},
    };
    for (const View& view : views) {
        SCOPED_TRACE(view.name);
        pane->onCommand(view.command, nullptr, nullptr);
        // Moves the plane to the edge of the volume where the marker line runs. Elsewhere the
        // reformatted image would not cut the line and there would be nothing bright or dark to
        // find.
        post(pane, NSUI::CMD_CURSOR_POSITION, pointJson(voxel(data, 0, 0, 0)));
        deliver(director);
        pane->getImageActor()->setWindow(kMarkerWidth, kMarkerCentre);
        auto image = director.drawAndRead();
        ASSERT_NE(image, nullptr);
        OffscreenDirector::writePng(*image, std::string("front-") + view.name + ".png");
        // Slices 2 and 17 keep the samples off the two ends of the volume. They are 15 of 20
        // slices apart, three quarters of its height, so half the pane is a loose lower bound for
        // their distance.
        const Vec2 low = windowPoint(pane, voxel(data, 0, 0, 2) + view.nudge);
        const Vec2 high = windowPoint(pane, voxel(data, 0, 0, 17) + view.nudge);
        EXPECT_LT(low.x, kPaneSize * 0.1f) << "the line runs down the left edge";
        EXPECT_LT(high.x, kPaneSize * 0.1f) << "the line runs down the left edge";
        EXPECT_GT(high.y, low.y + kPaneSize * 0.5f) << "superior is up";
        // The marker's value rises with the slice number, so this difference catches an image
        // drawn upside down even when the projected points are in the right order.
        EXPECT_GT(greyAt(*image, high), greyAt(*image, low) + 100) << "brighter towards the top";
        EXPECT_LT(greyAt(*image, low), 100) << "the low end of the line is dark";
    }
    // The loop ends on the sagittal view, so these are its letters.
    EXPECT_EQ(edgeLetters(pane), "S/P/I/A");
}

// The fault this guards: a resize refits the camera, and the fit aimed it
// from beside the volume's centre at the shown slice's centre; for the
// slices past that eye the view, and with it the edge letters, turned round
// (A/R/P/L on an axial slice, the bead top right).
TEST_F(ViewerImageTest, AResizeKeepsEveryViewRadiologicalOnItsFirstAndLastSlice)
{
    LoadedSeries series;
    ASSERT_TRUE(series.load(store->sub("bead"), director));
    isImageSDK::isImageData* data = series.data();
    int dims[3];
    data->getDimensions(dims);
    // The bead lies at index 9 from the first column, the first row and the last slice: with 60
    // slices that is slice 50, and 59 less 50 is again 9.
    const Vec3 bead = voxel(data, 9, 9, float(dims[2] - 10));
    isViewerImage* pane = placePane(scene);
    pane->setImageData(data);
    const struct
    {
        const char* name;
        unsigned int command;
        int type;
        const char* letters;
    } views[] = {
        {"axial", NSUI::CMD_VIEW_AXIAL, isImageSDK::isViewer::VIEWER_TYPE_AXIAL, "A/L/P/R"},
        {"coronal", NSUI::CMD_VIEW_CORONAL, isImageSDK::isViewer::VIEWER_TYPE_CORONAL, "S/L/I/R"},
        {"sagittal", NSUI::CMD_VIEW_SAGITTAL, isImageSDK::isViewer::VIEWER_TYPE_SAGITTAL, "S/P/I/A"},
    };
    for (const auto& view : views) {
        pane->onCommand(view.command, nullptr, nullptr);
        ASSERT_EQ(pane->getViewerType(), view.type) << view.name;
        // The two ends of the stack lie on opposite sides of the volume's centre, so an eye placed
        // relative to that centre would be wrong for at least one of them.
        for (const int slice : {0, pane->getSliceCount() - 1}) {
            SCOPED_TRACE(std::string(view.name) + " slice " + std::to_string(slice));
            pane->setSliceIndex(slice, false);
            // A change of height alone alters the pane's proportions, which makes the camera fit
            // again. Setting the square size back below gives a second fit in the other direction.
            pane->setContentSize(cocos2d::Size(kPaneSize, kPaneSize * 0.75f));
            deliver(director);
            EXPECT_TRUE(looksRadiologically(pane, view.type));
            // The bead is taken as a point in the world and projected, so its quadrant can be
            // checked although the slice on show does not contain it.
            EXPECT_EQ(quadrantOf(pane, bead), "top left");
            EXPECT_EQ(edgeLetters(pane), view.letters) << "the letters of the camera after the resize";
            pane->setContentSize(cocos2d::Size(kPaneSize, kPaneSize));
            deliver(director);
            EXPECT_TRUE(looksRadiologically(pane, view.type));
            EXPECT_EQ(edgeLetters(pane), view.letters);
        }
    }
}

TEST_F(ViewerImageTest, AtTheSoftTissueWindowTheSphereIsWhiteAndTheBodyMidGrey)
{
    LoadedSeries series;
    isViewerImage* pane = show(series, "axial-hfs");
    // This window runs from -160 to 240. A value of 0 lands on 160 / 400 * 255 = 102, the body's
    // expected grey, and from 240 upwards the result is 255, as for the sphere.
    pane->getImageActor()->setWindow(400.0f, 40.0f);
    auto image = director.drawAndRead();
    ASSERT_NE(image, nullptr);
    isImageSDK::isImageData* data = series.data();
    // The samples are taken on the slice the pane chose for itself, so the test does not depend on
    // which one it opens with.
    const int slice = pane->getImageActor()->getSliceIndex();
    // 64 pixels of 0.8 mm: the sphere's radius is 12.8 mm, the body's 23 mm.
    EXPECT_EQ(greyAt(*image, windowPoint(pane, voxel(data, 31.5f, 31.5f, float(slice)))), 255);
    // 22 pixels of 0.8 mm are 17.6 mm from the middle, outside the sphere at 12.8 mm and inside
    // the body at 23 mm. One grey level of tolerance covers rounding.
    EXPECT_NEAR(greyAt(*image, windowPoint(pane, voxel(data, 31.5f + 22.0f, 31.5f, float(slice)))), 102, 1);
}

// What a user sees: the bead (eight voxels in from the patient's right,
// anterior and superior faces) top left in every view, the corner texts.
TEST_F(ViewerImageTest, ABeadVolumeShowsTheBeadTopLeftInEveryViewWithItsCornerTexts)
{
    LoadedSeries series;
    ASSERT_TRUE(series.load(store->sub("bead"), director));
    isImageSDK::isImageData* data = series.data();
    int dims[3];
    data->getDimensions(dims);
    ASSERT_EQ(dims[2], 60);
    isViewerImage* pane = placePane(scene);
    pane->setCrossLineFrameFlag(true);
    pane->setImageData(data);
    pane->onCommand(NSUI::CMD_TOOL_SELECT, nullptr, nullptr);
    // The corner tags come from a reader that finishes in its own time, so the test waits for the
    // series date before it compares texts. Without the wait the checks in the loop would race
    // with the reader.
    ASSERT_TRUE(director.waitUntil(
        [&]() { return overlayItem(pane, NSUI::CMD_OVERLAY_EDGE_2)->getString() == "2024.01.02 10:15:00 "; }, kWaitMs,
        "the series date from the corner-tag reader"));
    const Vec3 bead = voxel(data, 9, 9, float(dims[2] - 10));
    struct View
    {
        const char* name;
        unsigned int command;
        const char* plane;
        const char* letters;
    };
    const View views[] = {
        {"axial", NSUI::CMD_VIEW_AXIAL, " Axial", "A/L/P/R"},
        {"sagittal", NSUI::CMD_VIEW_SAGITTAL, " Sagittal", "S/P/I/A"},
        {"coronal", NSUI::CMD_VIEW_CORONAL, " Coronal", "S/L/I/R"},
    };
    for (const View& view : views) {
        SCOPED_TRACE(view.name);
        pane->onCommand(view.command, nullptr, nullptr);
        // Brings the plane of the new view through the bead; the position the view opens with need
        // not contain it.
        post(pane, NSUI::CMD_CURSOR_POSITION, pointJson(bead));
        deliver(director);
        pane->getImageActor()->setWindow(400.0f, 40.0f);
        // Needed for the cross lines, whose state is checked at the end of the pass.
        pane->setToolCursorVisible(true);
        deliver(director);
        auto image = director.drawAndRead();
        ASSERT_NE(image, nullptr);
        OffscreenDirector::writePng(*image, std::string("bead-") + view.name + ".png");
        const Vec2 p = windowPoint(pane, bead);
        EXPECT_LT(p.x, kPaneSize * 0.5f) << "the bead is on the left";
        EXPECT_GT(p.y, kPaneSize * 0.5f) << "the bead is at the top";
        // The corner texts and cross lines pass over the bead: look without them.
        pane->getManager()->getOverlayActor()->setTextVisible(false);
        pane->getManager()->getCrossLineActor()->getLineNode()->setVisible(false);
        // A second drawing without the overlays, so that a white pixel at the bead can come from
        // the image and not from a letter or a line crossing it. The first drawing, with
        // everything on, is the one kept as a picture.
        auto bare = director.drawAndRead();
        pane->getManager()->getOverlayActor()->setTextVisible(true);
        ASSERT_NE(bare, nullptr);
        EXPECT_EQ(greyAt(*bare, p), 255) << "the bead is white";
        EXPECT_EQ(edgeLetters(pane), view.letters);
        // The texts are compared whole, including the blank each carries before or after it.
        EXPECT_EQ(overlayItem(pane, NSUI::CMD_OVERLAY_PLANE_NAME)->getString(), view.plane);
        EXPECT_EQ(overlayItem(pane, NSUI::CMD_OVERLAY_EXAM)->getString(), " Ex:1");
        EXPECT_EQ(overlayItem(pane, NSUI::CMD_OVERLAY_SERIES)->getString(), " Se:2");
        EXPECT_EQ(overlayItem(pane, NSUI::CMD_OVERLAY_EDGE_3)->getString(), "Scout^Phantom ");
        EXPECT_EQ(overlayItem(pane, NSUI::CMD_OVERLAY_EDGE_4)->getString(), "O 19700101 ");
        EXPECT_EQ(overlayItem(pane, NSUI::CMD_OVERLAY_TEXT_9083)->getString(), "axial 2.5mm ");
        // A lone blank is the text of an empty position row, so anything else means that a
        // position was written.
        EXPECT_NE(overlayItem(pane, NSUI::CMD_OVERLAY_POSITION)->getString(), " ") << "the slice position";
        isImageSDK::isActorCrossLine* crossLine = pane->getManager()->getCrossLineActor();
        // The line node was hidden above for the bare drawing and this must still hold, so it does
        // not report that node's visibility.
        EXPECT_TRUE(crossLine->isLinesShown());
        // The cross lines take their colour index from the plane on show, so it has to change
        // along with the view command.
        EXPECT_EQ(crossLine->getColorIndex(), pane->getImageActor()->getOrientation());
    }
}

// What the pane hears, as a viewer group or the screen would.
using Listener = testing_support::NotificationRecorder;

// Like post, for commands that read a number as well. The notification data are reference counted:
// the release gives up the reference this function made with new.
void postFloat(isViewerImage* pane, unsigned int id, float value, int intValue = 0, const std::string& text = "")
{
    auto* data = new NSUI::NSNotificationData();
    data->setFloatValue(value);
    data->setIntValue(intValue);
    data->setStringValue(text);
    NSUI::NSNotificationCenter::getInstance()->postNotification(nullptr, id, data,
                                                                static_cast<isImageSDK::isRenderWindow*>(pane), true);
    data->release();
}

// Returns the state by value, so a copy taken before a command stays as it was while the camera
// moves on.
isImageSDK::isCameraState cameraOf(isViewerImage* pane)
{
    return pane->getSceneCamera()->getState();
}

// Compares eye, target and zoom within small tolerances. The up vector is not compared, so a pure
// roll of the camera has to be tested separately.
void expectSameCamera(const isImageSDK::isCameraState& a, const isImageSDK::isCameraState& b, const char* what)
{
    EXPECT_LT(a.eye.distance(b.eye), 1e-3f) << what;
    EXPECT_LT(a.target.distance(b.target), 1e-3f) << what;
    EXPECT_NEAR(a.zoom, b.zoom, 1e-4f) << what;
}

// The fault this guards: acos of a dot product rounded past 1 gave NaN, so
// every step refitted the camera and lost the user's zoom.
// The oblique stack's normals are unit vectors only to rounding.
TEST_F(ViewerImageTest, PagingAZoomedSeriesKeepsTheZoomAndPastTheEndShowsTheBackground)
{
    // The two stacks test different sides of the same rule: the axial normals are exact, while the
    // oblique ones can give a dot product slightly above 1, for which acos has no result.
    for (const char* folder : {"oblique-gap", "gap"}) {
        SCOPED_TRACE(folder);
        LoadedSeries series;
        isViewerImage* pane = show(series, folder);
        ASSERT_FALSE(series.data()->isVolume()) << "a stack with a slice missing is a series";
        EXPECT_EQ(pane->getViewerType(), isViewerImage::VIEWER_TYPE_ORIGINAL);
        postFloat(pane, NSUI::CMD_ZOOM_BY, 2.0f, 1);
        deliver(director);
        ASSERT_NEAR(pane->getZoomRatio(), 2.0f, 0.01f);
        // The steps are delivered one by one, so the comparison of neighbouring normals runs three
        // times and a loss of zoom in any step shows at the end.
        for (int i = 0; i < 3; ++i) {
            post(pane, NSUI::CMD_SLICE_NEXT, "");
            deliver(director);
        }
        EXPECT_EQ(pane->getImageActor()->getSliceIndex(), 3);
        EXPECT_NEAR(pane->getZoomRatio(), 2.0f, 0.01f) << "paging slices of one normal keeps the zoom";
        EXPECT_TRUE(pane->isContentVisible());
        auto shown = director.drawAndRead();
        // The count is one more than the last valid index. The pane accepts it and hides its
        // content instead of holding on to the last slice.
        pane->setSliceIndex(pane->getSliceCount(), false);
        EXPECT_FALSE(pane->isContentVisible()) << "past the end the pane shows its background";
        auto past = director.drawAndRead();
        ASSERT_TRUE(shown != nullptr && past != nullptr);
        const Vec2 middle(kPaneSize / 2.0f, kPaneSize / 2.0f);
        // The same middle pixel is read in both drawings, so black in the second cannot be a dark
        // spot of the phantom.
        EXPECT_GT(greyAt(*shown, middle), 200) << "the phantom at the marker window";
        EXPECT_EQ(greyAt(*past, middle), 0) << "the black background";
        pane->removeFromParentAndCleanup(true);
        director.step();
    }
}

TEST_F(ViewerImageTest, ThePlaneMatrixReachesTheCrossLineActorAndAnEdgeOnRayMeetsNothing)
{
    LoadedSeries series;
    isViewerImage* pane = show(series, "axial-hfs");
    Listener* listener = new Listener();
    // Listens in the pane's scope before the cursor is moved; a matrix sent earlier would not be
    // recorded.
    listener->listen(NSUI::CMD_CROSSLINE_MATRIX, static_cast<isImageSDK::isRenderWindow*>(pane));
    pane->onCommand(NSUI::CMD_TOOL_SELECT, nullptr, nullptr);
    pane->setToolCursorVisible(true);
    const Vec3 point = voxel(series.data(), 20, 30, 10);
    post(pane, NSUI::CMD_CURSOR_POSITION, pointJson(point));
    deliver(director);
    // More than one matrix may be sent while the command is handled. The last one describes the
    // final state, which is why the back of the list is read.
    ASSERT_GE(listener->count(NSUI::CMD_CROSSLINE_MATRIX), 1);
    const std::string& json = listener->heard.back().text;
    char x[32];
    // The coordinate travels as text with six decimals, so the expected value is formatted the
    // same way and compared as a string.
    std::snprintf(x, sizeof(x), "%.6f", point.x);
    EXPECT_EQ(NSUI::UIJson::getString(json, "x"), x) << json;
    isImageSDK::isActorCrossLine* crossLine = pane->getManager()->getCrossLineActor();
    EXPECT_LT(column(crossLine->getPlaneMatrix(), 3).distance(point), 1e-3f) << "the cross lines meet at the point";
    // Column 2 is the plane's normal: the cross lines must lie in the pane's own plane and not
    // merely pass through the right point.
    EXPECT_LT(column(crossLine->getPlaneMatrix(), 2).distance(column(pane->getPlaneMatrix(), 2)), 1e-5f);

    Vec3 onPlane;
    const Vec2 middle(kPaneSize / 2.0f, kPaneSize / 2.0f);
    ASSERT_TRUE(pane->windowToFocalPlane(middle, onPlane));
    const isImageSDK::isSliceInfo* slice = pane->getImageActor()->getSliceInfo();
    // The dot product with the unit normal is the signed distance from the slice plane in world
    // units, so zero means that the point lies on it.
    EXPECT_NEAR((onPlane - slice->getPosition()).dot(slice->getNormal()), 0.0f, 1e-3f) << "on the slice plane";
    // Edge on: the view runs along the slice's row direction.
    const Vec3 along = column(slice->sliceToWorld, 0);
    // The eye stands 200 back along the row direction and looks at the point, with the slice
    // normal as up. The middle ray then runs inside the plane, where a division by its slope to
    // the normal would be a division by zero.
    pane->getSceneCamera()->moveTo(point - along * 200.0f, point, slice->getNormal());
    EXPECT_FALSE(pane->windowToFocalPlane(middle, onPlane)) << "a ray in the slice plane meets it nowhere";
    listener->release();
}

TEST_F(ViewerImageTest, AStandAlonePaneIgnoresTheGroupCommands)
{
    LoadedSeries series;
    isViewerImage* pane = show(series, "axial-hfs");
    Listener* listener = new Listener();
    // Listens without a scope. The same ids are posted below in the pane's scope and are not
    // expected here, so a record would mean that the pane itself had passed something on.
    for (unsigned int id : {NSUI::CMD_VIEWER_ACTIVATED, NSUI::CMD_WL_EDIT, NSUI::CMD_WL_SYNC}) {
        listener->listen(id, nullptr);
    }
    const isImageSDK::isCameraState before = cameraOf(pane);
    const float width = pane->getImageActor()->getClut()->getWindowWidth();
    for (unsigned int id : {NSUI::CMD_WL_EDIT, NSUI::CMD_PAN_TO, NSUI::CMD_ZOOM_TO, NSUI::CMD_WL_SYNC,
                            NSUI::CMD_WINDOW_TOUCHED}) {
        SCOPED_TRACE(id);
        // One payload carries the keys for panning, windowing and zooming together, so each
        // command finds values it could act on and an unchanged pane is a real refusal, not a lack
        // of data.
        postFloat(pane, id, 2.0f, 0, "{\"x\":\"40\",\"y\":\"30\",\"ww\":\"100\",\"wl\":\"7\",\"zoomRatio\":\"3\"}");
        deliver(director);
        expectSameCamera(cameraOf(pane), before, "no pan or zoom");
    }
    // The width is still 24 from the marker window; obeying the payload would have made it 100.
    EXPECT_EQ(pane->getImageActor()->getClut()->getWindowWidth(), width);
    EXPECT_TRUE(listener->heard.empty()) << "nothing is passed on";
    listener->release();
}

TEST_F(ViewerImageTest, APaneInAGroupHandsCommandsUpAndRunsTheGroupsOwn)
{
    LoadedSeries series;
    isViewerImage* pane = show(series, "axial-hfs");
    cocos2d::Node* group = cocos2d::Node::create();
    scene->addChild(group);
    // The link is what turns a stand-alone pane into a member of a group: from here its commands
    // are sent on in the group's scope instead of being run.
    pane->setLinkedWindow(group);
    Listener* listener = new Listener();
    for (unsigned int id : {NSUI::CMD_SLICE_NEXT, NSUI::CMD_WINDOW_TOUCHED, NSUI::CMD_ZOOM_TO}) {
        listener->listen(id, group);
    }
    Listener* activated = new Listener();
    activated->listen(NSUI::CMD_VIEWER_ACTIVATED, nullptr);
    const int index = pane->getImageActor()->getSliceIndex();
    post(pane, NSUI::CMD_SLICE_NEXT, "");
    post(pane, NSUI::CMD_WINDOW_TOUCHED, "");
    deliver(director);
    EXPECT_EQ(pane->getImageActor()->getSliceIndex(), index) << "the pane does not page itself";
    ASSERT_EQ(listener->count(NSUI::CMD_SLICE_NEXT), 1);
    // The group learns from the sender which pane was used. The cast gives the Ref address, the
    // type in which senders are compared.
    EXPECT_EQ(listener->heard.front().sender, static_cast<cocos2d::Ref*>(pane));
    EXPECT_EQ(listener->count(NSUI::CMD_WINDOW_TOUCHED), 1);
    EXPECT_EQ(activated->count(NSUI::CMD_VIEWER_ACTIVATED), 1);
    // The third argument tells who calls. The linked group as sender makes the pane carry the
    // command out; a null sender, as further down, counts as the pane's own and is handed up.
    // Without this difference a command would travel between the two for ever.
    pane->onCommand(NSUI::CMD_SLICE_NEXT, nullptr, group);
    EXPECT_EQ(pane->getImageActor()->getSliceIndex(), index + 1) << "the group's own call pages";

    // Zoom synchronisation: a pane already past the group's ratio stays.
    pane->setZoomRatio(2.02f);
    // The float is the factor of the gesture and the text is the ratio the group has reached. With
    // the pane at 2.02 and the group at 2.0, applying the factor of 1.5 would push the pane to
    // 3.03.
    auto* data = new NSUI::NSNotificationData();
    data->setFloatValue(1.5f);
    data->setStringValue("{\"zoomRatio\":\"2.0\"}");
    pane->onCommand(NSUI::CMD_ZOOM_TO, data, group);
    EXPECT_NEAR(pane->getZoomRatio(), 2.02f, 1e-3f);
    // From the pane's own gesture it goes up to the group with its focus.
    pane->onCommand(NSUI::CMD_ZOOM_TO, data, nullptr);
    data->release();
    deliver(director);
    ASSERT_EQ(listener->count(NSUI::CMD_ZOOM_TO), 1);
    EXPECT_EQ(NSUI::UIJson::getInt(listener->heard.back().text, "validFocal", 0), 1);
    // The ratio reported is the pane's own 2.02, neither the factor 1.5 nor the 2.0 that came in
    // with the data. The pane has not zoomed yet; it leaves that to the group.
    EXPECT_NEAR(NSUI::UIJson::getFloat(listener->heard.back().text, "zoomRatio", 0.0f), 2.02f, 1e-3f);
    listener->release();
    activated->release();
}

TEST_F(ViewerImageTest, TheZoomFollowMarginGrowsWithEachZoomInAndFallsBackOnAZoomOut)
{
    LoadedSeries series;
    isViewerImage* pane = show(series, "axial-hfs");
    // The cursor point left of the middle: a zoom by 2 about the middle
    // takes it to the left edge, inside the window.
    post(pane, NSUI::CMD_CURSOR_POSITION, pointJson(voxel(series.data(), 19, 31.5f, 10)));
    deliver(director);
    // Column 19 of 64 is about 0.3 of the width. Doubling its distance of 0.2 from the middle puts
    // it at 0.5 - 0.4 = 0.1, which is nearer the edge than the margin of 0.15 and so calls for a
    // pan.
    ASSERT_NEAR(windowPoint(pane, pane->getPlaneCentre()).x, kPaneSize * 0.3f, kPaneSize * 0.02f);
    postFloat(pane, NSUI::CMD_ZOOM_BY, 2.0f);
    deliver(director);
    EXPECT_NEAR(windowPoint(pane, pane->getPlaneCentre()).x, kPaneSize * 0.15f, 1.0f)
        << "the cursor point is panned back to the margin";
    EXPECT_NEAR(pane->getZoomFollowMargin(), 0.3f, 1e-5f);
    // From 0.3 the margin goes to its limit of 0.4999, just short of the half at which the left
    // and right margins would meet. The second pass shows that it stays there.
    for (int i = 0; i < 2; ++i) {
        postFloat(pane, NSUI::CMD_ZOOM_BY, 2.0f);
        deliver(director);
        EXPECT_NEAR(pane->getZoomFollowMargin(), 0.4999f, 1e-5f);
    }
    // One zoom out puts the margin back to 0.15 at once rather than stepping down through the
    // earlier values.
    postFloat(pane, NSUI::CMD_ZOOM_BY, 0.5f);
    deliver(director);
    EXPECT_NEAR(pane->getZoomFollowMargin(), 0.15f, 1e-6f);
}

TEST_F(ViewerImageTest, MaximiseParksTheOtherPanesAndCoversTheParentKeepingTheView)
{
    LoadedSeries series;
    ASSERT_TRUE(series.load(store->sub("axial-hfs"), director));
    cocos2d::Node* parent = cocos2d::Node::create();
    parent->setPosition(Vec2(40, 30));
    scene->addChild(parent);
    // The panes sit side by side below a parent that is itself offset by (40, 30), so a mix-up of
    // parent and window coordinates would show in the positions checked later.
    isViewerImage* a = placePane(parent, 200, Vec2(10, 20));
    isViewerImage* b = placePane(parent, 200, Vec2(250, 20));
    a->setImageData(series.data());
    b->setImageData(series.data());
    deliver(director);
    const isImageSDK::isCameraState before = cameraOf(a);
    auto* data = new NSUI::NSNotificationData();
    // The id in the data names the pane to enlarge and the text gives the rectangle. The command
    // is posted without a scope so that both panes hear it: one grows and the other makes room.
    data->setUintValue(a->getRefID());
    data->setStringValue("{\"x\":\"0\",\"y\":\"0\",\"w\":\"472\",\"h\":\"482\"}");
    NSUI::NSNotificationCenter::getInstance()->postNotification(nullptr, NSUI::CMD_MAXIMIZE_VIEWER, data, nullptr, true);
    deliver(director);
    EXPECT_TRUE(a->isMaximised());
    // In the parent's coordinates (-40, -30) cancels the parent's own offset, so the pane starts
    // at (0, 0) of the window.
    EXPECT_EQ(a->getPosition(), Vec2(-40, -30)) << "the pane covers its parent from the parent's origin";
    EXPECT_EQ(a->getContentSize(), cocos2d::Size(472, 482));
    expectSameCamera(cameraOf(a), before, "the view is kept");
    // The other pane is moved far outside the window and made small instead of being hidden; its
    // old place and size must come back below.
    EXPECT_EQ(b->getPosition(), Vec2(10000, 10000));
    EXPECT_EQ(b->getContentSize(), cocos2d::Size(128, 128));
    // On screen: the slice's middle (the sphere, white at 400/40) in the
    // middle of the parent's area, where the other pane stood before.
    a->getImageActor()->setWindow(400.0f, 40.0f);
    auto image = director.drawAndRead();
    ASSERT_NE(image, nullptr);
    OffscreenDirector::writePng(*image, "maximised.png");
    // (236, 241) is half of 472 by 482, the middle of the enlarged pane.
    EXPECT_EQ(greyAt(*image, Vec2(236, 241)), 255);
    EXPECT_EQ(greyAt(*image, Vec2(150, 380)), 0) << "air beside the body";
    // The same data sent again undo the enlargement, so the command works as a switch. This is why
    // the data are released only after the second post.
    NSUI::NSNotificationCenter::getInstance()->postNotification(nullptr, NSUI::CMD_MAXIMIZE_VIEWER, data, nullptr, true);
    data->release();
    deliver(director);
    EXPECT_FALSE(a->isMaximised());
    EXPECT_EQ(a->getPosition(), Vec2(10, 20));
    EXPECT_EQ(a->getContentSize(), cocos2d::Size(200, 200));
    expectSameCamera(cameraOf(a), before, "the view is kept");
    EXPECT_EQ(b->getPosition(), Vec2(250, 20));
    EXPECT_EQ(b->getContentSize(), cocos2d::Size(200, 200));
}

TEST_F(ViewerImageTest, AFavouriteRequestForAnyPaneIsAnsweredByOne)
{
    LoadedSeries series;
    ASSERT_TRUE(series.load(store->sub("axial-hfs"), director));
    isViewerImage* a = placePane(scene, 200, Vec2(0, 0));
    isViewerImage* b = placePane(scene, 200, Vec2(250, 0));
    a->setImageData(series.data());
    b->setImageData(series.data());
    Listener* listener = new Listener();
    listener->listen(NSUI::CMD_FAVORITE_REQUEST, nullptr);
    // The data name no pane, so both are candidates and have to settle between them who answers.
    auto* data = new NSUI::NSNotificationData();
    NSUI::NSNotificationCenter::getInstance()->postNotification(nullptr, NSUI::CMD_FAVORITE_VIEWER, data, nullptr, true);
    deliver(director);
    // The frame queue hands out one record a frame.
    ASSERT_TRUE(director.runUntil([&]() { return listener->count(NSUI::CMD_FAVORITE_REQUEST) > 0; }, 300,
                                  "a favourite record"));
    // A further hundred frames give a second answer time to arrive. Stopping at the first record
    // would not show that there is only one.
    director.step(100);
    ASSERT_EQ(listener->count(NSUI::CMD_FAVORITE_REQUEST), 1) << "one pane answers";
    // The answering pane writes its id into the data that both panes were handed, which lets the
    // sender know who it was.
    EXPECT_TRUE(data->getUintValue() == a->getRefID() || data->getUintValue() == b->getRefID())
        << "the request carries the id of the pane that answered";
    data->release();
    // The record is a copy that now belongs to the receiver, which here is the test.
    auto* copy = static_cast<isImageSDK::isSliceInfo*>(listener->heard.front().userData);
    ASSERT_NE(copy, nullptr);
    // Either pane may have answered. Comparing with the first one is enough because both were
    // given the same data and open on the same slice.
    const isImageSDK::isSliceInfo* shown = a->getImageActor()->getCurrentSlice();
    ASSERT_EQ(copy->width, shown->width);
    EXPECT_EQ(0, std::memcmp(copy->pixels, shown->getLoadedPixels(),
                             size_t(shown->width) * shown->height * isImageSDK::bytesPerSample(shown->pixelType)));
    // The pixel block is released with free and the record with delete, each in the way it was
    // allocated. The pixels go first because the pointer to them is in the record.
    std::free(copy->pixels);
    delete copy;
    listener->release();
}

TEST_F(ViewerImageTest, RotatingThePlaneKeepsItsCentreAndYAxisAndCarriesTheCamera)
{
    LoadedSeries series;
    isViewerImage* pane = show(series, "axial-hfs");
    ASSERT_EQ(pane->getViewerType(), isViewerImage::VIEWER_TYPE_AXIAL);
    // Both the plane and the camera are copied before the turn; the checks compare the relation
    // between the two and not fixed coordinates.
    const cocos2d::Mat4 before = pane->getPlaneMatrix();
    const isImageSDK::isCameraState camera = cameraOf(pane);
    auto* data = new NSUI::NSNotificationData();
    data->setFloatValue(30.0f);
    pane->onCommand(NSUI::CMD_ROTATE_PLANE, data, nullptr);
    data->release();
    const cocos2d::Mat4 after = pane->getPlaneMatrix();
    EXPECT_LT(column(after, 3).distance(column(before, 3)), 1e-4f) << "the centre stays";
    EXPECT_LT(column(after, 1).distance(column(before, 1)), 1e-5f) << "the y axis stays";
    // A turn about the y axis by 30 degrees leaves an angle of pi / 6 between the old and the new
    // x axis, whose cosine is about 0.866.
    EXPECT_NEAR(column(after, 0).dot(column(before, 0)), std::cos(3.14159265f / 6.0f), 1e-4f) << "x turns 30 degrees";
    const isImageSDK::isCameraState turned = cameraOf(pane);
    // The angle between view direction and plane normal must be the same before and after. A
    // camera left behind would now look at the plane at a slant of 30 degrees.
    EXPECT_NEAR(turned.viewDirection.dot(column(after, 2)), camera.viewDirection.dot(column(before, 2)), 1e-4f)
        << "the camera keeps its pose to the plane";
    EXPECT_NEAR(turned.up.dot(column(after, 1)), camera.up.dot(column(before, 1)), 1e-4f);
    // A turned plane is no longer axial, so the pane changes its type, and the plane name below
    // reads Oblique.
    EXPECT_EQ(pane->getViewerType(), isViewerImage::VIEWER_TYPE_PLANE4);
    NSUI::NSNotificationCenter::getInstance()->postNotification(nullptr, NSUI::CMD_DCM_HIDE_PRIVATE, nullptr, nullptr,
                                                                true);
    deliver(director);
    director.drawAndRead();
    EXPECT_EQ(overlayItem(pane, NSUI::CMD_OVERLAY_PLANE_NAME)->getString(), " Oblique");
    // The count covers what remains after private data are hidden. An item added to the corner
    // texts changes this number.
    EXPECT_EQ(pane->getManager()->getOverlayActor()->getItems().size(), 12u)
        << "the study, series, hospital, patient and description items are left out";
}

TEST_F(ViewerImageTest, SettingTheStoredViewerTypeDoesNothing)
{
    LoadedSeries series;
    isViewerImage* pane = show(series, "axial-hfs");
    // A zoom other than the fitted one serves as the probe: a refit would set it back to 1.
    pane->setZoomRatio(2.0f);
    pane->setViewerType(isViewerImage::VIEWER_TYPE_AXIAL);
    EXPECT_NEAR(pane->getZoomRatio(), 2.0f, 1e-3f) << "no view command, no refit";
    pane->setViewerType(isViewerImage::VIEWER_TYPE_SAGITTAL);
    // Orientation 1 is the sagittal plane, so the new type did reach the image actor.
    EXPECT_EQ(pane->getImageActor()->getOrientation(), 1);
    EXPECT_NEAR(pane->getZoomRatio(), 1.0f, 1e-3f) << "a new plane is fitted";
}

// Reads back the table in use as 256 entries of three bytes, red, green and blue. The result is a
// copy, so it can be kept and compared with a later state.
std::vector<unsigned char> tableOf(isViewerImage* pane)
{
    std::vector<unsigned char> rgb(isActorImage::kColorTableBytes);
    pane->getImageActor()->getClut()->getColorTableRGB(rgb.data());
    return rgb;
}

TEST_F(ViewerImageTest, ColourTablesAndTheirBackgrounds)
{
    {
        SCOPED_TRACE("PT: inverted grey on white");
        LoadedSeries series;
        isViewerImage* pane = show(series, "pt");
        EXPECT_TRUE(pane->isWhiteBackground());
        EXPECT_EQ(tableOf(pane)[0], 255) << "entry 0 is white";
        // At half size the image leaves a border around it, and a point 20 above the bottom edge
        // lies in that border. At the fitted size there would be no ground to look at.
        pane->setZoomRatio(0.5f);
        auto image = director.drawAndRead();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(greyAt(*image, Vec2(kPaneSize / 2.0f, 20.0f)), 255) << "outside the image the ground is white";
        // The ground follows the table: with the plain grey one it goes back to black although the
        // series is still PT.
        pane->setColorTable(isViewerImage::kGreyTableName);
        EXPECT_FALSE(pane->isWhiteBackground());
        pane->removeFromParentAndCleanup(true);
    }
    {
        SCOPED_TRACE("MONOCHROME1 CT with the inverted table keeps black");
        LoadedSeries series;
        isViewerImage* pane = show(series, "mono1");
        EXPECT_EQ(tableOf(pane)[0], 255) << "chosen at binding";
        // An inverted table alone does not whiten the ground. The PT series above gets white and
        // this CT does not, so the modality counts as well.
        pane->setColorTable(isViewerImage::kInverseTableName);
        EXPECT_FALSE(pane->isWhiteBackground());
        pane->removeFromParentAndCleanup(true);
    }
    // One pane serves the remaining blocks, so each starts with the table the block before it left
    // behind.
    LoadedSeries series;
    isViewerImage* pane = show(series, "axial-hfs");
    EXPECT_FALSE(pane->isWhiteBackground());
    EXPECT_EQ(tableOf(pane)[0], 0) << "a CT gets the grey ramp";
    {
        SCOPED_TRACE("Perfusion: its red and blue arrays swapped back");
        pane->setColorTable("Perfusion.plist");
        const std::vector<unsigned char> rgb = tableOf(pane);
        // The first byte of an entry is red and the third is blue. Entry 255 is the top of the
        // scale and entry 51 lies a fifth of the way up, so exchanged colour arrays would fail at
        // both places.
        EXPECT_EQ(rgb[255 * 3], 255);
        EXPECT_EQ(rgb[255 * 3 + 2], 0) << "the top is red";
        EXPECT_EQ(rgb[51 * 3], 0);
        EXPECT_EQ(rgb[51 * 3 + 2], 255) << "the low levels are blue";
    }
    {
        SCOPED_TRACE("a table whose Green has 255 entries changes nothing");
        pane->setColorTable("HotMetal.plist");
        // A known table is kept first, so that the refused one can be shown to leave all 768 bytes
        // alone.
        const std::vector<unsigned char> hot = tableOf(pane);
        EXPECT_EQ(hot[255 * 3 + 1], 255) << "HotMetal ends white";
        EXPECT_EQ(hot[95 * 3 + 1], 0) << "and is red in the middle";
        const std::string path = store->sub("short.plist");
        FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
        // Green is one entry short while Red and Blue are complete. The value 9 throughout would
        // be easy to see if even one of the complete arrays had been taken over before the short
        // one was noticed.
        for (const auto& [key, count] : {std::pair<const char*, int>{"Red", 256}, {"Green", 255}, {"Blue", 256}}) {
            text += std::string("<key>") + key + "</key><array>";
            for (int i = 0; i < count; ++i) {
                text += "<integer>9</integer>";
            }
            text += "</array>";
        }
        std::fputs((text + "</dict></plist>\n").c_str(), file);
        std::fclose(file);
        pane->setColorTable(path);
        EXPECT_EQ(tableOf(pane), hot);
    }
    {
        SCOPED_TRACE("a browser's table with a white first entry whitens the ground");
        std::vector<unsigned char> inverse(isActorImage::kColorTableBytes);
        for (int i = 0; i < 256; ++i) {
            inverse[i * 3] = inverse[i * 3 + 1] = inverse[i * 3 + 2] = static_cast<unsigned char>(255 - i);
        }
        // A table handed over as bytes has no name to judge by, so the ground is decided by its
        // first entry.
        pane->applyColorTable(inverse.data());
        EXPECT_TRUE(pane->isWhiteBackground());
        // The vector from tableOf lives until the end of this statement, so its pointer stays
        // valid during the call. Applying the inverse twice also shows that the ground is set from
        // the table and not switched over each time.
        pane->applyColorTable(tableOf(pane).data()); // still the inverse
        std::vector<unsigned char> ramp(isActorImage::kColorTableBytes);
        for (int i = 0; i < 256; ++i) {
            ramp[i * 3] = ramp[i * 3 + 1] = ramp[i * 3 + 2] = static_cast<unsigned char>(i);
        }
        pane->applyColorTable(ramp.data());
        EXPECT_FALSE(pane->isWhiteBackground());
    }
}

TEST_F(ViewerImageTest, CineButtonsOnlyForAMultiFrameSliceAndThePositionRowOnlyForCrossSections)
{
    // The ultrasound case has the same pixels and geometry as the axial CT, so its missing
    // position row is due to the modality.
    const struct
    {
        const char* folder;
        bool cine;
        bool position;
    } cases[] = {
        {"cine", true, false},
        {"axial-hfs", false, true},
        {"us", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        LoadedSeries series;
        isViewerImage* pane = show(series, c.folder);
        isImageSDK::isActorOverlay* overlay = pane->getManager()->getOverlayActor();
        for (const char* name : {"multi_prior", "multi_status", "multi_next"}) {
            // The buttons exist for every series and only their visibility differs; a null pointer
            // here is a failure even where they must not be seen.
            cocos2d::Node* button = overlay->findItem(name);
            ASSERT_NE(button, nullptr) << name;
            EXPECT_EQ(button->isVisible(), c.cine) << name;
            EXPECT_EQ(button->getParent(), overlay->getRows(isImageSDK::isActorOverlay::kTopRight).back())
                << "in the last top-right row";
        }
        // The position row is left out altogether when it does not apply, so the test searches for
        // it by content id instead of asking whether it is visible.
        bool position = false;
        for (cocos2d::Node* node : overlay->getItems()) {
            // The overlay's items are not all texts, so the cast can give null, which is skipped.
            auto* text = dynamic_cast<isImageSDK::isNodeOverlayText*>(node);
            position = position || (text != nullptr && text->getContentId() == NSUI::CMD_OVERLAY_POSITION);
        }
        EXPECT_EQ(position, c.position);
        pane->removeFromParentAndCleanup(true);
        director.step();
    }
}

TEST_F(ViewerImageTest, DataWithoutSliceRecordsIsShownAsNoData)
{
    isImageSDK::isImageData* empty = isImageSDK::isImageData::create();
    isViewerImage* pane = placePane(scene);
    pane->setImageData(empty);
    // These calls come while there is no slice to describe, and they must pass without reading
    // one.
    pane->postCameraChanged();
    pane->setSliceIndex(0, true);
    deliver(director);
    ASSERT_NE(director.drawAndRead(), nullptr);
    EXPECT_TRUE(pane->getManager()->getOverlayActor()->getItems().empty()) << "no corner texts";
    EXPECT_FALSE(pane->isWhiteBackground());
    EXPECT_EQ(pane->getCurrentFilePath(), "");
    Vec3 point;
    // Without a slice there is no plane for the ray to meet, so the answer is false and the point
    // must not be used.
    EXPECT_FALSE(pane->windowToFocalPlane(Vec2(10, 10), point));
    pane->setImageData(nullptr);
    EXPECT_EQ(pane->getImageData(), nullptr);
    pane->removeFromParentAndCleanup(true);
    // The test holds the reference from create and gives it up last, after the pane has dropped
    // the data and has been removed.
    empty->release();
}

TEST_F(ViewerImageTest, APaneObservesItsCommandsInItsOwnScopeAndTheMenusEverywhere)
{
    isViewerImage* pane = placePane(scene);
    // The comparison covers the order as well as the ids, so a command added, removed or moved in
    // the pane has to be changed here too.
    const std::vector<unsigned int> ids = {9064, 9067, 9085, 9068, 9061, 9065, 9062, 9063, 9066, 9001,
                                           9002, 9035, 9037, 9036, 9022, 9026, 9027, 9028, 9029, 9096,
                                           9008, 9017, 9040, 9041, 9042, 9043, 9044, 9023};
    EXPECT_EQ(pane->getCommandIds(), ids);
    auto* centre = NSUI::NSNotificationCenter::getInstance();
    // Held as a plain pointer, so the conversion to isRenderWindow has to happen here; converting
    // the pane directly could give another address and no observer would be found.
    void* scope = static_cast<isImageSDK::isRenderWindow*>(pane);
    for (unsigned int id : ids) {
        EXPECT_TRUE(centre->hasObserver(id, scope, pane)) << id;
    }
    // These four are observed without a scope, since a menu addresses the panes together and not
    // one of them.
    for (unsigned int id : {NSUI::CMD_DCM_HIDE_PRIVATE, NSUI::CMD_DCM_SHOW_FULL, NSUI::CMD_MAXIMIZE_VIEWER,
                            NSUI::CMD_FAVORITE_VIEWER}) {
        EXPECT_TRUE(centre->hasObserver(id, nullptr, pane)) << id;
    }
    EXPECT_EQ(pane->getViewerType(), isViewerImage::VIEWER_TYPE_NONE);
    EXPECT_NE(pane->getImageInteractor(), nullptr);
    Listener* listener = new Listener();
    listener->listen(NSUI::CMD_VIEWER_CLOSED, nullptr);
    // Read before the removal, which may destroy the pane. The closing message carries the id
    // because a pointer would be of no use to the listener by then.
    const unsigned int id = pane->getRefID();
    pane->removeFromParentAndCleanup(true);
    deliver(director);
    ASSERT_EQ(listener->count(NSUI::CMD_VIEWER_CLOSED), 1);
    EXPECT_EQ(listener->heard.front().uintValue, id);
    listener->release();
}

// A measurement being drawn (an angle that is never complete), and the
// measurement layer that makes it, so that 9045 has something to end.
class OpenAngle : public isImageSDK::isMeasurementActor
{
public:
    // The new object is not put in an autorelease pool, so the caller owns the one reference;
    // AngleLayer gives it back in its destructor.
    static OpenAngle* create()
    {
        auto* made = new OpenAngle();
        made->init();
        made->setSelectedHandle(1);
        return made;
    }
    bool isValid() const override { return true; }
    // Never complete, so the interactor goes on treating it as the measurement in progress after
    // the finger is lifted.
    bool isComplete() const override { return false; }
    void moveActiveHandle(const Vec3&) override {}
    void advanceHandle() override {}
    void commitPoint() override {}
    bool finishPolygon() override { return false; }

protected:
    OpenAngle() : isImageSDK::isMeasurementActor(kAngle) {}
};

// Answers the interactor's requests without a real measurement layer. The other kinds return null,
// so a measurement can come about through the angle tool alone.
class AngleLayer : public isImageSDK::isRenderWindowROILayer
{
public:
    ~AngleLayer() override
    {
        if (angle != nullptr) {
            angle->release();
        }
    }
    void setDataName(const std::string&) override {}
    isImageSDK::isMeasurementActor* pickROI(const Vec3&, const Vec3&) override { return nullptr; }
    isImageSDK::isMeasurementActor* addPointROI(const Vec3&) override { return nullptr; }
    isImageSDK::isMeasurementActor* addAngleROI(const Vec3&) override
    {
        // Made at the first request and handed out again after that, so the layer has a single
        // object to release.
        if (angle == nullptr) {
            angle = OpenAngle::create();
        }
        return angle;
    }
    isImageSDK::isMeasurementActor* addPolygonROI(const Vec3&, const Vec3&) override { return nullptr; }
    isImageSDK::isMeasurementActor* addLineOrCircleROI(isImageSDK::isMeasurementActor::Kind, const Vec3&) override
    {
        return nullptr;
    }
    // Counts the calls and deletes nothing, so the test can tell letting go of the drawn angle
    // from removing a measurement.
    void removeROI(isImageSDK::isMeasurementActor*) override { ++removed; }

    OpenAngle* angle = nullptr;
    int removed = 0;
};

// The maker is a plain function without arguments, so the layer of the running test reaches the
// managers through this pointer.
AngleLayer* gAngleLayer = nullptr;

class LayeredManager : public isImageSDK::isActorManager
{
public:
    static isImageSDK::isRenderWindowActors* make()
    {
        auto* manager = new LayeredManager();
        manager->init();
        return manager;
    }
    // Null until the manager belongs to a window, so the layer is not offered to a manager that is
    // still being set up.
    isImageSDK::isRenderWindowROILayer* getROIActor() override { return getWindow() != nullptr ? gAngleLayer : nullptr; }
};

TEST_F(ViewerImageTest, RemovingAnUnknownMeasurementStillEndsTheOneBeingDrawn)
{
    AngleLayer layer;
    gAngleLayer = &layer;
    // The maker has to be in place before show creates the pane, because the pane's manager comes
    // from it.
    isImageSDK::isRenderWindowActors::setMaker(&LayeredManager::make);
    LoadedSeries series;
    isViewerImage* pane = show(series, "axial-hfs");
    // The touch owner is shared by all interactors. An owner left by an earlier test could keep
    // this pane from getting the touch.
    isImageSDK::isInteractorBase::resetTouchOwner();
    post(pane, NSUI::CMD_ROI_ANGLE, "");
    deliver(director);
    isImageSDK::isInteractorImage* interactor = pane->getImageInteractor();
    ASSERT_EQ(interactor->getInteractionMode(), isImageSDK::isInteractorImage::kAngle);
    // Time is moved by hand, so the touch lasts exactly 0.4 seconds however slowly the test runs.
    cocos2d::Clock::advance(1.0);
    cocos2d::Touch finger;
    finger.setTouchInfo(1, 200.0f, 300.0f);
    pane->onTouchesBegan({&finger}, nullptr);
    cocos2d::Clock::advance(0.4);
    pane->onTouchesEnded({&finger}, nullptr);
    ASSERT_NE(interactor->getCurrentROI(), nullptr) << "an angle is being drawn";
    auto* data = new NSUI::NSNotificationData();
    // An id that belongs to no measurement: the lookup finds nothing, yet the angle in progress
    // must still be ended.
    data->setUintValue(987654u);
    // As the multi-pane viewer hands it on.
    pane->onCommand(NSUI::CMD_ROI_REMOVE, data, nullptr);
    data->release();
    EXPECT_EQ(interactor->getCurrentROI(), nullptr) << "the measurement being drawn is let go";
    EXPECT_EQ(layer.removed, 0) << "no measurement has that id";
    // The pane goes while the layer on the stack is still alive, since its manager reaches the
    // layer through the global pointer.
    pane->removeFromParentAndCleanup(true);
    director.step(2);
    isImageSDK::isInteractorBase::resetTouchOwner();
    // The maker is shared by the whole process. The usual one is put back so that later tests get
    // ordinary managers.
    isImageSDK::isActorManager::installMaker();
    gAngleLayer = nullptr;
}

} // namespace
