/*
 * Runs the local DICOM store: a server writes received files below one folder, and a worker thread
 * indexes them into an SQLite database that the screens read. A received file arrives as a
 * notification, becomes a worker request, and its outcome passes through onRequestFinished to the
 * screens as further notifications. Other reads and writes are either queued for the worker or
 * done at once under _dbLock, which guards the connection and the shared _scratch rows. init opens
 * the store and starts the server; stop ends the input first, then the work, then the connection.
 */
#include "dicomDB.h"

#include "dicomDBSchema.h"
#include "dicomDBStatements.h"
#include "dicomDBThread.h"
#include "dicomDBTransaction.h"
#include "dicomLanguage.h"
#include "importDcm.h"
#include "storeFolders.h"

#include "DebugLog.h"
#include "NSNotificationCenter.h"
#include "NSOwningNotificationData.h"
#include "NetworkInfo.h"
#include "NotificationIds.h"
#include "StringUtil.h"
#include "TimeUtil.h"
#include "UIJson.h"

#include "dcmReadTag.h"
#include "isDcmScan.h"

#include "base/Console.h"
#include "base/PathText.h"
#include "platform/Application.h"
#include "platform/FileUtils.h"
#include "renderer/Image.h"

#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

namespace sql = dicomDBStatements;
using NSUI::NSDBUtil;

namespace {

// Launch-time settings: written on the main loop before the service exists.
struct ServiceSettings
{
    std::mutex lock; // guards the two fields
    dicomDB::PlaySoundHook playSound;
    std::string serverPort = dicomDB::kDefaultServerPort;
};

// A function-local static is built on first use, by one thread even if several arrive together, so
// the setters work before a service exists.
ServiceSettings& settings()
{
    static ServiceSettings instance;
    return instance;
}

// A row ID as the screens hand it over: decimal digits only (a leading "-"
// allowed), so that "5 or 1=1" can never name rows.
bool parseRowId(const std::string& text, int64_t& id)
{
    // A 64-bit ID has at most 19 digits. The minus sign counts towards the limit, so a negative ID
    // can have 18; a 19-digit text beyond the 64-bit range is clamped by strtoll to the largest
    // value.
    if (text.empty() || text.size() > 19) {
        return false;
    }
    size_t i = text[0] == '-' ? 1 : 0;
    // A lone "-" has no digits and is refused.
    if (i == text.size()) {
        return false;
    }
    for (size_t k = i; k < text.size(); ++k) {
        if (text[k] < '0' || text[k] > '9') {
            return false;
        }
    }
    id = std::strtoll(text.c_str(), nullptr, 10);
    return true;
}

} // namespace

void dicomDB::setPlaySoundHook(PlaySoundHook hook)
{
    std::lock_guard<std::mutex> guard(settings().lock);
    settings().playSound = std::move(hook);
}

// startServices hands the port to the server once, so it has to be set before the service is
// created.
void dicomDB::setServerPort(const std::string& port)
{
    std::lock_guard<std::mutex> guard(settings().lock);
    settings().serverPort = port;
}

std::string dicomDB::getServerPort()
{
    std::lock_guard<std::mutex> guard(settings().lock);
    return settings().serverPort;
}

// Takes ownership of the record, so the caller must not use it afterwards. It needs no service
// object, which lets the library's callback post a record at any time; the unique_ptr holds the
// record before anything else can go wrong.
void dicomDB::postStoredInstance(dcmSDK::DCM_MESSAGE* message)
{
    if (message == nullptr) {
        return;
    }
    auto* data = new NSUI::NSOwningNotificationData<dcmSDK::DCM_MESSAGE>(std::unique_ptr<dcmSDK::DCM_MESSAGE>(message));
    NSUI::NSNotificationCenter::getInstance()->postNotification(nullptr, NSUI::NOTIFY_DICOM_FILE_RECEIVED, data, nullptr,
                                                                NSUI::kBatchQueue);
    data->release();
}

// The init below returns true even when the database did not open, so a non-null service does not
// prove a usable store; that is what isOpen() tells.
dicomDB* dicomDB::create()
{
    auto* service = new dicomDB();
    if (!service->init()) {
        delete service;
        return nullptr;
    }
    service->autorelease();
    return service;
}

dicomDB::~dicomDB()
{
    if (!_stopped) {
        cocos2d::log("dicomDB: released without stop(); stopping its worker now");
        stop();
    }
}

