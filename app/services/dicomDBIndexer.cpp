#include "dicomDBIndexer.h"

#include "dicomDBStatements.h"
#include "dicomDBTransaction.h"
#include "dicomDateText.h"
#include "storeFolders.h"

#include "DebugLog.h"
#include "NSDBUtil.h"
#include "TimeUtil.h"
#include "UIJson.h"

#include "dcmReadTag.h"
#include "dcmReader.h"
#include "dcmServer.h"
#include "dcmThumbnailName.h"

#include "base/PathText.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace sql = dicomDBStatements;

namespace {

constexpr int kTagBufferSize = 1024;
// The column of the announced series row that holds its image count.
constexpr size_t kSeriesRowImageCount = 4;
constexpr const char* kDicomDirClassUid = "1.2.840.10008.1.3.10";

std::atomic<int>& batchLimit()
{
    static std::atomic<int> limit{dicomDBIndexer::kBatchLimit};
    return limit;
}

dicomDBIndexer::SeriesHook& seriesHook()
{
    static dicomDBIndexer::SeriesHook hook;
    return hook;
}

std::atomic<int>& retryPauseMs()
{
    static std::atomic<int> pause{dicomDBIndexer::kRetryPauseMs};
    return pause;
}

std::atomic<int>& busyWaitMs()
{
    static std::atomic<int> wait{NSUI::NSDBUtil::busyTimeoutMs};
    return wait;
}

std::mutex& syncHookMutex()
{
    static std::mutex mutex;
    return mutex;
}

dicomDBIndexer::SyncHook& syncHook()
{
    static dicomDBIndexer::SyncHook hook;
    return hook;
}

int64_t rowId(const std::string& text)
{
    return std::strtoll(text.c_str(), nullptr, 10);
}

bool earlier(const timespec& a, const timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// File times come from the kernel's coarse clock, which lags the fine one by
// up to a tick: only once it has passed the mark does every file written
// from then on carry a later time than the mark. Bounded, for a clock set
// back meanwhile.
void waitForFileClockPast(const timespec& mark)
{
    constexpr int kMostWaitMs = 100;
    for (int waited = 0; waited < kMostWaitMs; ++waited) {
        timespec coarse {};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &coarse);
        if (earlier(mark, coarse)) {
            return;
        }
        ::usleep(1000);
    }
}

// The plain entries of a folder, dot-entries left out; directories or
// regular files only (by lstat: a link in the store is not followed).
std::vector<std::string> entriesOf(const std::string& folder, bool directories)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.') {
            continue;
        }
        bool wanted = false;
        if (entry->d_type == DT_DIR || entry->d_type == DT_REG) {
            wanted = (entry->d_type == DT_DIR) == directories;
        } else if (entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            if (::lstat((folder + name).c_str(), &info) == 0) {
                wanted = directories ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
            }
        }
        if (wanted) {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    return names;
}

void copyField(char* field, size_t size, const std::string& text)
{
    std::strncpy(field, text.c_str(), size - 1);
    field[size - 1] = '\0';
}

// The marker of the start's pass: the path of the file being read, empty
// between files. Written in place, so a crash leaves the path in it.
class PassMarker
{
public:
    explicit PassMarker(const std::string& path) : _path(path)
    {
        _fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (_fd < 0) {
            NSUI::debugLog("dicomDB: cannot write %s: %s; the start's pass goes on without it", path.c_str(),
                           std::strerror(errno));
        }
    }
    ~PassMarker()
    {
        if (_fd >= 0) {
            ::close(_fd);
            ::unlink(_path.c_str());
        }
    }
    void reading(const std::string& file)
    {
        if (_fd >= 0 && ::ftruncate(_fd, 0) == 0) {
            const ssize_t ignored = ::pwrite(_fd, file.data(), file.size(), 0);
            (void)ignored;
        }
    }
    void done()
    {
        if (_fd >= 0) {
            const int ignored = ::ftruncate(_fd, 0);
            (void)ignored;
        }
    }

private:
    std::string _path;
    int _fd = -1;
};

} // namespace

