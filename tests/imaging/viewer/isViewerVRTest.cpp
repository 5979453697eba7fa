// test-labels: gl
// The volume viewer on synthetic volumes: the six standard views for head-
// first and feet-first data, its render modes and colour tables, rotation
// playback, maximising and parking, the current-pane highlight, and what it
// draws.
#include "isViewerVR.h"

#include "isActorCrossLine.h"
#include "isActorManager.h"
#include "isActorOverlay.h"
#include "isActorVR.h"
#include "isCamera.h"
#include "isInteractorTrackVR.h"
#include "isNodeOverlayText.h"
#include "isOrientationLabels.h"
#include "isPlaybackClock.h"
#include "isSliceInfo.h"
#include "isVRRenderRequest.h"
#include "isVRSprite.h"
#include "vrRayCaster.h"
#include "vrSpaceLeapingBase.h"

#include "NotificationRecorder.h"
#include "PaneFixture.h"
#include "ViewerSceneFixture.h"

#include "NotificationIds.h"
#include "UIJson.h"

#include "base/Director.h"
#include "base/Scheduler.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace panefixture;
using isImageSDK::isViewerVR;
using cocos2d::Vec2;
using cocos2d::Vec3;
using testing_support::OffscreenDirector;

namespace {

constexpr int kSize = 512;
constexpr float kBestWaitMs = 60000;

// The last texts and ids heard in one scope.
using Listener = testing_support::NotificationRecorder;

NSUI::NSNotificationData* intData(int value)
{
    auto* data = new NSUI::NSNotificationData();
    data->setIntValue(value);
    return data;
}

void command(isViewerVR* viewer, unsigned int id, int value = 0, cocos2d::Ref* sender = nullptr)
{
    NSUI::NSNotificationData* data = intData(value);
    viewer->onCommand(id, data, sender);
    data->release();
}

// The anatomical letter of a world direction for the data's patient position.
char letterOf(isImageSDK::isImageData* data, const Vec3& direction)
{
    char letters[isImageSDK::kOrientationLabelCount];
    isImageSDK::getOrientationLabels(data->getPatientPosture(), data->getPatientDirection(), direction, Vec3(0, 0, 0), letters);
    return letters[0];
}

// The world point of a voxel (column, row, slice) of a volume.
Vec3 voxel(isImageSDK::isImageData* data, float col, float row, float slice)
{
    float spacing[3];
    data->getSpacing(spacing);
    Vec3 out;
    data->getImageToWorld().transformPoint(Vec3(col * spacing[0], row * spacing[1], slice * spacing[2]), &out);
    return out;
}

// A colour table with the red ramp only.
std::string writeRedRamp(const std::string& path)
{
    std::ofstream file(path);
    const auto array = [](const char* name, bool ramp) {
        std::string text = std::string("<key>") + name + "</key><array>";
        for (int i = 0; i < 256; ++i) {
            text += "<string>" + std::to_string(ramp ? i : 0) + "</string>";
        }
        return text + "</array>";
    };
    file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" << array("Red", true)
         << array("Green", false) << array("Blue", false) << "</dict></plist>\n";
    return path;
}

// Whether a pixel of the pane may belong to an orientation letter (drawn in
// white at the middle of each edge).
bool onEdgeLetter(int x, int y)
{
    constexpr int kLetterBox = 40;
    const bool middleX = std::abs(x - kSize / 2) < kLetterBox;
    const bool middleY = std::abs(y - kSize / 2) < kLetterBox;
    return (middleX && (y < kLetterBox || y >= kSize - kLetterBox)) ||
           (middleY && (x < kLetterBox || x >= kSize - kLetterBox));
}

// What a renderer of its own draws for a frame the viewer showed: the best
// renderer's table and mode, the given window, the frame's view.
struct AloneFrame
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> image;
};

AloneFrame renderAlone(const isImageSDK::vrVolumeInfo& info, const isImageSDK::isVRCameraSnapshot& view,
                       isImageSDK::vrRayCaster& best, float width, float level)
{
    isImageSDK::vrRayCaster reference;
    EXPECT_TRUE(reference.setVolume(&info));
    reference.setInterpolation(isImageSDK::vrInterpolation::Trilinear);
    reference.setResolutionFactor(1.0f);
    reference.setTargetFrameMs(isImageSDK::isActorVR::kBestFrameMs);
    reference.setWindow(width, level);
    unsigned char table[768];
    best.getColorTable(table);
    reference.setColorTable(table);
    reference.setRenderMode(best.getRenderMode());
    isImageSDK::isCamera* standIn = isImageSDK::isCamera::create();
    standIn->retain();
    view.applyTo(*standIn);
    reference.setCamera(standIn, false);
    reference.renderFrame();
    AloneFrame frame;
    frame.width = reference.getWidth();
    frame.height = reference.getHeight();
    frame.image.assign(reference.getImage(), reference.getImage() + static_cast<size_t>(frame.width) * frame.height * 3);
    reference.setVolume(nullptr);
    standIn->release();
    return frame;
}

isImageSDK::vrVolumeInfo volumeInfoOf(isImageSDK::isImageData* data)
{
    isImageSDK::vrVolumeInfo info;
    info.voxels = data->getScalarPointer();
    data->getDimensions(info.dimensions);
    data->getSpacing(info.spacingMm);
    info.pixelType = data->getPixelType();
    info.modelMatrix = data->getImageToWorld();
    return info;
}

