// captureList: the left-hand list of the favourites screens: the user's
// screen captures and saved DICOM images from the oldest at the top to the
// newest at the bottom, a time bubble where a run of the program began, a
// thumbnail and a check box per item, and two actions on the ticked items:
// share by mail and remove. Touching a thumbnail hands its file and kind to
// the screen (onSelect). Missing DICOM thumbnails are made on detached
// threads (captureThumbnails) that report with 2033 NOTIFY_THUMBNAIL_READY.
//
// Touch sequence -> what fires
//   tap inside an item's thumbnail (at least 50 x 50) -> onSelect(path, kind)
//   tap beside a thumbnail, on a marker or the intro  -> nothing
//   tap on a check box                                 -> the row's ticked flag
//
// Owner: the favourites screen, which adds it, sets onSelect and calls
// build() once. The list is its list view's delegate and clears that in
// cleanup() and in its destructor; it is the listener of its favourites
// request and leaves the study database then too.
// Main loop only; makeThumbnail runs on its own thread.
#pragma once

#include "NSDBDataModel.h"
#include "NSLayout.h"
#include "NSNotificationData.h"
#include "NSTableViewDelegate.h"
#include "UIJson.h"

#include "base/Ref.h"
#include "ui/CheckBox.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cocos2d {
class Sprite;
}

namespace NSUI {
class NSListView;
class NSTableView;
class NSTableViewCell;
} // namespace NSUI

class dicomDB;

class captureList : public NSUI::NSLayout, public NSUI::NSTableViewDelegate
{
public:
    // One row of the list, made from one favourites row or by the list.
    class listObject : public cocos2d::Ref, public NSUI::UIJson
    {
    public:
        // The favourite types of the store, and the list's own placeholder.
        enum class Kind : int
        {
            CAPTURE = 1,
            DICOM = 2,
            MARKER = 3,
            PLACEHOLDER = 4,
        };

        static listObject* create();

        bool isItem() const { return kind == Kind::CAPTURE || kind == Kind::DICOM; }

        std::string image;   // full path of the capture or DICOM file
        std::string time;    // when it was stored
        Kind kind = Kind::PLACEHOLDER;
        int id = 0;          // the favourite's row id
        std::string icon;    // stored, not shown
        std::string message; // stored, not shown
        float scale = 1.0f;  // the image's width / height
        bool ticked = false;

    protected:
        listObject() = default;
    };

    // The sizes that the phone layout doubles; one place, so that layout
    // only has to choose them.
    struct LayoutSizes
    {
        float rowHeight;
        int checkBoxSpace;
        int fontSize;
        float introBubbleHeight;
    };
    static constexpr LayoutSizes kDesktopSizes{40.0f, 30, 15, 120.0f};
    static constexpr LayoutSizes kPhoneSizes{80.0f, 60, 30, 240.0f};
    // The phone sizes while AppConfig::isPhone is set, else the desktop's.
    static const LayoutSizes& layoutSizes();

    // Children of a cell, by tag.
    static constexpr int kThumbnailTag = 100;
    static constexpr int kBadgeTag = 101;
    static constexpr int kCheckBoxTag = 200;
    static constexpr int kLabelTag = 300;
    static constexpr int kBubbleTag = 301;
    static constexpr int kCheckBoxZ = 200;
    static constexpr int kLabelZ = 200;
    static constexpr int kBubbleZ = 99;

    static constexpr int kWideThumbHeight = 80;  // rows whose scale is at least kWideScale
    static constexpr int kTallThumbHeight = 160; // the others
    static constexpr float kWideScale = 0.99f;
    static constexpr int kTopMargin = 10;
    static constexpr int kSideMargin = 10;
    static constexpr int kBadgeSpace = 20; // under a DICOM thumbnail
    static constexpr float kBadgeScale = 0.7f;
    static constexpr float kWaitingScale = 0.5f;
    static constexpr float kMinTouchSide = 50.0f;
    static constexpr float kToastSeconds = 1.5f;
    static constexpr float kHandOffMessageSeconds = 5.0f;

