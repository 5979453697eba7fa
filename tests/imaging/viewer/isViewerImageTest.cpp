// test-labels: gl
// The image pane on screen: orientation of every series kind, head first and
// feet first; the front views; slice paging and the camera; the commands
// through the notification ids; corner texts and colour tables.
#include "isViewerImage.h"

#include "isActorCrossLine.h"
#include "isCamera.h"
#include "isInteractorImage.h"
#include "isNodeLine.h"
#include "isSliceInfo.h"

#include "PaneFixture.h"

#include "NotificationIds.h"
#include "UIJson.h"

#include "2d/Scene.h"
#include "base/Director.h"
#include "base/Scheduler.h"

#include <cmath>

using namespace panefixture;
using isImageSDK::isActorImage;
using isImageSDK::isViewerImage;
using cocos2d::Vec2;
using cocos2d::Vec3;
using testing_support::OffscreenDirector;

namespace {

constexpr float kMarkerCentre = -1012.0f;
constexpr float kMarkerWidth = 24.0f;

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

std::string folderOf(const SeriesKind& kind)
{
    return std::string(kind.orient) + (kind.feetFirst ? "-ffs" : "-hfs");
}

Vec3 column(const cocos2d::Mat4& m, int c)
{
    return Vec3(m.m[c * 4], m.m[c * 4 + 1], m.m[c * 4 + 2]);
}

// World point of a voxel (column, row, slice) of a volume.
Vec3 voxel(isImageSDK::isImageData* data, float col, float row, float slice)
{
    float spacing[3];
    data->getSpacing(spacing);
    Vec3 out;
    data->getImageToWorld().transformPoint(Vec3(col * spacing[0], row * spacing[1], slice * spacing[2]), &out);
    return out;
}

std::string pointJson(const Vec3& p)
{
    std::string json;
    NSUI::UIJson::setFloat(json, "x", p.x);
    NSUI::UIJson::setFloat(json, "y", p.y);
    NSUI::UIJson::setFloat(json, "z", p.z);
    return json;
}

void post(isViewerImage* pane, unsigned int id, const std::string& json)
{
    NSUI::NSNotificationCenter::getInstance()->postStringNotification(
        nullptr, id, json, static_cast<isImageSDK::isRenderWindow*>(pane), true);
}

class ViewerImageTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        store = new Store();
        for (const char* orient : {"axial", "coronal", "sagittal"}) {
            const std::string hfs = store->sub(std::string(orient) + "-hfs");
            made = made && makeSeries(hfs, 20, 64, orient) && makeFeetFirst(hfs, store->sub(std::string(orient) + "-ffs"));
        }
        made = made && makeSeries(store->sub("bead"), 60, 128, "axial", true);
    }
    static void TearDownTestSuite()
    {
        delete store;
        store = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(made) << "the synthetic series could not be made";
        ASSERT_TRUE(director.isReady()) << "no offscreen GL window";
        isImageSDK::isActorManager::installMaker();
        scene = director.startScene();
        director.step();
    }
    void TearDown() override
    {
        if (scene != nullptr) {
            scene->removeAllChildrenWithCleanup(true);
        }
        director.step(2);
        NSUI::NSNotificationCenter::destroyInstance();
    }

    // A pane showing the series, window set, letters and texts delivered.
    isViewerImage* show(LoadedSeries& series, const std::string& folder)
    {
        EXPECT_TRUE(series.load(store->sub(folder), director));
        isViewerImage* pane = placePane(scene);
        pane->setImageData(series.data());
        pane->getImageActor()->setWindow(kMarkerWidth, kMarkerCentre);
        deliver(director);
        return pane;
    }

    static Store* store;
    static bool made;
    OffscreenDirector director{cocos2d::Size(kPaneSize, kPaneSize)};
    cocos2d::Scene* scene = nullptr;
};

Store* ViewerImageTest::store = nullptr;
bool ViewerImageTest::made = true;

