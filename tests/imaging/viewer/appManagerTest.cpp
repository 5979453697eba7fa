// test-labels: gl
// The layout manager on synthetic volumes and a one-slice series: the pane
// geometry of each layout mode, the fallback of a series to one plain pane,
// the plane type of a slice, and what a user sees in layouts 3 and 5.
#include "MultiFixture.h"
#include "ViewerSceneFixture.h"

#include "isActorVR.h"
#include "isSliceInfo.h"
#include "isViewerImage.h"

#include "2d/Scene.h"

#include <memory>

using namespace panefixture;
using namespace multifixture;
using isImageSDK::appManager;
using isImageSDK::isViewer;
using cocos2d::Rect;
using cocos2d::Vec3;
using testing_support::OffscreenDirector;

namespace {

class AppManagerTest : public testing_support::ViewerSceneFixture
{
protected:
    AppManagerTest() : ViewerSceneFixture(cocos2d::Size(1024, 768)) {}

    static void SetUpTestSuite()
    {
        store = new Store();
        made = makeSeries(store->sub("ct"), 24, 48, "axial") && makeSeries(store->sub("sag"), 6, 32, "sagittal") &&
               makeSeries(store->sub("one"), 1, 48, "axial") && makeSeries(store->sub("bead"), 60, 128, "axial", true);
    }
    static void TearDownTestSuite()
    {
        delete store;
        store = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(made) << "the synthetic series could not be made";
        ASSERT_NO_FATAL_FAILURE(ViewerSceneFixture::SetUp());
        screen = cocos2d::Node::create();
        scene->addChild(screen);
        director.step();
    }
    void TearDown() override
    {
        if (manager != nullptr) {
            manager->release();
            manager = nullptr;
        }
        ViewerSceneFixture::TearDown();
    }

    // A manager whose viewer the screen node holds, as the viewer screen does.
    appManager* open(isImageSDK::isImageData* data, const Rect& area, int mode)
    {
        if (manager == nullptr) {
            manager = appManager::create();
            manager->retain();
        }
        manager->openImageData(data, area, mode);
        if (manager->getViewer() != nullptr && manager->getViewer()->getParent() == nullptr) {
            screen->addChild(manager->getViewer());
        }
        return manager;
    }

    static Store* store;
    static bool made;
    cocos2d::Node* screen = nullptr;
    appManager* manager = nullptr;
};

Store* AppManagerTest::store = nullptr;
bool AppManagerTest::made = true;

struct Pane
{
    int type;
    Rect rect;
};

std::vector<Pane> panes(isViewerMulti* multi)
{
    std::vector<Pane> out;
    for (KeyViewProperty* slot : walk(multi)) {
        cocos2d::Node* node = nodeOf(slot);
        out.push_back({slot->getViewerType(), Rect(node->getPosition(), node->getContentSize())});
    }
    return out;
}

std::string describe(const std::vector<Pane>& list)
{
    std::string text;
    for (const Pane& p : list) {
        text += std::to_string(p.type) + "@(" + std::to_string(int(p.rect.origin.x)) + "," +
                std::to_string(int(p.rect.origin.y)) + " " + std::to_string(int(p.rect.size.width)) + "x" +
                std::to_string(int(p.rect.size.height)) + ") ";
    }
    return text;
}

} // namespace

TEST_F(AppManagerTest, LayoutModesPlaceTheirPanes)
{
    LoadedSeries ct;
    ASSERT_TRUE(ct.load(store->sub("ct"), director));
    const struct
    {
        int mode;
        float width, height;
        const char* expected;
    } cases[] = {
        {1, 800, 600, "1@(0,0 800x600) "},
        {3, 800, 600, "1@(0,302 398x298) 3@(402,302 398x298) 5@(402,0 398x298) 2@(0,0 398x298) "},
        {4, 800, 600, "1@(0,302 398x298) 2@(0,0 398x298) 3@(402,0 398x600) "},
        {5, 908, 600, "1@(0,0 300x600) 2@(302,0 300x600) 3@(608,0 300x600) "},
        {6, 800, 600, "0@(0,0 800x600) "},
        {9, 800, 600, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        // The area of the last open stays: setLayout rebuilds in it.
        open(ct.data(), Rect(10, 20, c.width, c.height), 6);
        manager->setLayout(c.mode);
        EXPECT_EQ(describe(panes(manager->getViewer())), c.expected);
        EXPECT_EQ(manager->getViewer()->getPosition(), cocos2d::Vec2(10, 20)) << "at the area's origin";
    }

    manager->setLayout(5);
    std::vector<KeyViewProperty*> slots = walk(manager->getViewer());
    ASSERT_EQ(slots.size(), 3u);
    EXPECT_EQ(browserOf(slots[0])->getRows(), 2) << "only the axial column is tiled two by one";
    EXPECT_EQ(browserOf(slots[1])->getRows() * browserOf(slots[1])->getColumns(), 1);
    EXPECT_EQ(browserOf(slots[2])->getRows() * browserOf(slots[2])->getColumns(), 1);

    manager->setLayout(2);
    slots = walk(manager->getViewer());
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0]->getViewerType(), isViewer::VIEWER_TYPE_AXIAL);
    EXPECT_EQ(browserOf(slots[0])->getRows(), 2);
    EXPECT_EQ(browserOf(slots[0])->getColumns(), 2);
}