// A volume of the source's geometry and slice metadata, stored under a
// per-buffer limit, its pixels copied only with withPixels (otherwise every
// slice waits for its pixels, as while the loader fills them). The caller
// releases it.
isImageSDK::isImageData* copyVolume(isImageSDK::isImageData* source, uint64_t bufferLimit, bool withPixels)
{
    isImageSDK::isImageData* copy = isImageSDK::isImageData::create();
    copy->setBufferLimitBytes(bufferLimit);
    int dims[3];
    float spacing[3];
    source->getDimensions(dims);
    source->getSpacing(spacing);
    EXPECT_TRUE(copy->allocateVolume(dims, spacing, source->getPixelType(), source->getPatientPosture(),
                                     source->getPatientDirection(), source->getImageToWorld()));
    for (int z = 0; z < dims[2] && z < static_cast<int>(copy->peekSliceCount()); ++z) {
        isImageSDK::isSliceInfo* slice = copy->peekSlice(z);
        slice->copyFrom(*source->peekSlice(z));
        if (withPixels) {
            std::memcpy(slice->pixels, source->peekSlice(z)->pixels, slice->getByteCount());
        } else {
            slice->pixelsLoaded.store(false);
        }
    }
    return copy;
}

class ViewerVRTest : public testing_support::ViewerSceneFixture
{
protected:
    ViewerVRTest() : ViewerSceneFixture(cocos2d::Size(kSize, kSize)) {}

    static void SetUpTestSuite()
    {
        store = new Store();
        made = makeSeries(store->sub("small"), 20, 64, "axial", true) &&
               makeFeetFirst(store->sub("small"), store->sub("small-ffs")) &&
               makeSeries(store->sub("bead"), 60, 128, "axial", true) &&
               run("mkdir -p " + store->sub("pt") + " && cp " + store->sub("small") + "/*.dcm " + store->sub("pt") +
                   "/ && dcmodify -nb -m \"(0008,0060)=PT\" " + store->sub("pt") + "/*.dcm");
    }
    static void TearDownTestSuite()
    {
        delete store;
        store = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(made) << "the synthetic volumes could not be made";
        ASSERT_NO_FATAL_FAILURE(ViewerSceneFixture::SetUp());
    }

    isViewerVR* place(float size = kSize, const Vec2& position = Vec2::ZERO)
    {
        isViewerVR* viewer = isViewerVR::create();
        viewer->setPosition(position);
        viewer->setContentSize(cocos2d::Size(size, size));
        scene->addChild(viewer);
        return viewer;
    }

    // A viewer in mode 5 given data, window 400/40; its volume actor.
    isImageSDK::isActorVR* composite(isImageSDK::isImageData* data)
    {
        isViewerVR* viewer = place();
        viewer->setMode5();
        viewer->setImageData(data);
        viewer->setWindowLevel(400.0f, 40.0f);
        return viewer->getVRActor();
    }

    // A viewer in mode 5 showing the volume, its frames counted.
    isViewerVR* show(LoadedSeries& series, const std::string& folder)
    {
        EXPECT_TRUE(series.load(store->sub(folder), director));
        isViewerVR* viewer = place();
        viewer->setMode5();
        viewer->setImageData(series.data());
        if (viewer->getVRActor() != nullptr) {
            viewer->getVRActor()->setShownHook(
                [this](const isImageSDK::isVRRenderRequest& frame, bool best) { bestShown += best ? 1 : 0; });
        }
        return viewer;
    }

    // Draws until a best frame of the current view is shown, then reads it.
    std::unique_ptr<cocos2d::Image> bestImage(const std::string& png)
    {
        const int before = bestShown;
        EXPECT_TRUE(director.waitUntil([&]() { return bestShown > before; }, int(kBestWaitMs),
                                       "a best-quality volume frame"));
        auto image = director.drawAndRead();
        if (image != nullptr) {
            OffscreenDirector::writePng(*image, png);
        }
        return image;
    }

    static Store* store;
    static bool made;
    int bestShown = 0;
};

Store* ViewerVRTest::store = nullptr;
bool ViewerVRTest::made = true;

} // namespace

// The fault this guards: the points around the centre were named by the
// wrong letter groups and the up vector taken reversed, so the front view
// showed the patient lying on the side.
TEST_F(ViewerVRTest, TheSixStandardViewsForHeadFirstAndFeetFirst)
{
    const struct
    {
        int code;
        char side; // where the eye is
        const char* top;
        const char* right;
    } views[] = {
        {1, 'S', "A", "R"}, {2, 'I', "A", "L"}, {3, 'A', "S", "L"},
        {4, 'P', "S", "R"}, {5, 'R', "S", "A"}, {6, 'L', "S", "P"},
    };
    for (const char* folder : {"small", "small-ffs"}) {
        SCOPED_TRACE(folder);
        LoadedSeries series;
        isViewerVR* viewer = show(series, folder);
        Listener* letters = new Listener();
        letters->listen({NSUI::CMD_OVERLAY_EDGES}, static_cast<isImageSDK::isRenderWindow*>(viewer));
        for (const auto& view : views) {
            SCOPED_TRACE(view.code);
            command(viewer, NSUI::CMD_ORIENTATION, view.code);
            deliver(director);
            const isImageSDK::isCameraState state = viewer->getSceneCamera()->getState();
            EXPECT_EQ(letterOf(series.data(), state.eye - state.target), view.side);
            const Listener::Heard* edges = letters->last(NSUI::CMD_OVERLAY_EDGES);
            ASSERT_NE(edges, nullptr);
            EXPECT_EQ(NSUI::UIJson::getString(edges->text, "t"), view.top);
            EXPECT_EQ(NSUI::UIJson::getString(edges->text, "r"), view.right);
            EXPECT_NEAR(state.target.distance(voxel(series.data(), 31.5f, 31.5f, 9.5f)), 0.0f, 1e-3f)
                << "the camera aims at the volume's centre";
        }
        letters->release();
        viewer->removeFromParentAndCleanup(true);
        director.step();
    }
}

