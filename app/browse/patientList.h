// patientList: the first screen. One row per patient of the local study
// database (newest first) with demographics, a series' date and description
// and the study, series and image counts. From it the user opens a patient's
// studies, imports files, folders and zip archives, deletes, sends or shares a
// patient, and opens the query, send, favourites and account screens. Rows
// stay current while files arrive (2002); two badges follow the peers seen
// on the network (2027) and the favourites added in this run.
//
// Touch sequence -> what fires
//   double click on a row                 -> as a tap on its right-most 64 units
//   tap on a row's right-most 64 units   -> the row's mark clears; the study
//   (anywhere on a window wider than        list of its patient is pushed (in
//   1800)                                   the right half on a wide window)
//   drag from a row's left fifth          -> its swipe menu: del, send, share
//   "del"                                 -> the button turns red "Delete?"
//                                            (5 s, or until the menu closes)
//   "Delete?"                             -> 2036 with the row ID, the row
//                                            goes, the patient is deleted on
//                                            a thread of the study database
//   "importImage"                         -> the file dialog; the chosen
//                                            file's folder (an archive itself)
//                                            is imported
//   pointer resting on a top-bar icon     -> its hover tip
//   2018 for a listed patient             -> its counts and shown series read
//                                            again; its row goes when the
//                                            store holds the patient no more
//   2027 below 0 / 0 or more              -> the no-network banner shows and
//                                            the table gives it its height /
//                                            the banner goes, the height back
//
// Archives: each import unpacks into a fresh folder below "lh/tmp/unzip/"
// on a one-off thread that owns copies of its paths; 2025 brings the result
// and the folder back, and the folder goes once the importer is done with it.
//
// Owner: the scene made by createScene (the director's first scene at
// launch). The table's delegate, the observers, the importer and the rows
// request are let go in cleanup() and in the destructor, which also wait for
// the screen's unzip threads. Main loop only, apart from the unzip and
// script-unpacking threads and the deletion run by the study database.
//
// Notification ids written by number above and below: 2002 `NOTIFY_PATIENT_THUMBNAILS_READY`,
// 2018 `NOTIFY_SERIES_REMOVED`, 2025 `NOTIFY_FILE_PICKED`, 2027 `NOTIFY_PEER_COUNT`, 2036 `NOTIFY_PATIENT_ROW_CHANGED`.
#pragma once

#include "importResult.h"

#include "NSNotificationData.h"
#include "NSTableViewDelegate.h"
#include "NSThreadSafeDestroy.h"
#include "UIControlBase.h"
#include "UIControlGenerater.h"
#include "UIJson.h"
#include "UILocalConfig.h"

#include "2d/Layer.h"
#include "base/Ref.h"

#include <cstdint>
#include <string>

namespace cocos2d {
class Scene;
}

namespace NSUI {
class NSDBDataModel;
class NSListView;
class NSTableView;
class NSTableViewCell;
class NSTableViewMenu;
} // namespace NSUI

class importDcm;