struct dicomDBIndexer::Pass
{
    explicit Pass(const std::string& markerPath) : marker(markerPath) {}

    PassMarker marker;
    // Patient folders are listed at the start, their series folders as the
    // pass comes to them: the first turn costs one listing, not the store's.
    std::vector<std::string> patients;
    size_t nextPatient = 0;
    std::vector<std::string> folders; // series folders, relative, ending with "/"
    size_t next = 0;
    ReconcileCounts counts;
    std::vector<dcmSDK::DCM_MESSAGE> found; // read, not yet indexed
};

// What the running batch's transaction holds above the image rows, so that
// the instances after the first of a series cost the lookup of their image
// and its insert. Filled only from instances that were stored (or found
// stored) whole; emptied at each batch and whenever an instance is rolled
// back, so it never names a row the transaction does not hold.
struct dicomDBIndexer::Known
{
    using Key = std::pair<std::string, std::string>;
    struct Patient
    {
        std::string id;
        std::string updateTime;
    };
    std::map<Key, Patient> patients;      // (name, patient ID) -> row
    std::map<Key, std::string> studies;   // (study UID, patient row ID) -> row ID
    std::map<Key, std::string> series;    // (series UID, study row ID) -> row ID
    // The updateTime the batch last gave a row: "patient/<ID>", "study/<ID>", "series/<ID>".
    std::map<std::string, std::string> touched;
    // The announced series rows by series ID, image counts kept current.
    std::map<std::string, std::vector<std::string>> seriesRows;

    void clear() { *this = Known(); }
    void remember(const dcmSDK::DCM_MESSAGE& message, const LookupRecord& record)
    {
        patients[{message.patientName, message.patientID}] = {record.patientID, record.patientUpdateTime};
        studies[{message.studyUID, record.patientID}] = record.studyID;
        series[{message.seriesUID, record.studyID}] = record.seriesID;
    }
};

dicomDBIndexer::dicomDBIndexer(NSUI::NSDBUtil& db)
    : _db(db)
    , _tagBuffer(new char[kTagBufferSize]())
    , _known(std::make_unique<Known>())
{
}

dicomDBIndexer::~dicomDBIndexer() = default;

void dicomDBIndexer::setRoot(const std::string& root, dcmSDK::LanguageType language)
{
    _root = cocos2d::PathText::withSlash(root);
    _language = language;
    ::clock_gettime(CLOCK_REALTIME, &_startMark);
    waitForFileClockPast(_startMark);
    _syncer.start(_root);
}

void dicomDBIndexer::setBatchLimit(int limit)
{
    batchLimit().store(limit < 1 ? 1 : (limit > kBatchLimit ? kBatchLimit : limit));
}

int dicomDBIndexer::getBatchLimit()
{
    return batchLimit().load();
}

void dicomDBIndexer::setRetryTiming(const RetryTiming& timing)
{
    retryPauseMs().store(timing.pauseMs < 0 ? 0 : timing.pauseMs);
    busyWaitMs().store(timing.busyWaitMs < 0 ? 0 : timing.busyWaitMs);
}

dicomDBIndexer::RetryTiming dicomDBIndexer::getRetryTiming()
{
    RetryTiming timing;
    timing.pauseMs = retryPauseMs().load();
    timing.busyWaitMs = busyWaitMs().load();
    return timing;
}

void dicomDBIndexer::setSyncHook(SyncHook hook)
{
    std::lock_guard<std::mutex> lock(syncHookMutex());
    syncHook() = std::move(hook);
}

