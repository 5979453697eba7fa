// dicomDB: the local study database service. It owns the SQLite connection
// to "dicomDB" in the DICOM store root, the receiving server and a worker
// (dicomDBThread). Screens ask for the patient list, a patient's studies and
// the favourites through queued requests answered on the main loop; every
// stored instance arrives as NOTIFY_DICOM_FILE_RECEIVED (2017) and is indexed
// by the worker, which then announces it with 2002 (patient list) and 2001
// (study list), one batch's instances in one completion; captures (1004) and
// saved images (9104) become favourites, written by the worker; deletes,
// image lists and neighbours are answered at once.
//
// Owner: the DICOM data service makes it with create(), calls stop() and
// releases it. Threads: create, stop, the requests, removeListener and the
// notification handlers on the main loop; the synchronous operations
// (deletes, image lists, lookups, favourites, neighbours) on any thread:
// every use of the connection holds _dbLock, which the worker holds for each
// whole request, so a delete on a detached thread waits for a running
// request. Lock order: _dbLock before the worker's queue locks is never
// needed; removeListener takes only the worker's locks. The indexing itself
// (batches, the start's pass over the store, the marks of deleted folders)
// is dicomDBIndexer's.
//
// Notification ids written by number above and below: 1004 `NOTIFY_CAPTURE_SAVED`,
// 2001 `NOTIFY_STUDY_THUMBNAILS_READY`, 2002 `NOTIFY_PATIENT_THUMBNAILS_READY`,
// 2017 `NOTIFY_DICOM_FILE_RECEIVED`, 9104 `CMD_FAVORITE_SAVED`.
#pragma once

#include "dicomDBFavorites.h"
#include "dicomDBIndexer.h"
#include "dicomDBNeighbors.h"
#include "dicomDBRequest.h"
#include "neighborRecord.h"

#include "NSDBDataModel.h"
#include "NSDBUtil.h"
#include "NSNotificationData.h"
#include "NSThreadSafeDestroy.h"

#include "DCM_MESSAGE.h"
#include "dcmLanguage.h"
#include "dcmServer.h"

#include "base/Ref.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace NSUI {
class NSThreadRequest;
}

class dicomDBThread;

class dicomDB : public cocos2d::Ref, public NSUI::NSThreadSafeDestroy
{
public:
    static constexpr const char* kDefaultServerPort = "4587";
    static constexpr const char* kServerAeTitle = "glenarch";
    static constexpr const char* kFavoriteSound = "res/waterfall.wav";
    static constexpr uint32_t kMarkerIntervalSeconds = dicomDBFavorites::kMarkerIntervalSeconds;
    static constexpr int kThumbnailCount = 6; // "thrumb0" to "thrumb5" in a series folder

    enum class FavoriteType : int { CAPTURE = 1, DICOM = 2, MARKER = 3 };

    // Plays a sound file once; the launch points it at the engine's audio.
    // Until then (and in tests) favourites play nothing. Main loop, before
    // create().
    using PlaySoundHook = std::function<void(const std::string& file)>;
    static void setPlaySoundHook(PlaySoundHook hook);
    // The receiving server's port: kDefaultServerPort, "0" in tests (a free
    // port). Main loop, before create().
    static void setServerPort(const std::string& port);
    static std::string getServerPort();

    // Posts 2017 for one stored instance (batch queue, no sender, scope 0):
    // the payload owns the record and frees it with itself, whether or not a
    // database hears it. Any thread (the import worker, the server's
    // callback).
    static void postStoredInstance(dcmSDK::DCM_MESSAGE* message);

    using LookupRecord = dicomDBIndexer::LookupRecord;

    static dicomDB* create();

    virtual bool init();
    // Loses nothing that was stored: stops the receiving server first (so
    // nothing new is acknowledged) and the imports (each finishing its file
    // in hand), then indexes every instance still on its way (in the
    // notification queues and the worker's queue) before the worker goes;
    // waits for the one-off threads it owns (the screens' series deletions
    // and thumbnail jobs); then closes the connection. Safe to call twice.
    virtual void stop();
    void startServices();

