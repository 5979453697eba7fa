// The wait of the image viewer screen on a 512 x 512 x 300 CT series
// (tools/make_ct_series.py, written once into a fresh store): from the push of
// the screen to the first frame whose pane shows the series, with the series
// cache valid and with it removed (untimed) before each run. Beside it the
// reader alone on the same series: isBinReader::setFile and update (after the
// scan that builds the cache, in the run without one) until the slice the
// screen shows has loaded. The difference is the screen's own share.
//
// BM_FirstImageFirstOpenAndReopen: on 500 and 1,500-slice series, each
// iteration opens the series without any cache (scan and decoding) and,
// once its pixel file is written, opens it again (from the pixel file): the
// first image of each, side by side. The series are kept between runs in
// the folder named by GLENARCH_BENCH_SERIES_DIR (default
// /work/data/s2-series), "ct500" and "ct1500", made there when missing.
#include "imageViewerPC.h"
#include "seriesLoader.h"

#include "AppConfig.h"
#include "dataService.h"
#include "dicomDB.h"
#include "sniffer.h"

#include "isActorManager.h"
#include "isBinReader.h"
#include "isDcmScan.h"
#include "isSharedObjects.h"
#include "isViewerMulti.h"

#include "NSNotificationCenter.h"

#include "2d/Scene.h"
#include "base/Director.h"
#include "platform/FileUtils.h"
#include "platform/GLViewImpl.h"

#include "BenchPaths.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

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

// Pushes the screen and steps until its pane is up (paneUp, when given, is
// then stamped), the slice it shows has loaded and a frame has drawn it;
// false if that never happens.
bool pushAndShow(imageViewerPC*& screen, const std::string& seriesPath = kSeriesPath,
                 std::chrono::steady_clock::time_point* paneUp = nullptr)
{
    cocos2d::Scene* scene = imageViewerPC::createScene(seriesPath);
    screen = dynamic_cast<imageViewerPC*>(scene->getChildByName(imageViewerPC::kLayerName));
    if (screen == nullptr) return false;
    screen->setViewMode("compare2d");
    cocos2d::Director::getInstance()->pushScene(scene);
    int frames = 0;
    for (; screen->getViewer() == nullptr && frames < 100000; ++frames) frame();
    if (screen->getViewer() == nullptr) return false;
    if (paneUp != nullptr) *paneUp = std::chrono::steady_clock::now();
    // The pane is up before its pixels: wait for the slice it shows.
    auto* reader = dynamic_cast<isImageSDK::isBinReader*>(
        isImageSDK::isSharedObjects::getInstance()->getObjectByName(seriesPath));
    isImageSDK::isViewerMulti::SliceInfo info;
    if (reader == nullptr || !screen->getViewer()->getSliceInfo(info)) return false;
    for (; !reader->isSliceLoaded(info.index) && frames < 100000; ++frames) frame();
    frame(); // the frame that draws the slice
    return reader->isSliceLoaded(info.index);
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
        if (!pushAndShow(screen)) {
            state.SkipWithError("the series was never shown");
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
        const bool shown = pushAndShow(screen);
        state.PauseTiming();
        if (!shown) {
            state.SkipWithError("the series was never shown");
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
    const std::string kept = std::string(dir != nullptr && *dir != '\0' ? dir : "/work/data/s2-series") + "/ct" +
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
// file, and pops it. Milliseconds, or -1.
double firstImageMs(const std::string& seriesPath, double& paneMs)
{
    imageViewerPC* screen = nullptr;
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point paneUp;
    if (!pushAndShow(screen, seriesPath, &paneUp)) return -1.0;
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
        const double first = firstImageMs(seriesPath, firstPane);
        const double reopen = firstImageMs(seriesPath, reopenPane);
        if (first < 0.0 || reopen < 0.0) {
            state.SkipWithError("the series was never shown");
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

// The screen runs first so the reader knows which slice to wait for.
BENCHMARK(BM_ScreenWithCache)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ReaderWithCache)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ScreenWithoutCache)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ReaderWithoutCache)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FirstImageFirstOpenAndReopen)
    ->ArgName("slices")
    ->Arg(500)
    ->Arg(1500)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
