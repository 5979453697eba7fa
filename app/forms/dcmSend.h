// dcmSend: the DICOM send screen, a pop-up form. Its upper list holds the
// destinations (this device's receiving server, a row to type an address
// into, and every known peer device or DICOM node with a green or red Wi-Fi
// mark for "seen in the last 10 s"); its lower list follows the data
// service's transfer tasks (sends and retrieves) with their state and
// percentage, and lets the user retry a failed task or remove one. The
// caller opens it with createWindow, adds the window to its scene, finds the
// child named "dcmSend" and calls setSource with the folder to send.
//
// Event sequence -> what fires
//   text typed into the input row        -> the row's ip (and port after ":")
//                                           follow the text; the row is free
//                                           again; its send button shows
//   send ("dcmNode_send", or the input   -> checks (a row and a source, not
//   row's "dcmNode_send_input")             busy, a valid typed address); a
//                                           new send task, or the listed one
//                                           selected; the row turns busy
//   touch on any row but row 1           -> the input row's send button hides
//   swipe on a task row, "del"           -> a sending send: a message; a
//                                           waiting or ended send: 2016 to this
//                                           screen, which drops it; a retrieve:
//                                           removed unless running
//   "dcmNodeSend_retry"                  -> the task is queued again
//   "btn_back" or the back key           -> the pop-up window goes
//
// Owner: the pop-up window (scene graph). The tasks belong to the data
// service and outlive the screen. Main loop only: the library's reports
// arrive through the notification centre.
//
// Notification ids written by number above and below: 2016 `NOTIFY_SEND_TASK_COMMAND`.
#pragma once

#include "dcmNodeCell.h"
#include "dcmTask.h"

#include "NSTableViewDelegate.h"
#include "UIControlBase.h"
#include "UIControlGenerater.h"
#include "UIJson.h"

#include "neighborRecord.h"

#include "2d/Node.h"

#include <list>
#include <string>

namespace NSUI {
class NSListView;
class NSNotificationData;
class NSResponseWindow;
class NSTextField;
} // namespace NSUI

class dcmGetingObject;
class dcmNodeObject;
class dcmSendingObject;

class dcmSend : public cocos2d::Node,
                public NSUI::NSTableViewDelegate,
                public NSUI::UIJson,
                public NSUI::UIControlGenerater,
                public NSUI::UIControlBase
{
public:
    static constexpr const char* kNodeName = "dcmSend";
    static constexpr const char* kPanelFile = "dcmNode.csb";
    static constexpr const char* kTaskMenuFile = "dcmNodeSendTool.csb";
    static constexpr const char* kHelpImage = "imgs/lhNodeHelp.png";
    static constexpr const char* kHelpName = "helpbk";
    static constexpr const char* kInputSendName = dcmNodeCell::kInputSendName;
    static constexpr const char* kServerPort = "4587";
    static constexpr int kInputFieldTag = dcmNodeCell::kInputFieldTag;
    static constexpr float kRowHeight = 70.0f;
    static constexpr float kMessageSeconds = 1.5f;

    // The pop-up holding a new built screen; null when the layout is missing.
    static NSUI::NSResponseWindow* createWindow();
    static dcmSend* create();

    bool init() override;
    // Finds the panel, makes both lists and fills them; createWindow runs it.
    void build();
    // The folder a send transmits (a patient's or a series' folder) and the
    // text its task row shows.
    void setSource(const std::string& path, const std::string& title);

    void onEnterTransitionDidFinish() override;
    void onExit() override;
    void cleanup() override;
    bool onResponseReturn() override;

    void tableCellTouched(NSUI::NSTableView* table, NSUI::NSTableViewCell* cell, const cocos2d::Vec2& point) override;
    void tableCellLeftMenu(NSUI::NSTableView* table, NSUI::NSTableViewMenu* menu) override;
    cocos2d::Size tableCellSizeForIndex(NSUI::NSTableView* table, int index, cocos2d::Ref* data) override;
    NSUI::NSTableViewCell* tableCellAtIndex(NSUI::NSTableView* table, int index, const cocos2d::Size& size) override;

    // Every button of the screen, by the sender's name.
    void onButtonClicked(cocos2d::Ref* sender);
    void onNotification(cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data);
    // The input row's text field changed.
    void onInputChanged(cocos2d::Ref* sender);

    NSUI::NSListView* getNodeList() const { return _nodeList; }
    NSUI::NSListView* getTaskList() const { return _taskList; }
    cocos2d::Node* getPanel() const { return _panel; }
    int getLocalRowCount() const { return _localRowCount; }
    const std::string& getSourcePath() const { return _sourcePath; }

protected:
    dcmSend() = default;
    ~dcmSend() override;

private:
    NSUI::NSListView* replaceWithList(const std::string& placeholderName);
    void addLocalRows();
    // Asks for the stored nodes; the answer adds each that has no row yet
    // (an announcement may have come first).
    void addKnownNodes();
    void addKnownNodes(const std::list<neighborRecord>& neighbors);
    void addTaskRows();
    void send(bool fromInputRow);
    void retry(dcmTask* task);
    void removeTask(cocos2d::Node* cell);
    void onPeerAnnounced(const std::string& json);
    void onEchoReply(const std::string& json);
    void onGetProgress(const std::string& text);
    void onGetError(const std::string& text);
    void onSendTaskCommand(int index);
    void updateSendTask(unsigned int taskId, int state, float progress, bool setProgress);
    // Puts a node at the head of the known nodes (below the local rows).
    void insertOnlineNode(dcmNodeObject* row);
    int findNodeRow(const std::string& appid) const;
    int findTaskRow(cocos2d::Ref* task) const;
    dcmGetingObject* findGetTask(const std::string& key) const;
    void refreshTask(dcmTask* task);
    void setInputSendVisible(bool visible);
    void showHelp(bool visible);
    void say(const std::string& text);
    void detachLists();
    void close();

    cocos2d::Node* _panel = nullptr;          // child, from kPanelFile
    NSUI::NSListView* _nodeList = nullptr;    // in the panel
    NSUI::NSListView* _taskList = nullptr;    // in the panel
    int _localRowCount = 0;
    bool _askedForNodes = false; // the stored nodes' answer may still come: this is its listener
    std::string _sourcePath;
    std::string _sourceTitle;
    bool _firstEntry = true;
};
