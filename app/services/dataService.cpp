/*
 * Drives DICOM sends, node echoes, discovery and peer counts from one repeating tick, and turns
 * the notifications that come back into state. The tick starts the next waiting send and takes its
 * other work from a counter step. onNotification() hands each result to a handler that updates a
 * task, asks the database to save a neighbour, posts a find record or shows a toast. The task
 * lists and _taskInFlight are shared by these paths without a lock, so they belong to the main
 * loop; stop() ends the service for good.
 */
#include "dataService.h"

#include "dataServiceTickStep.h"
#include "dicomDB.h"
#include "findAnswerText.h"
#include "findSeriesRecord.h"
#include "findStudyRecord.h"
#include "neighborPresence.h"
#include "sniffer.h"

#include "dcmNodeAddress.h"

#include "DebugLog.h"
#include "NSNotificationCenter.h"
#include "NetworkInfo.h"
#include "NotificationIds.h"
#include "StringUtil.h"
#include "TimeUtil.h"

#include "base/Console.h"
#include "base/Director.h"
#include "base/Scheduler.h"

#include <algorithm>
#include <mutex>
#include <set>

namespace {

constexpr float kFailedSendToastSeconds = 2.0f;
constexpr float kFindFailedToastSeconds = 5.0f;
constexpr float kGetReadyToastSeconds = 2.0f;
constexpr float kGetErrorToastSeconds = 5.0f;
// Peers that announce themselves are stored with this port, since onPeerAnnounced() reads none
// from the message.
constexpr const char* kPeerPort = "4587";

// Set on the main loop at launch (or by a test) before the service runs.
std::mutex s_settingsMutex; // guards s_toastHook, s_sweepPort
dataService::ToastHook s_toastHook;
std::string s_sweepPort = dataService::kDefaultSweepPort;

dataService* s_instance = nullptr; // main loop only

// Every observed id, in the order the service registers them.
constexpr unsigned int kObservedIds[] = {
    NSUI::NOTIFY_DCM_TASK_MESSAGE_0, NSUI::NOTIFY_DCM_TASK_MESSAGE_1, NSUI::NOTIFY_DCM_TASK_MESSAGE_2,
    NSUI::NOTIFY_DCM_ECHO_REPLY,     NSUI::NOTIFY_DCM_FIND_RESULT,    NSUI::NOTIFY_DCM_FIND_FAILED,
    NSUI::NOTIFY_PEER_ANNOUNCED,     NSUI::NOTIFY_DCM_GET_READY,      NSUI::NOTIFY_DCM_GET_ERROR,
};

// Passes the entries on as C strings. The pointers borrow from entries, so that vector must stay
// unchanged until echo() returns. An empty list starts no echo.
void callEcho(dcmSDK::dcmEcho& echo, const std::vector<std::string>& entries, bool sweep)
{
    if (entries.empty()) {
        return;
    }
    std::vector<const char*> pointers;
    pointers.reserve(entries.size());
    for (const std::string& entry : entries) {
        pointers.push_back(entry.c_str());
    }
    echo.echo(pointers.data(), static_cast<int>(pointers.size()), sweep);
}

void postRecord(unsigned int id, cocos2d::Ref* record)
{
    auto* data = new NSUI::NSNotificationData();
    data->setObject(record);
    NSUI::NSNotificationCenter::getInstance()->postNotification(nullptr, id, data, nullptr, NSUI::kFrameQueue);
    // Balances the new above; this function keeps no reference of its own.
    data->release();
}

} // namespace

void dataService::setToastHook(ToastHook hook)
{
    std::lock_guard<std::mutex> lock(s_settingsMutex);
    s_toastHook = std::move(hook);
}

void dataService::setSweepPort(const std::string& port)
{
    std::lock_guard<std::mutex> lock(s_settingsMutex);
    s_sweepPort = port;
}

// Creates the service on first use. A failed init() is only logged, and the instance is still
// returned.
dataService* dataService::getInstance()
{
    if (s_instance == nullptr) {
        auto* service = new dataService();
        // Published before init(), so code that init() runs and that asks for the instance gets
        // this one instead of building a second.
        s_instance = service;
        if (!service->init()) {
            cocos2d::log("dataService: init failed");
        }
        service->autorelease();
        // The autorelease pool later takes back the reference from new; this retain is the one
        // that lasts until destroyInstance().
        service->retain();
    }
    return s_instance;
}

dataService* dataService::getInstanceIfExists()
{
    return s_instance;
}