    static constexpr const char* kWaitingPicture = "res/sprite.png";
    static constexpr const char* kDicomBadge = "res/chat_dicom.png";
    static constexpr const char* kCheckBoxOff = "imgs/chkNone.png";
    static constexpr const char* kCheckBoxOn = "imgs/chkDone.png";
    static constexpr const char* kBubblePicture = "res/chat_txtbk.png";
    static constexpr const char* kIntroduction =
        "This is your private library about the medical work. Browse all your collected files, images, dicom "
        "files, etc. A memo tool is ready for these materials.";
    static constexpr const char* kNoMailAccount = "Please config the account of the mail.";
    // The hand-off's answers (other platforms').
    static constexpr const char* kMailNotSupported = "not support";
    static constexpr const char* kMailNotConfigured = "NoValidMailConfig";

    using SelectCallback = std::function<void(const std::string& path, int kind)>;

    static captureList* create();
    bool init() override;
    void cleanup() override;
    void onEnterTransitionDidFinish() override;

    // The store the list reads and deletes in (retained); the data
    // service's when none is set. Before build().
    void setDatabase(dicomDB* db);
    // Makes the list view (once) and asks for the favourites.
    void build();

    void setOnSelect(const SelectCallback& callback) { _onSelect = callback; }
    NSUI::NSListView* getListView() const { return _listView; }
    int getListWidth() const { return _listWidth; }
    int getCheckBoxSpace() const { return _checkBoxSpace; }
    float getRowHeight() const { return _rowHeight; }

    void selectAll(bool ticked);
    void shareChecked();
    // A capture stored while the list is shown: a capture row stamped with
    // the local time now, added at the end without reloading (after the
    // placeholder when that is all the list shows).
    void appendCapture(const std::string& path, float scale, int id);
    // Deletes the ticked items; then opens the first item left, or, when
    // none is left, calls onSelect("", 2) so the screen drops what it showed.
    void removeChecked();
    // Hands an item row to onSelect; other rows do nothing.
    void openRow(listObject* row);

    cocos2d::Size tableCellSizeForIndex(NSUI::NSTableView* table, int index, cocos2d::Ref* data) override;
    NSUI::NSTableViewCell* tableCellAtIndex(NSUI::NSTableView* table, int index, const cocos2d::Size& size) override;
    void tableCellTouched(NSUI::NSTableView* table, NSUI::NSTableViewCell* cell, const cocos2d::Vec2& point) override;

protected:
    captureList() = default;
    ~captureList() override;

    void onFavorites(NSUI::NSDBDataModel* result);
    void finishRows();
    void onThumbnailReady(cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data);
    void onCheckBoxEvent(cocos2d::Ref* sender, cocos2d::ui::CheckBox::EventType type);

    // Runs on its own thread: converts the JSON text's "file" to its
    // thumbnail and posts 2033 with its "id" to scope. The list may be gone
    // by then: scope is only a key.
    static void makeThumbnail(const std::string& json, void* scope);

private:
    dicomDB* database() const;
    NSUI::NSTableViewCell* makeCell();
    static cocos2d::Sprite* makeThumbnailSprite();
    void fillItemCell(NSUI::NSTableViewCell* cell, listObject* row, const cocos2d::Size& size);
    void fillTextCell(NSUI::NSTableViewCell* cell, listObject* row, const cocos2d::Size& size);
    void startThumbnail(const listObject* row);
    void appendRow(listObject* row);
    std::vector<listObject*> retainedRows() const;
    void leave();

    NSUI::NSListView* _listView = nullptr; // a child; null until build
    dicomDB* _db = nullptr;                 // retained when set
    float _rowHeight = 0.0f;
    int _listWidth = 0;
    int _checkBoxSpace = 0;
    SelectCallback _onSelect;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true); // expires with the list: a late share answer checks it
};
