// Thumbnails of a 512 x 512 CT series of 60 images (tools/make_ct_series.py,
// imported into a fresh store once): from the start of the job a touch on a
// series without thumbnails starts, to its 2021 delivered on the main loop
// (stepped freely); the six files are removed, untimed, before each run.
// Beside it the baseline: dcmj2pnm +on +Wi 1 run on the same six files, one
// process each, back to back.
#include "seriesThumbnailJob.h"

#include "dcmServiceCallbacks.h"
#include "dicomDB.h"
#include "importDcm.h"

#include "NSDBDataModel.h"
#include "NSDBUtil.h"
#include "NSNotificationCenter.h"
#include "NSObject.h"
#include "NotificationIds.h"
#include "UIJson.h"

#include "dcmCallbacks.h"

#include "base/AutoreleasePool.h"
#include "base/Director.h"
#include "base/PoolManager.h"
#include "math/Size.h"

#include "BenchPaths.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kImages = 60;
constexpr int kSize = 512;

namespace fs = std::filesystem;

void step()
{
    cocos2d::Director::getInstance()->mainLoop(1.0f / 60.0f);
    cocos2d::PoolManager::getInstance()->getCurrentPool()->clear();
}

std::string quote(const std::string& text)
{
    return "'" + text + "'";
}

// The store with the imported series, its database and the six files the
// job picks; made once.
struct Store
{
    std::string root;
    dicomDB* db = nullptr;
    std::string seriesID;
    std::string folder;
    std::string base;
    std::vector<std::string> picked; // full paths of the six images
    bool ok = false;

    Store()
    {
        char pattern[] = "/tmp/thumbnail-bench-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) {
            return;
        }
        root = made;
        const std::string series = root + "/series";
        const std::string tool = benchPaths::sourceDir() + "/tools/make_ct_series.py";
        if (std::system(("/usr/bin/python3 " + quote(tool) + " " + quote(series) + " " + std::to_string(kImages) + " " +
                         std::to_string(kSize) + " >/dev/null 2>&1")
                            .c_str()) != 0) {
            return;
        }
        const std::string writable = root + "/writable/";
        fs::create_directories(writable + "lh/dicom");
        setenv("GLENARCH_WRITABLE_PATH", writable.c_str(), 1);
        cocos2d::Director::getInstance()->setWinSizeHeadless(cocos2d::Size(1024, 768));
        NSUI::NSNotificationCenter::getInstance();
        for (int i = 0; i < 40; ++i) {
            step(); // past the centre's first-delivery delay
        }
        dicomDB::setServerPort("0");
        dcmSDK::setSavePngCallback(&dcmSavePngCallback);
        db = dicomDB::create();
        db->retain();
        importDcm* importer = importDcm::create();
        importer->retain();
        importer->setStoreRoot(db->getRootFolder());
        bool done = false;
        importer->import(series, [&done](const importResult&) { done = true; });
        while (!done || db->hasPendingRequests() || NSUI::NSNotificationCenter::getInstance()->getPendingCount() > 0) {
            step();
        }
        importer->destroy();
        importer->release();
        NSUI::NSDBUtil util;
        NSUI::NSDBDataModel model;
        util.open((db->getRootFolder() + "dicomDB").c_str());
        util.select("select ID,path from series", model);
        if (model.getRowCount() != 1) {
            return;
        }
        seriesID = model.getValue(0, 0);
        folder = model.getValue(0, 1);
        base = seriesThumbnailJob::seriesBase(db->getRootFolder(), folder);
        NSUI::NSDBDataModel images;
        db->getSeriesImages(images, seriesID);
        for (int i : seriesThumbnailJob::pickIndexes(images.getRowCount())) {
            picked.push_back(base + images.getValue(i, 1));
        }
        ok = picked.size() == 6;
    }
    void removeThumbnails() const
    {
        for (int k = 0; k < dicomDB::kThumbnailCount; ++k) {
            std::error_code ignored;
            fs::remove(base + "thrumb" + std::to_string(k), ignored);
        }
    }
};

// Left to the process's end: the engine's singletons it uses have no
// order of destruction with a static of ours. Only its folder is removed.
Store& store()
{
    static Store* s = new Store();
    static struct Cleanup
    {
        ~Cleanup()
        {
            std::error_code ignored;
            fs::remove_all(store().root, ignored);
        }
    } cleanup;
    return *s;
}

// Counts what the centre delivers for one id.
class Counter
{
public:
    explicit Counter(unsigned int id) : _target(NSUI::NSObject::create())
    {
        _target->retain();
        NSUI::NSNotificationCenter::getInstance()->addObserver(
            _target, nullptr, [this](cocos2d::Ref*, unsigned int, NSUI::NSNotificationData*) { ++count; }, id);
    }
    ~Counter()
    {
        NSUI::NSNotificationCenter::getInstance()->removeAllObservers(_target);
        _target->release();
    }
    int count = 0;

private:
    cocos2d::Ref* _target;
};

void BM_ThumbnailJobToNotification(benchmark::State& state)
{
    Store& s = store();
    if (!s.ok) {
        state.SkipWithError("the series could not be made or imported");
        return;
    }
    Counter changed(NSUI::NOTIFY_STUDY_ROW_CHANGED);
    std::string json;
    NSUI::UIJson::setString(json, "id", s.seriesID);
    NSUI::UIJson::setString(json, "folder", s.folder);
    for (auto _ : state) {
        state.PauseTiming();
        s.removeThumbnails();
        const int before = changed.count;
        auto busy = std::make_shared<std::atomic<bool>>(true);
        state.ResumeTiming();
        seriesThumbnailJob::start(s.db, json, busy);
        while (changed.count == before) {
            step();
        }
    }
}
BENCHMARK(BM_ThumbnailJobToNotification)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Dcmj2pnmBaseline(benchmark::State& state)
{
    Store& s = store();
    if (!s.ok) {
        state.SkipWithError("the series could not be made or imported");
        return;
    }
    const std::string out = s.root + "/baseline.png";
    for (auto _ : state) {
        for (const std::string& file : s.picked) {
            if (std::system(("dcmj2pnm +on +Wi 1 " + quote(file) + " " + quote(out)).c_str()) != 0) {
                state.SkipWithError("dcmj2pnm failed");
                return;
            }
        }
    }
}
BENCHMARK(BM_Dcmj2pnmBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