bool dicomDBIndexer::indexBatch(std::vector<Entry>& entries, uint64_t syncMark)
{
    const auto forget = [&entries]() {
        for (Entry& entry : entries) {
            entry.json.clear();
            entry.seriesRow.reset();
            entry.inserted = false;
        }
    };
    forget();
    _known->clear();
    std::string failure;
    if (!_syncer.waitFor(syncMark, failure)) {
        NSUI::debugLog("failed to save new dicom record to DB: %zu instances (%s)", entries.size(), failure.c_str());
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(syncHookMutex());
        if (syncHook()) {
            syncHook()(entries.size());
        }
    }
    if (_progress) {
        _progress();
    }
    _db.setBusyTimeout(getRetryTiming().busyWaitMs);
    dicomDBTransaction transaction(_db);
    if (!transaction.begun()) {
        failure = "cannot begin a transaction";
    } else {
        for (Entry& entry : entries) {
            if (entry.message == nullptr) {
                continue;
            }
            // SQLite ends the transaction itself on a full disk or an I/O
            // error; what followed would be written outside it, one by one.
            if (!_db.isInTransaction() || !_db.execute("savepoint instance")) {
                failure = "the transaction ended early";
                break;
            }
            if (_progress) {
                _progress();
            }
            if (indexOne(entry)) {
                _db.execute("release instance");
            } else {
                _known->clear();
                entry.json.clear();
                entry.seriesRow.reset();
                _db.execute("rollback to instance");
                _db.execute("release instance");
            }
        }
        if (failure.empty() && transaction.commit()) {
            return true;
        }
        if (failure.empty()) {
            failure = "the commit failed";
        }
        transaction.rollbackIfOpen();
    }
    forget();
    _known->clear();
    NSUI::debugLog("failed to save new dicom record to DB: %zu instances (%s)", entries.size(), failure.c_str());
    return false;
}

bool dicomDBIndexer::indexOne(Entry& entry)
{
    entry.inserted = false;
    const dcmSDK::DCM_MESSAGE& message = *entry.message;
    if (droppedByDelete(message)) {
        return true;
    }
    const std::string file = _root + message.folder + message.fileName;
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        NSUI::debugLog("dicomDB: %s is not in the store (%s); not indexed", file.c_str(), std::strerror(errno));
        return true;
    }
    LookupRecord record;
    if (!lookupLevels(message, record, _known.get())) {
        NSUI::debugLog("failed to search DB.");
        return false;
    }
    if (record.imageFound) {
        _known->remember(message, record);
        return true; // stored before: nothing to announce
    }
    const LookupRecord before = record;
    if (!insertLevels(message, record, _known.get())) {
        NSUI::debugLog("failed to save new dicom record to DB: %s", file.c_str());
        return false;
    }
    _known->remember(message, record);
    // A series described earlier in the batch has one image more.
    auto described = _known->seriesRows.find(record.seriesID);
    if (described != _known->seriesRows.end()) {
        std::string& count = described->second[kSeriesRowImageCount];
        count = std::to_string(std::atoi(count.c_str()) + 1);
    }
    entry.inserted = true;
    if (entry.announce) {
        entry.json = announcement(message, before, record);
        auto row = std::make_unique<NSUI::NSDBDataModel>();
        if (describeSeries(record.seriesID, *row)) {
            entry.seriesRow = std::move(row);
        } else {
            NSUI::debugLog("failed to search DB.");
        }
    }
    return true;
}

std::string dicomDBIndexer::announcement(const dcmSDK::DCM_MESSAGE& message, const LookupRecord& before,
                                         const LookupRecord& after) const
{
    std::string json;
    NSUI::UIJson::setString(json, "patientID", after.patientID);
    NSUI::UIJson::setString(json, "studyID", after.studyID);
    NSUI::UIJson::setString(json, "seriesID", after.seriesID);
    NSUI::UIJson::setString(json, "studyIDHospital", message.studyID);
    NSUI::UIJson::setString(json, "patientIDHospital", message.patientID);
    NSUI::UIJson::setString(json, "name", message.patientName);
    NSUI::UIJson::setString(json, "sex", message.sex);
    NSUI::UIJson::setString(json, "birthday", dicomDateText::dottedDate(message.birthDate));
    NSUI::UIJson::setString(json, "updateTime",
                            before.patientFound ? before.patientUpdateTime : NSUI::getCurrentTimeString());
    NSUI::UIJson::setString(json, "studyDate", dicomDateText::dottedDate(message.studyDate));
    NSUI::UIJson::setString(json, "studyDesc", message.studyDescription);
    NSUI::UIJson::setString(json, "studyNumber", before.studyFound ? "0" : "1");
    NSUI::UIJson::setString(json, "seriesNumber", before.seriesFound ? "0" : "1");
    NSUI::UIJson::setString(json, "imageNumber", "1");
    NSUI::UIJson::setString(json, "dcmFolder", message.folder);
    return json;
}

