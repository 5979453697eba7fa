// dcmFinder: the DICOM query and retrieve screen, a pop-up form. The user
// types a node's address, port and AE title and a patient name and searches;
// every study the node reports is listed, the screen at once asks for its
// series, which appear below their study, and each series row's download
// button queues a retrieve of that series into the download folder
// (writable path + "tmp/dicomdown/"). The library reports through the data
// service as notifications; the send screen follows the queued retrieves.
//
// Event sequence -> what fires
//   "btnSearch"                -> with an address and a port: the list
//                                 empties, the node is remembered, the
//                                 studies of "*name*" are asked for
//   2011 a study answer        -> its row appended, its series asked for
//   2012 a series answer       -> its row right below its study's row
//   "btnDownload"              -> unless its row is requested or
//                                 downloading: the row is requested, the
//                                 button blinks, the retrieve is queued
//   2005 retrieval began       -> that series' requested row downloads, its
//                                 button turns red; any other downloading
//                                 row is freed
//   2004 with remaining "0"    -> that series' downloading row is freed
//   "btn_back" or the back key -> the pop-up window goes
// A row's flags change whether or not its cell is in sight; a cell shown
// later takes its button's look from them.
//
// Owner: the pop-up window (scene graph). Main loop only: the answers arrive
// through the notification centre's delivery.
//
// Notification ids written by number above and below: 2004 `NOTIFY_DCM_GET_PROGRESS`,
// 2005 `NOTIFY_DCM_GET_FAILED`, 2011 `NOTIFY_FIND_STUDY_ROW`, 2012 `NOTIFY_FIND_SERIES_ROW`.
#pragma once

#include "NSTableViewDelegate.h"
#include "NSThreadSafeDestroy.h"
#include "UIControlGenerater.h"
#include "UIJson.h"
#include "UILocalConfig.h"

#include "2d/Node.h"
#include "base/Ref.h"

#include <string>

namespace NSUI {
class NSListView;
class NSNotificationData;
class NSResponseWindow;
class NSTextField;
} // namespace NSUI

namespace cocos2d {
namespace ui {
class Button;
}
} // namespace cocos2d

class findSeriesRecord;
class findStudyRecord;

class dcmFinder : public cocos2d::Node,
                  public NSUI::NSTableViewDelegate,
                  public NSUI::UIJson,
                  public NSUI::UIControlGenerater,
                  public NSUI::NSThreadSafeDestroy,
                  public NSUI::UILocalConfig
{
public:
    // One row of the result list: a study, or a series of the study above.
    class listObject : public cocos2d::Ref
    {
    public:
        static listObject* create();

        bool studyRow = false;
        bool downloading = false; // the library is retrieving this series
        bool requested = false;   // the user pressed this row's download button
        std::string studyDate;
        std::string institution;
        std::string studyDescription;
        std::string patientName;
        std::string patientID;
        std::string birthDate;
        std::string sex;
        std::string studyInstanceUID;
        std::string studyID;
        std::string modality;
        std::string seriesDescription;
        std::string seriesInstanceUID;
        std::string seriesNumber;
        std::string instanceCount;

    protected:
        listObject() = default;
    };

    static constexpr const char* kNodeName = "dcmFinder";
    static constexpr const char* kPanelFile = "dcmFind.csb";
    static constexpr const char* kSeriesCellFile = "dcmFindSeries.csb";
    static constexpr const char* kStudyCellFile = "dcmFindPatient.csb";
    static constexpr const char* kTranslationPrefix = "dcmfind.";
    static constexpr const char* kIpKey = "dicomServerIP";
    static constexpr const char* kPortKey = "dicomServerPort";
    static constexpr const char* kTitleKey = "dicomServerTitle";

    // The AE title stored with the last query node when ip and port are that
    // node's; else empty.
    static std::string getStoredTitle(const std::string& ip, const std::string& port);
    static constexpr const char* kDownloadFolder = "tmp/dicomdown/";
    static constexpr int kSeriesLayoutTag = 100;
    static constexpr int kPortDigits = 5;
    static constexpr int kStudyLayoutTag = 200;
    static constexpr float kSeriesRowHeight = 60.0f;
    static constexpr float kStudyRowHeight = 70.0f;
    static constexpr float kMaxFlickSpeed = 4000.0f;
    static constexpr float kMessageSeconds = 2.0f;

    // The pop-up holding a new built screen; null when the layout is missing.
    static NSUI::NSResponseWindow* createWindow();
    static dcmFinder* create();

    bool init() override;
    // Translates the panel, makes the list and the text fields; createWindow runs it.
    void build();

    void onEnterTransitionDidFinish() override;
    void cleanup() override;

    cocos2d::Size tableCellSizeForIndex(NSUI::NSTableView* table, int index, cocos2d::Ref* data) override;
    NSUI::NSTableViewCell* tableCellAtIndex(NSUI::NSTableView* table, int index, const cocos2d::Size& size) override;

    void onButtonClicked(cocos2d::Ref* sender);
    void onNotification(cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data);

    NSUI::NSListView* getList() const { return _list; }
    cocos2d::Node* getPanel() const { return _panel; }
    NSUI::NSTextField* getField(const std::string& name) const;

protected:
    dcmFinder() = default;
    ~dcmFinder() override;

private:
    void replaceTextField(const std::string& name, int inputMode);
    std::string fieldText(const std::string& name) const;
    void search();
    void download(cocos2d::ui::Button* button);
    void onStudy(const findStudyRecord* record);
    void onSeries(const findSeriesRecord* record);
    void onRetrieveBegan(const std::string& seriesUid);
    void onRetrieveProgress(const std::string& progress);
    // Clears a row's flags and, when its cell is shown, its button's look.
    void freeRow(int index);
    cocos2d::ui::Button* shownDownloadButton(int index) const;
    static void styleButton(cocos2d::ui::Button* button, const listObject* row);
    void updateHelp();
    void close();

    cocos2d::Node* _panel = nullptr;   // child, from kPanelFile
    NSUI::NSListView* _list = nullptr; // in the panel
    bool _firstEntry = true;
};
