// Import speed of a 500-file series of 512 x 512 CT images (tools/
// make_ct_series.py, files in the page cache), from import() to the last
// NOTIFY_STUDY_THUMBNAILS_READY (2001), with the main loop stepped freely and
// at the engine's 60 frames a second; beside it a plain copy of the same files
// (copyDirectory), and the stages on their own: the copy and tag reads of the
// import worker, the tag reads alone, the database's lookup and insert, and
// indexing through the worker (SQL, commit and the series row model). The
// "_100k" cases start from a store that already holds 100,000 image rows.
#include "dicomDB.h"
#include "importDcm.h"

#include "FileUtil.h"
#include "NSDBUtil.h"
#include "NSNotificationCenter.h"
#include "NSObject.h"
#include "NotificationIds.h"

#include "DCM_MESSAGE.h"
#include "dcmReadTag.h"
#include "dcmServer.h"

#include "base/AutoreleasePool.h"
#include "base/Director.h"
#include "base/PoolManager.h"
#include "math/Size.h"

#include "BenchPaths.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFiles = 500;
constexpr int kSize = 512;
constexpr int kExistingImages = 100000;
constexpr int kImagesPerExistingSeries = 100;

namespace fs = std::filesystem;

struct Fixture
{
    std::string root;
    std::string series;
    std::vector<std::string> files;
    std::string populatedDb; // a "dicomDB" holding kExistingImages image rows
    bool ok = false;

    Fixture()
    {
        char pattern[] = "/tmp/importdcm-bench-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) {
            return;
        }
        root = made;
        series = root + "/series";
        const std::string tool = benchPaths::sourceDir() + "/tools/make_ct_series.py";
        const std::string command = "/usr/bin/python3 '" + tool + "' '" + series + "' " + std::to_string(kFiles) + " " +
                                    std::to_string(kSize) + " >/dev/null 2>&1";
        ok = std::system(command.c_str()) == 0;
        NSUI::getFilesInDirectory(series, files, false, true);
        ok = ok && files.size() == size_t(kFiles);
    }
    ~Fixture()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// A fresh writable folder for one run; the previous one goes.
std::string freshWritable(const std::string& name)
{
    const std::string writable = fixture().root + "/" + name + "/";
    std::error_code ignored;
    fs::remove_all(writable, ignored);
    fs::create_directories(writable + "lh/dicom");
    setenv("GLENARCH_WRITABLE_PATH", writable.c_str(), 1);
    return writable;
}

