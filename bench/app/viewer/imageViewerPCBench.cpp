// The wait of the image viewer screen on a 512 x 512 x 300 CT series
// (tools/make_ct_series.py, written once into a fresh store): from the push of
// the screen to the first frame whose pane shows the series, with the series
// cache valid and with it removed (untimed) before each run. Beside it the
// reader alone on the same series: isBinReader::setFile and update (after the
// scan that builds the cache, in the run without one) until the slice the
// screen shows has loaded. The difference is the screen's own share.
//
// The 3D pane of the MPR+3D layout on a 512 x 512 x 500 series (composite,
// window 400/40), the loop paced at 60 frames a second as the program runs
// it: each frame the pane renders (its render time, from the renderer's
// request) against a ray caster of its own on the same voxels, view, size,
// sampling and worker count, one frame each in turn (the best frames also on
// a thread while the loop keeps drawing, as the pane's do). Real-time frames while
// the series loads, then real-time and best frames of a 5-degree rotation,
// twelve times: per best frame its grid, job and cast shares beside the
// caster's and the loop's frames drawn while it rendered; per turn the wait
// until the real-time image is drawn and until the best one is shown.
// Also the peak memory over the process's before the open, as
// a multiple of the voxel bytes, for the MPR+3D and the 2D layouts.
//   GLENARCH_BENCH_CT500=folder  uses that series instead of writing one.
//
// BM_FirstImageFirstOpenAndReopen: on 500 and 1,500-slice series, each
// iteration opens the series without any cache (scan and decoding) and,
// once its pixel file is written, opens it again (from the pixel file): the
// first image of each, side by side. The series are kept between runs in
// the folder named by GLENARCH_BENCH_SERIES_DIR (default
// /tmp/glenarch-bench-series), "ct500" and "ct1500", made there when missing.
#include "imageViewerPC.h"
#include "seriesLoader.h"

#include "AppConfig.h"
#include "dataService.h"
#include "dicomDB.h"
#include "sniffer.h"

#include "isActorManager.h"
#include "isActorVR.h"
#include "isBinReader.h"
#include "isImageData.h"
#include "isDcmScan.h"
#include "isSharedObjects.h"
#include "isVRRenderRequest.h"
#include "isVRSprite.h"
#include "isViewerMulti.h"
#include "isViewerVR.h"
#include "KeyViewProperty.h"
#include "NotificationIds.h"
#include "vrRayCaster.h"

#include "NSNotificationCenter.h"

#include "2d/Scene.h"
#include "base/Director.h"
#include "platform/FileUtils.h"
#include "platform/GLViewImpl.h"

#include "BenchPaths.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kImages = 300;
constexpr int kSize = 512;
constexpr float kFrameDt = 1.0f / 60.0f;
constexpr const char* kSeriesPath = "ct/";
const cocos2d::Size kWindow(1280, 800);

void frame()
{
    cocos2d::Director::getInstance()->mainLoop(kFrameDt);
}

// A turn as the program takes it: paced, resting while nothing asks for a
// frame, woken by the loaders' notifications. A wait that spun on frame()
// would draw without pause and take the cores from the loaders it waits on.
void programTurn()
{
    cocos2d::Director::getInstance()->mainLoop();
}

// The store, the window and the series, made once for the process; the
// temporary folder goes at exit (the disk is shared).
struct Store
{
    std::string temp;
    std::string root; // the store root, ending in '/'
    bool ready = false;
    int shownSlice = -1; // the slice the screen shows first, read on its first run