bool dicomDBIndexer::lookupInstance(const dcmSDK::DCM_MESSAGE& message, LookupRecord& record)
{
    return lookupLevels(message, record, nullptr);
}

bool dicomDBIndexer::lookupLevels(const dcmSDK::DCM_MESSAGE& message, LookupRecord& record, const Known* known)
{
    record = LookupRecord();
    NSUI::NSDBDataModel& found = _scratch;
    // One level: the batch's row when it knows it, else the statement's first row.
    const auto level = [&](const std::map<Known::Key, std::string>* rows, const Known::Key& key, const char* statement,
                           std::vector<NSUI::NSDBUtil::Parameter> values, bool& levelFound, std::string& id) {
        if (rows != nullptr) {
            const auto row = rows->find(key);
            if (row != rows->end()) {
                levelFound = true;
                id = row->second;
                return true;
            }
        }
        if (!_db.select(statement, values, found)) {
            return false;
        }
        levelFound = found.getRowCount() > 0;
        if (levelFound) {
            id = found.getValue(0, 0);
        }
        return true;
    };
    const auto patient = known != nullptr ? known->patients.find({message.patientName, message.patientID})
                                          : std::map<Known::Key, Known::Patient>::const_iterator();
    if (known != nullptr && patient != known->patients.end()) {
        record.patientFound = true;
        record.patientID = patient->second.id;
        record.patientUpdateTime = patient->second.updateTime;
    } else {
        if (!_db.select(sql::kFindPatient, {message.patientName, message.patientID}, found)) {
            return false;
        }
        if (found.getRowCount() == 0) {
            return true;
        }
        record.patientFound = true;
        record.patientID = found.getValue(0, 0);
        record.patientUpdateTime = found.getValue(0, 1);
    }
    if (!level(known != nullptr ? &known->studies : nullptr, {message.studyUID, record.patientID}, sql::kFindStudy,
               {message.studyUID, rowId(record.patientID)}, record.studyFound, record.studyID)) {
        return false;
    }
    if (!record.studyFound) {
        return true;
    }
    if (!level(known != nullptr ? &known->series : nullptr, {message.seriesUID, record.studyID}, sql::kFindSeries,
               {message.seriesUID, rowId(record.studyID)}, record.seriesFound, record.seriesID)) {
        return false;
    }
    if (!record.seriesFound) {
        return true;
    }
    return level(nullptr, {}, sql::kFindImage, {message.sopInstanceUID, rowId(record.seriesID)}, record.imageFound,
                 record.imageID);
}

bool dicomDBIndexer::insertInstance(const dcmSDK::DCM_MESSAGE& message, LookupRecord& record)
{
    dicomDBTransaction transaction(_db);
    if (!transaction.begun() || !insertLevels(message, record, nullptr) || !transaction.commit()) {
        NSUI::debugLog("failed to save new dicom record to DB");
        return false;
    }
    return true;
}