// The fault this guards: the pane showed no letters until the first
// rotation; the front view's letters were posted when new data had just
// released the overlay actor, so no one heard them.
TEST_F(ViewerVRTest, TheFirstViewShowsItsLettersBeforeAnyRotation)
{
    LoadedSeries series;
    ASSERT_TRUE(series.load(store->sub("small"), director));
    for (const bool mip : {false, true}) {
        SCOPED_TRACE(mip ? "maximum intensity" : "volume rendering");
        // The multi-pane viewer's order: placed, mode, then data.
        isViewerVR* viewer = place();
        mip ? viewer->setMode6() : viewer->setMode5();
        viewer->setImageData(series.data());
        deliver(director);
        isImageSDK::isActorOverlay* overlay = viewer->getManager()->getOverlayActor();
        ASSERT_NE(overlay, nullptr);
        const struct
        {
            isImageSDK::isActorOverlay::Edge edge;
            const char* letter;
        } edges[] = {{isImageSDK::isActorOverlay::Edge::Top, "S"},
                     {isImageSDK::isActorOverlay::Edge::Bottom, "I"},
                     {isImageSDK::isActorOverlay::Edge::Left, "R"},
                     {isImageSDK::isActorOverlay::Edge::Right, "L"}};
        for (const auto& e : edges) {
            isImageSDK::isNodeOverlayText* letter = overlay->getEdgeLetter(e.edge);
            ASSERT_NE(letter, nullptr) << e.letter << " was never placed";
            EXPECT_EQ(letter->getString(), e.letter);
            EXPECT_EQ(letter->getParent(), viewer);
        }
        viewer->removeFromParentAndCleanup(true);
        director.step();
    }
}

// The fault this guards: mode 6 changed only the viewer type and the
// interactor, and went on compositing.
TEST_F(ViewerVRTest, ModesSetTheRenderersAndTheTrackBall)
{
    LoadedSeries ct;
    ASSERT_TRUE(ct.load(store->sub("small"), director));
    LoadedSeries pt;
    ASSERT_TRUE(pt.load(store->sub("pt"), director));
    ASSERT_EQ(pt.data()->getPixelType(), isImageSDK::IS_PIXEL_FLOAT32);
    const struct
    {
        const char* what;
        isImageSDK::isImageData* data;
        bool mip;
        int mode;
    } rows[] = {
        {"CT volume rendering", ct.data(), false, isViewerVR::kCompositeMode},
        {"CT maximum intensity", ct.data(), true, isViewerVR::kMipMode},
        {"float PT volume rendering", pt.data(), false, isViewerVR::kMipMode},
        {"float PT maximum intensity", pt.data(), true, isViewerVR::kMipMode},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The mode before the data, as the multi-pane viewer's switches set it.
        isViewerVR* viewer = place();
        row.mip ? viewer->setMode6() : viewer->setMode5();
        EXPECT_EQ(viewer->getViewerType(), row.mip ? 6 : 5);
        EXPECT_NE(dynamic_cast<isImageSDK::isInteractorTrackVR*>(viewer->getInteractor()), nullptr);
        viewer->setImageData(row.data);
        ASSERT_NE(viewer->getVRActor(), nullptr);
        EXPECT_EQ(viewer->getVRActor()->getRealtime().getRenderMode(), row.mode);
        EXPECT_EQ(viewer->getVRActor()->getBest().getRenderMode(), row.mode);
        EXPECT_TRUE(viewer->getSceneCamera()->isChangedForRenderer()) << "marked for redraw";
        // And back: mode 5 restores what the actor chose for the data.
        isImageSDK::isInteractorBase* interactor = viewer->getInteractor();
        row.mip ? viewer->setMode5() : viewer->setMode6();
        EXPECT_EQ(viewer->getInteractor(), interactor) << "the track-ball interactor is kept";
        const int other = row.mip ? (row.data == pt.data() ? isViewerVR::kMipMode : isViewerVR::kCompositeMode)
                                  : isViewerVR::kMipMode;
        EXPECT_EQ(viewer->getVRActor()->getRealtime().getRenderMode(), other);
        EXPECT_EQ(viewer->getVRActor()->getBest().getRenderMode(), other);
        viewer->removeFromParentAndCleanup(true);
        director.step();
    }
}

// The fault this guards: tables read from a file went to the renderers as
// blue, green, red.
TEST_F(ViewerVRTest, ColourTablesAndTheWindowReachBothRenderers)
{
    LoadedSeries pt;
    isViewerVR* viewer = show(pt, "pt");
    unsigned char table[768];
    viewer->getVRActor()->getBest().getColorTable(table);
    EXPECT_EQ(table[0], 255) << "a float PT volume gets the inverted grey table";
    EXPECT_EQ(table[3 * 200 + 1], 55);

    viewer->setColorTableByName(writeRedRamp(store->sub("red.plist")));
    for (isImageSDK::vrRayCaster* caster : {&viewer->getVRActor()->getRealtime(), &viewer->getVRActor()->getBest()}) {
        caster->getColorTable(table);
        EXPECT_EQ(table[3 * 200], 200) << "red first";
        EXPECT_EQ(table[3 * 200 + 1], 0);
        EXPECT_EQ(table[3 * 200 + 2], 0);
    }
    viewer->setColorTableByName("x");
    viewer->setColorTableByName("missing.plist");
    viewer->getVRActor()->getRealtime().getColorTable(table);
    EXPECT_EQ(table[3 * 200], 200) << "a short name or a missing file changes nothing";
    auto* data = new NSUI::NSNotificationData();
    data->setStringValue("noClut.plist");
    viewer->onCommand(NSUI::CMD_SET_CLUT, data, nullptr);
    viewer->getVRActor()->getRealtime().getColorTable(table);
    EXPECT_EQ(table[3 * 200 + 2], 200) << "the grey ramp";

    data->setStringValue("{\"ww\":\"300\",\"wl\":\"60\"}");
    viewer->onCommand(NSUI::CMD_WL_PRESET, data, nullptr);
    EXPECT_FLOAT_EQ(viewer->getVRActor()->getRealtime().getPendingWidth(), 300.0f);
    EXPECT_FLOAT_EQ(viewer->getVRActor()->getBest().getPendingCenter(), 60.0f);
    data->setStringValue("{\"ww\":\"-20\",\"wl\":\"5\"}");
    viewer->onCommand(NSUI::CMD_WL_BY_DRAG, data, nullptr);
    EXPECT_FLOAT_EQ(viewer->getVRActor()->getBest().getPendingWidth(), 280.0f);
    EXPECT_FLOAT_EQ(viewer->getVRActor()->getRealtime().getPendingCenter(), 65.0f);
    data->release();
    viewer->setWindowLevel(10.0f, 20.0f);
    EXPECT_FLOAT_EQ(viewer->getVRActor()->getBest().getPendingWidth(), 10.0f);
    std::string path;
    viewer->getCurrentImagePath(path);
    EXPECT_NE(path.find("/pt/"), std::string::npos) << path;
}