TEST_F(AppManagerTest, OpeningAddsAndTheFirstOpenMakesTheViewer)
{
    LoadedSeries ct, sag;
    ASSERT_TRUE(ct.load(store->sub("ct"), director));
    ASSERT_TRUE(sag.load(store->sub("sag"), director));

    appManager* fresh = appManager::create();
    fresh->retain();
    fresh->setLayout(3);
    EXPECT_EQ(fresh->getViewer(), nullptr) << "setLayout before openImageData does nothing";
    fresh->release();

    open(ct.data(), Rect(5, 6, 400, 300), 1);
    isViewerMulti* multi = manager->getViewer();
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(multi->getLocalZOrder(), appManager::kViewerZOrder);
    EXPECT_EQ(multi->getPosition(), cocos2d::Vec2(5, 6));
    EXPECT_EQ(multi->getContentSize(), cocos2d::Size(400, 300));
    open(sag.data(), Rect(5, 6, 400, 300), 1);
    EXPECT_EQ(manager->getViewer(), multi) << "one viewer for every open";
    EXPECT_EQ(describe(panes(multi)), "1@(0,0 400x300) 2@(0,0 400x300) ")
        << "the second open adds a pane of its own slice's plane beside the first";
    EXPECT_EQ(multi->getSlotCount(), 2) << "two data, two keys";
    EXPECT_EQ(manager->getImageData(), sag.data());

    // cleanup releases the viewer once; the screen's reference keeps it.
    const unsigned int before = multi->getReferenceCount();
    manager->cleanup();
    EXPECT_EQ(manager->getViewer(), nullptr);
    EXPECT_EQ(multi->getReferenceCount(), before - 1);
    manager->cleanup();
    EXPECT_EQ(multi->getReferenceCount(), before - 1) << "a second cleanup releases nothing more";
}

// The fault this guards: a series opened in modes 2-5 ended in an empty
// viewer (its type-0 pane removed by the layout, whose plane and volume
// panes refuse a series), and mode 1 likewise through its slice's type.
TEST_F(AppManagerTest, ASeriesGetsOnePlainPaneInEveryMode)
{
    LoadedSeries one;
    ASSERT_TRUE(one.load(store->sub("one"), director));
    one.data()->updateGeometry();
    ASSERT_FALSE(one.data()->isVolume());
    for (int mode = 1; mode <= 6; ++mode) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        if (manager != nullptr) {
            manager->getViewer()->removeAllViewers();
        }
        open(one.data(), Rect(0, 0, 800, 600), mode);
        EXPECT_EQ(describe(panes(manager->getViewer())), "0@(0,0 800x600) ") << "openImageData";
        manager->setLayout(mode);
        EXPECT_EQ(describe(panes(manager->getViewer())), "0@(0,0 800x600) ") << "setLayout";
        isViewerBrowser* browser = browserOf(walk(manager->getViewer()).front());
        EXPECT_EQ(browser->getRows() * browser->getColumns(), mode == 2 ? 4 : 1);
    }
}

