// statApplication: the usage statistics. Each usage event (started, to the
// background, back, a screen shown or left, something shared) becomes one
// row of the SQLite file "lh/stat/statDB" under the writable path; the rows
// of earlier days are uploaded to the address that the online service gives
// ("getStatUrl", "/st/gi.php") and deleted once the service has taken them.
// Rows of the current day wait for the first upload of a later day.
//
// One upload at a time: from its request until any reply to it, a second
// trigger sends nothing, so no row goes out twice. The reply deletes only
// what that upload sent (rows before its day's start, up to the largest row
// ID in it), however late it comes; a reply after midnight leaves the
// previous day's newer rows for the next upload.
//
// The file is kept in write-ahead-log mode ("statDB-wal" and "statDB-shm"
// beside it while open) with "normal" syncing: a row waits for no disk sync
// beyond the log's header, once a run.
//
// Owner: the singleton, made by the first getInstance(); the application
// delegate opens it at launch, closes it at exit (no upload) and then calls
// destroyInstance(). Threads: the main loop only (database and replies).
#pragma once

#include "NSDBUtil.h"
#include "UIHttpPhisical.h"
#include "UIJson.h"
#include "UILocalConfig.h"

#include "base/Ref.h"

#include <cstdint>
#include <string>

class statApplication : public cocos2d::Ref,
                        public NSUI::UILocalConfig,
                        public NSUI::UIHttpPhisical,
                        public NSUI::UIJson
{
public:
    // The event types of the "type" column. 11 and 12 are not used.
    enum class EventType : int
    {
        LAUNCHED = 0,
        FOREGROUND = 1,
        BACKGROUND = 2,
        PATIENT_LIST_SHOWN = 3,
        PATIENT_LIST_LEFT = 4,
        STUDY_LIST_SHOWN = 5,
        STUDY_LIST_LEFT = 6,
        VIEWER_SHOWN = 7,
        VIEWER_LEFT = 8,
        SEND_SCREEN_SHOWN = 9,
        SEND_SCREEN_LEFT = 10,
        FAVORITES_SHOWN = 13,
        FAVORITES_LEFT = 14,
        LIST_SHARED = 15,
        FAVORITES_SHARED_WITH_VIEW = 16,
        FAVORITES_SHARED_IMAGES = 17,
    };

    static constexpr const char* kFolder = "stat";
    static constexpr const char* kDatabaseFile = "statDB";
    static constexpr const char* kStatUrlPath = "/st/gi.php";
    static constexpr const char* kCreateVersionTable =
        "create table version (ID integer primary key autoincrement,version integer);";
    static constexpr const char* kCreateStatTable =
        "create table stat (ID integer primary key autoincrement,type integer,statTime  datetime);";

    // Made on first call (constructed, autoreleased, retained once).
    static statApplication* getInstance();
    static statApplication* getInstanceIfExists();
    // Drops the singleton's reference (after close() at exit).
    static void destroyInstance();

    // The database part runs once per run, even when it fails; the address
    // is asked for whenever it is still unknown.
    void open();
    // Opens folder + "statDB" and brings its tables to the schema version.
    bool openDatabase(const std::string& folder);
    // Stores one row now; launch and foreground rows then start an upload.
    void record(int type);
    void record(EventType type) { record(static_cast<int>(type)); }
    // Uploads the rows of earlier days, unless an upload is waiting for its
    // reply or the address is unknown.
    void uploadPending();
    void onHttpResponse(NSUI::UIHttpResponse* response) override;
    // Closes the database and cancels this owner's requests.
    void close();

    // The first ten characters of the local time now, then " 00:00:00".
    static std::string startOfToday();

    const std::string& getStatUrl() const { return _statUrl; }
    bool isOpened() const { return _opened; }
    bool isUploading() const { return _uploading; }
    int getSchemaVersion() const { return _schemaVersion; }

protected:
    statApplication();
    ~statApplication() override;

private:
    // The upload message: "number", "appid", then typeN and timeN per row.
    std::string buildUploadMessage(const NSUI::NSDBDataModel& rows) const;
    void onUploadReply(const std::string& body);
    // Puts the open statistics file in write-ahead-log mode with "normal"
    // syncing, so that a row costs no disk sync.
    void useWriteAheadLog(const std::string& path);

    std::string _statUrl;
    int _schemaVersion = 1;
    bool _opened = false;
    NSUI::NSDBUtil _db;
    // The upload waiting for its reply: its day's start and its largest ID.
    bool _uploading = false;
    std::string _uploadCutoff;
    int64_t _uploadLastId = 0;
};