bool dicomDBIndexer::insertLevels(const dcmSDK::DCM_MESSAGE& message, LookupRecord& record, Known* known)
{
    const std::string now = NSUI::getCurrentTimeString();
    // A found row's updateTime becomes now, once per second per batch.
    const auto touch = [&](const char* statement, const char* table, const std::string& id) {
        if (known != nullptr) {
            std::string& touched = known->touched[std::string(table) + "/" + id];
            if (touched == now) {
                return true;
            }
            // An instance rolled back forgets all the batch knew.
            touched = now;
        }
        return _db.execute(statement, {now, rowId(id)});
    };
    const auto insert = [&](const char* statement, const std::vector<NSUI::NSDBUtil::Parameter>& values,
                            std::string& id) {
        if (!_db.execute(statement, values)) {
            return false;
        }
        id = std::to_string(_db.getLastInsertRowId());
        return true;
    };
    bool ok = record.patientFound ? touch(sql::kTouchPatient, "patient", record.patientID)
                                  : insert(sql::kInsertPatient,
                                           {message.patientName, message.patientID, message.birthDate, message.sex,
                                            now},
                                           record.patientID);
    ok = ok && (record.studyFound ? touch(sql::kTouchStudy, "study", record.studyID)
                                  : insert(sql::kInsertStudy,
                                           {rowId(record.patientID), message.studyUID, message.studyID,
                                            message.studyDescription, message.studyDate, message.studyTime, now},
                                           record.studyID));
    ok = ok && (record.seriesFound ? touch(sql::kTouchSeries, "series", record.seriesID)
                                   : insert(sql::kInsertSeries,
                                            {rowId(record.studyID), message.seriesUID, message.seriesDate,
                                             message.seriesTime, message.studyDescription, message.seriesDescription,
                                             now, message.folder},
                                            record.seriesID));
    ok = ok && (record.imageFound || insert(sql::kInsertImage,
                                            {rowId(record.seriesID), message.sopInstanceUID, message.instanceNumber,
                                             message.fileName},
                                            record.imageID));
    if (ok) {
        record.patientUpdateTime = now;
    }
    return ok;
}

const char* dicomDBIndexer::readTag(dcmSDK::dcmReader& reader, unsigned short group, unsigned short element)
{
    _tagBuffer[0] = '\0';
    if (!reader.readDicomTagString(group, element, _tagBuffer.get(), kTagBufferSize)) {
        _tagBuffer[0] = '\0';
    }
    return _tagBuffer.get();
}

bool dicomDBIndexer::describeSeries(const std::string& seriesID, NSUI::NSDBDataModel& result)
{
    // Read once per series and batch; indexOne counts the images the batch adds.
    auto described = _known->seriesRows.find(seriesID);
    if (described == _known->seriesRows.end()) {
        NSUI::NSDBDataModel series;
        NSUI::NSDBDataModel count;
        NSUI::NSDBDataModel first;
        const int64_t id = rowId(seriesID);
        if (!_db.select(sql::kSeries, {id}, series) || series.getRowCount() == 0 ||
            !_db.select(sql::kSeriesImageCount, {id}, count) || !_db.select(sql::kSeriesFirstFile, {id}, first)) {
            return false;
        }
        const std::string path = series.getValue(0, 5);
        std::vector<std::string> row{series.getValue(0, 0), series.getValue(0, 2) + " " + series.getValue(0, 3),
                                     series.getValue(0, 4), path,
                                     count.getRowCount() > 0 ? count.getValue(0, 0) : std::string("0")};
        if (first.getRowCount() > 0) {
            dcmSDK::dcmReader reader;
            reader.setLanguage(_language);
            if (reader.setFile((cocos2d::PathText::withSlash(_root + path) + first.getValue(0, 0)).c_str())) {
                row.push_back(readTag(reader, 0x0028, 0x0011));
                row.push_back(readTag(reader, 0x0028, 0x0010));
                row.push_back(readTag(reader, 0x0008, 0x0080));
                const std::string modality = readTag(reader, 0x0008, 0x0060);
                row.push_back(modality);
                if (modality == "CT") {
                    const std::string kvp = readTag(reader, 0x0018, 0x0060);
                    row.push_back(kvp + "kV " + readTag(reader, 0x0018, 0x1151) + "mA");
                } else {
                    row.emplace_back();
                }
                row.push_back(readTag(reader, 0x0020, 0x0011));
            }
        }
        described = _known->seriesRows.emplace(seriesID, std::move(row)).first;
    }
    for (const std::string& column : described->second) {
        result.addColumn(column);
    }
    result.endRow();
    return true;
}

void dicomDBIndexer::markDeleted(const std::string& folder)
{
    timespec now {};
    // The clock file times are taken from, so that a file written after
    // this moment never reads as older.
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    _deleted[cocos2d::PathText::withSlash(folder)] = now;
}

