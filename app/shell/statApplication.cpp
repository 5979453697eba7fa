#include "statApplication.h"

#include "AppConfig.h"

#include "NSDBDataModel.h"
#include "NSHttpClient.h"
#include "StringUtil.h"
#include "TimeUtil.h"
#include "UIHttpResponse.h"

#include "base/Console.h"
#include "base/base64.h"
#include "platform/FileUtils.h"

#include <cstdlib>

namespace {

statApplication* s_instance = nullptr; // main loop only

constexpr const char* kSystemFolder = "lh";
constexpr const char* kStatUrlTag = "getStatUrl";
constexpr const char* kUploadTag = "upload";

bool startsUpload(int type)
{
    return type == static_cast<int>(statApplication::EventType::LAUNCHED) ||
           type == static_cast<int>(statApplication::EventType::FOREGROUND);
}

} // namespace

statApplication* statApplication::getInstance()
{
    if (s_instance == nullptr) {
        s_instance = new statApplication();
        s_instance->autorelease();
        s_instance->retain();
    }
    return s_instance;
}

statApplication* statApplication::getInstanceIfExists()
{
    return s_instance;
}

void statApplication::destroyInstance()
{
    statApplication* instance = s_instance;
    s_instance = nullptr;
    if (instance != nullptr) {
        instance->release();
    }
}

statApplication::statApplication()
{
    setHttpOwner(this);
}

statApplication::~statApplication()
{
    if (s_instance == this) {
        s_instance = nullptr;
    }
    close();
}

void statApplication::open()
{
    if (!_opened) {
        const std::string folder =
            cocos2d::FileUtils::getInstance()->getWritablePath() + kSystemFolder + "/" + kFolder + "/";
        cocos2d::FileUtils* files = cocos2d::FileUtils::getInstance();
        if (!files->isDirectoryExist(folder) && !files->createDirectory(folder)) {
            cocos2d::log("statApplication: cannot create the folder %s", folder.c_str());
        }
        openDatabase(folder);
        _opened = true;
    }
    if (_statUrl.empty()) {
        httpPost(AppConfig::getServerBaseUrl() + kStatUrlPath, "", kStatUrlTag, "", "");
    }
}

bool statApplication::openDatabase(const std::string& folder)
{
    const std::string path = folder + kDatabaseFile;
    if (!_db.open(path.c_str())) {
        cocos2d::log("failed to create statDB (%s, SQLite code %d)", path.c_str(), _db.getLastResult());
        return false;
    }
    useWriteAheadLog(path);
    if (_db.isTableExist("version")) {
        NSUI::NSDBDataModel model;
        if (!_db.select("select version from version", model) || model.getRowCount() == 0) {
            cocos2d::log("statApplication: %s holds no schema version", path.c_str());
            return false;
        }
        if (std::atoi(model.getValue(0, 0).c_str()) < _schemaVersion &&
            !_db.execute("update version set version=?", {_schemaVersion})) {
            cocos2d::log("failed to update table 'version'. (%s, SQLite code %d)", path.c_str(),
                         _db.getLastResult());
            return false;
        }
    } else if (!_db.createTable(kCreateVersionTable, "version") ||
               !_db.execute("insert into version(version) values (?)", {_schemaVersion})) {
        cocos2d::log("failed to create table 'version'. (%s, SQLite code %d)", path.c_str(), _db.getLastResult());
        return false;
    }
    if (!_db.isTableExist("stat") && !_db.createTable(kCreateStatTable, "stat")) {
        cocos2d::log("failed to create table 'stat'. (%s, SQLite code %d)", path.c_str(), _db.getLastResult());
        return false;
    }
    return true;
}

