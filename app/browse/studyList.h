// studyList: the studies and series of one patient. Each study is a header
// row followed by one row per series (number, exposure, image size and count,
// institution, modality, description). Beside the table, up to six
// thumbnails of the chosen series, made once in its folder by a background
// job; below it, a strip of display protocols that open the chosen series in
// the image viewer screen with the protocol's view mode. A series row's swipe
// menu deletes, sends or shares the series. Files that arrive while the list
// is shown are merged into it.
//
// Touch sequence -> what fires
//   a row, left of its right-most 64 units  -> the series' thumbnails; the
//                                              protocol strip for the selection
//   a series row's right-most 64 units      -> the viewer scene for its folder
//   (drawn as the patient rows' arrow)
//   double click on a series row            -> the viewer scene for its folder
//   a protocol                              -> the viewer scene for the chosen
//                                              series, in the protocol's view mode
//   swipe on a series row: "del"            -> the button turns red "Delete?"
//                                              (5 s, or until the menu closes)
//   "Delete?"                               -> the row goes (and its study's header
//                                              with its last series); the series is
//                                              deleted in the background (2018 when done)
//   "send" / "share"                        -> the send window / the archive and mail
//   "goBack" or the back key                -> the scene is popped
//   "btnFavorite"                           -> the favourites scene is pushed
//
// Events observed (scope 0): 2001 a stored file (merged, or kept until the
// first answer), 2021 thumbnails made, 2036 a patient being deleted, 1004
// and 9104 the favourites badge.
//
// Owner: its own scene (createScene, tag 100) or the patient list's right
// half (create + buildLayout(true)). The creator calls buildLayout and
// setPatient before the layer enters the running scene. The list is the
// delegate of its two tables and the listener of its studies request, and
// leaves both in cleanup and in its destructor. Main loop only; the
// thumbnail job and the series deletion run on threads owned by the study
// database and share nothing with the screen but the job flag.
//
// Notification ids written by number above and below: 1004 `NOTIFY_CAPTURE_SAVED`,
// 2001 `NOTIFY_STUDY_THUMBNAILS_READY`, 2018 `NOTIFY_SERIES_REMOVED`, 2021 `NOTIFY_STUDY_ROW_CHANGED`,
// 2036 `NOTIFY_PATIENT_ROW_CHANGED`, 9104 `CMD_FAVORITE_SAVED`.
#pragma once

#include "seriesThumbnailJob.h"

#include "NSTableViewDelegate.h"
#include "UIControlBase.h"
#include "UIControlGenerater.h"
#include "UIJson.h"

#include "2d/Layer.h"
#include "base/Ref.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cocos2d {
class Scene;
}

namespace NSUI {
class NSDBDataModel;
class NSListView;
class NSNotificationData;
class NSTableView;
class NSTableViewCell;
class NSTableViewMenu;
} // namespace NSUI

class dicomDB;
struct protocolItem;