bool dicomDBIndexer::droppedByDelete(const dcmSDK::DCM_MESSAGE& message)
{
    if (_deleted.empty()) {
        return false;
    }
    const std::string folder = message.folder;
    for (const auto& mark : _deleted) {
        if (folder.compare(0, mark.first.size(), mark.first) != 0) {
            continue;
        }
        const std::string file = _root + folder + message.fileName;
        struct stat info {};
        if (::stat(file.c_str(), &info) != 0) {
            return true; // the delete took it: nothing to index
        }
        // A file of the mark's own clock tick was written after the delete
        // took the folder (what was there then is gone): a new copy.
        if (!earlier(info.st_mtim, mark.second)) {
            continue;
        }
        ::unlink(file.c_str());
        ::rmdir((_root + folder).c_str()); // only when it holds nothing else
        NSUI::debugLog("dicomDB: %s arrived for a series that was deleted meanwhile; removed", file.c_str());
        return true;
    }
    return false;
}

bool dicomDBIndexer::quarantineLeftover()
{
    const std::string marker = _root + kMarkerFile;
    std::string path;
    if (FILE* in = std::fopen(marker.c_str(), "rb")) {
        char buffer[4096];
        const size_t got = std::fread(buffer, 1, sizeof(buffer), in);
        std::fclose(in);
        path.assign(buffer, got);
    }
    ::unlink(marker.c_str());
    struct stat info {};
    if (path.empty() || path.compare(0, _root.size(), _root) != 0 || path.find("/../") != std::string::npos ||
        ::lstat(path.c_str(), &info) != 0) {
        return false;
    }
    const std::string folder = _root + kQuarantineFolder;
    ::mkdir(folder.c_str(), 0755);
    const std::string name = path.substr(path.rfind('/') + 1);
    std::string target = folder + name;
    for (int n = 1; ::access(target.c_str(), F_OK) == 0; ++n) {
        target = folder + name + "-" + std::to_string(n);
    }
    if (::rename(path.c_str(), target.c_str()) == 0) {
        NSUI::debugLog("dicomDB: the last start stopped while reading %s; moved to %s", path.c_str(), target.c_str());
        return true;
    } else {
        NSUI::debugLog("dicomDB: the last start stopped while reading %s, which cannot be moved to %s: %s",
                       path.c_str(), target.c_str(), std::strerror(errno));
    }
    return false;
}

void dicomDBIndexer::setSeriesHook(SeriesHook hook)
{
    seriesHook() = std::move(hook);
}

void dicomDBIndexer::beginReconcile()
{
    const int quarantined = quarantineLeftover() ? 1 : 0;
    _pass = std::make_unique<Pass>(_root + kMarkerFile);
    _pass->counts.quarantined = quarantined;
    _pass->patients = entriesOf(_root, true);
}

bool dicomDBIndexer::reconcileNextSeries()
{
    if (_pass == nullptr) {
        return false;
    }
    Pass& pass = *_pass;
    while (pass.next >= pass.folders.size() && pass.nextPatient < pass.patients.size()) {
        const std::string patient = pass.patients[pass.nextPatient++] + "/";
        pass.folders.clear();
        pass.next = 0;
        for (const std::string& study : entriesOf(_root + patient, true)) {
            for (const std::string& series : entriesOf(_root + patient + study + "/", true)) {
                pass.folders.push_back(patient + study + "/" + series + "/");
            }
        }
    }
    if (pass.next >= pass.folders.size()) {
        return false;
    }
    const std::string folder = pass.folders[pass.next++];
    ++pass.counts.series;
    if (seriesHook()) {
        seriesHook()(folder);
    }
    reconcileSeries(folder, pass);
    return pass.next < pass.folders.size() || pass.nextPatient < pass.patients.size();
}

void dicomDBIndexer::flushReconcile()
{
    if (_pass != nullptr) {
        indexFound(_pass->found, _pass->counts);
    }
}

