// dicomDBIndexer: puts stored instances into the study database. It indexes
// them in batches (one transaction, one savepoint per instance, so one bad
// record never costs the others), keeps the marks of deleted folders so that
// an instance still on its way when its series went is dropped with its file
// rather than bringing the series back, and at start indexes every file an
// earlier run left in the store without a row (after a crash, a full disk or a database another
// program held), moving aside a file that brought the previous pass down.
//
// The start's pass goes one series folder at a time, so that its owner can
// let go of the lock between series: a series whose files are as many as its
// image rows is taken as indexed and costs one indexed count, not a look at
// each file.
//
// Owner: dicomDB (a member). Threads: every operation with the owner's
// database lock held, except beginReconcile (files only) and the syncer's
// two (noteWritten, waitForSync); indexBatch and the
// pass on the database worker (they read DICOM files with the indexer's own
// reader), markDeleted from the deleting thread.
//
// Notification ids written by number above and below: 2001 `NOTIFY_STUDY_THUMBNAILS_READY`,
// 2002 `NOTIFY_PATIENT_THUMBNAILS_READY`.
#pragma once

#include "DCM_MESSAGE.h"
#include "NSDBDataModel.h"
#include "NSDBUtil.h"
#include "dcmLanguage.h"

#include "storeSyncer.h"

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace dcmSDK {
class dcmReader;
}

class dicomDBIndexer
{
public:
    // What the worker takes into one transaction at most, and how long it
    // waits for more to arrive once it has one.
    static constexpr int kBatchLimit = 256;
    static constexpr int kBatchWaitMs = 50;
    // With a backlog queued, a batch takes it along up to this many at once,
    // so that the indexer keeps up with the network.
    static constexpr int kBacklogBatchLimit = 2048;
    // A batch that cannot be committed (another program holds the database)
    // stays queued and is tried again after this pause, until it commits or
    // the service stops.
    static constexpr int kRetryPauseMs = 2000;
    struct RetryTiming
    {
        int pauseMs = kRetryPauseMs;
        // How long each statement of a try waits for the other connection.
        int busyWaitMs = NSUI::NSDBUtil::busyTimeoutMs;
    };
    // Below the store root: the file the start's pass is reading, and where
    // such a file goes when the pass never came back from it.
    static constexpr const char* kMarkerFile = ".reconciling";
    static constexpr const char* kQuarantineFolder = ".quarantine/";

    // What the store already holds of one instance: each level found, its
    // row ID as text, and the patient's updateTime before this instance.
    struct LookupRecord
    {
        bool patientFound = false;
        bool studyFound = false;
        bool seriesFound = false;
        bool imageFound = false;
        std::string patientID;
        std::string studyID;
        std::string seriesID;
        std::string imageID;
        std::string patientUpdateTime;
    };

    // One instance of a batch. With announce set, a committed new instance
    // gets the JSON text and series row that 2002 and 2001 carry; json stays
    // empty for an instance that was stored before, dropped or failed.
    struct Entry
    {
        const dcmSDK::DCM_MESSAGE* message = nullptr;
        bool announce = true;
        bool inserted = false; // out: a new image row was committed
        std::string json;
        std::unique_ptr<NSUI::NSDBDataModel> seriesRow;
    };

    // What one start's pass did.
    struct ReconcileCounts
    {
        int indexed = 0;     // files that had no row and have one now
        int unreadable = 0;  // files left as they are: not DICOM, or not readable
        int quarantined = 0; // a file that the previous pass never came back from
        int series = 0;      // series folders walked
    };

    explicit dicomDBIndexer(NSUI::NSDBUtil& db);
    ~dicomDBIndexer();
    dicomDBIndexer(const dicomDBIndexer&) = delete;
    dicomDBIndexer& operator=(const dicomDBIndexer&) = delete;

    // Before the first use: the store root (ending with "/") and the
    // language the series rows' tags are read in. Marks the run's start
    // too (waiting up to a clock tick): files stored from then on are left
    // by the start's pass to their own records, so the owner calls it once
    // it hears of stored instances and before its server writes any.
    void setRoot(const std::string& root, dcmSDK::LanguageType language);

    // Told of each instance the start's pass indexed, with what 2002 and
    // 2001 `NOTIFY_STUDY_THUMBNAILS_READY` carry. Before the first use.
    using Announcer = std::function<void(const std::string& json, std::unique_ptr<NSUI::NSDBDataModel> seriesRow)>;
    void setAnnouncer(Announcer announcer) { _announce = std::move(announcer); }

    // The most instances per transaction, 1 to index one by one (tests
    // compare the two). Any thread, before the records arrive.
    static void setBatchLimit(int limit);
    static int getBatchLimit();
    // Any thread (tests shorten it), before the records arrive.
    static void setRetryTiming(const RetryTiming& timing);
    static RetryTiming getRetryTiming();

    // Tests: told on the indexing thread once a batch's files are synced,
    // before its rows are written, with the number of its instances. Set
    // before the records arrive; an empty hook removes it.
    using SyncHook = std::function<void(size_t instances)>;
    static void setSyncHook(SyncHook hook);