// The fault this guards: a colour table set by name reached the renderers
// but marked nothing changed, so a still pane drew no frame with it.
TEST_F(ViewerVRTest, AColourTableByNameDrawsANewFrameOnAStillPane)
{
    LoadedSeries series;
    isViewerVR* viewer = show(series, "bead");
    viewer->setWindowLevel(400.0f, 40.0f);
    ASSERT_TRUE(director.waitUntil([&]() { return bestShown > 0; }, int(kBestWaitMs), "a best frame"));
    ASSERT_TRUE(director.runUntil([&]() { return director.director()->isIdle(); }, 20, "a still pane"));
    const std::string red = writeRedRamp(store->sub("red-by-name.plist"));
    const struct
    {
        std::string name;
        bool drawn;
    } rows[] = {{"x", false}, {"missing.plist", false}, {red, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const int bestBefore = bestShown;
        viewer->setColorTableByName(row.name);
        EXPECT_EQ(viewer->getSceneCamera()->isChangedForRenderer(), row.drawn);
        if (!row.drawn) {
            const unsigned int frames = director.director()->getDrawnFrames();
            director.step(5);
            EXPECT_EQ(director.director()->getDrawnFrames(), frames) << "nothing changed, nothing drawn";
            continue;
        }
        ASSERT_TRUE(director.waitUntil([&]() { return bestShown > bestBefore; }, int(kBestWaitMs),
                                       "a best frame with the new table"));
    }
    auto image = director.drawAndRead();
    ASSERT_NE(image, nullptr);
    OffscreenDirector::writePng(*image, "vr-red-by-name.png");
    int redPixels = 0;
    for (int y = 0; y < kSize; y += 4) {
        for (int x = 0; x < kSize; x += 4) {
            const cocos2d::Color4B p = OffscreenDirector::pixelAt(*image, x, y);
            redPixels += p.r > 40 && p.g < 10 && p.b < 10 ? 1 : 0;
        }
    }
    EXPECT_GT(redPixels, 100) << "the volume is drawn through the red ramp";
}

TEST_F(ViewerVRTest, RotationPlaybackStepsAndSpeeds)
{
    LoadedSeries series;
    isViewerVR* viewer = show(series, "small");
    EXPECT_EQ(viewer->getPlaybackKey(), "vrmip:" + std::to_string(viewer->getRefID()));
    const isImageSDK::isCameraState before = viewer->getSceneCamera()->getState();
    command(viewer, NSUI::CMD_PLAY_PRIOR);
    EXPECT_EQ(viewer->getFrameIndex(), 35) << "9054 at frame 0 wraps";
    const isImageSDK::isCameraState after = viewer->getSceneCamera()->getState();
    const Vec3 from = before.eye - before.target;
    const Vec3 to = after.eye - after.target;
    EXPECT_NEAR(std::acos(from.getNormalized().dot(to.getNormalized())), 0.0872665f, 1e-3f) << "five degrees";
    EXPECT_GT(to.dot(before.right), 0.0f) << "a positive orbit moves the eye to the right";
    command(viewer, NSUI::CMD_PLAY_NEXT);
    EXPECT_EQ(viewer->getFrameIndex(), 0);
    EXPECT_LT(viewer->getSceneCamera()->getState().eye.distance(before.eye), 1e-2f);

    Listener* linked = new Listener();
    cocos2d::Node* owner = cocos2d::Node::create();
    scene->addChild(owner);
    viewer->setLinkedWindow(owner);
    linked->listen({NSUI::CMD_PLAY_STATE}, owner);
    command(viewer, NSUI::CMD_PLAY);
    ASSERT_TRUE(viewer->isPlaying());
    // Which ticks are due is the playback clock's rule (its own test); here a
    // due tick turns the camera one frame about the target and the others wait.
    const isImageSDK::isCameraState playing = viewer->getSceneCamera()->getState();
    director.stepWithDt(isImageSDK::isPlaybackClock::kFirstTickDelaySeconds);
    EXPECT_EQ(viewer->getFrameIndex(), 1) << "the first tick is due";
    const isImageSDK::isCameraState turned = viewer->getSceneCamera()->getState();
    EXPECT_LT(turned.target.distance(playing.target), 1e-4f) << "the target stays";
    const Vec3 was = (playing.eye - playing.target).getNormalized();
    const Vec3 now = (turned.eye - turned.target).getNormalized();
    EXPECT_NEAR(std::acos(was.dot(now)), isViewerVR::kFrameAngle, 1e-3f);
    EXPECT_LT(now.dot(playing.right), 0.0f) << "playing turns the other way to 9054";
    for (int i = 1; i < viewer->getDivisor(); ++i) {
        director.stepWithDt(isImageSDK::isPlaybackClock::kTickSeconds);
    }
    EXPECT_EQ(viewer->getFrameIndex(), 1) << "the ticks between wait";
    director.stepWithDt(isImageSDK::isPlaybackClock::kTickSeconds);
    EXPECT_EQ(viewer->getFrameIndex(), 2);
    command(viewer, NSUI::CMD_ROTATE_PLANE, 0);
    command(viewer, NSUI::CMD_PLAY);
    EXPECT_FALSE(viewer->isPlaying());
    deliver(director);
    ASSERT_EQ(linked->count(NSUI::CMD_PLAY_STATE), 2);
    EXPECT_EQ(linked->heard[0].intValue, 1);
    EXPECT_EQ(linked->heard[1].intValue, 0);
    linked->release();
}

TEST_F(ViewerVRTest, MaximiseKeepsTheCameraAndParksTheOthers)
{
    LoadedSeries series;
    isViewerVR* viewer = show(series, "small");
    viewer->setContentSize(cocos2d::Size(200, 200));
    viewer->setPosition(Vec2(30, 40));
    const isImageSDK::isCameraState before = viewer->getSceneCamera()->getState();
    Listener* state = new Listener();
    state->listen({NSUI::CMD_MAXIMIZE_STATE}, nullptr);
    auto* data = new NSUI::NSNotificationData();
    data->setStringValue("{\"x\":\"0\",\"y\":\"0\",\"w\":\"500\",\"h\":\"400\"}");

    data->setUintValue(viewer->getRefID() + 1000);
    viewer->onCommand(NSUI::CMD_MAXIMIZE_VIEWER, data, nullptr);
    EXPECT_EQ(viewer->getPosition(), Vec2(10000, 10000)) << "another viewer's id parks this one";
    EXPECT_EQ(viewer->getContentSize(), cocos2d::Size(128, 128));
    viewer->onCommand(NSUI::CMD_MAXIMIZE_VIEWER, data, nullptr);
    EXPECT_EQ(viewer->getPosition(), Vec2(30, 40));
    EXPECT_EQ(viewer->getContentSize(), cocos2d::Size(200, 200));

    data->setUintValue(viewer->getRefID());
    viewer->onCommand(NSUI::CMD_MAXIMIZE_VIEWER, data, nullptr);
    EXPECT_TRUE(viewer->isMaximised());
    EXPECT_EQ(viewer->getPosition(), Vec2(0, 0));
    EXPECT_EQ(viewer->getContentSize(), cocos2d::Size(500, 400));
    const isImageSDK::isCameraState wide = viewer->getSceneCamera()->getState();
    EXPECT_LT(wide.eye.distance(before.eye), 1e-3f) << "the camera is kept";
    EXPECT_NEAR(wide.zoom, before.zoom, 1e-5f);
    viewer->onCommand(NSUI::CMD_MAXIMIZE_VIEWER, data, nullptr);
    data->release();
    EXPECT_FALSE(viewer->isMaximised());
    EXPECT_EQ(viewer->getPosition(), Vec2(30, 40));
    EXPECT_EQ(viewer->getContentSize(), cocos2d::Size(200, 200));
    EXPECT_LT(viewer->getSceneCamera()->getState().eye.distance(before.eye), 1e-3f);
    deliver(director);
    ASSERT_EQ(state->count(NSUI::CMD_MAXIMIZE_STATE), 2) << "only the viewer's own maximise reports";
    EXPECT_EQ(state->heard[0].intValue, 1);
    EXPECT_EQ(state->heard[1].intValue, 0);
    state->release();
}

TEST_F(ViewerVRTest, ATouchHighlightsAndGoesUpAndTheOwnersTouchRemovesTheHighlight)
{
    LoadedSeries series;
    isViewerVR* viewer = show(series, "small");
    cocos2d::Node* owner = cocos2d::Node::create();
    scene->addChild(owner);
    viewer->setLinkedWindow(owner);
    Listener* up = new Listener();
    up->listen({NSUI::CMD_WINDOW_TOUCHED}, owner);
    Listener* activated = new Listener();
    activated->listen({NSUI::CMD_VIEWER_ACTIVATED}, nullptr);
    // As its interactor posts it, in the viewer's scope.
    NSUI::NSNotificationCenter::getInstance()->postNotification(
        viewer->getInteractor(), NSUI::CMD_WINDOW_TOUCHED, nullptr, static_cast<isImageSDK::isRenderWindow*>(viewer),
        true);
    deliver(director);
    isImageSDK::isActorCrossLine* crossLine = viewer->getManager()->getCrossLineActor();
    EXPECT_TRUE(crossLine->isFrameShown());
    ASSERT_EQ(up->count(NSUI::CMD_WINDOW_TOUCHED), 1);
    EXPECT_EQ(up->heard[0].sender, static_cast<cocos2d::Ref*>(static_cast<isImageSDK::isRenderWindow*>(viewer)));
    EXPECT_EQ(activated->count(NSUI::CMD_VIEWER_ACTIVATED), 1);

    auto frame = director.drawAndRead();
    ASSERT_NE(frame, nullptr);
    OffscreenDirector::writePng(*frame, "vr-highlight.png");
    // A quarter up the left edge: its middle holds the edge's letter.
    const cocos2d::Color4B edge = OffscreenDirector::pixelAt(*frame, 2, kSize / 4);
    EXPECT_GT(edge.r, 200) << "the magenta frame";
    EXPECT_LT(edge.g, 60);
    EXPECT_GT(edge.b, 200);

    viewer->onCommand(NSUI::CMD_WINDOW_TOUCHED, nullptr, owner);
    deliver(director);
    EXPECT_FALSE(crossLine->isFrameShown());
    EXPECT_EQ(up->count(NSUI::CMD_WINDOW_TOUCHED), 1) << "the owner's own touch is not posted back";
    up->release();
    activated->release();
}

TEST_F(ViewerVRTest, OnScreenTheBeadSeenFromTheFrontAndFromBehind)
{
    LoadedSeries series;
    isViewerVR* viewer = show(series, "bead");
    viewer->setWindowLevel(400.0f, 40.0f);
    auto front = bestImage("vr-front-mode5.png");
    ASSERT_NE(front, nullptr);
    // Red ramp only: nothing green or blue is drawn.
    viewer->setColorTableByName(writeRedRamp(store->sub("red.plist")));
    viewer->getSceneCamera()->setChangedForRenderer(true);
    auto red = bestImage("vr-red.png");
    ASSERT_NE(red, nullptr);
    int redPixels = 0;
    for (int y = 0; y < kSize; y += 4) {
        for (int x = 0; x < kSize; x += 4) {
            if (onEdgeLetter(x, y)) {
                continue;
            }
            const cocos2d::Color4B c = OffscreenDirector::pixelAt(*red, x, y);
            ASSERT_EQ(c.g, 0) << x << ", " << y;
            ASSERT_EQ(c.b, 0) << x << ", " << y;
            redPixels += c.r > 50 ? 1 : 0;
        }
    }
    EXPECT_GT(redPixels, 100);
    viewer->setColorTableByName("noClut.plist");

    viewer->setMode6();
    viewer->setWindowLevel(3000.0f, 1500.0f);
    const Vec2 centre(kSize / 2.0f, kSize / 2.0f);
    for (int code : {3, 4}) {
        SCOPED_TRACE(code);
        command(viewer, NSUI::CMD_ORIENTATION, code);
        auto mip = bestImage(code == 3 ? "vr-front-mode6.png" : "vr-back-mode6.png");
        ASSERT_NE(mip, nullptr);
        // The brightest spot of the image is the bead (+2000 HU).
        int bestGrey = -1;
        Vec2 brightest;
        for (int y = 0; y < kSize; y += 2) {
            for (int x = 0; x < kSize; x += 2) {
                if (onEdgeLetter(x, y)) {
                    continue;
                }
                const int g = grey(OffscreenDirector::pixelAt(*mip, x, y));
                if (g > bestGrey) {
                    bestGrey = g;
                    brightest.set(float(x), float(y));
                }
            }
        }
        EXPECT_GT(brightest.y, centre.y) << "the bead is in the upper half (superior up)";
        if (code == 3) {
            EXPECT_LT(brightest.x, centre.x) << "from the front the patient's right is on the left";
        } else {
            EXPECT_GT(brightest.x, centre.x) << "from behind the patient's right is on the right";
        }
    }
}

TEST_F(ViewerVRTest, CleanupAnnouncesTheViewerAndEndsItsPlayback)
{
    LoadedSeries series;
    isViewerVR* viewer = show(series, "small");
    Listener* closed = new Listener();
    closed->listen({NSUI::CMD_VIEWER_CLOSED}, nullptr);
    const std::vector<unsigned int> ids = {NSUI::CMD_WL_BY_DRAG, NSUI::CMD_WL_SYNC,  NSUI::CMD_TOOL_ROTATE,
                                           NSUI::CMD_TOOL_WL,    NSUI::CMD_PAN_BY,   NSUI::CMD_ZOOM_BY,
                                           NSUI::CMD_WINDOW_TOUCHED};
    EXPECT_EQ(viewer->getCommandIds(), ids);
    const unsigned int id = viewer->getRefID();
    const std::string key = viewer->getPlaybackKey();
    command(viewer, NSUI::CMD_PLAY);
    ASSERT_TRUE(viewer->isPlaying());
    cocos2d::Scheduler* scheduler = cocos2d::Director::getInstance()->getScheduler();
    ASSERT_TRUE(scheduler->isScheduled(key, viewer));
    viewer->removeFromParentAndCleanup(true);
    // Only the pointer is compared: the viewer may be gone.
    EXPECT_FALSE(scheduler->isScheduled(key, viewer)) << "the rotation timer is gone";
    deliver(director);
    ASSERT_EQ(closed->count(NSUI::CMD_VIEWER_CLOSED), 1);
    EXPECT_EQ(closed->heard[0].uintValue, id);
    closed->release();
}

// Mode 6 draws what the renderer's maximum intensity projection gives for
// the same camera, and mode 5 what its compositing gives: each best frame
// shown is rendered again by a renderer of its own with that mode.
TEST_F(ViewerVRTest, EachModeDrawsWhatItsRendererModeGives)
{
    LoadedSeries series;
    ASSERT_TRUE(series.load(store->sub("small"), director));
    isImageSDK::isImageData* data = series.data();
    isViewerVR* viewer = place();
    viewer->setMode5();
    viewer->setImageData(data);
    ASSERT_NE(viewer->getVRActor(), nullptr);
    // One table for the viewer and the renderer it is compared with.
    viewer->setColorTableByName("noClut.plist");
    struct Shown
    {
        int count = 0;
        int width = 0;
        int height = 0;
        std::vector<unsigned char> image;
        isImageSDK::isVRCameraSnapshot view;
    } shown;
    viewer->getVRActor()->setShownHook([&shown](const isImageSDK::isVRRenderRequest& frame, bool best) {
        if (best) {
            ++shown.count;
            shown.width = frame.getWidth();
            shown.height = frame.getHeight();
            shown.image = frame.getImage();
            shown.view = frame.getView();
        }
    });
    // Nothing in flight from here on: the next best frame is of the new mode.
    ASSERT_TRUE(director.waitUntil([&]() { return shown.count > 0; }, int(kBestWaitMs), "a first best frame"));

    const isImageSDK::vrVolumeInfo info = volumeInfoOf(data);
    for (bool mip : {true, false}) {
        SCOPED_TRACE(mip ? "mode 6" : "mode 5");
        const int before = shown.count;
        mip ? viewer->setMode6() : viewer->setMode5();
        viewer->setWindowLevel(mip ? 2000.0f : 400.0f, mip ? 1000.0f : 40.0f);
        ASSERT_TRUE(director.waitUntil([&]() { return shown.count > before; }, int(kBestWaitMs), "a best frame"));

        const AloneFrame expected = renderAlone(info, shown.view, viewer->getVRActor()->getBest(),
                                                mip ? 2000.0f : 400.0f, mip ? 1000.0f : 40.0f);
        ASSERT_EQ(expected.width, shown.width);
        ASSERT_EQ(expected.height, shown.height);
        int differing = 0;
        int lit = 0;
        for (size_t i = 0; i < shown.image.size(); ++i) {
            differing += std::abs(int(shown.image[i]) - int(expected.image[i])) > 1 ? 1 : 0;
            lit += shown.image[i] > 0 ? 1 : 0;
        }
        EXPECT_EQ(differing, 0);

        EXPECT_GT(lit, 1000) << "the volume is drawn";
    }
}

// A series whose slices arrive while the pane shows it: the empty-space grid
// is built once for the volume and each slice joins it once (the faults: the
// grid reset and rebuilt for every slice, one grid per renderer, a grid built
// over slices not loaded yet); every drawn frame uploads at most one image,
// and only when a new one is waiting (the fault: a texture made for every
// image); once the last slice is in, the pane shows what a renderer given
// the whole volume at once draws.
TEST_F(ViewerVRTest, ASeriesArrivingSliceBySliceBuildsOneGridAndUploadsOncePerDrawnFrame)
{
    LoadedSeries series;
    ASSERT_TRUE(series.load(store->sub("bead"), director));
    isImageSDK::isImageData* source = series.data();
    isImageSDK::isImageData* data = copyVolume(source, isImageSDK::isImageData::kMaxBufferBytes, false);
    int dims[3];
    data->getDimensions(dims);
    ASSERT_NE(data->getScalarPointer(), nullptr);

    isImageSDK::isActorVR* actor = composite(data);
    ASSERT_NE(actor, nullptr);
    auto* viewer = static_cast<isViewerVR*>(actor->getWindow());
    EXPECT_EQ(actor->getSlicesAwaited(), dims[2]);
    EXPECT_EQ(actor->getNote(), "");
    int realtimeShown = 0;
    int bestFrames = 0;
    isImageSDK::isVRCameraSnapshot lastBestView;
    actor->setShownHook([&](const isImageSDK::isVRRenderRequest& frame, bool best) {
        (best ? bestFrames : realtimeShown) += 1;
        if (best) {
            lastBestView = frame.getView();
        }
    });

    // Every turn of the loop: the uploads of the frame just drawn. An image
    // handed over in a turn (the render threads' results come back before
    // the drawing) or waiting from before is uploaded by that turn's frame,
    // once.
    isImageSDK::isVRSprite* sprite = actor->getImageSprite();
    int64_t uploadsSeen = sprite->getUploadCount();
    int imagesSeen = 0;
    bool waiting = sprite->hasPendingImage();
    int framesWithUpload = 0;
    int badFrames = 0;
    const auto countUploads = [&]() {
        const int64_t uploads = sprite->getUploadCount() - uploadsSeen;
        const bool newImage = waiting || realtimeShown + bestFrames > imagesSeen;
        badFrames += (uploads > 1 || (uploads == 1) != newImage || sprite->hasPendingImage()) ? 1 : 0;
        framesWithUpload += uploads == 1 ? 1 : 0;
        uploadsSeen = sprite->getUploadCount();
        imagesSeen = realtimeShown + bestFrames;
        waiting = sprite->hasPendingImage();
    };

    constexpr int kBatch = 10;
    for (int first = 0; first < dims[2]; first += kBatch) {
        for (int z = first; z < std::min(first + kBatch, dims[2]); ++z) {
            isImageSDK::isSliceInfo* slice = data->peekSlice(z);
            std::memcpy(slice->pixels, source->peekSlice(z)->pixels, slice->getByteCount());
            slice->pixelsLoaded.store(true, std::memory_order_release);
        }
        const int before = realtimeShown;
        const int awaited = std::max(0, dims[2] - (first + kBatch));
        ASSERT_TRUE(director.waitUntil(
            [&]() {
                countUploads();
                return realtimeShown > before && actor->getSlicesAwaited() == awaited;
            },
            int(kBestWaitMs), "a frame once slices up to " + std::to_string(first + kBatch) + " are in"));
    }
    ASSERT_TRUE(director.waitUntil(
        [&]() {
            countUploads();
            return bestFrames > 0 && !sprite->hasPendingImage();
        },
        int(kBestWaitMs), "the best frame of the whole volume"));
    director.step();
    countUploads();

    const isImageSDK::vrSpaceLeapingBase* grid = actor->getRealtime().getSpaceLeaping();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(actor->getBest().getSpaceLeaping(), grid) << "one grid for both renderers";
    EXPECT_EQ(grid->getBuildCount(), 1);
    EXPECT_EQ(grid->getRaisedSliceCount(), dims[2]) << "each slice read into the grid once";
    EXPECT_EQ(badFrames, 0) << "a frame uploaded twice, or without a new image";
    EXPECT_EQ(framesWithUpload, sprite->getUploadCount());
    EXPECT_EQ(sprite->getTextureCount(), 1) << "one texture, reused for every image";
    // One ray-job array for both renderers (the fault: the best renderer
    // made a full-size one of its own for every frame, a second at the peak).
    EXPECT_EQ(actor->getBest().getJobMemoryBytes(), 0u) << "the best frames hold no job array of their own";
    EXPECT_GE(actor->getRealtime().getJobMemoryBytes(),
              static_cast<size_t>(actor->getBest().getLastFrameStats().rays) * sizeof(isImageSDK::vrRayJob))
        << "the best frame's jobs were built in the real-time renderer's array";

    // A window or colour change re-classifies without a new grid.
    const int bestBefore = bestFrames;
    viewer->setWindowLevel(600.0f, 100.0f);
    viewer->setColorTableByName("noClut.plist");
    ASSERT_TRUE(director.waitUntil([&]() { return bestFrames > bestBefore; }, int(kBestWaitMs), "a best frame"));
    EXPECT_EQ(grid->getBuildCount(), 1);

    // The last best frame against a renderer that had every slice at once.
    std::vector<unsigned char> shownImage;
    int shownWidth = 0;
    int shownHeight = 0;
    actor->setShownHook([&](const isImageSDK::isVRRenderRequest& frame, bool best) {
        if (best) {
            ++bestFrames;
            shownImage = frame.getImage();
            shownWidth = frame.getWidth();
            shownHeight = frame.getHeight();
            lastBestView = frame.getView();
        }
    });
    viewer->getSceneCamera()->setChangedForRenderer(true);
    const int again = bestFrames;
    ASSERT_TRUE(director.waitUntil([&]() { return bestFrames > again; }, int(kBestWaitMs), "a best frame"));
    const AloneFrame expected = renderAlone(volumeInfoOf(data), lastBestView, actor->getBest(), 600.0f, 100.0f);
    ASSERT_EQ(expected.width, shownWidth);
    ASSERT_EQ(expected.height, shownHeight);
    int differing = 0;
    for (size_t i = 0; i < shownImage.size(); ++i) {
        differing += std::abs(int(shownImage[i]) - int(expected.image[i])) > 1 ? 1 : 0;
    }
    EXPECT_EQ(differing, 0);

    viewer->removeFromParentAndCleanup(true);
    director.step(2);
    data->release();
}

// A volume stored a buffer per slice (the 1,500-slice series passes the
// per-buffer limit; here a small one passes a limit lowered for the test) is
// drawn from a reduced copy and the pane's corner says so (the fault: both
// renderers returned at once and the pane stayed empty); a volume that
// cannot be rendered at all is explained in words across the pane.
TEST_F(ViewerVRTest, AVolumeOverTheBufferLimitIsDrawnReducedOrExplained)
{
    LoadedSeries series;
    ASSERT_TRUE(series.load(store->sub("bead"), director));
    isImageSDK::isImageData* source = series.data();
    int dims[3];
    source->getDimensions(dims);
    const uint64_t volumeBytes = uint64_t(dims[0]) * dims[1] * dims[2] * 2;
    struct Case
    {
        const char* name;
        bool drawn;
        const char* note;
    };
    const Case cases[] = {
        {"reduced", true, "3D at reduced resolution: 64 x 64 x 60 of 128 x 128 x 60"},
        {"RGB", false, "No 3D view: colour (RGB) images have no values to render"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        isImageSDK::isImageData* data = nullptr;
        if (c.drawn) {
            // Half the volume's size: the slices fit, the volume does not.
            data = copyVolume(source, volumeBytes / 2, true);
            ASSERT_EQ(data->getScalarPointer(), nullptr) << "stored a buffer per slice";
        } else {
            data = isImageSDK::isImageData::create();
            float spacing[3];
            source->getSpacing(spacing);
            ASSERT_TRUE(data->allocateVolume(dims, spacing, isImageSDK::IS_PIXEL_RGB24, 0, 0,
                                             source->getImageToWorld()));
        }
        isImageSDK::isActorVR* actor = composite(data);
        ASSERT_NE(actor, nullptr);
        auto* viewer = static_cast<isViewerVR*>(actor->getWindow());
        EXPECT_EQ(actor->getNote(), c.note);
        int best = 0;
        actor->setShownHook([&best](const isImageSDK::isVRRenderRequest&, bool isBest) { best += isBest ? 1 : 0; });
        if (c.drawn) {
            ASSERT_TRUE(director.waitUntil([&]() { return best > 0; }, int(kBestWaitMs), "a best frame"));
        } else {
            director.step(5);
            EXPECT_EQ(best, 0);
        }
        auto image = director.drawAndRead();
        ASSERT_NE(image, nullptr);
        OffscreenDirector::writePng(*image, std::string("vr-over-limit-") + (c.drawn ? "reduced" : "refused") + ".png");
        // The note is drawn in yellow: in the bottom-left corner, or across
        // the middle.
        int noteBand = 0;
        int volumeCentre = 0;
        for (int y = 0; y < kSize; y += 1) {
            for (int x = 0; x < kSize; x += 1) {
                const cocos2d::Color4B p = OffscreenDirector::pixelAt(*image, x, y);
                const bool yellow = p.r > 150 && p.g > 120 && p.b < 100;
                const bool corner = y < 30 && x < kSize / 2; // y from the bottom
                const bool middle = std::abs(y - kSize / 2) < 15;
                const bool noteArea = c.drawn ? corner : middle;
                noteBand += yellow && noteArea ? 1 : 0;
                volumeCentre +=
                    !noteArea && std::abs(x - kSize / 2) < 60 && std::abs(y - kSize / 2) < 60 && grey(p) > 40 ? 1 : 0;
            }
        }
        EXPECT_GT(noteBand, 20) << "the note is on screen";
        if (c.drawn) {
            EXPECT_GT(volumeCentre, 1000) << "the volume is drawn";
        } else {
            EXPECT_EQ(volumeCentre, 0) << "nothing but the words";
        }
        viewer->removeFromParentAndCleanup(true);
        director.step(2);
        data->release();
    }
}
