// Slice-step latency of the multi-pane viewer in layout 3 (axial, coronal,
// volume, sagittal) on a 512 x 512 x 400 signed 16-bit volume in an
// offscreen window: from a 9001 raised in the axial pane (as its wheel
// raises it) until all three 2D panes show their new planes and one frame
// has drawn them, in frames and milliseconds, with 1 and 4 tiles per
// browser. Beside it the floor: the same three planes pulled straight from
// plane filters and turned into textures by buildTexture.
#include "KeyViewProperty.h"
#include "appManager.h"
#include "isActorImage.h"
#include "isActorManager.h"
#include "isClut.h"
#include "isImageData.h"
#include "isImagePlane.h"
#include "isSliceInfo.h"
#include "isSliceTexture.h"
#include "isViewerBrowser.h"
#include "isViewerImage.h"
#include "isViewerMulti.h"

#include "NSNotificationCenter.h"
#include "NotificationIds.h"

#include "2d/Scene.h"
#include "base/Director.h"
#include "platform/FileUtils.h"
#include "platform/GLViewImpl.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using isImageSDK::KeyViewProperty;
using isImageSDK::isImageData;
using isImageSDK::isViewer;
using isImageSDK::isViewerBrowser;
using isImageSDK::isViewerMulti;

constexpr int kDims[3] = {512, 512, 400};
constexpr float kSpacing[3] = {0.7f, 0.7f, 1.25f};
constexpr float kFrameDt = 1.0f / 60.0f;
// Upper bound on the frames one slice step may wait for the panes to agree, so that a pane which
// never follows cannot hang the program.
constexpr int kMaxFrames = 600;

// Lets a unique_ptr hold a reference-counted cocos2d object: it gives up one reference where the
// default deleter would destroy an object that others may still hold.
struct Releaser
{
    void operator()(cocos2d::Ref* object) const { object->release(); }
};

// Built on the first call and shared by both benchmarks, so filling the 400 slices is paid once.
// The static pointer keeps its reference until the program exits; callers get a borrowed pointer.
isImageData* volume()
{
    static std::unique_ptr<isImageData, Releaser> data = [] {
        std::unique_ptr<isImageData, Releaser> made(isImageData::create());
        made->allocateVolume(kDims, kSpacing, isImageSDK::IS_PIXEL_INT16, 0, 0, cocos2d::Mat4::IDENTITY);
        for (int z = 0; z < kDims[2]; ++z) {
            short* p = reinterpret_cast<short*>(made->peekSlice(z)->pixels);
            for (int y = 0; y < kDims[1]; ++y) {
                for (int x = 0; x < kDims[0]; ++x) {
                    // The mask keeps 0 to 2047, so voxels lie in -1024 to 1023; voxel (1, 1, 1) is
                    // 23 - 1024 = -1001. The value depends on all three coordinates, so
                    // neighbouring planes differ in every orientation.
                    p[y * kDims[0] + x] = static_cast<short>(((x * 7 + y * 13 + z * 3) & 2047) - 1024);
                }
            }
        }
        made->setDataKey("bench-volume");
        return made;
    }();
    return data.get();
}

// The window is set up on the first call and the outcome is remembered, a failure included, so
// later runs skip at once and do not try again.
bool glContext()
{
    static const bool ready = [] {
        // The final 0 leaves a driver already chosen in the environment alone. The variable has to
        // be set before the view is created, as SDL reads it when its video starts.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        cocos2d::GLViewImpl* view = cocos2d::GLViewImpl::createWithRect("bench", cocos2d::Rect(0, 0, 800, 600));
        if (view == nullptr) {
            return false;
        }
        cocos2d::Director::getInstance()->setOpenGLView(view);
        isImageSDK::isActorManager::installMaker();
        cocos2d::FileUtils::getInstance()->addSearchPath("imageSDK");
        return true;
    }();
    return ready;
}

void frame()
{
    // Passes a fixed step, so scheduled actions advance by 1/60 s per frame however long the frame
    // really took.
    cocos2d::Director::getInstance()->mainLoop(kFrameDt);
}

// Searches the slots of every entry and returns the browser of the first one with this viewer
// type, or null when none has it.
isViewerBrowser* browserOfType(isViewerMulti* multi, int type)
{
    for (const auto& entry : multi->getSlots()) {
        for (KeyViewProperty* slot : entry.second) {
            if (slot->getViewerType() == type) {
                return isViewerMulti::browserOf(slot);
            }
        }
    }
    return nullptr;
}

// Reads the first pane only, also when the browser shows several tiles; -1 means that the pane has
// no image actor yet.
int sliceOf(isViewerBrowser* browser)
{
    isImageSDK::isActorImage* actor = browser->getPanes().front()->getImageActor();
    return actor != nullptr ? actor->getSliceIndex() : -1;
}