    Store()
    {
        char pattern[] = "/tmp/glenarch-x2-bench-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) return;
        temp = made;
        const std::string writable = temp + "/writable/";
        root = writable + "lh/dicom/";
        std::filesystem::create_directories(root);
        setenv("GLENARCH_WRITABLE_PATH", writable.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        const std::string tool = benchPaths::sourceDir() + "/tools/make_ct_series.py";
        const std::string command = "/usr/bin/python3 '" + tool + "' '" + root + kSeriesPath + "' " +
                                    std::to_string(kImages) + " " + std::to_string(kSize) + " >/dev/null";
        if (std::system(command.c_str()) != 0) return;
        cocos2d::GLViewImpl* view = cocos2d::GLViewImpl::createWithRect("bench", cocos2d::Rect(cocos2d::Vec2::ZERO, kWindow));
        if (view == nullptr) return;
        cocos2d::Director::getInstance()->setOpenGLView(view);
        cocos2d::FileUtils::getInstance()->setSearchPaths({"res/pad", "imageSDK", "dcmtk", "UIRes", "test"});
        AppConfig* config = AppConfig::getInstance();
        config->retain();
        config->loadLanguage();
        config->setWinSize(kWindow);
        isImageSDK::isActorManager::installMaker();
        dicomDB::setServerPort("0");
        NSUI::sniffer::setNextInstanceAddress(0, "127.0.0.1");
        NSUI::NSNotificationCenter::getInstance();
        cocos2d::Director::getInstance()->runWithScene(cocos2d::Scene::create());
        for (int i = 0; i < 40; ++i) frame(); // past the centre's first-delivery delay
        ready = dataService::getInstance()->getDB() != nullptr;
    }
    ~Store()
    {
        std::error_code ignored;
        if (!temp.empty()) std::filesystem::remove_all(temp, ignored);
    }
    std::string folder() const { return root + kSeriesPath; }
};

Store& store()
{
    static Store made;
    return made;
}

// How long an opening may take before the run gives up. Bounded in time, not
// in turns of the loop: a turn with nothing to draw costs microseconds, so
// any count of turns can pass while a big series is still being scanned.
constexpr auto kShowDeadline = std::chrono::seconds(120);

// Pushes the screen and steps until its pane is up (paneUp, when given, is
// then stamped), the slice it shows has loaded and a frame has drawn it.
// Empty when shown, else which of those never happened.
std::string pushAndShow(imageViewerPC*& screen, const std::string& seriesPath = kSeriesPath,
                        std::chrono::steady_clock::time_point* paneUp = nullptr)
{
    const auto deadline = std::chrono::steady_clock::now() + kShowDeadline;
    const auto inTime = [&deadline]() { return std::chrono::steady_clock::now() < deadline; };
    cocos2d::Scene* scene = imageViewerPC::createScene(seriesPath);
    screen = dynamic_cast<imageViewerPC*>(scene->getChildByName(imageViewerPC::kLayerName));
    if (screen == nullptr) return "the viewer screen of " + seriesPath + " could not be made";
    screen->setViewMode("compare2d");
    cocos2d::Director::getInstance()->pushScene(scene);
    while (screen->getViewer() == nullptr && inTime()) programTurn();
    if (screen->getViewer() == nullptr) return "no pane for " + seriesPath + " within 120 s";
    if (paneUp != nullptr) *paneUp = std::chrono::steady_clock::now();
    // The pane is up before its pixels: wait for the slice it shows.
    auto* reader = dynamic_cast<isImageSDK::isBinReader*>(
        isImageSDK::isSharedObjects::getInstance()->getObjectByName(seriesPath));
    isImageSDK::isViewerMulti::SliceInfo info;
    if (reader == nullptr) return "the pane of " + seriesPath + " is up without its reader";
    if (!screen->getViewer()->getSliceInfo(info)) return "the pane of " + seriesPath + " shows no slice";
    while (!reader->isSliceLoaded(info.index) && inTime()) programTurn();
    if (!reader->isSliceLoaded(info.index)) {
        return "slice " + std::to_string(info.index) + " of " + seriesPath + " not loaded within 120 s";
    }
    frame(); // the frame that draws the slice
    return std::string();
}

// Pops the screen and waits for its loader and the reader's background work.
void popAndSettle()
{
    cocos2d::Director::getInstance()->popScene();
    for (int i = 0; i < 5; ++i) frame();
    while (seriesLoader::getRunningCount() > 0) frame();
    for (int i = 0; i < 30; ++i) frame();
}

void pushUntilShown(benchmark::State& state, bool withCache)
{
    Store& s = store();
    if (!s.ready) {
        state.SkipWithError("no store, window or series");
        return;
    }
    imageViewerPC* screen = nullptr;
    if (withCache) {
        // One untimed opening writes the cache the timed ones find.
        const std::string why = pushAndShow(screen);
        if (!why.empty()) {
            state.SkipWithError(why.c_str());
            return;
        }
        isImageSDK::isViewerMulti::SliceInfo info;
        if (screen->getViewer()->getSliceInfo(info)) s.shownSlice = info.index;
        popAndSettle();
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (!withCache) {
            isImageSDK::isDcmScan::removeBuffer(s.folder());
        }
        state.ResumeTiming();
        const std::string why = pushAndShow(screen);
        state.PauseTiming();
        if (!why.empty()) {
            state.SkipWithError(why.c_str());
            return;
        }
        popAndSettle();
        state.ResumeTiming();
    }
}

// The reader alone: setFile, update, until the slice the screen shows is in.
void readerUntilLoaded(benchmark::State& state, bool withCache)
{
    Store& s = store();
    if (!s.ready) {
        state.SkipWithError("no store, window or series");
        return;
    }
    const int wanted = s.shownSlice >= 0 ? s.shownSlice : 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!withCache) {
            isImageSDK::isDcmScan::removeBuffer(s.folder());
        }
        state.ResumeTiming();
        if (!withCache) {
            isImageSDK::isDcmScan scan;
            if (!scan.createBuffer(s.folder())) {
                state.SkipWithError("the scan failed");
                return;
            }
        }
        isImageSDK::isBinReader* reader = isImageSDK::isBinReader::create();
        reader->retain();
        if (!reader->setFile(s.folder(), isImageSDK::isDcmScan::getBufferPath(s.folder()))) {
            reader->release();
            state.SkipWithError("setFile failed");
            return;
        }
        reader->update();
        while (!reader->isSliceLoaded(wanted)) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        state.PauseTiming();
        while (!reader->isLoadingComplete()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        reader->release();
        state.ResumeTiming();
    }
}