// The fault this guards: the camera's up vector was the opposite of the
// anterior (or superior) edge, turning every view half a turn.
TEST_F(ViewerImageTest, EverySeriesKindShowsItsFirstPixelTopLeftWithRadiologicalLetters)
{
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
        const Vec2 marker = windowPoint(pane, slice->getPosition() + inside);
        EXPECT_LT(marker.x, kPaneSize * 0.25f) << "the first pixel lies on the left";
        EXPECT_GT(marker.y, kPaneSize * 0.75f) << "the first pixel lies at the top (y from the bottom)";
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
    const View views[] = {
        {"coronal", NSUI::CMD_VIEW_CORONAL, voxel(data, 0.3f, 0, 0) - voxel(data, 0, 0, 0)},
        {"sagittal", NSUI::CMD_VIEW_SAGITTAL, voxel(data, 0, 0.3f, 0) - voxel(data, 0, 0, 0)},
    };
    for (const View& view : views) {
        SCOPED_TRACE(view.name);
        pane->onCommand(view.command, nullptr, nullptr);
        post(pane, NSUI::CMD_CURSOR_POSITION, pointJson(voxel(data, 0, 0, 0)));
        deliver(director);
        pane->getImageActor()->setWindow(kMarkerWidth, kMarkerCentre);
        auto image = director.drawAndRead();
        ASSERT_NE(image, nullptr);
        OffscreenDirector::writePng(*image, std::string("front-") + view.name + ".png");
        const Vec2 low = windowPoint(pane, voxel(data, 0, 0, 2) + view.nudge);
        const Vec2 high = windowPoint(pane, voxel(data, 0, 0, 17) + view.nudge);
        EXPECT_LT(low.x, kPaneSize * 0.1f) << "the line runs down the left edge";
        EXPECT_LT(high.x, kPaneSize * 0.1f) << "the line runs down the left edge";
        EXPECT_GT(high.y, low.y + kPaneSize * 0.5f) << "superior is up";
        EXPECT_GT(greyAt(*image, high), greyAt(*image, low) + 100) << "brighter towards the top";
        EXPECT_LT(greyAt(*image, low), 100) << "the low end of the line is dark";
    }
    EXPECT_EQ(edgeLetters(pane), "S/P/I/A");
}

TEST_F(ViewerImageTest, AtTheSoftTissueWindowTheSphereIsWhiteAndTheBodyMidGrey)
{
    LoadedSeries series;
    isViewerImage* pane = show(series, "axial-hfs");
    pane->getImageActor()->setWindow(400.0f, 40.0f);
    auto image = director.drawAndRead();
    ASSERT_NE(image, nullptr);
    isImageSDK::isImageData* data = series.data();
    const int slice = pane->getImageActor()->getSliceIndex();
    // 64 pixels of 0.8 mm: the sphere's radius is 12.8 mm, the body's 23 mm.
    EXPECT_EQ(greyAt(*image, windowPoint(pane, voxel(data, 31.5f, 31.5f, float(slice)))), 255);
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
        post(pane, NSUI::CMD_CURSOR_POSITION, pointJson(bead));
        deliver(director);
        pane->getImageActor()->setWindow(400.0f, 40.0f);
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
        auto bare = director.drawAndRead();
        pane->getManager()->getOverlayActor()->setTextVisible(true);
        ASSERT_NE(bare, nullptr);
        EXPECT_EQ(greyAt(*bare, p), 255) << "the bead is white";
        EXPECT_EQ(edgeLetters(pane), view.letters);
        EXPECT_EQ(overlayItem(pane, NSUI::CMD_OVERLAY_PLANE_NAME)->getString(), view.plane);
        EXPECT_EQ(overlayItem(pane, NSUI::CMD_OVERLAY_EXAM)->getString(), " Ex:1");
        EXPECT_EQ(overlayItem(pane, NSUI::CMD_OVERLAY_SERIES)->getString(), " Se:2");
        EXPECT_EQ(overlayItem(pane, NSUI::CMD_OVERLAY_EDGE_3)->getString(), "Scout^Phantom ");
        EXPECT_EQ(overlayItem(pane, NSUI::CMD_OVERLAY_EDGE_4)->getString(), "O 19700101 ");
        EXPECT_EQ(overlayItem(pane, NSUI::CMD_OVERLAY_TEXT_9083)->getString(), "axial 2.5mm ");
        EXPECT_NE(overlayItem(pane, NSUI::CMD_OVERLAY_POSITION)->getString(), " ") << "the slice position";
        isImageSDK::isActorCrossLine* crossLine = pane->getManager()->getCrossLineActor();
        EXPECT_TRUE(crossLine->isLinesShown());
        EXPECT_EQ(crossLine->getColorIndex(), pane->getImageActor()->getOrientation());
    }
}

} // namespace