// Opens the volume in a single layout, switches to the grid, lets the viewer settle and then times
// one slice step per iteration with its own clock. The result is in the counters frames and ms,
// both averages per step. The argument is the number of tiles in each 2D browser.
void BM_SliceStepLayout3(benchmark::State& state)
{
    if (!glContext()) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    const int tiles = static_cast<int>(state.range(0));
    cocos2d::Scene* scene = cocos2d::Scene::create();
    cocos2d::Director::getInstance()->runWithScene(scene);
    // runWithScene only queues the scene; the director makes it the running one in the next main
    // loop.
    frame();
    cocos2d::Node* screen = cocos2d::Node::create();
    scene->addChild(screen);
    isImageSDK::appManager* manager = isImageSDK::appManager::create();
    // Holds the manager across the frames below, since the director drains the autorelease pool in
    // each main loop. The release at the end pairs with it.
    manager->retain();
    manager->openImageData(volume(), cocos2d::Rect(0, 0, 800, 600), isImageSDK::appManager::LAYOUT_MODE_SINGLE);
    screen->addChild(manager->getViewer());
    frame();
    manager->setLayout(isImageSDK::appManager::LAYOUT_MODE_GRID_MPR_VR);
    isViewerMulti* multi = manager->getViewer();
    isViewerBrowser* axial = browserOfType(multi, isViewer::VIEWER_TYPE_AXIAL);
    isViewerBrowser* others[] = {browserOfType(multi, isViewer::VIEWER_TYPE_SAGITTAL),
                                 browserOfType(multi, isViewer::VIEWER_TYPE_CORONAL)};
    if (tiles == 4) {
        axial->setTiles(2, 2);
        others[0]->setTiles(2, 2);
        others[1]->setTiles(2, 2);
    }
    // 120 frames of 1/60 s are two seconds of scheduler time, in which work started by the new
    // layout and tiles can finish outside the measured steps.
    for (int i = 0; i < 120; ++i) {
        frame();
    }
    unsigned int id = NSUI::CMD_SLICE_NEXT;
    int64_t frames = 0;
    double milliseconds = 0.0;
    for (auto _ : state) {
        const int before = sliceOf(axial);
        // Turns round shortly before either end, so that each step has a slice to move to; the
        // wait below needs the axial index to change. With 400 slices the direction flips to prior
        // from index 398 and back to next at index 1 or below, and in between it is kept.
        if (before >= axial->getPanes().front()->getSliceCount() - 2) {
            id = NSUI::CMD_SLICE_PRIOR;
        } else if (before <= 1) {
            id = NSUI::CMD_SLICE_NEXT;
        }
        const auto start = std::chrono::steady_clock::now();
        axial->getFocusedPane()->onCommand(id, nullptr, nullptr);
        int n = 0;
        // The step counts as shown once the axial index has moved and the plane centres of both
        // other browsers lie within 0.001 of the axial one. The axial centre is read afresh on
        // each call, as it moves during the wait.
        auto shown = [&]() {
            const cocos2d::Vec3 centre = isViewerMulti::focusedPlaneCentre(axial);
            return sliceOf(axial) != before &&
                   isViewerMulti::focusedPlaneCentre(others[0]).distance(centre) < 1e-3f &&
                   isViewerMulti::focusedPlaneCentre(others[1]).distance(centre) < 1e-3f;
        };
        // The test comes before the first frame, so a step completed inside onCommand adds no
        // waiting frame and is counted as the one drawing frame below.
        while (!shown() && n < kMaxFrames) {
            frame();
            ++n;
        }
        // The frame that draws the new planes.
        frame();
        ++n;
        milliseconds += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        frames += n;
    }
    state.counters["frames"] = benchmark::Counter(double(frames) / double(state.iterations()));
    state.counters["ms"] = benchmark::Counter(milliseconds / double(state.iterations()));
    manager->cleanup();
    manager->release();
    scene->removeAllChildrenWithCleanup(true);
    // Runs a few frames on the emptied scene, so that autoreleased objects are freed before the
    // next run builds its own viewer.
    for (int i = 0; i < 3; ++i) {
        frame();
    }
}
BENCHMARK(BM_SliceStepLayout3)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(30);

// The floor: three planes through the volume's middle pulled from plane
// filters and mapped through a colour table, nothing else.
void BM_ThreePlanesFloor(benchmark::State& state)
{
    std::unique_ptr<isImageSDK::isClut, Releaser> clut(isImageSDK::isClut::create());
    // Gives the unique_ptr a reference of its own, which its Releaser drops at the end.
    clut->retain();
    clut->setWindow(400.0f, 40.0f);
    std::vector<std::unique_ptr<isImageSDK::isImagePlane, Releaser>> planes;
    for (int orientation = 0; orientation < 3; ++orientation) {
        planes.emplace_back(isImageSDK::isImagePlane::create());
        planes.back()->setInputData(volume());
        planes.back()->setOrientation(orientation);
        planes.back()->setIndex(planes.back()->getSliceCount() / 2);
    }
    // Kept outside the loop so that the buffer can be reused from plane to plane.
    std::vector<unsigned char> rgb;
    int step = 1;
    for (auto _ : state) {
        for (auto& plane : planes) {
            // The step alternates between +1 and -1, so no plane is asked for the index it already
            // has: with 400 slices the indices go 201, 199, 201.
            plane->setIndex(plane->getSliceCount() / 2 + step);
            isImageData* out = plane->getOutputData();
            out->update();
            isImageSDK::isSliceTexture::buildTexture(out->getSlice(0), 0, clut.get(), rgb);
            benchmark::DoNotOptimize(rgb.data());
        }
        step = -step;
    }
}
// One iteration covers all three planes, so its time compares with a whole slice step.
BENCHMARK(BM_ThreePlanesFloor)->Unit(benchmark::kMillisecond);

} // namespace
