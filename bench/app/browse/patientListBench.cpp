// The patient list on a large library: 2,000 patients, 6,000 studies (two
// series each) and 100,000 image rows, inserted once through the study
// database's own lookup and insert (one transaction per image, as the
// importer commits them; no files, the list reads only the rows). The
// build's time is printed once.
//
// BM_PatientListFirstFrame: from the push of a scene holding a new patient
// list to the end of the first frame whose table shows its rows (the rows
// request answered on the database's thread, the cells made and drawn on an
// offscreen 1280 x 800 window). The scene is popped, untimed, after each run.
// Counters split it: wait_ms (push to the frame the answer lands in, the
// main loop drawing meanwhile), answer_ms (that frame: the rows taken into
// the table), draw_ms (the next frame: the first screen of cells made and
// drawn).
// BM_PatientListScrollFrame: one frame after the list is moved by one row.
// BM_RowsRequestAlone: the rows request by itself, answered on the main loop,
// waited for with the program's own loop: paced, resting while nothing asks
// for a turn, woken by the answer.
// BM_RowsRequestWhileAnimating: the same while something on screen asks for
// every turn (as a running action does), so the loop paces at the animation
// interval instead of resting: the answer comes while it waits for a turn.
// BM_PatientRowsOnConnection: the same rows made on a connection of the
// benchmark's thread, without the worker and the main loop.
// BM_SqliteAloneSetQueries: the statements the rows request runs (the
// patients, the study counts, every series with its image count), prepared
// once and run by SQLite's C interface on the same database file, every
// column's text copied out: the request's baseline.
// BM_SqliteAlonePerPatientStatements: the four statements per patient the
// request ran before, the same way: what those cost SQLite alone.
// The CPU column is the whole process's (the worker's and the GL driver's
// threads too): on a loaded machine it varies less than the wall time.
//
// The library lives below /dev/shm when it exists: the 100,000 commits take
// seconds there instead of minutes of fsyncs, and the timed reads come from
// memory on either. Its folder, "glenarch-patient-list-bench-2000x100000",
// is kept between runs: a run that finds it finished (its "complete" mark)
// uses it as it is. Remove the folder to build it again.
#include "patientList.h"

#include "dataService.h"
#include "dicomDB.h"
#include "dicomDBPatientRows.h"
#include "dicomDBStatements.h"

#include "NSDBDataModel.h"
#include "NSDBUtil.h"
#include "NSListView.h"
#include "NSNotificationCenter.h"
#include "NetworkInfo.h"
#include "UILocalConfig.h"

#include "DCM_MESSAGE.h"

#include "2d/Scene.h"
#include "base/AutoreleasePool.h"
#include "base/Director.h"
#include "base/PoolManager.h"
#include "base/Scheduler.h"
#include "base/UserDefault.h"
#include "platform/FileUtils.h"
#include "platform/GLViewImpl.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kPatients = 2000;
constexpr int kStudiesPerPatient = 3;
constexpr int kSeriesPerStudy = 2;
constexpr int kImages = 100000;
constexpr int kSeries = kPatients * kStudiesPerPatient * kSeriesPerStudy;

void step()
{
    cocos2d::Director::getInstance()->mainLoop(1.0f / 60.0f);
    cocos2d::PoolManager::getInstance()->getCurrentPool()->clear();
}

void copyText(char* field, size_t size, const std::string& text)
{
    std::snprintf(field, size, "%s", text.c_str());
}