    // Each file handed to the indexer is noted first, on any thread without
    // the lock: the store's syncer starts writing it to disk at once. The
    // mark returned covers it and every file noted before it. After setRoot.
    uint64_t noteWritten(const dcmSDK::DCM_MESSAGE& message)
    {
        return _syncer.noteWritten(_root + message.folder + message.fileName);
    }
    // Blocks until the files noted up to mark are on disk; no lock needed,
    // so the indexing thread waits here before it takes the lock.
    bool waitForSync(uint64_t mark, std::string& failure) { return _syncer.waitFor(mark, failure); }

    // One try: the entries' files on disk (the receiving server, the
    // retriever and the import do not sync each file; so a row never names a
    // file a power loss could take: syncMark covers every entry's file),
    // then one transaction for all entries. False when it could not
    // be committed: nothing of it is stored and no entry is announced; the
    // caller tries again or leaves the files to the next start's pass.
    bool indexBatch(std::vector<Entry>& entries, uint64_t syncMark);
    // Called as indexBatch gets on (after the sync, after each entry), on
    // the worker's thread: a quit waits for a store that still gets on.
    void setProgressHook(std::function<void()> hook) { _progress = std::move(hook); }

    bool lookupInstance(const dcmSDK::DCM_MESSAGE& message, LookupRecord& record);
    // One transaction: touches the levels found, inserts the others and
    // records their row IDs in record. False (rolled back) on any failure.
    bool insertInstance(const dcmSDK::DCM_MESSAGE& message, LookupRecord& record);

    // A folder below the root ("<patient>/" or "<patient>/<study>/<series>/")
    // whose rows and files a delete has just removed: an instance in it whose
    // file was written before now is not indexed and its file goes.
    void markDeleted(const std::string& folder);

    // Runs on the database worker, with the lock held, before the start's
    // pass looks at a series folder (relative to the root, ending with "/");
    // tests hold a pass there. Set while no pass runs.
    using SeriesHook = std::function<void(const std::string& folder)>;
    static void setSeriesHook(SeriesHook hook);

    // The start's pass in steps. beginReconcile moves aside the file the last
    // pass died on and lists the patient folders (no lock needed);
    // reconcileNextSeries looks at the next folder and says whether any is
    // left; flushReconcile indexes what the pass has found so far;
    // endReconcile indexes the rest, ends the pass and says what it did.
    void beginReconcile();
    bool isReconciling() const { return _pass != nullptr; }
    bool reconcileNextSeries();
    void flushReconcile();
    ReconcileCounts endReconcile();

private:
    struct Pass;

    struct Known;

    bool indexOne(Entry& entry);
    // With known (a batch's), the levels it names cost no statement, and a
    // row it has touched at this second is not touched again.
    bool lookupLevels(const dcmSDK::DCM_MESSAGE& message, LookupRecord& record, const Known* known);
    bool insertLevels(const dcmSDK::DCM_MESSAGE& message, LookupRecord& record, Known* known);
    std::string announcement(const dcmSDK::DCM_MESSAGE& message, const LookupRecord& before,
                             const LookupRecord& after) const;
    // The series row of 2001 `NOTIFY_STUDY_THUMBNAILS_READY`; false when a query failed.
    bool describeSeries(const std::string& seriesID, NSUI::NSDBDataModel& result);
    // True (the file removed) when a delete took the instance's folder after
    // its file was written.
    bool droppedByDelete(const dcmSDK::DCM_MESSAGE& message);
    // True when a file was moved aside.
    bool quarantineLeftover();
    // Whether the file came into the store after setRoot: its own record is
    // on its way to the worker and indexes it in the order it came, while
    // the pass would take it in the folder's listing order, ahead of the
    // records before it.
    bool storedThisRun(const std::string& path) const;
    // Reads the files of one series folder (relative, with "/") that have no
    // row, and came before this run, into the pass's found records.
    void reconcileSeries(const std::string& folder, Pass& pass);
    void indexFound(std::vector<dcmSDK::DCM_MESSAGE>& found, ReconcileCounts& counts);
    const char* readTag(dcmSDK::dcmReader& reader, unsigned short group, unsigned short element);

    NSUI::NSDBUtil& _db; // the owner's connection, used under its lock
    std::string _root;
    dcmSDK::LanguageType _language = dcmSDK::LanguageType::ENGLISH;
    NSUI::NSDBDataModel _scratch;
    std::unique_ptr<char[]> _tagBuffer;
    // What the running batch's transaction holds above the image rows.
    std::unique_ptr<Known> _known;
    // When setRoot ran (the real-time clock): a file changed after it was
    // stored by this run, which announces each such file to the indexer.
    timespec _startMark {};
    // Deleted folders and when their delete ended.
    std::map<std::string, timespec> _deleted;
    Announcer _announce;
    std::unique_ptr<Pass> _pass; // the start's pass, while it runs
    std::function<void()> _progress;
    storeSyncer _syncer; // its own lock: used with or without the owner's
};