dicomDBIndexer::ReconcileCounts dicomDBIndexer::endReconcile()
{
    if (_pass == nullptr) {
        return ReconcileCounts();
    }
    flushReconcile();
    const ReconcileCounts counts = _pass->counts;
    _pass.reset(); // the marker goes with it
    if (counts.indexed > 0 || counts.unreadable > 0 || counts.quarantined > 0) {
        NSUI::debugLog("dicomDB: start pass over %d series folders: %d files indexed, %d left unreadable, %d moved to %s",
                       counts.series, counts.indexed, counts.unreadable, counts.quarantined, kQuarantineFolder);
    }
    return counts;
}

void dicomDBIndexer::reconcileSeries(const std::string& folder, Pass& pass)
{
    std::vector<std::string> files = entriesOf(_root + folder, false);
    files.erase(std::remove_if(files.begin(), files.end(), dcmSDK::dcmThumbnailName::matches), files.end());
    if (files.empty()) {
        return;
    }
    const std::vector<NSUI::NSDBUtil::Parameter> paths = {folder, folder.substr(0, folder.size() - 1)};
    NSUI::NSDBDataModel indexed;
    if (!_db.select(sql::kImageCountOfSeriesPath, paths, indexed)) {
        NSUI::debugLog("failed to search DB.");
        return;
    }
    const long rows = indexed.getRowCount() > 0 ? std::strtol(indexed.getValue(0, 0).c_str(), nullptr, 10) : 0;
    if (rows == static_cast<long>(files.size())) {
        return; // as many rows as files: indexed
    }
    if (!_db.select(sql::kFilesOfSeriesPath, paths, indexed)) {
        NSUI::debugLog("failed to search DB.");
        return;
    }
    std::set<std::string> known;
    for (int row = 0; row < indexed.getRowCount(); ++row) {
        known.insert(indexed.getValue(row, 0));
    }
    for (const std::string& name : files) {
        if (known.count(name) != 0) {
            continue;
        }
        const std::string path = _root + folder + name;
        if (storedThisRun(path)) {
            continue;
        }
        pass.marker.reading(path);
        std::string why;
        dcmSDK::dcmReadTag tags;
        dcmSDK::DCM_MESSAGE record;
        if (!storeFolders::isRegularFile(path, why)) {
            why = "it is " + why;
        } else if (!tags.setFile(path.c_str())) {
            why = "it is not a readable DICOM file";
        } else if (tags.getTopLevelTag(0x0002, 0x0002) == kDicomDirClassUid) {
            why = "it is a DICOMDIR";
        } else if (!dcmSDK::dcmServer::makeStoreRecord(tags, name.c_str(), record)) {
            why = "its tags cannot be read";
        }
        pass.marker.done();
        if (!why.empty()) {
            ++pass.counts.unreadable;
            NSUI::debugLog("dicomDB: %s has no row and is left as it is: %s", path.c_str(), why.c_str());
            continue;
        }
        // Indexed where it lies, whatever its tags would name.
        copyField(record.folder, sizeof(record.folder), folder);
        copyField(record.fileName, sizeof(record.fileName), name);
        pass.found.push_back(record);
        if (static_cast<int>(pass.found.size()) >= kBatchLimit) {
            indexFound(pass.found, pass.counts);
        }
    }
}

bool dicomDBIndexer::storedThisRun(const std::string& path) const
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The change time, which a rename into the store sets whatever the
    // file's own times say. One later than now is of an earlier run whose
    // clock was ahead: the pass takes it.
    return earlier(_startMark, info.st_ctim) && !earlier(now, info.st_ctim);
}

void dicomDBIndexer::indexFound(std::vector<dcmSDK::DCM_MESSAGE>& found, ReconcileCounts& counts)
{
    if (found.empty()) {
        return;
    }
    std::vector<Entry> entries(found.size());
    for (size_t i = 0; i < found.size(); ++i) {
        entries[i].message = &found[i];
    }
    // Files of an earlier run: written back or not, one sync covers them.
    indexBatch(entries, _syncer.noteWritten());
    for (Entry& entry : entries) {
        counts.indexed += entry.inserted ? 1 : 0;
        if (_announce && !entry.json.empty()) {
            _announce(entry.json, std::move(entry.seriesRow));
        }
    }
    found.clear();
}