// Image k of the library: series k % kSeries, so every series gets 16 or 17.
dcmSDK::DCM_MESSAGE imageRecord(int k)
{
    dcmSDK::DCM_MESSAGE m {};
    const int series = k % kSeries;
    const int study = series / kSeriesPerStudy;
    const int patient = study / kStudiesPerPatient;
    const std::string p = std::to_string(patient);
    const std::string st = std::to_string(study);
    const std::string se = std::to_string(series);
    copyText(m.modality, sizeof m.modality, "CT");
    copyText(m.studyUID, sizeof m.studyUID, "1.2.826.0.1.3680043.2.1." + st);
    copyText(m.studyID, sizeof m.studyID, st);
    copyText(m.studyDate, sizeof m.studyDate, "20240315");
    copyText(m.studyTime, sizeof m.studyTime, "101500");
    copyText(m.seriesUID, sizeof m.seriesUID, "1.2.826.0.1.3680043.2.2." + se);
    copyText(m.seriesDate, sizeof m.seriesDate, "20240315");
    copyText(m.seriesTime, sizeof m.seriesTime, "101700");
    copyText(m.studyDescription, sizeof m.studyDescription, "CT CHEST WITH CONTRAST");
    copyText(m.seriesDescription, sizeof m.seriesDescription, "AXIAL 1.25 MM");
    copyText(m.sopInstanceUID, sizeof m.sopInstanceUID, "1.2.826.0.1.3680043.2.3." + std::to_string(k));
    copyText(m.patientName, sizeof m.patientName, "PATIENT^NUMBER" + p);
    copyText(m.patientID, sizeof m.patientID, "PID" + p);
    copyText(m.birthDate, sizeof m.birthDate, "19600101");
    copyText(m.sex, sizeof m.sex, patient % 2 == 0 ? "F" : "M");
    copyText(m.instanceNumber, sizeof m.instanceNumber, std::to_string(k / kSeries + 1));
    copyText(m.fileName, sizeof m.fileName, "IM" + std::to_string(k / kSeries));
    copyText(m.folder, sizeof m.folder, "bench/" + se + "/");
    return m;
}

NSUI::LocalNetworkSnapshot noNetwork()
{
    NSUI::LocalNetworkSnapshot snapshot;
    snapshot.adaptersFound = true;
    snapshot.hostNameFound = true;
    snapshot.hostName = "benchhost";
    snapshot.adapters.push_back({"veth0", "127.0.0.2", "255.255.255.255"});
    return snapshot;
}

// The window, the data service over the library and its file; made once.
struct Library
{
    std::string root;
    std::string file;
    dicomDB* db = nullptr;
    std::string error;