// kExistingImages rows in 1,000 patients with one study and one series each,
// built once and copied into each run's store.
const std::string& populatedDatabase()
{
    Fixture& f = fixture();
    if (!f.populatedDb.empty()) {
        return f.populatedDb;
    }
    const std::string writable = freshWritable("populate");
    dicomDB* db = dicomDB::create();
    db->retain();
    db->stop();
    db->release();
    NSUI::NSDBUtil util;
    util.open((writable + "lh/dicom/dicomDB").c_str());
    const int seriesCount = kExistingImages / kImagesPerExistingSeries;
    util.execute("begin");
    util.execute("with recursive n(i) as (select 1 union all select i+1 from n where i<" + std::to_string(seriesCount) +
                 ") insert into patient(ID,name,patientIDHospital,updateTime) select i,'P'||i,'ID'||i,"
                 "'2020-01-01 00:00:00' from n");
    util.execute("insert into study(ID,patientID,studyUID) select ID,ID,'1.9.'||ID from patient");
    util.execute("insert into series(ID,studyID,seriesUID,path) select ID,ID,'1.9.'||ID||'.1','p'||ID||'/s/r/' from "
                 "study");
    util.execute("with recursive n(i) as (select 0 union all select i+1 from n where i<" +
                 std::to_string(kExistingImages - 1) +
                 ") insert into image(seriesID,imageUID,instanceID,file) select i/" +
                 std::to_string(kImagesPerExistingSeries) + "+1,'1.9.9.'||i,i%" +
                 std::to_string(kImagesPerExistingSeries) + ",'f'||i from n");
    util.execute("commit");
    util.close();
    f.populatedDb = f.root + "/populated-dicomDB";
    fs::copy_file(writable + "lh/dicom/dicomDB", f.populatedDb, fs::copy_options::overwrite_existing);
    return f.populatedDb;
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

enum class Pace { FREE, SIXTY_FPS };

void step(Pace pace)
{
    if (pace == Pace::FREE) {
        cocos2d::Director::getInstance()->mainLoop(1.0f / 60.0f);
    } else {
        cocos2d::Director::getInstance()->mainLoop(); // waits for the 1/60 s interval
    }
    cocos2d::PoolManager::getInstance()->getCurrentPool()->clear();
}

void freshLoop()
{
    cocos2d::Director::destroyInstance();
    NSUI::NSNotificationCenter::destroyInstance();
    cocos2d::Director::getInstance()->setWinSizeHeadless(cocos2d::Size(1024, 768));
    NSUI::NSNotificationCenter::getInstance();
    for (int i = 0; i < 40; ++i) {
        step(Pace::FREE); // past the centre's first-delivery delay
    }
}

void endLoop()
{
    NSUI::NSNotificationCenter::destroyInstance();
    cocos2d::Director::destroyInstance();
    cocos2d::PoolManager::getInstance()->getCurrentPool()->clear();
}

// A fresh store (holding the 100,000 rows when populated), main loop and
// database for one run. Untimed.
dicomDB* startStore(const std::string& name, bool populated, std::string& writable)
{
    writable = freshWritable(name);
    if (populated) {
        fs::copy_file(populatedDatabase(), writable + "lh/dicom/dicomDB", fs::copy_options::overwrite_existing);
    }
    freshLoop();
    dicomDB* db = dicomDB::create();
    db->retain();
    // The start's pass over the store first, as at a launch: files put into
    // the store while it walks would be indexed (and announced) by it.
    while (db->hasPendingRequests()) {
        step(Pace::FREE);
    }
    return db;
}

void stopStore(dicomDB* db)
{
    db->stop();
    db->release();
    endLoop();
}

void report(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kFiles);
    state.counters["files/s"] = benchmark::Counter(double(kFiles), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PlainCopy(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("make_ct_series.py failed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const std::string target = freshWritable("copy") + "copy";
        state.ResumeTiming();
        benchmark::DoNotOptimize(NSUI::copyDirectory(f.series, target));
    }
    report(state);
}

void BM_TagReadsAndRecords(benchmark::State& state)
{
    Fixture& f = fixture();
    dcmSDK::dcmReadTag reader;
    auto record = std::make_unique<dcmSDK::DCM_MESSAGE>();
    for (auto _ : state) {
        for (const std::string& file : f.files) {
            reader.setFile(file.c_str());
            reader.getTopLevelTag(0x0002, 0x0002);
            dcmSDK::dcmServer::makeStoreRecord(reader, "x", *record);
        }
    }
    report(state);
}

// The import worker alone: tag reads, copy and rename, posts (no database).
void BM_ImportWorkerOnly(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        const std::string writable = freshWritable("worker");
        freshLoop();
        importDcm* importer = importDcm::create();
        importer->retain();
        importer->setStoreRoot(writable + "lh/dicom/");
        bool done = false;
        state.ResumeTiming();
        importer->import(f.series, [&done](const importResult&) { done = true; });
        while (!done) {
            step(Pace::FREE);
        }
        state.PauseTiming();
        importer->destroy();
        importer->release();
        endLoop();
        state.ResumeTiming();
    }
    report(state);
}

// The records of the 500 files, as the import posts them.
std::vector<dcmSDK::DCM_MESSAGE> records()
{
    std::vector<dcmSDK::DCM_MESSAGE> out(kFiles);
    dcmSDK::dcmReadTag reader;
    for (int i = 0; i < kFiles; ++i) {
        reader.setFile(fixture().files[i].c_str());
        dcmSDK::dcmServer::makeStoreRecord(reader, "x", out[i]);
    }
    return out;
}

// The database's lookup and insert (one transaction per file), called directly.
void BM_LookupAndInsert(benchmark::State& state)
{
    const bool populated = state.range(0) != 0;
    const std::vector<dcmSDK::DCM_MESSAGE> messages = records();
    for (auto _ : state) {
        state.PauseTiming();
        std::string writable;
        dicomDB* db = startStore("sql", populated, writable);
        state.ResumeTiming();
        for (const dcmSDK::DCM_MESSAGE& message : messages) {
            dicomDB::LookupRecord record;
            db->lookupInstance(message, record);
            if (!record.imageFound) {
                db->insertInstance(message, record);
            }
        }
        state.PauseTiming();
        stopStore(db);
        state.ResumeTiming();
    }
    report(state);
}

// Indexing through the worker of files already in the store: SQL, commit,
// series row model and delivery of 2002 and 2001.
void BM_IndexThroughWorker(benchmark::State& state)
{
    const bool populated = state.range(0) != 0;
    const std::vector<dcmSDK::DCM_MESSAGE> messages = records();
    for (auto _ : state) {
        state.PauseTiming();
        std::string writable;
        dicomDB* db = startStore("index", populated, writable);
        const std::string folder = writable + "lh/dicom/" + messages[0].folder;
        fs::create_directories(folder);
        for (int i = 0; i < kFiles; ++i) {
            fs::copy_file(fixture().files[i], folder + messages[i].fileName);
        }
        auto stored = std::make_unique<Counter>(NSUI::NOTIFY_STUDY_THUMBNAILS_READY);
        auto patients = std::make_unique<Counter>(NSUI::NOTIFY_PATIENT_THUMBNAILS_READY);
        state.ResumeTiming();
        for (const dcmSDK::DCM_MESSAGE& message : messages) {
            dicomDB::postStoredInstance(new dcmSDK::DCM_MESSAGE(message));
        }
        while (stored->count < kFiles) {
            step(Pace::FREE);
        }
        state.PauseTiming();
        stored.reset();
        patients.reset();
        stopStore(db);
        state.ResumeTiming();
    }
    report(state);
}

// From import() to the last 2001, one observer each of 2002 and 2001.
void BM_ImportEndToEnd(benchmark::State& state)
{
    const Pace pace = state.range(0) == 0 ? Pace::FREE : Pace::SIXTY_FPS;
    const bool populated = state.range(1) != 0;
    Fixture& f = fixture();
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string writable;
        dicomDB* db = startStore("import", populated, writable);
        importDcm* importer = importDcm::create();
        importer->retain();
        importer->setStoreRoot(db->getRootFolder());
        auto stored = std::make_unique<Counter>(NSUI::NOTIFY_STUDY_THUMBNAILS_READY);
        auto patients = std::make_unique<Counter>(NSUI::NOTIFY_PATIENT_THUMBNAILS_READY);
        const unsigned int firstFrame = cocos2d::Director::getInstance()->getTotalFrames();
        state.ResumeTiming();
        importer->import(f.series);
        while (stored->count < kFiles) {
            step(pace);
        }
        state.PauseTiming();
        frames = int(cocos2d::Director::getInstance()->getTotalFrames() - firstFrame);
        importer->destroy();
        importer->release();
        stored.reset();
        patients.reset();
        stopStore(db);
        state.ResumeTiming();
    }
    state.counters["frames"] = frames;
    report(state);
}

} // namespace

BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_TagReadsAndRecords)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ImportWorkerOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LookupAndInsert)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_IndexThroughWorker)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ImportEndToEnd)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