bool dicomDB::init()
{
    _open.store(false);
    _worker = new dicomDBThread(this);
    // The callback holds a bare pointer to this service. stop() therefore ends the worker before
    // the object goes, or keeps the object when the worker cannot be ended.
    _worker->setCompletionCallback([this](NSUI::NSThreadRequest* request) { onRequestFinished(request); });
    // Heard before the store's start is marked (startServices): a file
    // stored after the mark is left by the start's pass to its own record,
    // so no record may go unheard from then on. Delivered on the main loop,
    // so not before this has returned.
    auto* center = NSUI::NSNotificationCenter::getInstance();
    const auto handler = [this](cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data) {
        onNotification(sender, id, data);
    };
    center->addObserver(this, nullptr, handler, NSUI::NOTIFY_DICOM_FILE_RECEIVED);
    center->addObserver(this, nullptr, handler, NSUI::NOTIFY_CAPTURE_SAVED);
    center->addObserver(this, nullptr, handler, NSUI::CMD_FAVORITE_SAVED);
    startServices();
    if (isOpen()) {
        // First of the worker's work: what an earlier run stored without
        // indexing is in the patient list this run asks for.
        auto* pass = new dicomDBRequest(dicomDBRequest::Kind::DB_REQUEST_RECONCILE);
        queueRequest(pass, false);
    }
    _favoriteCount = 0;
    return true;
}

// The order counts: the folder must exist before the database file in it is opened, leftovers are
// cleared before the server can write new files, and the indexer gets its root and announcer
// before init queues the start's pass.
void dicomDB::startServices()
{
    auto* files = cocos2d::FileUtils::getInstance();
    std::string writable = files->getWritablePath();
    if (writable.empty()) {
        writable = files->getNativeWritableAbsolutePath();
    }
    // Ends in a slash, because file and folder names are appended to it directly.
    _root = writable + "lh" + "/" + "dicom" + "/";
    if (!files->isDirectoryExist(_root) && !files->createDirectory(_root)) {
        NSUI::debugLog("failed to create dicomdb: cannot create the store folder %s", _root.c_str());
    }
    // Before this run's server writes any: what remains there belongs to a
    // process that died.
    storeFolders::removeLeftoverTemporaries(_root);
    {
        std::lock_guard<std::recursive_mutex> lock(_dbLock);
        // The release store makes the opened connection visible to a thread that reads the flag
        // with an acquiring load.
        _open.store(dicomDBSchema::openAndUpgrade(_db, _root + dicomDBSchema::kFileName), std::memory_order_release);
    }
    std::string ipList;
    std::string maskList;
    NSUI::getLocalNetworkInfo(_hostName, ipList, maskList);
    if (cocos2d::Application* application = cocos2d::Application::getInstance()) {
        _language = toDicomLanguage(application->getCurrentLanguage());
    }
    _indexer.setRoot(_root, _language);
    // What the start's pass finds reaches the screens as a received instance does.
    _indexer.setAnnouncer([this](const std::string& json, std::unique_ptr<NSUI::NSDBDataModel> seriesRow) {
        announceStored(json, std::move(seriesRow));
    });
    // The server runs whether or not the database opened: what it stores
    // is on disk for the next start, even when it cannot be indexed now.
    _server.setPort(_hostName.c_str(), getServerPort().c_str(), kServerAeTitle);
    _server.setRoot(_root.c_str());
    if (!_server.BeginDicomServer()) {
        NSUI::debugLog("dicomDB: the receiving server did not start on port %s", getServerPort().c_str());
    }
}