    bool isOpen() const { return _open.load(std::memory_order_acquire); }
    // The store root, ending with "/": the receiving server's root.
    std::string getRootFolder() const;
    // The port the receiving server listens on; 0 when it is not running.
    int getServerListeningPort() const { return _server.getListeningPort(); }

    // With a listener, its answer is dropped once removeListener(listener)
    // has run (a screen released before the rows arrive).
    void requestPatientList(const dicomDBRequest::Callback& callback, void* listener = nullptr);
    void requestStudies(const dicomDBRequest::Callback& callback, const std::string& patientID, void* listener);
    void requestFavorites(const dicomDBRequest::Callback& callback);
    // The favourites for a screen that may leave before the answer: it
    // calls removeListener(listener) when it goes, and its answer is then
    // dropped. This form is answered also when the table has no rows, so
    // the screen can show that it is empty.
    void requestFavorites(const dicomDBRequest::Callback& callback, void* listener);
    // Every pending, finished and running request of that listener loses it,
    // so its answer is dropped.
    void removeListener(void* listener);
    // Whether the worker has requests queued, running or not yet completed
    // on the main loop: for tests and the benchmark.
    bool hasPendingRequests() const;

    // instanceID and file of each image of the series; empty on failure.
    void getSeriesImages(NSUI::NSDBDataModel& out, const std::string& seriesID);
    bool hasPatient(const std::string& patientID);
    // Each in one transaction. A series or patient that has no row returns
    // false and touches nothing. Folders are removed after the commit, only
    // for stored paths of the store's own shape, and a study or patient
    // folder only when it is empty by then.
    bool deleteSeries(const std::string& seriesID);
    bool deletePatient(const std::string& patientID);
    bool deleteFavorite(const std::string& favoriteID);

    // Waits for the neighbour writes requested before it (see below).
    void getNeighbors(std::list<neighborRecord>& out);
    // The neighbours read on the worker and handed to callback on the main
    // loop (empty when there are none or the query failed), so that the main
    // loop never waits for the lock for them. False, and no call, when the
    // database is closed or stopping. With a listener, the answer is dropped
    // once removeListener(listener) has run.
    using NeighborsCallback = std::function<void(const std::list<neighborRecord>&)>;
    bool requestNeighbors(const NeighborsCallback& callback, void* listener = nullptr);
    bool saveNeighbor(int device, const std::string& name, const std::string& ip, const std::string& port,
                      const std::string& appid);
    // The neighbour's last-seen time becomes today at 00:00:00.
    bool markNeighborUnseen(const std::string& appid);
    // The two above on the worker, for the main loop: queued behind what is
    // queued, so requestNeighbors after them reads what they wrote. False
    // when the database is closed.
    bool requestSaveNeighbor(int device, const std::string& name, const std::string& ip, const std::string& port,
                             const std::string& appid);
    bool requestMarkNeighborUnseen(const std::string& appid);
    // Whether the patient row is there, read on the worker and told on the
    // main loop; dropped once removeListener(listener) has run. False, and
    // no call, when the database is closed or the ID is not a row ID.
    using ExistsCallback = std::function<void(bool exists)>;
    bool requestPatientExists(const std::string& patientID, const ExistsCallback& callback, void* listener);

    // Each returns the new row ID, or -1 when closed or on failure.
    int insertFavoriteMarker();
    int insertFavoriteCapture(const std::string& path, float scale);
    int insertFavoriteDicom(const std::string& path, float scale);
    // The largest value of the column as an integer, 0 for an empty table;
    // -1 on failure. table and column are this service's own names.
    int getMaxId(const std::string& table, const std::string& column);