class studyList : public cocos2d::Layer,
                  public NSUI::NSTableViewDelegate,
                  public NSUI::UIJson,
                  public NSUI::UIControlGenerater,
                  public NSUI::UIControlBase
{
public:
    // One row of the study table: a study header or a series.
    class listObject : public cocos2d::Ref, public NSUI::UIJson
    {
    public:
        static constexpr int32_t kStudy = 0;
        static constexpr int32_t kSeries = 1;

        static listObject* create();
        bool isSeries() const { return kind == kSeries; }
        bool isStudy() const { return kind == kStudy; }

        int32_t kind = -1;
        std::string studyID;
        std::string studyDate;
        std::string studyIDHospital;
        std::string studyDesc;
        std::string seriesID;
        std::string seriesNumber;
        std::string seriesTime;
        std::string seriesPara;
        std::string patientID;
        int32_t imageNumber = 0;
        int32_t columns = 0;
        int32_t rows = 0;
        std::string hospital;
        std::string seriesDesc;
        std::string modality;
        std::string folder; // below the DICOM store root

    protected:
        listObject() = default;
    };

    // One item of the protocol strip, copied from the configuration.
    class protocalObject : public cocos2d::Ref
    {
    public:
        static protocalObject* create(const protocolItem& item);

        std::string type;  // the picture shown
        std::string title; // its label
        std::string file;  // the view mode handed to the viewer

    protected:
        protocalObject() = default;
    };

    static constexpr int kLayerTag = 100;
    static constexpr int kHeaderLayoutTag = 100;
    static constexpr int kSeriesLayoutTag = 101;
    static constexpr int kProtocolPictureTag = 100;
    static constexpr int kProtocolLabelTag = 101;
    static constexpr const char* kLayoutFile = "studyList.csb";
    static constexpr const char* kEmbeddedLayoutFile = "studyListPC.csb";
    static constexpr const char* kHeaderLayoutFile = "studyRecordTitle.csb";
    static constexpr const char* kSeriesLayoutFile = "studyRecord.csb";
    static constexpr const char* kToolLayoutFile = "studyTool.csb";
    static constexpr const char* kThumbnailName = "thrumb"; // + 0 to 5
    static constexpr const char* kViewerLayerName = "imageViewPC";
    static constexpr float kStripHeight = 100.0f;
    static constexpr float kTopBarHeight = 60.0f;
    static constexpr float kOpenZoneWidth = 64.0f; // a series row's right end opens the viewer
    static constexpr const char* kOpenArrowImage = "imgs/openRow.png";
    static constexpr const char* kOpenArrowName = "open";
    static constexpr float kSeriesRowHeight = 100.0f;
    static constexpr float kHeaderRowHeight = 50.0f;
    static constexpr float kProtocolCellSide = 100.0f;
    static constexpr float kProtocolLabelSpace = 40.0f;
    static constexpr float kProtocolFontSize = 15.0f;
    static constexpr float kThumbnailMargin = 30.0f;

    static studyList* create();
    // A scene holding a list of the window's size with its own layout, under
    // tag kLayerTag, with the back key on.
    static cocos2d::Scene* createScene();

    bool init() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;
    void cleanup() override;

    void buildLayout(bool embedded);
    void setPatient(const std::string& patientID);
    void onStudiesLoaded(NSUI::NSDBDataModel* result);
    // Fills the series row named by the model's first row. The model is the
    // caller's.
    void onSeriesLoaded(const NSUI::NSDBDataModel* model);
    void showSeriesThumbnails(listObject* row);
    void showThumbnails(const std::string& base);
    void rebuildProtocols();
    void deleteSeries(int index);

    void onButtonClicked(cocos2d::Ref* sender);
    void onNotification(cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data);

    void tableCellTouched(NSUI::NSTableView* table, NSUI::NSTableViewCell* cell, const cocos2d::Vec2& point) override;
    void tableCellDoubleTouched(NSUI::NSTableView* table, NSUI::NSTableViewCell* cell,
                                const cocos2d::Vec2& point) override;
    void tableCellLeftMenu(NSUI::NSTableView* table, NSUI::NSTableViewMenu* menu) override;
    cocos2d::Size tableCellSizeForIndex(NSUI::NSTableView* table, int index, cocos2d::Ref* data) override;
    NSUI::NSTableViewCell* tableCellAtIndex(NSUI::NSTableView* table, int index, const cocos2d::Size& size) override;

    // Read by the patient list and tests.
    NSUI::NSListView* getStudyTable() const { return _studyTable; }
    NSUI::NSListView* getProtocolStrip() const { return _protocolStrip; }
    const std::string& getPatientID() const { return _patientID; }
    const std::string& getShownFolder() const { return _shownFolder; }
    bool isLoaded() const { return _loaded; }
    bool isLoading() const { return _loading; }
    bool isThumbnailJobRunning() const { return _thumbnailJob->load(std::memory_order_acquire); }
    size_t getPendingCount() const { return _pending.size(); }
    listObject* rowAt(int index) const;

protected:
    studyList() = default;
    ~studyList() override;

private:
    dicomDB* database() const;
    std::string storeRoot() const;
    void requestStudies();
    void hideThumbnails();
    void setFavoriteBadge(int count);
    void mergeRecord(NSUI::NSNotificationData* data);
    listObject* newSeriesRow(const std::string& seriesID, const std::string& patientID);
    void insertRow(int index, listObject* row);
    listObject* chosenRow() const;
    void pushViewer(const std::string& folder, const std::string& mode);
    void leave();

    NSUI::NSListView* _studyTable = nullptr;    // a child
    NSUI::NSListView* _protocolStrip = nullptr; // a child
    cocos2d::Node* _root = nullptr;             // the layout, a child
    std::string _patientID;
    bool _firstEntry = false;
    bool _loaded = false;
    bool _loading = false;
    bool _embedded = false;
    // Shared with the thumbnail job, which clears it when it ends; the
    // screen may be gone by then.
    seriesThumbnailJob::Busy _thumbnailJob = std::make_shared<std::atomic<bool>>(false);
    std::string _shownFolder;
    float _stripHeight = kStripHeight;
    std::vector<NSUI::NSNotificationData*> _pending; // retained, in arrival order
};