// Shuts down from the outside in: the server and the imports first, then the records still waiting
// in the notification centre, then the worker, and the connection last. Records taken from the
// centre after the worker had gone could no longer be indexed in this run.
void dicomDB::stop()
{
    if (_stopped) {
        return;
    }
    // Set before the work starts, so that a second call, or the destructor's, returns at once.
    _stopped = true;
    // Nothing new is acknowledged from here on; what was is on its way.
    _server.StopDicomServer();
    importDcm::finishAllImports();
    // The screens' deletions and thumbnail jobs use the connection and post
    // to the centre: both must still be there when they end (below).
    // At exit the centre may be gone already: never make a new one here.
    if (NSUI::NSNotificationCenter* center = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        // These records were posted but not delivered, and nobody would hear them once the
        // observers are removed. They take the same way through queueInstance as delivered ones;
        // the reference that came with each is released here.
        for (NSUI::NSNotificationData* data : center->takePending(this, NSUI::NOTIFY_DICOM_FILE_RECEIVED)) {
            if (const auto* message = static_cast<const dcmSDK::DCM_MESSAGE*>(data->getUserData())) {
                queueInstance(*message);
            }
            data->release();
        }
        center->removeAllObservers(this);
    }
    // The worker indexes everything queued before it goes; batched, that is
    // quick.
    const bool workerGone = finishThreadAndWait(_worker);
    // With a null worker, queueRequest refuses, removeListener does nothing and hasPendingRequests
    // answers false, so late calls do not reach the ended thread.
    _worker = nullptr;
    // If the worker did not end, the one-off threads are not waited for, since the connection
    // stays open in either case.
    if (!workerGone || !waitForOneOffThreads()) {
        // A worker left behind at quit may be inside a statement: the
        // connection stays open (SQLite's journal keeps the file whole when the
        // process ends) and this object stays for it.
        retain();
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(_dbLock);
    // Through the wrapper, so that it forgets the handle it would otherwise
    // close a second time.
    _db.close();
}

std::string dicomDB::getRootFolder() const
{
    return _server.getRoot();
}

// Uses up the caller's reference whether or not the request was accepted, so the caller must not
// touch the request afterwards. False means that the worker is gone or refused it, and then no
// callback is to be expected.
bool dicomDB::queueRequest(dicomDBRequest* request, bool toFront)
{
    const uint32_t key = request->getRequestId();
    const bool queued = _worker != nullptr && _worker->addRequest(request);
    if (queued && toFront) {
        _worker->moveRequestToFront(key);
    }
    request->release();
    return queued;
}

// Gives the indexer note of the file before the request is queued; the mark it returns travels
// with the request, so the worker can tell which note the request belongs to.
void dicomDB::queueInstance(const dcmSDK::DCM_MESSAGE& message)
{
    if (!isOpen()) {
        return; // the next start's pass indexes its file
    }
    const uint64_t mark = _indexer.noteWritten(message);
    auto* request = new dicomDBRequest(dicomDBRequest::Kind::DB_REQUEST_IMPORT);
    request->setSyncMark(mark);
    // A copy, because the caller's record belongs to a notification payload that may be freed
    // while the request still waits.
    request->setInstance(std::make_unique<dcmSDK::DCM_MESSAGE>(message));
    // Keyed by folder, so the instances of one series share a request ID.
    request->setRequestId(dicomDBRequest::keyFor(message.folder));
    queueRequest(request, false);
}

// The callback is not certain to run: a closed store drops the call here, and onRequestFinished
// leaves out an empty list. A caller must not wait for an answer to learn that there are no
// patients.
void dicomDB::requestPatientList(const dicomDBRequest::Callback& callback, void* listener)
{
    if (!isOpen()) {
        return;
    }
    auto* request = new dicomDBRequest(dicomDBRequest::Kind::DB_REQUEST_PATIENTS);
    request->setRequestId(dicomDBRequest::keyFor(dicomDBRequest::kPatientListKey));
    request->setCallback(callback);
    request->setListener(listener);
    queueRequest(request, false);
}

// Goes to the front, ahead of indexing that is still waiting. A listener is required in effect:
// onRequestFinished drops the studies of a request that has none.
void dicomDB::requestStudies(const dicomDBRequest::Callback& callback, const std::string& patientID, void* listener)
{
    if (patientID.empty() || !isOpen()) {
        return;
    }
    auto* request = new dicomDBRequest(dicomDBRequest::Kind::DB_REQUEST_STUDIES);
    request->setName(patientID);
    request->setRequestId(dicomDBRequest::keyFor(patientID));
    request->setCallback(callback);
    request->setListener(listener);
    queueRequest(request, true);
}

void dicomDB::requestFavorites(const dicomDBRequest::Callback& callback)
{
    requestFavorites(callback, nullptr);
}

// With a listener the callback also gets an empty result; without one it runs only when there are
// rows, because onRequestFinished then falls through to the rule for patients.
void dicomDB::requestFavorites(const dicomDBRequest::Callback& callback, void* listener)
{
    if (!isOpen()) {
        return;
    }
    auto* request = new dicomDBRequest(dicomDBRequest::Kind::DB_REQUEST_FAVORITES);
    request->setCallback(callback);
    request->setListener(listener);
    queueRequest(request, false);
}

// Whoever passes itself as a listener calls this before it is destroyed, so that onRequestFinished
// finds the listener gone and skips the callback. Requests made with a null listener cannot be
// withdrawn this way.
void dicomDB::removeListener(void* listener)
{
    if (_worker != nullptr && listener != nullptr) {
        _worker->clearListener(listener);
    }
}

bool dicomDB::hasPendingRequests() const
{
    return _worker != nullptr && _worker->hasWork();
}

// Runs on the calling thread and may wait there for _dbLock. A bad ID, a closed store and a failed
// query all give empty rows, just as a series without images does.
void dicomDB::getSeriesImages(NSUI::NSDBDataModel& out, const std::string& seriesID)
{
    out.clear();
    int64_t id = 0;
    if (!parseRowId(seriesID, id)) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(_dbLock);
    if (!isOpen() || !_db.select(sql::kSeriesImages, {id}, out)) {
        out.clear();
    }
}

// False also covers a bad ID, a closed store and a failed query, so it is no proof that the
// patient is absent.
bool dicomDB::hasPatient(const std::string& patientID)
{
    int64_t id = 0;
    if (!parseRowId(patientID, id)) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(_dbLock);
    return isOpen() && _db.select(sql::kPatientExists, {id}, _scratch) && _scratch.getRowCount() > 0;
}

// Removes the image rows and the series row, then the study if that was its last series, then the
// patient if that was the last study. For a patient with one study of two series, the first call
// removes just a series and the second removes all three levels. It is one transaction: a return
// before the commit leaves rows and files as they were.
bool dicomDB::deleteSeries(const std::string& seriesID)
{
    int64_t id = 0;
    if (!parseRowId(seriesID, id)) {
        NSUI::debugLog("dicomDB::deleteSeries: \"%s\" is not a row ID", seriesID.c_str());
        return false;
    }
    std::string path;
    {
        std::lock_guard<std::recursive_mutex> lock(_dbLock);
        if (!isOpen()) {
            return false;
        }
        dicomDBTransaction transaction(_db);
        if (!transaction.begun() || !_db.select(sql::kSeriesStudyAndPath, {id}, _scratch)) {
            return false;
        }
        if (_scratch.getRowCount() == 0) {
            NSUI::debugLog("dicomDB::deleteSeries: no series %s", seriesID.c_str());
            return false;
        }
        // Both values are read out now, because the next select overwrites _scratch.
        const int64_t studyId = std::strtoll(_scratch.getValue(0, 0).c_str(), nullptr, 10);
        path = _scratch.getValue(0, 1);
        if (!_db.select(sql::kStudyPatient, {studyId}, _scratch)) {
            return false;
        }
        const bool hasStudy = _scratch.getRowCount() > 0;
        // When the study row is missing, -1 stands in for the patient in the statements below.
        const int64_t patientId = hasStudy ? std::strtoll(_scratch.getValue(0, 0).c_str(), nullptr, 10) : -1;
        if (!_db.execute(sql::kDeleteSeriesImages, {id}) || !_db.execute(sql::kDeleteSeries, {id}) ||
            !_db.select(sql::kStudySeriesIds, {studyId}, _scratch)) {
            return false;
        }
        // The list was read after the delete, so no rows means that this was the study's last
        // series.
        if (_scratch.getRowCount() == 0) {
            if (!_db.execute(sql::kDeleteStudy, {studyId})) {
                return false;
            }
            if (!_db.select(sql::kPatientStudyIds, {patientId}, _scratch)) {
                return false;
            }
            if (_scratch.getRowCount() == 0) {
                if (!_db.execute(sql::kDeletePatient, {patientId})) {
                    return false;
                }
            }
        }
        // Files are removed only beyond this point; after a failed commit the rows still describe
        // files that exist.
        if (!transaction.commit()) {
            return false;
        }
        // Still under the lock: the worker indexes nothing of this folder
        // until its files are gone and the folder is marked.
        storeFolders::removeSeriesFolders(_root, {path});
        if (storeFolders::isStoreSeriesPath(path)) {
            _indexer.markDeleted(path);
        }
    }
    return true;
}

// Works down from the patient to the image rows and deletes from the bottom up, collecting the
// series paths on the way, since they cannot be read once their rows are gone. The lock is held
// throughout, so a large patient keeps other users of the connection waiting.
bool dicomDB::deletePatient(const std::string& patientID)
{
    int64_t id = 0;
    if (!parseRowId(patientID, id)) {
        NSUI::debugLog("dicomDB::deletePatient: \"%s\" is not a row ID", patientID.c_str());
        return false;
    }
    std::vector<std::string> paths;
    {
        std::lock_guard<std::recursive_mutex> lock(_dbLock);
        if (!isOpen()) {
            return false;
        }
        dicomDBTransaction transaction(_db);
        // Has its own model, because the loop over the studies reuses _scratch.
        NSUI::NSDBDataModel studies;
        if (!transaction.begun() || !_db.select(sql::kPatientStudyIds, {id}, studies)) {
            return false;
        }
        for (int s = 0; s < studies.getRowCount(); ++s) {
            const int64_t studyId = std::strtoll(studies.getValue(s, 0).c_str(), nullptr, 10);
            if (!_db.select(sql::kStudySeriesPaths, {studyId}, _scratch)) {
                return false;
            }
            // A copy, so that these rows do not depend on _scratch, which the next study
            // overwrites.
            const NSUI::NSDBDataModel series = _scratch;
            for (int r = 0; r < series.getRowCount(); ++r) {
                const int64_t seriesId = std::strtoll(series.getValue(r, 0).c_str(), nullptr, 10);
                if (!_db.execute(sql::kDeleteSeriesImages, {seriesId})) {
                    return false;
                }
                paths.push_back(series.getValue(r, 1));
            }
            if (!_db.execute(sql::kDeleteStudySeries, {studyId})) {
                return false;
            }
        }
        // Has to be read before the patient row is deleted, as the folder is derived from the name
        // and ID in that row.
        const std::string patientFolder = patientFolderOf(id);
        if (!_db.execute(sql::kDeletePatientStudies, {id}) || !_db.execute(sql::kDeletePatient, {id}) ||
            !transaction.commit()) {
            return false;
        }
        // Only after the commit (a rollback must find every file still
        // there), and under the lock, as for a series.
        storeFolders::removeSeriesFolders(_root, paths);
        for (const std::string& path : paths) {
            if (storeFolders::isStoreSeriesPath(path)) {
                _indexer.markDeleted(path);
            }
        }
        // Marking the whole patient folder covers series that have no row and so are not among the
        // paths. An empty name means that no folder could be derived, and nothing is marked.
        if (!patientFolder.empty()) {
            _indexer.markDeleted(patientFolder);
        }
    }
    return true;
}

// The caller must hold _dbLock: this uses the connection and overwrites _scratch without locking.
std::string dicomDB::patientFolderOf(int64_t patientRowId)
{
    // Series of the patient that have no row yet (still arriving) lie in
    // the folder the library names after the patient.
    if (!_db.select(sql::kPatientNameAndId, {patientRowId}, _scratch) || _scratch.getRowCount() == 0) {
        return std::string();
    }
    char folder[dcmSDK::dcmServer::folderSize];
    // The study and series texts are left empty because only the part before the first slash is
    // used.
    dcmSDK::dcmServer::getDicomFolder(_scratch.getValue(0, 0).c_str(), _scratch.getValue(0, 1).c_str(), "", "",
                                      folder);
    const std::string text = folder;
    // Keeps the first path part with its slash, so "a/b/c" gives "a/". Text with no slash, or with
    // one in first place, gives an empty string, which deletePatient takes as nothing to mark.
    const size_t slash = text.find('/');
    return slash == std::string::npos || slash == 0 ? std::string() : text.substr(0, slash + 1);
}

bool dicomDB::deleteFavorite(const std::string& favoriteID)
{
    int64_t id = 0;
    if (!parseRowId(favoriteID, id)) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(_dbLock);
    return isOpen() && _favorites.remove(id);
}

// Waits until the neighbour writes queued so far have run, so that the list includes them. It must
// not be called from a queued write, which would wait for its own end.
void dicomDB::getNeighbors(std::list<neighborRecord>& out)
{
    out.clear();
    {
        // This wait has its own mutex and is over before _dbLock is taken; waiting with _dbLock
        // held could block the very writes it waits for.
        std::unique_lock<std::mutex> writes(_neighborWritesMutex);
        _neighborWritesDone.wait(writes, [this]() { return _neighborWrites == 0 || !isOpen(); });
    }
    std::lock_guard<std::recursive_mutex> lock(_dbLock);
    if (isOpen()) {
        _neighbors.list(out);
    }
}

// Unlike getNeighbors, this does not block the caller. False means that the callback will not run;
// when it does run without a result, it gets an empty list.
bool dicomDB::requestNeighbors(const NeighborsCallback& callback, void* listener)
{
    if (!isOpen()) {
        return false;
    }
    auto* request = new dicomDBRequest(dicomDBRequest::Kind::DB_REQUEST_NEIGHBORS);
    request->setCallback([callback](NSUI::NSDBDataModel* rows) {
        std::list<neighborRecord> neighbors;
        if (rows != nullptr) {
            dicomDBNeighbors::toRecords(*rows, neighbors);
        }
        callback(neighbors);
    });
    request->setListener(listener);
    return queueRequest(request, false);
}

// The work runs on the worker and fills the rows it is given; the callback then receives them
// through onRequestFinished. Both outlive this call, so they must capture their data by value or
// be sure that it lasts.
bool dicomDB::queueWork(const dicomDBRequest::Work& work, const dicomDBRequest::Callback& callback, void* listener)
{
    if (!isOpen()) {
        return false;
    }
    auto* request = new dicomDBRequest(dicomDBRequest::Kind::DB_REQUEST_WORK);
    request->setWork(work);
    request->setCallback(callback);
    request->setListener(listener);
    return queueRequest(request, false);
}

namespace {

// Ends the count of one queued neighbour write when it has run, or else when
// its request goes (a stop dropped it).
class NeighborWriteCount
{
public:
    explicit NeighborWriteCount(std::function<void()> end) : _end(std::move(end)) {}
    ~NeighborWriteCount() { end(); }
    // A copy would end the same count twice.
    NeighborWriteCount(const NeighborWriteCount&) = delete;
    NeighborWriteCount& operator=(const NeighborWriteCount&) = delete;
    // Takes effect once: the function is cleared after its call, so the destructor finds nothing
    // to do after an explicit end().
    void end()
    {
        if (_end) {
            _end();
            _end = nullptr;
        }
    }

private:
    std::function<void()> _end; // read and cleared by the thread running or dropping the request
};

} // namespace

bool dicomDB::queueNeighborWrite(const std::function<void()>& write)
{
    {
        std::lock_guard<std::mutex> writes(_neighborWritesMutex);
        // Raised before the request is queued. Otherwise a fast worker could lower the count
        // first, or getNeighbors could read 0 while the write is already waiting.
        ++_neighborWrites;
    }
    // Shared because std::function copies what it holds: the copies of the work refer to one
    // count, and if the request is dropped without running, the last of them to go ends it.
    auto count = std::make_shared<NeighborWriteCount>([this]() { endNeighborWrite(); });
    const bool queued = queueWork(
        [write, count](NSUI::NSDBDataModel&) {
            write();
            count->end();
        },
        nullptr, nullptr);
    if (!queued) {
        // A refused write will not run, so its count ends here; otherwise getNeighbors would wait
        // for it.
        count->end();
    }
    return queued;
}

void dicomDB::endNeighborWrite()
{
    {
        std::lock_guard<std::mutex> writes(_neighborWritesMutex);
        --_neighborWrites;
    }
    // Notified after the mutex is released, so that a woken getNeighbors can take it at once.
    _neighborWritesDone.notify_all();
}

// True means queued, not saved: a failed save shows up only in the debug log. The texts are
// captured by value, because the caller's strings may be gone when the worker runs.
bool dicomDB::requestSaveNeighbor(int device, const std::string& name, const std::string& ip, const std::string& port,
                                  const std::string& appid)
{
    return queueNeighborWrite([this, device, name, ip, port, appid]() {
        if (!_neighbors.save(device, name, ip, port, appid)) {
            NSUI::debugLog("dicomDB: the neighbour %s (%s:%s) was not saved", appid.c_str(), ip.c_str(), port.c_str());
        }
    });
}

bool dicomDB::requestMarkNeighborUnseen(const std::string& appid)
{
    return queueNeighborWrite([this, appid]() { _neighbors.markUnseen(appid); });
}

// False means that the ID was no number or the request was not queued, and then the callback does
// not run. A lookup that fails on the worker reaches the callback as "does not exist".
bool dicomDB::requestPatientExists(const std::string& patientID, const ExistsCallback& callback, void* listener)
{
    int64_t id = 0;
    if (!parseRowId(patientID, id)) {
        return false;
    }
    return queueWork(
        [this, id](NSUI::NSDBDataModel& result) {
            if (!_db.select(sql::kPatientExists, {id}, result)) {
                NSUI::debugLog("dicomDB: patient %lld not looked up", static_cast<long long>(id));
                // Cleared so that rows left by a failed query are not taken for a hit.
                result.clear();
            }
        },
        [callback](NSUI::NSDBDataModel* rows) { callback(rows != nullptr && rows->getRowCount() > 0); }, listener);
}

// Writes before it returns, so it has no part in the count that getNeighbors waits on. It can
// block the caller while the worker holds the connection.
bool dicomDB::saveNeighbor(int device, const std::string& name, const std::string& ip, const std::string& port,
                           const std::string& appid)
{
    std::lock_guard<std::recursive_mutex> lock(_dbLock);
    return isOpen() && _neighbors.save(device, name, ip, port, appid);
}

bool dicomDB::markNeighborUnseen(const std::string& appid)
{
    std::lock_guard<std::recursive_mutex> lock(_dbLock);
    return isOpen() && _neighbors.markUnseen(appid);
}

// Gives -1 when the store is closed, as the favourite inserts below do.
int dicomDB::getMaxId(const std::string& table, const std::string& column)
{
    std::lock_guard<std::recursive_mutex> lock(_dbLock);
    return isOpen() ? _favorites.getMaxId(table, column) : -1;
}

int dicomDB::insertFavoriteMarker()
{
    std::lock_guard<std::recursive_mutex> lock(_dbLock);
    return isOpen() ? _favorites.insertMarker() : -1;
}

int dicomDB::insertFavoriteCapture(const std::string& path, float scale)
{
    return insertFavorite(FavoriteType::CAPTURE, path, scale);
}

int dicomDB::insertFavoriteDicom(const std::string& path, float scale)
{
    return insertFavorite(FavoriteType::DICOM, path, scale);
}

int dicomDB::insertFavorite(FavoriteType type, const std::string& path, float scale)
{
    std::lock_guard<std::recursive_mutex> lock(_dbLock);
    return isOpen() ? insertFavoriteHeld(type, path, scale) : -1;
}

// Takes no lock itself: insertFavorite calls it with _dbLock held, and requestInsertFavorite calls
// it from the worker's work.
int dicomDB::insertFavoriteHeld(FavoriteType type, const std::string& path, float scale)
{
    _favorites.insertMarker();
    std::string stored = path;
    // The reader puts the writable path back in front.
    const std::string writable = cocos2d::FileUtils::getInstance()->getWritablePath();
    // Stored relative to the writable folder, which may differ between runs: with "/data/" as that
    // folder, "/data/lh/a.png" is stored as "lh/a.png". A path outside it is stored whole.
    if (stored.compare(0, writable.size(), writable) == 0) {
        stored.erase(0, writable.size());
    }
    // Two decimals at most, as the earlier stores wrote the value.
    const double storedScale = std::strtod(NSUI::floatToString(scale, 2).c_str(), nullptr);
    return _favorites.insert(static_cast<int>(type), stored, storedScale);
}

// Queued work answers with rows, so the new ID travels as the single cell of a one-row result and
// is turned back into a number for done. done gets -1 when no row came; if the request was not
// queued, this returns false and done is not called.
bool dicomDB::requestInsertFavorite(FavoriteType type, const std::string& path, float scale,
                                    const std::function<void(int favoriteId)>& done)
{
    return queueWork(
        [this, type, path, scale](NSUI::NSDBDataModel& result) {
            result.addColumn(insertFavoriteHeld(type, path, scale));
            result.endRow();
        },
        [done](NSUI::NSDBDataModel* rows) {
            if (done) {
                done(rows != nullptr && rows->getRowCount() > 0 ? std::atoi(rows->getValue(0, 0).c_str()) : -1);
            }
        },
        nullptr);
}

bool dicomDB::lookupInstance(const dcmSDK::DCM_MESSAGE& message, LookupRecord& record)
{
    std::lock_guard<std::recursive_mutex> lock(_dbLock);
    return isOpen() && _indexer.lookupInstance(message, record);
}

bool dicomDB::insertInstance(const dcmSDK::DCM_MESSAGE& message, LookupRecord& record)
{
    std::lock_guard<std::recursive_mutex> lock(_dbLock);
    return isOpen() && _indexer.insertInstance(message, record);
}

// Decides by kind who hears of a finished request. The first three cases fall through from the
// strictest rule to the loosest: studies need a listener, a listener gets even an empty result,
// and without one only a result with rows is delivered.
void dicomDB::onRequestFinished(NSUI::NSThreadRequest* finished)
{
    auto* request = dynamic_cast<dicomDBRequest*>(finished);
    if (request == nullptr || request->isCancelled()) {
        return; // the request frees its result with itself
    }
    switch (request->getKind()) {
    case dicomDBRequest::Kind::DB_REQUEST_STUDIES:
        if (request->getListener() == nullptr) {
            return;
        }
        [[fallthrough]];
    case dicomDBRequest::Kind::DB_REQUEST_FAVORITES:
        // The listener was withdrawn while the request waited or ran, so its callback may refer to
        // a destroyed object and must not be called.
        if (request->isListenerGone()) {
            return;
        }
        if (request->getListener() != nullptr && request->getResult() != nullptr && request->getCallback()) {
            request->getCallback()(request->getResult());
            return;
        }
        [[fallthrough]];
    case dicomDBRequest::Kind::DB_REQUEST_PATIENTS:
        if (request->isListenerGone()) {
            return;
        }
        if (request->getResult() != nullptr && request->getResult()->getRowCount() > 0 && request->getCallback()) {
            request->getCallback()(request->getResult());
        }
        return;
    case dicomDBRequest::Kind::DB_REQUEST_NEIGHBORS:
    case dicomDBRequest::Kind::DB_REQUEST_WORK:
        // The result may be null here, so callbacks given to queueWork have to check for it, as
        // the ones in this class do.
        if (!request->isListenerGone() && request->getCallback()) {
            request->getCallback()(request->getResult());
        }
        return;
    case dicomDBRequest::Kind::DB_REQUEST_IMPORT:
        // Imports have no single listener; their outcome goes out as notifications.
        announceBatch(request->getStored());
        return;
    case dicomDBRequest::Kind::DB_REQUEST_RECONCILE:
        // What the start's pass found has gone out through the announcer set in startServices, so
        // nothing is left to deliver.
        return;
    }
}

// Wraps the instance as a batch of one, so that the start's pass clears caches and notifies in the
// same way as an import.
void dicomDB::announceStored(const std::string& json, std::unique_ptr<NSUI::NSDBDataModel> seriesRow)
{
    std::vector<dicomDBRequest::Stored> one;
    one.push_back({json, std::move(seriesRow)});
    announceBatch(one);
}

// Works in two passes: stale caches and thumbnails are deleted first, then the notifications are
// posted, so a screen that reacts does not load old pictures. It moves the series rows out, so a
// batch can be announced only once.
void dicomDB::announceBatch(std::vector<dicomDBRequest::Stored>& stored)
{
    // A series folder's cache and thumbnails go once per batch, however
    // many of its instances came in it.
    std::set<std::string> dropped;
    auto* files = cocos2d::FileUtils::getInstance();
    for (const dicomDBRequest::Stored& instance : stored) {
        const std::string folder =
            instance.json.empty() ? std::string() : NSUI::UIJson::getString(instance.json, "dcmFolder");
        // insert reports whether the folder is new, so 500 instances spread over two folders lead
        // to two clean-ups.
        if (folder.empty() || !dropped.insert(folder).second) {
            continue;
        }
        const std::string seriesFolder = cocos2d::PathText::withSlash(_root + folder);
        isImageSDK::isDcmScan::deleteFolderBuffer(seriesFolder);
        for (int i = 0; i < kThumbnailCount; ++i) {
            const std::string thumbnail = seriesFolder + "thrumb" + std::to_string(i);
            if (files->isFileExist(thumbnail)) {
                files->removeFile(thumbnail);
            }
        }
    }
    // The batch queue: on the one-per-frame queue an import of 500 files
    // is 1,000 records, about 17 s at 60 frames a second however fast it
    // was indexed, with every other frame-queue post waiting behind them.
    // The screens merge one record at a time either way.
    auto* center = NSUI::NSNotificationCenter::getInstanceIfExists();
    // At exit the centre may be gone. Only the announcement is lost then; the indexing was done
    // before.
    if (center == nullptr) {
        return;
    }
    for (dicomDBRequest::Stored& instance : stored) {
        if (instance.json.empty()) {
            continue;
        }
        center->postStringNotification(this, NSUI::NOTIFY_PATIENT_THUMBNAILS_READY, instance.json, nullptr,
                                       NSUI::kBatchQueue);
        // Passes the row to the payload, which owns it from here; the batch entry is left without
        // one.
        auto* data = new NSUI::NSOwningNotificationData<NSUI::NSDBDataModel>(std::move(instance.seriesRow));
        data->setStringValue(instance.json);
        center->postNotification(nullptr, NSUI::NOTIFY_STUDY_THUMBNAILS_READY, data, nullptr, NSUI::kBatchQueue);
        data->release();
    }
}

void dicomDB::onNotification(cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data)
{
    if (data == nullptr) {
        return;
    }
    // Handled before the text is looked at, because this record travels as user data and the check
    // for an empty path would drop it.
    if (id == NSUI::NOTIFY_DICOM_FILE_RECEIVED) {
        const auto* message = static_cast<const dcmSDK::DCM_MESSAGE*>(data->getUserData());
        if (message == nullptr || !isOpen()) {
            return; // the payload frees the record
        }
        queueInstance(*message);
        return;
    }
    const std::string path = data->getStringValue();
    if (path.empty()) {
        return;
    }
    if (id == NSUI::NOTIFY_CAPTURE_SAVED) {
        // Width divided by height; it stays 1 when the image cannot be read, and the height test
        // prevents a division by zero.
        float scale = 1.0f;
        cocos2d::Image image;
        if (image.initWithImageFile(path) && image.getHeight() > 0) {
            scale = static_cast<float>(image.getWidth()) / static_cast<float>(image.getHeight());
        }
        // The change is posted from the completion, when the row exists and its ID is known; a
        // failed insert posts nothing.
        requestInsertFavorite(FavoriteType::CAPTURE, path, scale, [path, scale](int favoriteId) {
            if (favoriteId < 0) {
                return;
            }
            auto* changed = new NSUI::NSNotificationData();
            changed->setStringValue(path);
            changed->setFloatValue(scale);
            changed->setIntValue(favoriteId);
            NSUI::NSNotificationCenter::getInstance()->postNotification(nullptr, NSUI::NOTIFY_FAVORITES_CHANGED,
                                                                        changed, nullptr, NSUI::kFrameQueue);
            changed->release();
        });
        // Runs as soon as the insert has been requested, so the count and the sound do not show
        // that it succeeded.
        onFavoriteHandled();
    } else if (id == NSUI::CMD_FAVORITE_SAVED) {
        float scale = data->getFloatValue();
        // For this value the scale is taken from the DICOM file itself, or 1 if that cannot be
        // read; otherwise the sender's float is used.
        if (data->getIntValue() == 100) {
            dcmSDK::dcmReadTag reader;
            scale = reader.setFile(path.c_str()) ? reader.getImageScale() : 1.0f;
        }
        requestInsertFavorite(FavoriteType::DICOM, path, scale, nullptr);
        onFavoriteHandled();
    }
}

void dicomDB::onFavoriteHandled()
{
    ++_favoriteCount;
    PlaySoundHook play;
    {
        std::lock_guard<std::mutex> guard(settings().lock);
        // Copied under the lock and called outside it: the mutex is not recursive, so a hook that
        // called setPlaySoundHook would otherwise block itself.
        play = settings().playSound;
    }
    if (play) {
        play(kFavoriteSound);
    }
}