    // Under _dbLock, only while open (see dicomDBIndexer). False when a query
    // fails; a level not found ends the lookup successfully.
    bool lookupInstance(const dcmSDK::DCM_MESSAGE& message, LookupRecord& record);
    // One transaction: touches the levels found, inserts the others and
    // records their row IDs in record. False (rolled back) on any failure.
    bool insertInstance(const dcmSDK::DCM_MESSAGE& message, LookupRecord& record);

    void onRequestFinished(NSUI::NSThreadRequest* request);
    // Posts 2002 and 2001 for one stored instance (its JSON text and series
    // row) after dropping the series' cache and thumbnails. Any thread: the
    // completions on the main loop, the start's pass on the worker.
    void announceStored(const std::string& json, std::unique_ptr<NSUI::NSDBDataModel> seriesRow);
    // The same for every instance of an index batch, in order; a series
    // folder's cache and thumbnails are dropped once. Empties stored.
    void announceBatch(std::vector<dicomDBRequest::Stored>& stored);
    void onNotification(cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data);

    // Captures and saved images handled since start (or since the
    // favourites list last reset it): the screens' badge.
    int getFavoriteCount() const { return _favoriteCount; }
    void setFavoriteCount(int count) { _favoriteCount = count; }

protected:
    dicomDB() = default;
    ~dicomDB() override;

private:
    friend class dicomDBThread;

    bool queueRequest(dicomDBRequest* request, bool toFront);
    // A DB_REQUEST_WORK request; false when the database is closed.
    bool queueWork(const dicomDBRequest::Work& work, const dicomDBRequest::Callback& callback, void* listener);
    // A neighbour write queued for the worker, counted until it has run or
    // its request went without running.
    bool queueNeighborWrite(const std::function<void()>& write);
    void endNeighborWrite();
    void queueInstance(const dcmSDK::DCM_MESSAGE& message);
    // "<patient folder>/" of a patient row, "" when there is none. Under _dbLock.
    std::string patientFolderOf(int64_t patientRowId);
    int insertFavorite(FavoriteType type, const std::string& path, float scale);
    // The same with _dbLock held and the database open.
    int insertFavoriteHeld(FavoriteType type, const std::string& path, float scale);
    // The insert of a capture (1004) or a saved image (9104) on the worker,
    // so that the main loop never waits for the lock; done hears the row ID
    // (-1 on failure) on the main loop. False, and no call, when closed.
    bool requestInsertFavorite(FavoriteType type, const std::string& path, float scale,
                               const std::function<void(int favoriteId)>& done);
    void onFavoriteHandled();

    // Main loop only.
    dicomDBThread* _worker = nullptr; // owned: stopped by stop()
    int _favoriteCount = 0;
    bool _stopped = false;

    // Written once by startServices before the worker gets work; read-only after.
    std::string _root;
    dcmSDK::LanguageType _language = dcmSDK::LanguageType::ENGLISH;
    std::string _hostName;
    std::atomic<bool> _open{false};
    dcmSDK::dcmServer _server; // main loop only: started by startServices, stopped by stop()

    // Taken alone, never with _dbLock held.
    std::mutex _neighborWritesMutex; // guards _neighborWrites
    std::condition_variable _neighborWritesDone;
    int _neighborWrites = 0; // queued, not yet run

    // No call takes _dbLock twice today: the worker holds it around a whole
    // query request (dicomDBThread::run), around an index batch and around
    // one series folder of the start's pass, and each public query takes it
    // once. Only SQLite's own locks and the debug
    // log's follow it; never a worker's queue lock.
    mutable std::recursive_mutex _dbLock; // guards _db, _scratch and the three helpers below
    NSUI::NSDBUtil _db;
    dicomDBIndexer _indexer{_db}; // the worker's and the deletes'
    dicomDBFavorites _favorites{_db};
    dicomDBNeighbors _neighbors{_db};
    NSUI::NSDBDataModel _scratch;
};
