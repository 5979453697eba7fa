// dataService: the DICOM network service. It owns the study database service
// (dicomDB) and the library's sender, echo, find and get objects, keeps the
// queue of send tasks and the list of retrieve tasks, turns the library's
// messages (posted by dcmMessageCallback) into task states, neighbour rows,
// query records and toasts, and runs a one-second tick "_dataServiceDataManager"
// that starts waiting sends, echoes DICOM nodes, starts LAN discovery passes
// and posts the number of peers seen lately (2027 `NOTIFY_PEER_COUNT`).
//
// Owner: the process: getInstance() makes it (autoreleased, one extra
// reference); at exit stop() runs before the release and before the DICOM
// library is shut down. Threads: main loop only; the library's threads reach
// it only through the notification centre, so the task lists need no lock.
//
// Notification ids written by number above and below: 2014 `NOTIFY_DCM_TASK_MESSAGE_1`,
// 2015 `NOTIFY_DCM_TASK_MESSAGE_2`.
#pragma once

#include "dcmGetingObject.h"
#include "dcmSendingObject.h"
#include "neighborRecord.h"

#include "NSNotificationData.h"
#include "UIJson.h"

#include "dcmEcho.h"
#include "dcmFind.h"
#include "dcmGet.h"
#include "dcmSender.h"

#include "base/Ref.h"

#include <functional>
#include <list>
#include <string>
#include <vector>

class dicomDB;

constexpr int ECHO_MODE_SUBNET_SWEEP = 1;
constexpr int ECHO_MODE_KNOWN_NODES = 2;

class dataService : public cocos2d::Ref, public NSUI::UIJson
{
public:
    static constexpr const char* kTickKey = "_dataServiceDataManager";
    static constexpr float kTickSeconds = 1.0f;
    static constexpr float kFirstTickSeconds = 0.5f;
    static constexpr const char* kDefaultSweepPort = "4587";

    // A short message for the user (text, seconds on screen). The launch
    // points it at the message box; until then it is a debug-log line.
    using ToastHook = std::function<void(const std::string& text, float seconds)>;
    static void setToastHook(ToastHook hook);
    // The DICOM port a subnet sweep echoes (kDefaultSweepPort; tests take
    // another so that they can run side by side). Before the next sweep.
    static void setSweepPort(const std::string& port);

    static dataService* getInstance();
    // Null before the first getInstance and after destroyInstance.
    static dataService* getInstanceIfExists();
    // Exit (and tests): stop(), then the extra reference goes.
    static void destroyInstance();

    virtual bool init();
    // Unschedules the tick, lets the tasks go, stops the library objects and
    // the database service. Safe to call twice.
    virtual void stop();

    void addSendTask(dcmSendingObject* task);
    void sendPending();
    void echoNodes(int mode);
    void refreshGetTasks();
    void removeGetTask(dcmGetingObject* task);
    void parseFindResult(const std::string& text);
    void onNotification(cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data);
    void tick(float dt);

    // Null when the study database could not be made.
    dicomDB* getDB() const { return _db; }
    dcmSDK::dcmSender& getSender() { return _sender; }
    dcmSDK::dcmEcho& getEcho() { return _echo; }
    dcmSDK::dcmFind& getFinder() { return _finder; }
    dcmSDK::dcmGet& getRetriever() { return _retriever; }
    const std::list<dcmSendingObject*>& getSendList() const { return _sendList; }
    const std::list<dcmGetingObject*>& getGetList() const { return _getList; }
    const std::list<dcmGetingObject*>& getFailedGetList() const { return _failedGetList; }
    const std::vector<std::string>& getReEchoList() const { return _reEchoList; }
    int getTickCounter() const { return _tickCounter; }
    // The id of the send started last, until its 2014 or 2015 arrives; 0 when none.
    unsigned int getTaskInFlight() const { return _taskInFlight; }

protected:
    dataService() = default;
    ~dataService() override;

private:
    // The echo of mode ECHO_MODE_KNOWN_NODES, given the stored neighbours.
    void echoKnownNodes(const std::list<neighborRecord>& neighbors);
    void onTaskProgress(unsigned int taskId, float percent);
    // reason: why a failed task failed, in plain words.
    void onTaskEnded(unsigned int taskId, bool done, const std::string& reason);
    // The toast of a failed query: the library's reason in plain words.
    static std::string queryFailureText(const std::string& message);
    void onEchoReply(const std::string& json);
    void onPeerAnnounced(const std::string& json);
    void onGetError(const std::string& text);
    void postPeerCount();
    dcmSendingObject* findSendTask(unsigned int taskId) const;
    static void toast(const std::string& text, float seconds);
    static void releaseAll(std::list<dcmGetingObject*>& list);

    dicomDB* _db = nullptr; // retained; null when it failed to start
    dcmSDK::dcmSender _sender;
    dcmSDK::dcmEcho _echo;
    dcmSDK::dcmFind _finder;
    dcmSDK::dcmGet _retriever;
    std::list<dcmSendingObject*> _sendList;     // retained
    std::list<dcmGetingObject*> _getList;       // retained, rebuilt by refreshGetTasks
    std::list<dcmGetingObject*> _failedGetList; // retained
    std::vector<std::string> _reEchoList;       // "name,ip,port" of nodes that took a send
    int _tickCounter = 0;
    // A task whose end is posted but not delivered still reads as waiting:
    // no other send starts until this id's 2014 or 2015 has come.
    unsigned int _taskInFlight = 0;
    bool _stopped = false;
};