void dataService::destroyInstance()
{
    dataService* service = s_instance;
    if (service == nullptr) {
        return;
    }
    // Cleared before stop(), so whoever calls getInstanceIfExists() during the shutdown gets null
    // rather than a half-stopped service.
    s_instance = nullptr;
    service->stop();
    service->release();
}

// Catches a release that bypassed destroyInstance(): the timer and the observers capture this and
// must be gone before the memory is.
dataService::~dataService()
{
    if (!_stopped) {
        cocos2d::log("dataService: released without stop(); stopping now");
        stop();
    }
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

// Succeeds even without a database; the users of _db in this code check it for null, so sending
// still works.
bool dataService::init()
{
    _db = dicomDB::create();
    if (_db != nullptr) {
        _db->retain();
    } else {
        cocos2d::log("dataService: the study database service did not start; no neighbours or stored studies");
    }
    _tickCounter = 0;
    // The timer is identified by this target together with kTickKey; stop() must unschedule with
    // the same pair.
    cocos2d::Director::getInstance()->getScheduler()->schedule([this](float dt) { tick(dt); }, this, kTickSeconds,
                                                               cocos2d::CC_REPEAT_FOREVER, kFirstTickSeconds, false,
                                                               kTickKey);
    auto* center = NSUI::NSNotificationCenter::getInstance();
    const auto handler = [this](cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data) {
        onNotification(sender, id, data);
    };
    // The null sender leaves the observers open to every poster, and one handler serves all ids,
    // so a new id needs both an entry in kObservedIds and a case in onNotification().
    for (unsigned int id : kObservedIds) {
        center->addObserver(this, nullptr, handler, id);
    }
    return true;
}

// Runs once; _stopped is set first and not reset here, so entry points that test it turn into
// no-ops. Timer and observers go before the lists and workers, so no tick or notification meets
// released tasks. The database is stopped last.
void dataService::stop()
{
    if (_stopped) {
        return;
    }
    _stopped = true;
    // The IfExists getters keep a late shutdown from creating the director or the notification
    // center anew.
    if (cocos2d::Director* director = cocos2d::Director::getInstanceIfExists()) {
        director->getScheduler()->unschedule(kTickKey, this);
    }
    if (NSUI::NSNotificationCenter* center = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        center->removeAllObservers(this);
    }
    for (dcmSendingObject* task : _sendList) {
        task->release();
    }
    _sendList.clear();
    _sender.stop();
    _echo.stop();
    _finder.stop();
    _retriever.stop();
    releaseAll(_getList);
    releaseAll(_failedGetList);
    _taskInFlight = 0;
    if (_db != nullptr) {
        _db->stop();
        _db->release();
        _db = nullptr;
    }
}

void dataService::releaseAll(std::list<dcmGetingObject*>& list)
{
    for (dcmGetingObject* task : list) {
        task->release();
    }
    list.clear();
}

void dataService::toast(const std::string& text, float seconds)
{
    // The hook is copied under the lock and called outside it: a hook that itself calls
    // setToastHook() would otherwise block on the mutex already held.
    ToastHook hook;
    {
        std::lock_guard<std::mutex> lock(s_settingsMutex);
        hook = s_toastHook;
    }
    if (hook) {
        hook(text, seconds);
    } else {
        NSUI::debugLog("dataService toast (%.1f s): %s", seconds, text.c_str());
    }
}

// The list takes its own reference, given back in stop(). The task starts at once when no send is
// under way, otherwise on a later tick.
void dataService::addSendTask(dcmSendingObject* task)
{
    if (task == nullptr || _stopped) {
        return;
    }
    task->retain();
    _sendList.push_back(task);
    sendPending();
}

// Starts at most one send: the first task in list order that is waiting and has both an address
// and a source path. Incomplete tasks are passed over and do not hold up those behind them.
// Finished and failed tasks are not picked, so a retry needs the waiting state again.
void dataService::sendPending()
{
    if (_stopped || _taskInFlight != 0 || _sender.isSending()) {
        return;
    }
    for (dcmSendingObject* task : _sendList) {
        if (task->getState() == SEND_STATE_WAITING && !task->ip.empty() && !task->sourcePath.empty()) {
            // The task stays in the waiting state until its first progress message, so this id,
            // not the state, keeps the next tick from starting it twice. Zero means no send is in
            // flight.
            _taskInFlight = task->getRefID();
            _sender.setIP(task->ip.c_str(), task->port.c_str());
            _sender.send(task->getRefID(), task->sourcePath.c_str());
            return;
        }
    }
}

// Echoes either every address of the local subnet or the nodes already known; other modes do
// nothing. Sweep entries have two fields, "host,port", while known nodes have three,
// "name,ip,port".
void dataService::echoNodes(int mode)
{
    if (_stopped) {
        return;
    }
    if (mode == ECHO_MODE_SUBNET_SWEEP) {
        // A sweep restarts the tick cycle, also when it was asked for from outside tick().
        _tickCounter = 0;
        std::vector<std::string> hosts;
        std::string port;
        {
            std::lock_guard<std::mutex> lock(s_settingsMutex);
            port = s_sweepPort;
        }
        NSUI::getLocalSubnetAddresses(hosts);
        std::vector<std::string> entries;
        entries.reserve(hosts.size());
        for (const std::string& host : hosts) {
            entries.push_back(host + "," + port);
        }
        callEcho(_echo, entries, true);
    } else if (mode == ECHO_MODE_KNOWN_NODES) {
        // Read on the database's thread: at launch the store may be busy
        // with its start's pass, and the first frame must not wait for it.
        const auto echo = [this](const std::list<neighborRecord>& neighbors) { echoKnownNodes(neighbors); };
        // When the request is not accepted, the empty list still lets the nodes waiting in
        // _reEchoList be echoed.
        if (_db == nullptr || !_db->requestNeighbors(echo)) {
            echoKnownNodes({});
        }
    }
}

void dataService::echoKnownNodes(const std::list<neighborRecord>& neighbors)
{
    // Tested again because the rows can arrive after echoNodes() has returned, and the service may
    // have stopped meanwhile.
    if (_stopped) {
        return;
    }
    std::vector<std::string> hosts;
    NSUI::getLocalSubnetAddresses(hosts);
    const std::set<std::string> local(hosts.begin(), hosts.end());
    // Nodes of completed sends come first and are taken once; clear() gives the moved-from vector
    // a defined, empty state.
    std::vector<std::string> entries = std::move(_reEchoList);
    _reEchoList.clear();
    for (const neighborRecord& neighbor : neighbors) {
        // Only device type 5 on the local subnet is echoed. The stored ip is parsed first, because
        // the set holds bare hosts.
        if (neighbor.device != 5 || local.count(dcmSDK::dcmNodeAddress::parse(neighbor.ip).host) == 0) {
            continue;
        }
        // A task in any state counts here, not just a running one. A node with a listed send is
        // therefore left out of this pass and gets its echo through _reEchoList once a send is
        // done.
        const bool sending = std::any_of(_sendList.begin(), _sendList.end(), [&neighbor](dcmSendingObject* task) {
            return task->ip == neighbor.ip && task->port == neighbor.port;
        });
        if (!sending) {
            entries.push_back(neighbor.name + "," + neighbor.ip + "," + neighbor.port);
        }
    }
    callEcho(_echo, entries, false);
}

// Rebuilds the list from the retriever's text, tasks split at "@" and their fields at ",", then
// appends the failed ones. "a,b@c,d" would give two tasks of two fields each. The old entries are
// released, so pointers taken from the list earlier must not be used afterwards.
void dataService::refreshGetTasks()
{
    releaseAll(_getList);
    if (_retriever.getListSize() >= 1) {
        std::vector<std::string> tasks;
        NSUI::splitString(_retriever.getList(), "@", tasks);
        for (const std::string& text : tasks) {
            std::vector<std::string> fields;
            NSUI::splitString(text, ",", fields);
            // Text that create() turns down is skipped without affecting the other tasks.
            if (dcmGetingObject* task = dcmGetingObject::create(fields, SEND_STATE_WAITING)) {
                task->retain();
                _getList.push_back(task);
            }
        }
    }
    for (dcmGetingObject* failed : _failedGetList) {
        const auto& source = failed->getFields();
        // A copy rather than the failed object itself, so each list owns and releases its own
        // tasks.
        dcmGetingObject* copy =
            dcmGetingObject::create(std::vector<std::string>(source.begin(), source.end()), SEND_STATE_FAILED);
        copy->retain();
        _getList.push_back(copy);
    }
}

// Removes by key from the retriever and the failed list. _getList is left as it is, so the task
// disappears from there at the next refreshGetTasks().
void dataService::removeGetTask(dcmGetingObject* task)
{
    if (task == nullptr) {
        return;
    }
    const std::string key = task->getKey();
    _retriever.removeTask(key.c_str());
    const auto failed = std::find_if(_failedGetList.begin(), _failedGetList.end(),
                                     [&key](dcmGetingObject* item) { return item->getKey() == key; });
    if (failed != _failedGetList.end()) {
        dcmGetingObject* item = *failed;
        _failedGetList.erase(failed);
        item->release();
    }
}

// Turns one query answer into a series or a study record and posts it. An answer with neither
// deciding tag, or without the identifying values tested below, is dropped silently.
void dataService::parseFindResult(const std::string& text)
{
    using findAnswerText::containsTag;
    using findAnswerText::valueOf;
    // The modality tag is tested first, so an answer that also carries a patient name still counts
    // as a series.
    if (containsTag(text, "0008,0060")) {
        findSeriesRecord* record = findSeriesRecord::create();
        record->setDateTime(valueOf(text, "0008,0021"), valueOf(text, "0008,0031"));
        record->modality = valueOf(text, "0008,0060");
        record->seriesDescription = valueOf(text, "0008,103e");
        record->studyInstanceUID = valueOf(text, "0020,000d");
        record->seriesInstanceUID = valueOf(text, "0020,000e");
        record->seriesNumber = valueOf(text, "0020,0011");
        record->instanceCount = valueOf(text, "0020,1209");
        if (!record->studyInstanceUID.empty() && !record->seriesInstanceUID.empty()) {
            postRecord(NSUI::NOTIFY_FIND_SERIES_ROW, record);
        }
    } else if (containsTag(text, "0010,0010")) {
        findStudyRecord* record = findStudyRecord::create();
        record->setDateTime(valueOf(text, "0008,0020"), valueOf(text, "0008,0030"));
        record->institutionName = valueOf(text, "0008,0080");
        record->studyDescription = valueOf(text, "0008,1030");
        record->patientName = valueOf(text, "0010,0010");
        record->patientID = valueOf(text, "0010,0020");
        record->birthDate = valueOf(text, "0010,0030");
        record->sex = valueOf(text, "0010,0040");
        record->studyInstanceUID = valueOf(text, "0020,000d");
        record->studyID = valueOf(text, "0020,0010");
        if (!record->patientName.empty() && !record->studyInstanceUID.empty()) {
            postRecord(NSUI::NOTIFY_FIND_STUDY_ROW, record);
        }
    }
}

dcmSendingObject* dataService::findSendTask(unsigned int taskId) const
{
    for (dcmSendingObject* task : _sendList) {
        if (task->getRefID() == taskId) {
            return task;
        }
    }
    return nullptr;
}

void dataService::onNotification(cocos2d::Ref*, unsigned int id, NSUI::NSNotificationData* data)
{
    if (_stopped || data == nullptr) {
        return;
    }
    // Refers to a string inside data, so it is valid only while this notification is being
    // handled.
    const std::string& text = data->getStringValue();
    switch (id) {
    case NSUI::NOTIFY_DCM_TASK_MESSAGE_0:
        onTaskProgress(data->getUintValue(), data->getFloatValue());
        break;
    case NSUI::NOTIFY_DCM_TASK_MESSAGE_1:
    case NSUI::NOTIFY_DCM_TASK_MESSAGE_2:
        // Both end messages share one handler: the first means done, the second failed, with the
        // text as the reason.
        onTaskEnded(data->getUintValue(), id == NSUI::NOTIFY_DCM_TASK_MESSAGE_1, text);
        break;
    case NSUI::NOTIFY_DCM_ECHO_REPLY:
        onEchoReply(text);
        break;
    case NSUI::NOTIFY_PEER_ANNOUNCED:
        onPeerAnnounced(text);
        break;
    case NSUI::NOTIFY_DCM_FIND_RESULT:
        parseFindResult(text);
        break;
    case NSUI::NOTIFY_DCM_FIND_FAILED:
        toast(queryFailureText(text), kFindFailedToastSeconds);
        break;
    case NSUI::NOTIFY_DCM_GET_READY:
        toast(text + " is ready", kGetReadyToastSeconds);
        break;
    case NSUI::NOTIFY_DCM_GET_ERROR:
        onGetError(text);
        break;
    default:
        break;
    }
}

void dataService::onTaskProgress(unsigned int taskId, float percent)
{
    if (dcmSendingObject* task = findSendTask(taskId)) {
        task->setProgress(percent);
        task->setState(SEND_STATE_SENDING);
    }
}

// Prefers the message's "reason" and falls back to the whole message: a reason of "timeout" gives
// "The query failed: timeout".
std::string dataService::queryFailureText(const std::string& message)
{
    const std::string reason = getString(message, "reason");
    return "The query failed: " + (reason.empty() ? message : reason);
}

void dataService::onTaskEnded(unsigned int taskId, bool done, const std::string& reason)
{
    // The slot is freed before the lookup, so an unknown task cannot block the queue. Only the
    // matching id frees it: with 7 in flight, a late end message for 5 changes nothing. The next
    // send starts from the following tick.
    if (taskId == _taskInFlight) {
        _taskInFlight = 0;
    }
    dcmSendingObject* task = findSendTask(taskId);
    if (task == nullptr) {
        return;
    }
    if (done) {
        task->setProgress(100.0f);
        task->setState(SEND_STATE_DONE);
        _reEchoList.push_back(task->getEchoEntry());
    } else {
        task->failure = reason;
        task->setState(SEND_STATE_FAILED);
        toast("Please check the status of DICOM node", kFailedSendToastSeconds);
    }
}

void dataService::onEchoReply(const std::string& json)
{
    if (_db == nullptr) {
        return;
    }
    const std::string appid = getString(json, "appid");
    // A missing "ok" counts as 0 and marks the node unseen. Nodes that answer are saved as type 5,
    // the type echoKnownNodes() accepts.
    if (getInt(json, "ok", 0) == 1) {
        _db->requestSaveNeighbor(5, getString(json, "name"), getString(json, "ip"), getString(json, "port"), appid);
    } else {
        _db->requestMarkNeighborUnseen(appid);
    }
}

void dataService::onPeerAnnounced(const std::string& json)
{
    if (_db == nullptr) {
        return;
    }
    _db->requestSaveNeighbor(getInt(json, "device", 5), getString(json, "name"), getString(json, "ip"), kPeerPort,
                             getString(json, "appid"));
}

void dataService::onGetError(const std::string& text)
{
    std::vector<std::string> fields;
    NSUI::splitString(text, ",", fields);
    // Guards the fixed indexes below, which need kFieldCount to stay above 9. A comma inside a
    // field changes the count, and the message is then ignored.
    if (fields.size() != dcmGetingObject::kFieldCount) {
        return;
    }
    const std::string& key = fields[dcmGetingObject::kKeyField];
    // One entry per key, so removeGetTask() may stop at its first match. A repeated failure adds
    // nothing but still shows the toast.
    const bool known = std::any_of(_failedGetList.begin(), _failedGetList.end(),
                                   [&key](dcmGetingObject* task) { return task->getKey() == key; });
    if (!known) {
        dcmGetingObject* task = dcmGetingObject::create(fields, SEND_STATE_FAILED);
        task->retain();
        _failedGetList.push_back(task);
    }
    toast(NSUI::formatString("Failed to download %s(%s,%s)", fields[7].c_str(), fields[8].c_str(), fields[9].c_str()),
          kGetErrorToastSeconds);
}

void dataService::tick(float)
{
    if (_stopped) {
        return;
    }
    sendPending();
    const dataServiceTickStep step = dataServiceTickStep::next(_tickCounter);
    // Stored before the echo: a sweep sets the counter to 0, and storing the step afterwards would
    // undo that.
    _tickCounter = step.counter;
    if (step.echoMode != 0) {
        echoNodes(step.echoMode);
    }
    if (step.startDiscovery) {
        NSUI::sniffer::getInstance()->start();
    }
    if (step.countPeers) {
        postPeerCount();
    }
}

// Posts how many stored neighbours are online, or -1 when this machine has no address. Three rows
// with two online give 2.
void dataService::postPeerCount()
{
    std::string hostName;
    std::string ipList;
    std::string maskList;
    NSUI::getLocalNetworkInfo(hostName, ipList, maskList);
    auto* center = NSUI::NSNotificationCenter::getInstance();
    if (ipList.empty()) {
        center->postIntNotification(nullptr, NSUI::NOTIFY_PEER_COUNT, -1, nullptr, NSUI::kBatchQueue);
        return;
    }
    // Counted on the main loop from rows read on the database's thread.
    const auto post = [this](const std::list<neighborRecord>& neighbors) {
        if (_stopped) {
            return;
        }
        // Taken once, so all rows are judged against the same moment.
        const std::string now = NSUI::getCurrentTimeString();
        const int count = static_cast<int>(std::count_if(neighbors.begin(), neighbors.end(),
                                                         [&now](const neighborRecord& row) {
                                                             return neighborPresence::isOnline(now, row.wifi);
                                                         }));
        NSUI::NSNotificationCenter::getInstance()->postIntNotification(nullptr, NSUI::NOTIFY_PEER_COUNT, count,
                                                                        nullptr, NSUI::kBatchQueue);
    };
    if (_db == nullptr || !_db->requestNeighbors(post)) {
        // Without a database answer the count is posted as 0, which stays distinct from the -1
        // above.
        post({});
    }
}