    Library()
    {
        root = std::string(fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp") + "/glenarch-patient-list-bench-" +
               std::to_string(kPatients) + "x" + std::to_string(kImages);
        const std::string complete = root + "/complete";
        const bool built = fs::exists(complete);
        if (!built) {
            std::error_code ignored;
            fs::remove_all(root, ignored); // what an interrupted build left
        }
        const std::string writable = root + "/writable/";
        fs::create_directories(writable);
        setenv("GLENARCH_WRITABLE_PATH", writable.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        cocos2d::GLViewImpl* view = cocos2d::GLViewImpl::createWithRect("bench", cocos2d::Rect(0, 0, 1280, 800));
        if (view == nullptr) {
            error = "no offscreen GL window";
            return;
        }
        cocos2d::Director::getInstance()->setOpenGLView(view);
        cocos2d::UserDefault::setXMLFilePath(root + "/UserDefault.xml");
        cocos2d::FileUtils::getInstance()->addSearchPath("res/pad");
        cocos2d::FileUtils::getInstance()->addSearchPath("UIRes");
        NSUI::setLocalString(patientList::kInitDbKey, "0"); // no example study
        NSUI::setLocalNetworkSource(&noNetwork);
        dicomDB::setServerPort("0");
        NSUI::NSNotificationCenter::getInstance();
        for (int i = 0; i < 40; ++i) {
            step(); // past the centre's first-delivery delay
        }
        dataService* service = dataService::getInstance();
        cocos2d::Director::getInstance()->getScheduler()->unschedule(dataService::kTickKey, service);
        db = service->getDB();
        for (int i = 0; db != nullptr && !db->isOpen() && i < 6000; ++i) {
            step();
            usleep(1000);
        }
        if (db == nullptr || !db->isOpen()) {
            error = "the study database did not open";
            return;
        }
        settle();
        file = db->getRootFolder() + "dicomDB";
        if (built) {
            return;
        }
        const auto started = std::chrono::steady_clock::now();
        for (int k = 0; k < kImages; ++k) {
            const dcmSDK::DCM_MESSAGE message = imageRecord(k);
            dicomDB::LookupRecord record;
            if (!db->lookupInstance(message, record) || (!record.imageFound && !db->insertInstance(message, record))) {
                error = "image " + std::to_string(k) + " could not be inserted";
                return;
            }
        }
        std::FILE* mark = std::fopen(complete.c_str(), "w");
        if (mark != nullptr) {
            std::fclose(mark);
        }
        const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::fprintf(stderr, "library of %d patients and %d images built in %.1f s\n", kPatients, kImages, took);
    }

    void settle()
    {
        int quiet = 0;
        while (quiet < 4) {
            step();
            const bool idle =
                !db->hasPendingRequests() && NSUI::NSNotificationCenter::getInstance()->getPendingCount() == 0;
            quiet = idle ? quiet + 1 : 0;
        }
    }
};

// A turn as the program takes it: paced at the animation interval while
// something asks for turns, resting otherwise.
void programTurn()
{
    cocos2d::Director::getInstance()->mainLoop();
    cocos2d::PoolManager::getInstance()->getCurrentPool()->clear();
}

// Left to the process's end: the engine's singletons have no order of
// destruction with a static of ours.
Library& library()
{
    static Library* l = new Library();
    return *l;
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A pushed scene with a new list, stepped until its table shows the rows.
struct Shown
{
    cocos2d::Scene* scene = nullptr;
    patientList* list = nullptr;
    int frames = 0;
    double waitMs = 0.0;   // push to the frame the answer lands in
    double answerMs = 0.0; // that frame
    double drawMs = 0.0;   // the frame after it, which draws the rows

    bool push()
    {
        auto mark = std::chrono::steady_clock::now();
        scene = cocos2d::Scene::create();
        list = patientList::create();
        if (scene == nullptr || list == nullptr) {
            return false;
        }
        scene->addChild(list);
        cocos2d::Director::getInstance()->pushScene(scene);
        frames = 0;
        // The frame that draws the rows is the one after they arrive.
        while (list->rowCount() < kPatients) {
            const auto frameStart = std::chrono::steady_clock::now();
            step();
            if (list->rowCount() >= kPatients) {
                waitMs = std::chrono::duration<double, std::milli>(frameStart - mark).count();
                answerMs = millisecondsSince(frameStart);
            }
            if (++frames > 100000) {
                return false;
            }
        }
        mark = std::chrono::steady_clock::now();
        step();
        drawMs = millisecondsSince(mark);
        return list->getTable() != nullptr && list->getTable()->cellAtIndex(0) != nullptr;
    }

    void pop()
    {
        cocos2d::Director::getInstance()->popScene();
        step();
        step();
        scene = nullptr;
        list = nullptr;
    }
};

void BM_PatientListFirstFrame(benchmark::State& state)
{
    Library& l = library();
    if (!l.error.empty()) {
        state.SkipWithError(l.error.c_str());
        return;
    }
    // A base scene to push over, as the launch has the director running.
    if (cocos2d::Director::getInstance()->getRunningScene() == nullptr) {
        cocos2d::Director::getInstance()->runWithScene(cocos2d::Scene::create());
        step();
    }
    int frames = 0;
    double wait = 0.0;
    double answer = 0.0;
    double draw = 0.0;
    for (auto _ : state) {
        Shown shown;
        if (!shown.push()) {
            state.SkipWithError("the list did not show its rows");
            return;
        }
        frames += shown.frames + 1;
        wait += shown.waitMs;
        answer += shown.answerMs;
        draw += shown.drawMs;
        state.PauseTiming();
        shown.pop();
        l.settle();
        state.ResumeTiming();
    }
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
    state.counters["wait_ms"] = benchmark::Counter(wait, benchmark::Counter::kAvgIterations);
    state.counters["answer_ms"] = benchmark::Counter(answer, benchmark::Counter::kAvgIterations);
    state.counters["draw_ms"] = benchmark::Counter(draw, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PatientListFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_PatientListScrollFrame(benchmark::State& state)
{
    Library& l = library();
    if (!l.error.empty()) {
        state.SkipWithError(l.error.c_str());
        return;
    }
    if (cocos2d::Director::getInstance()->getRunningScene() == nullptr) {
        cocos2d::Director::getInstance()->runWithScene(cocos2d::Scene::create());
        step();
    }
    Shown shown;
    if (!shown.push()) {
        state.SkipWithError("the list did not show its rows");
        return;
    }
    NSUI::NSListView* table = shown.list->getTable();
    // A row a frame down the list, and back up it at either end.
    float dy = patientList::kRowHeight;
    for (auto _ : state) {
        if (!table->moveInnerContainer(0.0f, dy)) {
            dy = -dy;
            table->moveInnerContainer(0.0f, dy);
        }
        step();
    }
    shown.pop();
    l.settle();
}
BENCHMARK(BM_PatientListScrollFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The rows request alone, from its queueing to its answer on the main loop:
// the part of the first frame spent on the database's thread. With
// animating, a per-frame callback asks for every turn meanwhile.
void rowsRequest(benchmark::State& state, bool animating)
{
    Library& l = library();
    if (!l.error.empty()) {
        state.SkipWithError(l.error.c_str());
        return;
    }
    cocos2d::Scheduler* scheduler = cocos2d::Director::getInstance()->getScheduler();
    int animationTarget = 0;
    if (animating) {
        scheduler->schedulePerFrame([](float) { cocos2d::Director::requestUpdate(); }, &animationTarget, 0, false);
    }
    int turns = 0;
    for (auto _ : state) {
        int rows = -1;
        // Timed to the answer's run on the main loop, not to the end of the
        // turn that ran it: a paced loop may take it in its wait for a turn.
        std::chrono::steady_clock::time_point answered;
        const auto queued = std::chrono::steady_clock::now();
        l.db->requestPatientList([&rows, &answered](NSUI::NSDBDataModel* result) {
            rows = result != nullptr ? result->getRowCount() : 0;
            answered = std::chrono::steady_clock::now();
        });
        while (rows < 0) {
            programTurn();
            ++turns;
        }
        state.SetIterationTime(std::chrono::duration<double>(answered - queued).count());
        if (rows != kPatients) {
            state.SkipWithError("the rows request did not answer every patient");
            break;
        }
    }
    if (animating) {
        scheduler->unscheduleUpdate(&animationTarget);
    }
    state.counters["turns"] = benchmark::Counter(turns, benchmark::Counter::kAvgIterations);
}

void BM_RowsRequestAlone(benchmark::State& state)
{
    rowsRequest(state, false);
}
BENCHMARK(BM_RowsRequestAlone)->Unit(benchmark::kMillisecond)->UseManualTime()->MeasureProcessCPUTime();

void BM_RowsRequestWhileAnimating(benchmark::State& state)
{
    rowsRequest(state, true);
}
BENCHMARK(BM_RowsRequestWhileAnimating)->Unit(benchmark::kMillisecond)->UseManualTime()->MeasureProcessCPUTime();

// The request's own work without the worker and the main loop: the rows
// made from the set queries on a connection of this thread.
void BM_PatientRowsOnConnection(benchmark::State& state)
{
    Library& l = library();
    if (!l.error.empty()) {
        state.SkipWithError(l.error.c_str());
        return;
    }
    NSUI::NSDBUtil connection;
    if (!connection.open(l.file.c_str())) {
        state.SkipWithError("the database file could not be opened");
        return;
    }
    for (auto _ : state) {
        NSUI::NSDBDataModel rows;
        if (!dicomDBPatientRows::list(connection, rows) || rows.getRowCount() != kPatients) {
            state.SkipWithError("the rows did not list every patient");
            return;
        }
    }
}
BENCHMARK(BM_PatientRowsOnConnection)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// Statements run by SQLite's C interface on the library's file, prepared
// once; each run steps every statement (the later ones once per patient,
// bound to its row ID) and copies every column's text, as a result model
// would.
class SqliteAlone
{
public:
    SqliteAlone(const std::string& file, const std::vector<const char*>& texts)
    {
        if (sqlite3_open_v2(file.c_str(), &_handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            error = "the database file could not be opened";
            return;
        }
        for (const char* text : texts) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(_handle, text, -1, &statement, nullptr) != SQLITE_OK) {
                error = sqlite3_errmsg(_handle);
                return;
            }
            _statements.push_back(statement);
        }
    }
    ~SqliteAlone()
    {
        for (sqlite3_stmt* statement : _statements) {
            sqlite3_finalize(statement);
        }
        sqlite3_close(_handle);
    }

    // Every row of the statement; the first column's integer of each row
    // goes to ids when given. The number of rows.
    int64_t runAll(size_t index, std::vector<sqlite3_int64>* ids = nullptr, sqlite3_int64 bound = -1)
    {
        sqlite3_stmt* statement = _statements[index];
        if (bound >= 0) {
            sqlite3_bind_int64(statement, 1, bound);
        }
        int64_t rows = 0;
        const int columns = sqlite3_column_count(statement);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            if (ids != nullptr) {
                ids->push_back(sqlite3_column_int64(statement, 0));
            }
            for (int c = 0; c < columns; ++c) {
                const unsigned char* value = sqlite3_column_text(statement, c);
                _text.assign(value != nullptr ? reinterpret_cast<const char*>(value) : "None");
            }
            ++rows;
        }
        sqlite3_reset(statement);
        benchmark::DoNotOptimize(_text);
        return rows;
    }
    size_t count() const { return _statements.size(); }

    std::string error;

private:
    sqlite3* _handle = nullptr;
    std::vector<sqlite3_stmt*> _statements;
    std::string _text;
};

void BM_SqliteAloneSetQueries(benchmark::State& state)
{
    Library& l = library();
    if (!l.error.empty()) {
        state.SkipWithError(l.error.c_str());
        return;
    }
    SqliteAlone sqlite(l.file, std::vector<const char*>(std::begin(dicomDBStatements::kPatientListStatements),
                                                        std::end(dicomDBStatements::kPatientListStatements)));
    if (!sqlite.error.empty()) {
        state.SkipWithError(sqlite.error.c_str());
        return;
    }
    int64_t rows = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < sqlite.count(); ++i) {
            rows += sqlite.runAll(i);
        }
    }
    state.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SqliteAloneSetQueries)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_SqliteAlonePerPatientStatements(benchmark::State& state)
{
    Library& l = library();
    if (!l.error.empty()) {
        state.SkipWithError(l.error.c_str());
        return;
    }
    SqliteAlone sqlite(
        l.file,
        {"select ID,patientIDHospital,name,birthday,sex from patient order by updateTime desc",
         "select series.updateTime,series.studyDesc,path from patient,study,series where patient.ID=study.patientID "
         "and study.ID=series.studyID and patient.ID=? order by series.updateTime",
         "select count() from patient,study where patient.ID=study.patientID and patient.ID=?",
         "select count() from patient,study,series where patient.ID=study.patientID and study.ID=series.studyID and "
         "patient.ID=?",
         "select count() from patient,study,series,image where patient.ID=study.patientID and "
         "study.ID=series.studyID and image.seriesID=series.ID and patient.ID=?"});
    if (!sqlite.error.empty()) {
        state.SkipWithError(sqlite.error.c_str());
        return;
    }
    std::vector<sqlite3_int64> ids;
    int64_t patients = 0;
    for (auto _ : state) {
        ids.clear();
        sqlite.runAll(0, &ids);
        for (sqlite3_int64 id : ids) {
            for (size_t i = 1; i < sqlite.count(); ++i) {
                sqlite.runAll(i, nullptr, id);
            }
            ++patients;
        }
    }
    state.counters["patients"] = benchmark::Counter(static_cast<double>(patients), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SqliteAlonePerPatientStatements)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

} // namespace