TEST_F(AppManagerTest, ThePlaneOfASliceFromItsRowAndColumn)
{
    // World frame of a head-first supine patient: x to the left, y
    // superior, z anterior.
    const struct
    {
        Vec3 row, column;
        int type;
    } cases[] = {
        {{1, 0, 0}, {0, 0, -1}, 1},     // left, posterior
        {{-1, 0, 0}, {0, 0, 1}, 1},     // right, anterior
        {{0, 0, -1}, {0, -1, 0}, 2},    // posterior, inferior
        {{0, 0, 1}, {0, 1, 0}, 2},      // anterior, superior
        {{1, 0, 0}, {0, -1, 0}, 3},     // left, inferior
        {{0.96f, 0.28f, 0}, {0.8f, 0, 0.6f}, 0}, // both mostly left-right
        {{0.9f, 0.3f, 0.3f}, {0.3f, 0.9f, 0.3f}, 3},
    };
    for (const auto& c : cases) {
        isImageSDK::isSliceInfo slice;
        slice.sliceToWorld = cocos2d::Mat4::IDENTITY;
        const Vec3 row = c.row.getNormalized();
        const Vec3 column = c.column.getNormalized();
        slice.sliceToWorld.m[0] = row.x;
        slice.sliceToWorld.m[1] = row.y;
        slice.sliceToWorld.m[2] = row.z;
        slice.sliceToWorld.m[4] = column.x;
        slice.sliceToWorld.m[5] = column.y;
        slice.sliceToWorld.m[6] = column.z;
        EXPECT_EQ(appManager::viewerTypeFromSlice(&slice), c.type)
            << "row " << c.row.x << "," << c.row.y << "," << c.row.z;
    }
    EXPECT_EQ(appManager::viewerTypeFromSlice(nullptr), 0);
}

// What a user sees: a volume with a bead near the patient's right, anterior
// and superior faces in layout 3, then layout 5, on a 1024 x 768 area. With
// every plane through the bead, it sits top left in each 2D view (every
// view is radiological: right on the left, anterior or superior up) and in
// the front view of the volume rendering.
TEST_F(AppManagerTest, TheBeadInLayoutsThreeAndFive)
{
    LoadedSeries bead;
    ASSERT_TRUE(bead.load(store->sub("bead"), director));
    // As the viewer screen does: one pane while the series loads, the view
    // mode once it is in.
    open(bead.data(), Rect(0, 0, 1024, 768), appManager::LAYOUT_MODE_SINGLE);
    director.step();
    manager->setLayout(appManager::LAYOUT_MODE_GRID_MPR_VR);
    isViewerMulti* multi = manager->getViewer();
    int best = 0;
    for (KeyViewProperty* slot : walk(multi)) {
        if (isViewerVR* volume = isViewerMulti::volumeOf(slot)) {
            volume->getVRActor()->setShownHook([&](const isImageSDK::isVRRenderRequest&, bool isBest) { best += isBest; });
        }
    }
    const Vec3 centre = voxel(bead.data(), 9.0f, 9.0f, 50.0f);
    for (KeyViewProperty* slot : walk(multi)) {
        if (isViewerBrowser* browser = browserOf(slot)) {
            browser->setFocalPoint(centre);
        }
    }
    deliver(director, 30);
    ASSERT_TRUE(director.waitUntil([&]() { return best > 0; }, 60000, "a best volume frame"));
    std::unique_ptr<cocos2d::Image> image = director.drawAndRead();
    ASSERT_NE(image, nullptr);
    OffscreenDirector::writePng(*image, "layout3_bead.png");
    for (KeyViewProperty* slot : walk(multi)) {
        isViewerBrowser* browser = browserOf(slot);
        if (browser == nullptr) {
            continue;
        }
        SCOPED_TRACE(slot->getViewerType());
        isImageSDK::isViewerImage* pane = browser->getFocusedPane();
        const cocos2d::Vec2 at = scenePoint(slot, centre);
        const Rect rect(browser->getPosition(), browser->getContentSize());
        EXPECT_LT(at.x, rect.getMidX()) << "left";
        EXPECT_GT(at.y, rect.getMidY()) << "top";
        EXPECT_TRUE(rect.containsPoint(at));
        // Beside the cross lines' gap, on the bead (3 voxels of 0.8 mm).
        const cocos2d::Vec2 off = scenePoint(slot, centre + Vec3(0.3f, 0.3f, 0.3f));
        EXPECT_GT(grey(OffscreenDirector::pixelAt(*image, int(off.x), int(off.y))), 200) << "the bead is white";
        EXPECT_NE(pane->getImageActor(), nullptr);
    }

    manager->setLayout(appManager::LAYOUT_MODE_THREE_COLUMNS);
    deliver(director, 30);
    image = director.drawAndRead();
    ASSERT_NE(image, nullptr);
    OffscreenDirector::writePng(*image, "layout5_bead.png");
    const std::vector<KeyViewProperty*> columns = walk(multi);
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(browserOf(columns[0])->getPanes().size(), 2u);
    for (KeyViewProperty* slot : columns) {
        EXPECT_EQ(nodeOf(slot)->getContentSize().height, 768.0f);
    }
    const cocos2d::Color4B clear(233, 239, 249, 255);
    // Columns 338 wide: gaps 2 and 6 wide.
    EXPECT_EQ(OffscreenDirector::pixelAt(*image, 339, 400), clear) << "the first gap";
    EXPECT_EQ(OffscreenDirector::pixelAt(*image, 682, 400), clear) << "the second gap";
}