// A kept series of the given size, linked into the store; its series path,
// or "" when it cannot be had.
std::string keptSeries(int slices)
{
    const char* dir = std::getenv("GLENARCH_BENCH_SERIES_DIR");
    const std::string kept = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp/glenarch-bench-series") + "/ct" +
                             std::to_string(slices);
    const auto fileCount = [&kept]() {
        std::error_code error;
        size_t count = 0;
        for (auto it = std::filesystem::directory_iterator(kept, error); !error && it != std::filesystem::end(it);
             it.increment(error)) {
            ++count;
        }
        return count;
    };
    if (fileCount() != size_t(slices)) {
        const std::string tool = benchPaths::sourceDir() + "/tools/make_ct_series.py";
        const std::string command = "/usr/bin/python3 '" + tool + "' '" + kept + "' " + std::to_string(slices) + " " +
                                    std::to_string(kSize) + " >/dev/null";
        if (std::system(command.c_str()) != 0 || fileCount() != size_t(slices)) return std::string();
    }
    const std::string seriesPath = "kept" + std::to_string(slices);
    std::error_code error;
    std::filesystem::create_directory_symlink(kept, store().root + seriesPath, error);
    return seriesPath + "/";
}

// Pushes the screen and times its first image (and, in paneMs, the moment
// its pane was up); then waits, untimed, for the whole series and its pixel
// file, and pops it. Milliseconds, or -1 with why it was never shown.
double firstImageMs(const std::string& seriesPath, double& paneMs, std::string& why)
{
    imageViewerPC* screen = nullptr;
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point paneUp;
    why = pushAndShow(screen, seriesPath, &paneUp);
    if (!why.empty()) return -1.0;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    paneMs = std::chrono::duration<double, std::milli>(paneUp - start).count();
    auto* reader = dynamic_cast<isImageSDK::isBinReader*>(
        isImageSDK::isSharedObjects::getInstance()->getObjectByName(seriesPath));
    while (reader != nullptr && !(reader->isLoadingComplete() && reader->isRawFileExist())) frame();
    popAndSettle();
    return ms;
}