class patientList : public cocos2d::Layer,
                    public NSUI::NSTableViewDelegate,
                    public NSUI::UIJson,
                    public NSUI::UIControlGenerater,
                    public NSUI::UIControlBase,
                    public NSUI::UILocalConfig,
                    public NSUI::NSThreadSafeDestroy
{
public:
    // One row; the table holds one reference.
    class listObject : public cocos2d::Ref, public NSUI::UIJson
    {
    public:
        static listObject* create();

        std::string id;
        std::string patientIDHospital;
        std::string name;
        std::string birthday;
        std::string sex;
        std::string seriesDate;
        std::string desc;
        std::string folder; // relative to the store root
        int32_t studyNumber = 0;
        int32_t seriesNumber = 0;
        int32_t imageNumber = 0;
        bool newFiles = false;

        // "studies-series-images", as the row shows it.
        std::string counts() const;

    protected:
        listObject() = default;
    };


    static constexpr const char* kLayoutFile = "patientList.csb";
    static constexpr const char* kCellFile = "patientRecord.csb";
    static constexpr const char* kMenuFile = "patientToolPC.csb";
    static constexpr const char* kEmbeddedName = "studylistpc";
    static constexpr const char* kExampleArchive = "example.zip";
    static constexpr const char* kScriptArchive = "js.zip";
    static constexpr const char* kResourceFolder = "lh/tmp/res/";
    static constexpr const char* kExampleFolder = "lh/tmp/example/";
    static constexpr const char* kUnzipFolder = "lh/tmp/unzip/";
    static constexpr const char* kInitDbKey = "app_init_db";
    static constexpr const char* kMemoryMessage = "Memory is not enough.";
    static constexpr float kLargeWidth = 1800.0f;
    static constexpr float kTopBarHeight = 60.0f;
    static constexpr float kRowHeight = 100.0f;
    static constexpr float kOpenZoneWidth = 64.0f;
    static constexpr float kBannerHeight = 100.0f;
    static constexpr float kMemoryMessageSeconds = 5.0f;
    static constexpr int kCellLayoutTag = 100;
    static constexpr int kBannerTag = 9001;
    static constexpr int kPromptTag = 100001;
    static constexpr int kPromptMaxRows = 3;
    // The empty list's two pictures say what they stand for; the second
    // caption ends in the receiving server's AE title and port.
    static constexpr const char* kImportCaption = "Import files, folders or zip archives";
    static constexpr const char* kNodeCaption = "Or send studies to this device: AE ";
    static constexpr const char* kCaptionName = "caption";

    static cocos2d::Scene* createScene();
    static patientList* create();

    bool init() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;
    void cleanup() override;

    void onButtonClicked(cocos2d::Ref* sender);
    void onNotification(cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data);
    void importPath(const std::string& path);

    cocos2d::Size tableCellSizeForIndex(NSUI::NSTableView* table, int index, cocos2d::Ref* data) override;
    NSUI::NSTableViewCell* tableCellAtIndex(NSUI::NSTableView* table, int index, const cocos2d::Size& size) override;
    void tableCellTouched(NSUI::NSTableView* table, NSUI::NSTableViewCell* cell, const cocos2d::Vec2& point) override;
    void tableCellDoubleTouched(NSUI::NSTableView* table, NSUI::NSTableViewCell* cell,
                                const cocos2d::Vec2& point) override;
    void tableCellLeftMenu(NSUI::NSTableView* table, NSUI::NSTableViewMenu* menu) override;

    // For tests and the benchmark.
    NSUI::NSListView* getTable() const { return _table; }
    listObject* rowAt(int index) const;
    int rowCount() const;
    // The row of the patient's row ID, -1 when it has none.
    int indexOfPatient(const std::string& patientID) const;
    bool isLarge() const;
    // The window's height under the top bar, less the banner's while it shows.
    cocos2d::Size tableSize() const;
    const std::string& getStoreRoot() const { return _storeRoot; }
    // The unpack folders whose archives are still being unpacked or imported.
    int pendingArchives() const { return _pendingArchives; }

    // "file:///storage/..." loses its "file://".
    static std::string trimFileUrl(const std::string& path);
    // A name ending ".zip" in any case.
    static bool isZipName(const std::string& path);

protected:
    patientList() = default;
    ~patientList() override;

    void onPatients(NSUI::NSDBDataModel* result);
    void mergeRecord(const std::string& json);
    // Row index of a patient list answer (dicomDBPatientRows' columns).
    static void fillRow(listObject& row, const NSUI::NSDBDataModel& rows, int index);
    void onSeriesRemoved(const std::string& patientID);
    void onPatientReread(NSUI::NSDBDataModel* result, const std::string& patientID);
    void deleteRow(int index);
    void openRow(int index);
    // A single touch at point opens its row: anywhere on a wide window, else
    // the row's right-most kOpenZoneWidth.
    bool opensOnTouch(NSUI::NSTableView* table, const cocos2d::Vec2& point) const;
    void updatePrompt();
    void updateLoginImage();
    void showPeerCount(int count);
    void showBanner(bool show);
    void setFavoriteBadge(int count);
    void setFavoriteBadgeFromStore();

    void firstEntry();
    void importExample();
    void unpackScripts();
    void unzipArchive(const std::string& path);
    void onArchiveUnpacked(int result, const std::string& folder);
    // The import road's user side: the chooser off the main loop (its path
    // comes back as 2026), one summary when every import and unpacking that
    // one choice started has ended.
    void chooseImport();
    void startImport(const std::string& path, bool fromArchive);
    void onImportDone(const importResult& result, bool fromArchive);
    void finishImportJob();
    // Unpack folders of earlier runs (a crash, an exit mid-import); this
    // run's own folders carry its process id and stay.
    void removeUnzipLeftovers();

private:
    void leave();
    void waitForThreads();
    cocos2d::Node* findControl(const std::string& name) const;
    void setButtonImages(const std::string& name, const std::string& image);

    NSUI::NSListView* _table = nullptr; // a child
    cocos2d::Node* _root = nullptr;     // the layout, a child
    importDcm* _importer = nullptr;     // retained
    std::string _storeRoot;
    std::string _resourceFolder;
    bool _firstEntry = false;
    int _pendingArchives = 0;
    unsigned _archiveSerial = 0;
    importResult _importTotals; // what the imports since the last summary did
    int _importJobs = 0;        // imports and unpackings yet to end before the summary
};