void statApplication::useWriteAheadLog(const std::string& path)
{
    // A usage row is not worth a wait for the disk: in the default journal
    // every insert syncs the file, on the main loop, at launch among other
    // times. With a write-ahead log and "normal" syncing a commit waits for
    // no disk (the log's header is synced once, when a run starts a new
    // log); the file stays consistent, and a power loss can at most take
    // back the last rows. Only this file is set so; where the log cannot be
    // used (a file system without shared memory) the default journal stays.
    NSUI::NSDBDataModel mode;
    if (!_db.select("PRAGMA journal_mode=WAL", mode) || mode.getRowCount() == 0 || mode.getValue(0, 0) != "wal") {
        cocos2d::log("statApplication: %s keeps the default journal (SQLite code %d)", path.c_str(),
                     _db.getLastResult());
        return;
    }
    _db.execute("PRAGMA synchronous=NORMAL");
}

void statApplication::record(int type)
{
    // A database that did not open has logged it already; the row is lost.
    _db.execute("insert into stat(type,statTime) values (?,?)", {type, NSUI::getCurrentTimeString()});
    if (startsUpload(type)) {
        uploadPending();
    }
}

std::string statApplication::startOfToday()
{
    return NSUI::getCurrentTimeString().substr(0, 10) + " 00:00:00";
}

void statApplication::uploadPending()
{
    if (_statUrl.empty() || _uploading || !_db.isOpen()) {
        return;
    }
    const std::string cutoff = startOfToday();
    NSUI::NSDBDataModel rows;
    if (!_db.select("select ID,type,statTime from stat where statTime<? order by ID", {cutoff}, rows) ||
        rows.getRowCount() == 0) {
        return;
    }
    _uploading = true;
    _uploadCutoff = cutoff;
    _uploadLastId = std::strtoll(rows.getValue(rows.getRowCount() - 1, 0).c_str(), nullptr, 10);
    httpPost(_statUrl, cocos2d::safeBase64EncodeString(buildUploadMessage(rows)), kUploadTag, "", "");
}

std::string statApplication::buildUploadMessage(const NSUI::NSDBDataModel& rows) const
{
    std::string json;
    setString(json, "number", NSUI::formatString("%i", rows.getRowCount()));
    setString(json, "appid", AppConfig::getInstance()->getAppIdentifier());
    // Appended as text in one piece: setString would search the whole object
    // for each key and make the message quadratic in the row count.
    std::string rowKeys;
    for (int row = 0; row < rows.getRowCount(); ++row) {
        const std::string number = std::to_string(row);
        rowKeys += ",\"type" + number + "\":\"" + rows.getValue(row, 1) + "\"";
        rowKeys += ",\"time" + number + "\":\"" + rows.getValue(row, 2) + "\"";
    }
    json.insert(json.size() - 1, rowKeys);
    return json;
}

void statApplication::onHttpResponse(NSUI::UIHttpResponse* response)
{
    const bool answered = response->isSucceeded() && response->getResponseCode() == 200;
    if (response->getTag() == kUploadTag) {
        // Any reply ends the wait, so a refused upload is tried again later.
        _uploading = false;
        if (answered) {
            onUploadReply(response->getText());
        }
    } else if (response->getTag() == kStatUrlTag && answered) {
        const std::string address = cocos2d::safeBase64DecodeString(response->getText());
        if (!address.empty()) {
            _statUrl = address;
        }
        uploadPending();
    }
}

void statApplication::onUploadReply(const std::string& body)
{
    const std::string reply = cocos2d::safeBase64DecodeString(body);
    // A page from a proxy or a portal has no "Status" either: only the
    // service's own object may count as an upload accepted.
    if (!isObject(reply)) {
        cocos2d::log("statApplication: the upload reply is not the service's object; the rows go again");
        return;
    }
    if (getInt(reply, "Status", 0) != 0) {
        return;
    }
    if (!_db.beginTransaction()) {
        return;
    }
    if (_db.execute("delete from stat where statTime<? and ID<=?", {_uploadCutoff, _uploadLastId})) {
        _db.commit();
    } else {
        cocos2d::log("statApplication: cannot delete the uploaded rows (SQLite code %d); they go again",
                     _db.getLastResult());
        _db.rollback();
    }
}

void statApplication::close()
{
    _db.close();
    _uploading = false;
    if (NSUI::NSHttpClient* client = NSUI::NSHttpClient::getInstanceIfExists()) {
        client->cancelRequestsForOwner(getHttpOwner());
    }
}