// Argument: the series' slices. The iteration's time is the reopening's;
// both openings are counters.
void BM_FirstImageFirstOpenAndReopen(benchmark::State& state)
{
    Store& s = store();
    const std::string seriesPath = s.ready ? keptSeries(int(state.range(0))) : std::string();
    if (seriesPath.empty()) {
        state.SkipWithError("no store, window or kept series");
        return;
    }
    double firstTotal = 0.0;
    double reopenTotal = 0.0;
    double firstPaneTotal = 0.0;
    double reopenPaneTotal = 0.0;
    for (auto _ : state) {
        isImageSDK::isDcmScan::removeBuffer(s.root + seriesPath);
        double firstPane = 0.0;
        double reopenPane = 0.0;
        std::string why;
        const double first = firstImageMs(seriesPath, firstPane, why);
        if (first < 0.0) {
            state.SkipWithError(("first open: " + why).c_str());
            return;
        }
        const double reopen = firstImageMs(seriesPath, reopenPane, why);
        if (reopen < 0.0) {
            state.SkipWithError(("reopen: " + why).c_str());
            return;
        }
        firstTotal += first;
        reopenTotal += reopen;
        firstPaneTotal += firstPane;
        reopenPaneTotal += reopenPane;
        state.SetIterationTime(reopen / 1e3);
    }
    const double n = double(state.iterations());
    state.counters["first_open_ms"] = firstTotal / n;
    state.counters["reopen_ms"] = reopenTotal / n;
    // The pane up, before its slice has pixels.
    state.counters["first_open_pane_ms"] = firstPaneTotal / n;
    state.counters["reopen_pane_ms"] = reopenPaneTotal / n;
}

void BM_ScreenWithCache(benchmark::State& state) { pushUntilShown(state, true); }
void BM_ReaderWithCache(benchmark::State& state) { readerUntilLoaded(state, true); }
void BM_ScreenWithoutCache(benchmark::State& state) { pushUntilShown(state, false); }
void BM_ReaderWithoutCache(benchmark::State& state) { readerUntilLoaded(state, false); }

} // namespace

constexpr const char* kVolumePath = "ct500/";
constexpr int kVolumeImages = 500;
constexpr int kRotations = 12;
constexpr float kRotationRad = 0.0872664600610733f;
constexpr auto kFramePace = std::chrono::microseconds(16667);

// The 500-slice series in the store, written (or linked) once.
bool volumeSeries()
{
    Store& s = store();
    const std::string folder = s.root + kVolumePath;
    if (std::filesystem::exists(folder)) return true;
    if (const char* given = std::getenv("GLENARCH_BENCH_CT500")) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        for (const auto& entry : std::filesystem::directory_iterator(given, error)) {
            std::filesystem::create_symlink(entry.path(), folder + entry.path().filename().string(), error);
        }
        return !error;
    }
    const std::string tool = benchPaths::sourceDir() + "/tools/make_ct_series.py";
    const std::string command = "/usr/bin/python3 '" + tool + "' '" + folder + "' " + std::to_string(kVolumeImages) +
                                " " + std::to_string(kSize) + " >/dev/null";
    return std::system(command.c_str()) == 0;
}

// One turn of the program's loop: a frame, then the rest of 1/60 s.
std::chrono::steady_clock::time_point turnEndedAt; // the end of the last loop turn

void pacedFrame()
{
    const auto start = std::chrono::steady_clock::now();
    frame();
    turnEndedAt = std::chrono::steady_clock::now();
    std::this_thread::sleep_until(start + kFramePace);
}

long statusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
    }
    return -1;
}

// The peak resident size starts again from the current one.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

isImageSDK::isViewerVR* volumePaneOf(imageViewerPC* screen)
{
    if (screen == nullptr || screen->getViewer() == nullptr) return nullptr;
    for (const auto& [key, slots] : screen->getViewer()->getSlots()) {
        for (isImageSDK::KeyViewProperty* slot : slots) {
            if (isImageSDK::isViewerMulti::isVolumeType(slot->getViewerType())) {
                return isImageSDK::isViewerMulti::volumeOf(slot);
            }
        }
    }
    return nullptr;
}