// The fault this guards: a viewer filled before it enters the scene is laid
// out again on the way in, and each refit aimed the camera from beside the
// volume's centre at the pane's middle slice; past that eye the axial pane
// was seen from the head, the bead top right. Filled here before the screen
// holds it, as a screen that opens straight into layout 3 does.
TEST_F(AppManagerTest, LayoutThreeFilledBeforeItEntersTheSceneIsRadiological)
{
    LoadedSeries bead;
    ASSERT_TRUE(bead.load(store->sub("bead"), director));
    int dims[3];
    bead.data()->getDimensions(dims);
    const Vec3 point = voxel(bead.data(), 9.0f, 9.0f, float(dims[2] - 10));
    manager = appManager::create();
    manager->retain();
    manager->openImageData(bead.data(), Rect(0, 0, 1024, 768), appManager::LAYOUT_MODE_GRID_MPR_VR);
    isViewerMulti* multi = manager->getViewer();
    ASSERT_NE(multi, nullptr);
    ASSERT_EQ(multi->getParent(), nullptr);
    screen->addChild(multi);
    deliver(director, 30);
    const struct
    {
        int type;
        const char* letters;
    } planes[] = {
        {isViewer::VIEWER_TYPE_AXIAL, "A/L/P/R"},
        {isViewer::VIEWER_TYPE_CORONAL, "S/L/I/R"},
        {isViewer::VIEWER_TYPE_SAGITTAL, "S/P/I/A"},
    };
    int checked = 0;
    for (KeyViewProperty* slot : walk(multi)) {
        for (const auto& plane : planes) {
            if (slot->getViewerType() != plane.type) {
                continue;
            }
            SCOPED_TRACE(plane.letters);
            ++checked;
            isImageSDK::isViewerImage* pane = browserOf(slot)->getFocusedPane();
            EXPECT_TRUE(looksRadiologically(pane, plane.type));
            EXPECT_EQ(quadrantOf(pane, point), "top left");
            EXPECT_EQ(edgeLetters(pane), plane.letters);
        }
    }
    EXPECT_EQ(checked, 3) << "an axial, a coronal and a sagittal pane";

    // On screen, every plane through the bead: white, top left in each.
    for (KeyViewProperty* slot : walk(multi)) {
        if (isViewerBrowser* browser = browserOf(slot)) {
            browser->setWindowLevel(400.0f, 40.0f);
            browser->setFocalPoint(point);
        }
    }
    deliver(director, 30);
    std::unique_ptr<cocos2d::Image> image = director.drawAndRead();
    ASSERT_NE(image, nullptr);
    OffscreenDirector::writePng(*image, "layout3_filled_first_bead.png");
    for (KeyViewProperty* slot : walk(multi)) {
        isViewerBrowser* browser = browserOf(slot);
        if (browser == nullptr) {
            continue;
        }
        SCOPED_TRACE(slot->getViewerType());
        const cocos2d::Vec2 at = scenePoint(slot, point);
        const Rect rect(browser->getPosition(), browser->getContentSize());
        EXPECT_LT(at.x, rect.getMidX()) << "left";
        EXPECT_GT(at.y, rect.getMidY()) << "top";
        // Beside the cross lines' gap, on the bead (3 voxels of 0.8 mm).
        const cocos2d::Vec2 off = scenePoint(slot, point + Vec3(0.3f, 0.3f, 0.3f));
        EXPECT_GT(grey(OffscreenDirector::pixelAt(*image, int(off.x), int(off.y))), 200) << "the bead is white";
    }
}