struct PaneFrame
{
    bool best = false;
    bool loading = false;
    double renderMs = 0.0;
    double waitMs = 0.0;
    double samples = 0.0; // positions the kernels sampled
    double gridMs = 0.0;  // of renderMs, bringing the grid up to date
    double buildMs = 0.0; // of renderMs, building the ray jobs
    double castMs = 0.0;  // of renderMs, building and casting the rays
    unsigned int drawn = 0; // frames the loop had drawn when this one was shown
    std::chrono::steady_clock::time_point shownAt;
    int width = 0;
    int height = 0;
    isImageSDK::isVRCameraSnapshot view;
};

double median(std::vector<double> values)
{
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// The caster alone on the pane's frame: same voxels, view, size and sampling.
double aloneMs(isImageSDK::vrRayCaster& caster, isImageSDK::isCamera* standIn, const PaneFrame& f, float viewportWidth)
{
    caster.setInterpolation(f.best ? isImageSDK::vrInterpolation::Trilinear : isImageSDK::vrInterpolation::Nearest);
    caster.setResolutionFactor(f.best ? 1.0f : (static_cast<float>(f.width) + 0.5f) / viewportWidth);
    f.view.applyTo(*standIn);
    // Real-time requests carry the window's camera, best ones the volume's.
    caster.setCamera(standIn, !f.best);
    const auto start = std::chrono::steady_clock::now();
    caster.renderFrame();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void volumePaneAgainstCaster(benchmark::State& state, bool withCache)
{
    Store& s = store();
    if (!s.ready || !volumeSeries()) {
        state.SkipWithError("no store, window or 500-slice series");
        return;
    }
    for (auto _ : state) {
        if (!withCache) {
            isImageSDK::isDcmScan::removeBuffer(s.root + kVolumePath);
        }
        cocos2d::Scene* scene = imageViewerPC::createScene(kVolumePath);
        auto* screen = dynamic_cast<imageViewerPC*>(scene->getChildByName(imageViewerPC::kLayerName));
        screen->setViewMode("mpr3d");
        cocos2d::Director::getInstance()->pushScene(scene);
        std::vector<PaneFrame> frames;
        isImageSDK::isViewerVR* pane = nullptr;
        isImageSDK::isActorVR* actor = nullptr;
        int turns = 0;
        std::chrono::steady_clock::time_point paneUp;
        double firstImageMs = -1.0;
        // Until the pane is up with its actor (the layout re-tiles when the
        // volume is complete on a first open).
        for (; turns < 100000; ++turns) {
            pacedFrame();
            isImageSDK::isViewerVR* now = volumePaneOf(screen);
            if (now != nullptr && now->getVRActor() != nullptr && now->getVRActor()->getImageData() != nullptr) {
                if (now != pane) {
                    paneUp = std::chrono::steady_clock::now();
                    pane = now;
                    actor = now->getVRActor();
                    pane->setWindowLevel(400.0f, 40.0f);
                    actor->setShownHook([&frames, actor](const isImageSDK::isVRRenderRequest& r, bool best) {
                        // The renderer is idle until this frame is shown.
                        isImageSDK::vrRayCaster& renderer = best ? actor->getBest() : actor->getRealtime();
                        frames.push_back({best, actor->getSlicesAwaited() > 0, r.getRenderMs(), r.getLockWaitMs(),
                                          double(renderer.getLastFrameStats().samples), renderer.getLastGridMs(), renderer.getLastFrameStats().buildMs,
                                          renderer.getLastFrameStats().castMs,
                                          cocos2d::Director::getInstance()->getDrawnFrames(),
                                          std::chrono::steady_clock::now(), r.getWidth(), r.getHeight(),
                                          r.getView()});
                    });
                }
                if (firstImageMs < 0.0 && !frames.empty()) {
                    firstImageMs =
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - paneUp).count();
                }
                if (actor->getSlicesAwaited() == 0 &&
                    std::any_of(frames.begin(), frames.end(), [](const PaneFrame& f) { return f.best; })) {
                    break;
                }
            }
        }
        if (pane == nullptr) {
            state.SkipWithError("the 3D pane never showed the volume");
            return;
        }
        // The caster alone on the same voxels, set up as the pane's best.
        isImageSDK::isImageData* image = actor->getImageData();
        isImageSDK::vrVolumeInfo info;
        info.voxels = image->getScalarPointer();
        image->getDimensions(info.dimensions);
        image->getSpacing(info.spacingMm);
        info.pixelType = image->getPixelType();
        info.modelMatrix = image->getImageToWorld();
        isImageSDK::vrRayCaster caster;
        caster.setVolume(&info);
        unsigned char table[768];
        actor->getBest().getColorTable(table);
        caster.setColorTable(table);
        caster.setWindow(400.0f, 40.0f);
        caster.setRenderMode(actor->getBest().getRenderMode());
        isImageSDK::isCamera* standIn = isImageSDK::isCamera::create();
        standIn->retain();
        const float viewportWidth = pane->getSceneCamera()->getViewportWidth();
        aloneMs(caster, standIn, frames.back(), viewportWidth); // builds its grid, untimed

        // Each pane frame from first on, then the caster alone on it: once
        // with the loop stopped, and, for best frames, once on a thread while
        // the loop keeps drawing at 60 frames a second, as the pane's renders run.
        int sameWork = 0;
        std::vector<double> paneBestGrid, paneBestBuild, paneBestCast, aloneBestGrid, aloneBestBuild, aloneBestCast;
        std::vector<double> paneDrawn, aloneDrawn, turnToBest, turnToRealtimeDrawn;
        std::vector<double> lockWaits, paneLoading, aloneLoading, paneRt, aloneRt, paneBest, aloneBest, bestInLoop;
        const auto compareFrom = [&](size_t first) {
            for (size_t i = first; i < frames.size(); ++i) {
                const PaneFrame f = frames[i];
                const double alone = aloneMs(caster, standIn, f, viewportWidth);
                if (f.loading) {
                    paneLoading.push_back(f.renderMs);
                    aloneLoading.push_back(alone);
                } else if (f.best) {
                    paneBest.push_back(f.renderMs);
                    aloneBest.push_back(alone);
                    paneBestGrid.push_back(f.gridMs);
                    paneBestBuild.push_back(f.buildMs);
                    paneBestCast.push_back(f.castMs);
                    aloneBestGrid.push_back(caster.getLastGridMs());
                    aloneBestBuild.push_back(caster.getLastFrameStats().buildMs);
                    aloneBestCast.push_back(caster.getLastFrameStats().castMs);
                    sameWork += f.samples == double(caster.getLastFrameStats().samples) ? 1 : 0;
                    lockWaits.push_back(f.waitMs);
                    double ms = 0.0;
                    if (i > 0) paneDrawn.push_back(double(f.drawn - frames[i - 1].drawn));
                    const unsigned int drawnBefore = cocos2d::Director::getInstance()->getDrawnFrames();
                    std::atomic<bool> done{false};
                    std::thread worker([&]() {
                        ms = aloneMs(caster, standIn, f, viewportWidth);
                        done.store(true);
                    });
                    while (!done.load()) pacedFrame();
                    worker.join();
                    bestInLoop.push_back(ms);
                    aloneDrawn.push_back(double(cocos2d::Director::getInstance()->getDrawnFrames() - drawnBefore));
                } else {
                    paneRt.push_back(f.renderMs);
                    aloneRt.push_back(alone);
                }
            }
        };
        compareFrom(0);
        for (int r = 0; r < kRotations; ++r) {
            const size_t before = frames.size();
            const auto turned = std::chrono::steady_clock::now();
            auto* data = new NSUI::NSNotificationData();
            data->setFloatValue(kRotationRad);
            pane->onCommand(NSUI::CMD_ROTATE_PLANE, data, nullptr);
            data->release();
            double realtimeDrawnMs = -1.0;
            for (int t = 0; t < 2000; ++t) {
                pacedFrame();
                // The real-time image is on screen once a frame after its
                // hand-over has been drawn (and swapped).
                const auto realtime =
                    std::find_if(frames.begin() + before, frames.end(), [](const PaneFrame& f) { return !f.best; });
                if (realtimeDrawnMs < 0.0 && realtime != frames.end() &&
                    cocos2d::Director::getInstance()->getDrawnFrames() > realtime->drawn) {
                    realtimeDrawnMs = std::chrono::duration<double, std::milli>(turnEndedAt - turned).count();
                }
                if (std::any_of(frames.begin() + before, frames.end(), [](const PaneFrame& f) { return f.best; })) {
                    break;
                }
            }
            if (realtimeDrawnMs >= 0.0) turnToRealtimeDrawn.push_back(realtimeDrawnMs);
            const auto best = std::find_if(frames.begin() + before, frames.end(), [](const PaneFrame& f) { return f.best; });
            if (best != frames.end()) {
                turnToBest.push_back(std::chrono::duration<double, std::milli>(best->shownAt - turned).count());
            }
            compareFrom(before);
        }
        standIn->release();
        caster.setVolume(nullptr);
        state.counters["first_image_after_pane_ms"] = firstImageMs;
        state.counters["first_frame_render_ms"] = frames.empty() ? 0.0 : frames.front().renderMs;
        state.counters["first_frame_grid_ms"] = frames.empty() ? 0.0 : frames.front().gridMs;
        state.counters["viewport_w"] = viewportWidth;
        state.counters["viewport_h"] = pane->getSceneCamera()->getViewportHeight();
        state.counters["loading_frames"] = static_cast<double>(paneLoading.size());
        state.counters["loading_pane_ms"] = median(paneLoading);
        state.counters["loading_alone_ms"] = median(aloneLoading);
        state.counters["rt_frames"] = static_cast<double>(paneRt.size());
        state.counters["rt_pane_ms"] = median(paneRt);
        state.counters["rt_alone_ms"] = median(aloneRt);
        state.counters["best_frames"] = static_cast<double>(paneBest.size());
        state.counters["best_pane_ms"] = median(paneBest);
        state.counters["best_alone_ms"] = median(aloneBest);
        state.counters["best_alone_in_loop_ms"] = median(bestInLoop);
        state.counters["turn_to_best_shown_ms"] = median(turnToBest);
        state.counters["turn_to_realtime_drawn_ms"] = median(turnToRealtimeDrawn);
        state.counters["best_pane_drawn"] = median(paneDrawn);
        state.counters["best_alone_in_loop_drawn"] = median(aloneDrawn);
        state.counters["best_pane_grid_ms"] = median(paneBestGrid);
        state.counters["best_alone_grid_ms"] = median(aloneBestGrid);
        state.counters["best_pane_jobs_ms"] = median(paneBestBuild);
        state.counters["best_alone_jobs_ms"] = median(aloneBestBuild);
        state.counters["best_pane_cast_ms"] = median(paneBestCast);
        state.counters["best_alone_cast_ms"] = median(aloneBestCast);
        state.counters["best_same_samples"] = sameWork;
        state.counters["best_lock_wait_ms"] = median(lockWaits);
        state.counters["best_x_alone"] = median(paneBest) / std::max(1e-9, median(aloneBest));
        state.counters["best_x_alone_in_loop"] = median(paneBest) / std::max(1e-9, median(bestInLoop));
        state.counters["rt_x_alone"] = median(paneRt) / std::max(1e-9, median(aloneRt));
        state.counters["uploads"] = static_cast<double>(actor->getImageSprite() ? actor->getImageSprite()->getUploadCount() : 0);
        state.counters["grid_builds"] = actor->getRealtime().getSpaceLeaping()->getBuildCount();
        popAndSettle();
    }
}

// A first open re-tiles to MPR+3D once the volume is complete; a reopen
// (the series cache written by the first) shows the 3D pane while it loads.
void BM_VolumePaneFirstOpen(benchmark::State& state) { volumePaneAgainstCaster(state, false); }
void BM_VolumePaneReopen(benchmark::State& state) { volumePaneAgainstCaster(state, true); }

// Peak memory of an open (until the series is complete and, with the 3D
// pane, its best frame is shown) over the resident size before it, in voxel
// bytes.
void peakOfLayout(benchmark::State& state, const char* mode)
{
    Store& s = store();
    if (!s.ready || !volumeSeries()) {
        state.SkipWithError("no store, window or 500-slice series");
        return;
    }
    // Measured on a reopen: the first open scans the files and writes the
    // series cache, which is not the layout's memory.
    if (!std::filesystem::exists(isImageSDK::isDcmScan::getBufferPath(s.root + kVolumePath))) {
        cocos2d::Scene* scene = imageViewerPC::createScene(kVolumePath);
        cocos2d::Director::getInstance()->pushScene(scene);
        for (int t = 0; t < 100000; ++t) {
            pacedFrame();
            auto* reader = dynamic_cast<isImageSDK::isBinReader*>(
                isImageSDK::isSharedObjects::getInstance()->getObjectByName(kVolumePath));
            if (reader != nullptr && reader->isLoadingComplete() && reader->isRawFileExist()) break;
        }
        popAndSettle();
    }
    for (auto _ : state) {
        for (int i = 0; i < 30; ++i) frame();
        const long baseKb = statusKb("VmRSS");
        resetPeak();
        cocos2d::Scene* scene = imageViewerPC::createScene(kVolumePath);
        auto* screen = dynamic_cast<imageViewerPC*>(scene->getChildByName(imageViewerPC::kLayerName));
        screen->setViewMode(mode);
        cocos2d::Director::getInstance()->pushScene(scene);
        int bestShown = 0;
        isImageSDK::isActorVR* hooked = nullptr;
        isImageSDK::isImageData* image = nullptr;
        for (int t = 0; t < 100000; ++t) {
            pacedFrame();
            auto* reader = dynamic_cast<isImageSDK::isBinReader*>(
                isImageSDK::isSharedObjects::getInstance()->getObjectByName(kVolumePath));
            if (reader == nullptr || screen->getViewer() == nullptr || !reader->isLoadingComplete()) continue;
            image = reader->getOutputData();
            isImageSDK::isViewerVR* pane = volumePaneOf(screen);
            if (std::string(mode) != "mpr3d") break;
            if (pane != nullptr && pane->getVRActor() != nullptr && pane->getVRActor() != hooked) {
                hooked = pane->getVRActor();
                hooked->setShownHook([&bestShown](const isImageSDK::isVRRenderRequest&, bool best) { bestShown += best ? 1 : 0; });
            }
            if (bestShown > 0) break;
        }
        for (int i = 0; i < 30; ++i) pacedFrame();
        const long peakKb = statusKb("VmHWM");
        int dims[3] = {0, 0, 0};
        if (image != nullptr) image->getDimensions(dims);
        const double voxelKb = double(dims[0]) * dims[1] * dims[2] * 2 / 1024.0;
        state.counters["voxel_MiB"] = voxelKb / 1024.0;
        state.counters["peak_over_base_MiB"] = (peakKb - baseKb) / 1024.0;
        state.counters["peak_over_base_x_voxels"] = voxelKb > 0 ? (peakKb - baseKb) / voxelKb : 0.0;
        popAndSettle();
    }
}

void BM_PeakMemoryMpr3d(benchmark::State& state) { peakOfLayout(state, "mpr3d"); }
void BM_PeakMemory2d(benchmark::State& state) { peakOfLayout(state, "compare2d"); }

// The screen runs first so the reader knows which slice to wait for.
BENCHMARK(BM_ScreenWithCache)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ReaderWithCache)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ScreenWithoutCache)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ReaderWithoutCache)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_VolumePaneFirstOpen)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_VolumePaneReopen)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PeakMemory2d)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PeakMemoryMpr3d)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_FirstImageFirstOpenAndReopen)
    ->ArgName("slices")
    ->Arg(500)
    ->Arg(1500)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
