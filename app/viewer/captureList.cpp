/*
 * Shows the stored favourites as a scrolling list and acts on the ticked ones. build() asks the
 * store for its rows; onFavorites turns the answer into listObject rows in the list view's
 * rowData, and finishRows tidies the end. The table then asks for a size and a cell per row, and
 * cells are recycled, so whatever must last, such as the tick, lives in the row and not in the
 * cell. A DICOM row without a thumbnail file starts a worker thread, whose notice makes the
 * visible row refresh. Sharing and removing walk a retained copy of the rows. The content size and
 * the store have to be set before build().
 */
#include "captureList.h"

#include "shareHandOff.h"

#include "captureThumbnails.h"

#include "AppConfig.h"

#include "dataService.h"
#include "dicomDB.h"
#include "statApplication.h"

#include "DebugLog.h"
#include "NSListView.h"
#include "NSNotificationCenter.h"
#include "NSTableViewCell.h"
#include "NotificationIds.h"
#include "StringUtil.h"
#include "TimeUtil.h"
#include "UILocalConfig.h"

#include "dcmLibrary.h"

#include "2d/Label.h"
#include "2d/Sprite.h"
#include "base/base64.h"
#include "base/Director.h"
#include "platform/FileUtils.h"
#include "renderer/TextureCache.h"
#include "ui/Scale9Sprite.h"

#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>

namespace {

const cocos2d::Color3B kListBackground(180, 178, 180);
// Cap insets in the bubble picture: the 38 x 12 area that begins at (6, 6) stretches, while the
// borders around it keep their size.
const cocos2d::Rect kBubbleInsets(6.0f, 6.0f, 38.0f, 12.0f);
constexpr float kMarkerBubbleHeight = 30.0f;
constexpr float kIntroWidthShare = 0.8f;
constexpr float kIntroBubbleWidthShare = 0.85f;
constexpr int kIntroRowsHigh = 4;
// Linux allows 15 characters for a thread name and refuses a longer one; this has 12.
constexpr const char* kThumbnailThreadName = "captureThumb";

using Kind = captureList::listObject::Kind;

// Returns a borrowed pointer, or null for a missing list or an index out of range, so callers may
// pass an index they have not checked. The cast relies on rowData holding nothing but listObject
// rows.
captureList::listObject* rowAt(NSUI::NSListView* list, int index)
{
    if (list == nullptr || index < 0 || index >= static_cast<int>(list->rowData.size())) {
        return nullptr;
    }
    return static_cast<captureList::listObject*>(list->rowData[static_cast<size_t>(index)]);
}

// The scale is width / height, so 1.33 gives the low 80 thumbnail and 0.75 the high 160 one. The
// limit of 0.99 lets a square picture count as wide even when its stored ratio is a little under
// 1. A scale text that does not parse becomes 0 and counts as tall.
int thumbHeightFor(const captureList::listObject& row)
{
    return row.scale >= captureList::kWideScale ? captureList::kWideThumbHeight : captureList::kTallThumbHeight;
}

} // namespace

// ---- Rows ---------------------------------------------------------------------------

captureList::listObject* captureList::listObject::create()
{
    auto* row = new listObject();
    // Whoever keeps the row beyond the current frame has to retain it, as appendRow does.
    row->autorelease();
    return row;
}

// ---- Life -----------------------------------------------------------------------------

captureList* captureList::create()
{
    auto* list = new captureList();
    if (!list->init()) {
        list->release();
        return nullptr;
    }
    list->autorelease();
    return list;
}

// The choice is made at every call, but init() keeps the row height and build() the check box
// space, so those two stay as they were when the layout changes later.
const captureList::LayoutSizes& captureList::layoutSizes()
{
    return AppConfig::phoneLayout() ? kPhoneSizes : kDesktopSizes;
}

bool captureList::init()
{
    if (!NSUI::NSLayout::init()) {
        return false;
    }
    _rowHeight = layoutSizes().rowHeight;
    setLocalZOrder(0);
    _onSelect = nullptr;
    return true;
}

captureList::~captureList()
{
    // Before anything else goes: the list view and the database must not
    // reach this object while it is half destroyed.
    leave();
    // Released only after leave(), which still needs _db to withdraw the listener.
    CC_SAFE_RELEASE_NULL(_db);
}

// Cuts the ways back into this object: table delegate, store listener, notification observers. It
// runs from cleanup() and again from the destructor, so each step must bear being repeated. The
// IfExists getters keep a shutdown from making the data service or the notification centre anew.
void captureList::leave()
{
    if (_listView != nullptr) {
        _listView->delegate = nullptr;
    }
    if (_db != nullptr) {
        _db->removeListener(this);
    } else if (dataService* service = dataService::getInstanceIfExists()) {
        if (service->getDB() != nullptr) {
            service->getDB()->removeListener(this);
        }
    }
    if (NSUI::NSNotificationCenter* centre = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        centre->removeAllObservers(this);
    }
}

void captureList::cleanup()
{
    leave();
    // Drops whatever the callback has captured; openRow and removeChecked test it before they
    // call.
    _onSelect = nullptr;
    NSUI::NSLayout::cleanup();
}

void captureList::onEnterTransitionDidFinish()
{
    NSUI::NSLayout::onEnterTransitionDidFinish();
    if (dicomDB* db = database()) {
        db->setFavoriteCount(0);
    }
}

// Once build() has sent its request, another store must not be set: leave() would withdraw the
// listener from the new store and miss the one that holds the request. Null goes back to the data
// service's store.
void captureList::setDatabase(dicomDB* db)
{
    // Retain comes before release, so that setting the store already held cannot destroy it in
    // between.
    CC_SAFE_RETAIN(db);
    CC_SAFE_RELEASE(_db);
    _db = db;
}

// Looked up at each use and not kept, because the data service can come and go. The result may be
// null, and each caller checks for that.
dicomDB* captureList::database() const
{
    if (_db != nullptr) {
        return _db;
    }
    dataService* service = dataService::getInstanceIfExists();
    return service != nullptr ? service->getDB() : nullptr;
}

// Needs the final content size, since the width and the list view's size are copied from it here.
// A second call only takes the width again and makes sure of the observer; it does not ask the
// store again.
void captureList::build()
{
    _listWidth = static_cast<int>(getContentSize().width);
    if (_listView == nullptr) {
        _listView = NSUI::NSListView::create();
        addChild(_listView);
        _listView->enableBKColor(kListBackground, 1.0f);
        _listView->setContentSize(getContentSize());
        _listView->setPosition(cocos2d::Vec2::ZERO);
        _listView->delegate = this;
        _listView->reloadData();
        // Has to be set before the request goes out, because fillItemCell works out the
        // thumbnails' right edge from it.
        _checkBoxSpace = layoutSizes().checkBoxSpace;
        dicomDB* db = database();
        if (db != nullptr && db->isOpen()) {
            // The lambda holds a bare this. The last argument names the list as the listener,
            // which is what lets leave() withdraw the request before the list goes.
            db->requestFavorites([this](NSUI::NSDBDataModel* result) { onFavorites(result); }, this);
        } else {
            finishRows(); // no store, no answer: the list says it is empty
        }
    }
    auto* centre = NSUI::NSNotificationCenter::getInstance();
    // The check keeps a repeated build() from registering twice. The list itself is the scope, and
    // makeThumbnail posts with the same address, so a list hears of the thumbnails it started and
    // not of another list's.
    if (!centre->hasObserver(NSUI::NOTIFY_THUMBNAIL_READY, this, this)) {
        centre->addObserver(
            this, this,
            [this](cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data) {
                onThumbnailReady(sender, id, data);
            },
            NSUI::NOTIFY_THUMBNAIL_READY);
    }
}

// rowData holds plain pointers, so the reference taken here belongs to the list and must be given
// back when the row leaves it. The view is not told: the caller runs reloadData() after the last
// row.
void captureList::appendRow(listObject* row)
{
    row->retain();
    _listView->rowData.push_back(row);
}

// Replaces the whole list by the answer. The column numbers below must match the order of the
// store's query: id, kind, message, icon, image, time, scale.
void captureList::onFavorites(NSUI::NSDBDataModel* result)
{
    if (_listView == nullptr || result == nullptr) {
        return;
    }
    _listView->removeAllRows();
    for (int i = 0; i < result->getRowCount(); ++i) {
        listObject* row = listObject::create();
        row->id = std::atoi(result->getValue(i, 0).c_str());
        // The number is not checked against Kind. Text that does not parse gives 0, which is no
        // item: such a row gets the plain row height and a time bubble, and cannot be ticked or
        // opened.
        row->kind = static_cast<Kind>(std::atoi(result->getValue(i, 1).c_str()));
        row->message = result->getValue(i, 2);
        row->icon = result->getValue(i, 3);
        row->image = result->getValue(i, 4);
        row->time = result->getValue(i, 5);
        row->scale = static_cast<float>(std::atof(result->getValue(i, 6).c_str()));
        // Example: the kinds 3, 3, 1, 3 arrive. The second marker replaces the first, the capture
        // follows, and the last marker is appended but dropped by finishRows, which leaves one
        // marker and one capture.
        std::vector<cocos2d::Ref*>& rows = _listView->rowData;
        if (row->kind == Kind::MARKER && !rows.empty() &&
            static_cast<listObject*>(rows.back())->kind == Kind::MARKER) {
            // Two markers never stand together: the later one stays.
            rows.back()->release();
            rows.pop_back();
        }
        appendRow(row);
    }
    // The rows were pushed past the view, so it has to catch up before finishRows edits the list
    // through removeRow and insertRow.
    _listView->reloadData();
    finishRows();
    // The newest items are at the end.
    _listView->setInnerContainerPosition(cocos2d::Vec2(_listView->getInnerContainerPosition().x, 0.0f));
}

void captureList::appendCapture(const std::string& path, float scale, int id)
{
    if (_listView == nullptr) {
        return;
    }
    listObject* row = listObject::create();
    row->kind = Kind::CAPTURE;
    row->image = path;
    row->time = NSUI::getCurrentTimeString();
    row->scale = scale;
    // Must be the row id that the store gave the capture: removeChecked deletes by it.
    row->id = id;
    _listView->insertRow(_listView->getRowCount(), row);
}

// A marker at the end heads a run without items, so the markers there go. If nothing is left, the
// placeholder comes in. It is not a marker, so a further call stops at it and adds no second one.
void captureList::finishRows()
{
    if (_listView == nullptr) {
        return;
    }
    while (_listView->getRowCount() > 0) {
        const int last = _listView->getRowCount() - 1;
        if (rowAt(_listView, last)->kind != Kind::MARKER) {
            break;
        }
        _listView->removeRow(last);
    }
    if (_listView->getRowCount() == 0) {
        listObject* placeholder = listObject::create();
        placeholder->kind = Kind::PLACEHOLDER;
        _listView->insertRow(-1, placeholder);
    }
}

// ---- Cells ----------------------------------------------------------------------------

cocos2d::Size captureList::tableCellSizeForIndex(NSUI::NSTableView*, int, cocos2d::Ref* data)
{
    // Wide and tall captures get 10 + 80 = 90 and 10 + 160 = 170; DICOM rows 80 + 20 + 2 * 10 =
    // 120 and 200. The placeholder takes four row heights, 160 on the desktop and 320 on a phone.
    // fillItemCell subtracts the same margins again, so a change here needs the same change there.
    const auto* row = static_cast<const listObject*>(data);
    float height = _rowHeight;
    if (row != nullptr) {
        switch (row->kind) {
        case Kind::CAPTURE:
            height = static_cast<float>(kTopMargin + thumbHeightFor(*row));
            break;
        case Kind::DICOM:
            height = static_cast<float>(thumbHeightFor(*row) + kBadgeSpace + 2 * kTopMargin);
            break;
        case Kind::PLACEHOLDER:
            height = _rowHeight * kIntroRowsHigh;
            break;
        case Kind::MARKER:
            break;
        }
    }
    return cocos2d::Size(static_cast<float>(_listWidth), height);
}

// Never returns null: when the waiting picture cannot be loaded, an empty sprite stands in, as the
// callers use the result unchecked. The top right anchor is what the placing and the touch test
// count on.
cocos2d::Sprite* captureList::makeThumbnailSprite()
{
    cocos2d::Sprite* thumbnail = cocos2d::Sprite::create(kWaitingPicture);
    if (thumbnail == nullptr) {
        thumbnail = cocos2d::Sprite::create();
    }
    thumbnail->setAnchorPoint(cocos2d::Vec2(1.0f, 1.0f));
    return thumbnail;
}

// Every cell gets the children for all kinds of row, because a recycled cell may turn from an item
// into a text bubble. The fill methods fetch them by tag without a null check, so no child may be
// left out here.
NSUI::NSTableViewCell* captureList::makeCell()
{
    NSUI::NSTableViewCell* cell = NSUI::NSTableViewCell::create();
    const cocos2d::Vec2 topRight(1.0f, 1.0f);
    const cocos2d::Vec2 middle(0.5f, 0.5f);
    const int z = getLocalZOrder();

    cell->addChild(makeThumbnailSprite(), 0, kThumbnailTag);

    cocos2d::Sprite* badge = cocos2d::Sprite::create(kDicomBadge);
    if (badge == nullptr) {
        badge = cocos2d::Sprite::create();
    }
    badge->setAnchorPoint(topRight);
    badge->setScale(kBadgeScale);
    cell->addChild(badge, 0, kBadgeTag);

    cocos2d::ui::CheckBox* box = cocos2d::ui::CheckBox::create(kCheckBoxOff, kCheckBoxOn);
    box->setAnchorPoint(topRight);
    // The handler is bound to the list and not to a row, since the cell will serve many rows; the
    // row is found through the box's user object.
    box->addEventListener(
        [this](cocos2d::Ref* sender, cocos2d::ui::CheckBox::EventType type) { onCheckBoxEvent(sender, type); });
    cell->addChild(box, z + kCheckBoxZ, kCheckBoxTag);

    cocos2d::Label* label = cocos2d::Label::createWithSystemFont("", "", static_cast<float>(layoutSizes().fontSize));
    label->setAnchorPoint(middle);
    label->setTextColor(cocos2d::Color4B::WHITE);
    cell->addChild(label, z + kLabelZ, kLabelTag);

    cocos2d::ui::Scale9Sprite* bubble = cocos2d::ui::Scale9Sprite::create(kBubbleInsets, kBubblePicture);
    if (bubble == nullptr) {
        bubble = cocos2d::ui::Scale9Sprite::create();
    }
    bubble->setAnchorPoint(middle);
    cell->addChild(bubble, z + kBubbleZ, kBubbleTag);
    return cell;
}

NSUI::NSTableViewCell* captureList::tableCellAtIndex(NSUI::NSTableView* table, int index, const cocos2d::Size& size)
{
    listObject* row = rowAt(_listView, index);
    if (row == nullptr || table != _listView) {
        return nullptr;
    }
    // A cell already standing at this index is filled again in place; next comes one from the
    // pool, and only then a new one. Each of them may still show another row, so the fill methods
    // set every child.
    NSUI::NSTableViewCell* cell = table->cellAtIndex(index);
    if (cell == nullptr) {
        cell = table->dequeueCell();
    }
    if (cell == nullptr) {
        cell = makeCell();
    }
    if (row->isItem()) {
        fillItemCell(cell, row, size);
    } else {
        fillTextCell(cell, row, size);
    }
    return cell;
}

void captureList::fillItemCell(NSUI::NSTableViewCell* cell, listObject* row, const cocos2d::Size& size)
{
    const float w = size.width;
    const float h = size.height;
    // The right edge of the picture and also its greatest width, as it grows leftwards. On the
    // desktop a 300 wide cell gives 300 - (30 + 10) = 260, and the check box ends at 290.
    const float thumbRight = w - static_cast<float>(_checkBoxSpace + kSideMargin);

    std::string picture = row->image;
    cocos2d::Size fitInto(thumbRight, h - kTopMargin);
    if (row->kind == Kind::DICOM) {
        picture = captureThumbnails::thumbnailPathFor(row->image);
        fitInto.height = h - 2 * kTopMargin - kBadgeSpace;
        // Until the file exists the row keeps the waiting picture. This runs at every fill, and
        // startThumbnail ignores a file already in work. The refresh after the thread's notice
        // comes through here again and then finds the file.
        if (!cocos2d::FileUtils::getInstance()->isFileExist(picture)) {
            picture.clear();
            startThumbnail(row);
        }
    }
    auto* thumbnail = static_cast<cocos2d::Sprite*>(cell->getChildByTag(kThumbnailTag));
    // The sprite's name records which picture it was last meant for; it is empty while a DICOM
    // thumbnail is still missing.
    if (thumbnail->getName() != picture) {
        // A load still queued for this sprite would put the row it showed
        // before into it: a cell that turns to another picture gets a new
        // sprite, and the old one takes that load off stage.
        thumbnail->removeFromParent();
        thumbnail = makeThumbnailSprite();
        thumbnail->setName(picture);
        cell->addChild(thumbnail, 0, kThumbnailTag);
    }
    thumbnail->setVisible(true);
    thumbnail->setPosition(thumbRight, h - kTopMargin);
    thumbnail->setTexture(kWaitingPicture);
    thumbnail->setScale(kWaitingScale);
    if (!picture.empty()) {
        // Factor 1: a DICOM thumbnail keeps its own proportions (the row's
        // scale is already in the picture, and the loader would stretch x
        // by it).
        loadImageAsync(thumbnail, picture, fitInto, 1.0f);
    }

    auto* badge = static_cast<cocos2d::Sprite*>(cell->getChildByTag(kBadgeTag));
    // This is the badge's top edge: 10 * 0.8 + 20 = 28 above the cell's bottom. The space for the
    // picture ends at 30, so the badge sits just below it.
    badge->setPosition(thumbRight, kTopMargin * 0.8f + kBadgeSpace);
    badge->setVisible(row->kind == Kind::DICOM);

    auto* box = static_cast<cocos2d::ui::CheckBox*>(cell->getChildByTag(kCheckBoxTag));
    box->setVisible(true);
    box->setPosition(cocos2d::Vec2(w - kSideMargin, h - kTopMargin));
    // The node retains its user object, so the row outlives a removal for as long as the box
    // points at it. The tick is then restored from the row, as the box still has the state of the
    // row before.
    box->setUserObject(row);
    box->setSelected(row->ticked);

    cell->getChildByTag(kLabelTag)->setVisible(false);
    cell->getChildByTag(kBubbleTag)->setVisible(false);
}

void captureList::fillTextCell(NSUI::NSTableViewCell* cell, listObject* row, const cocos2d::Size& size)
{
    cell->getChildByTag(kThumbnailTag)->setVisible(false);
    cell->getChildByTag(kBadgeTag)->setVisible(false);
    auto* box = static_cast<cocos2d::ui::CheckBox*>(cell->getChildByTag(kCheckBoxTag));
    box->setVisible(false);
    // Gives up the item this cell showed before, so that a hidden box neither keeps it alive nor
    // changes its tick.
    box->setUserObject(nullptr);

    auto* label = static_cast<cocos2d::Label*>(cell->getChildByTag(kLabelTag));
    auto* bubble = static_cast<cocos2d::ui::Scale9Sprite*>(cell->getChildByTag(kBubbleTag));
    const cocos2d::Vec2 centre(size.width * 0.5f, size.height * 0.5f);
    label->setVisible(true);
    label->setPosition(centre);
    bubble->setVisible(true);
    bubble->setPosition(centre);
    bubble->setCapInsets(kBubbleInsets);
    if (row->kind == Kind::PLACEHOLDER) {
        // The text is narrower than its bubble, which leaves a border: in a 300 wide cell 240
        // within 255.
        label->setWidth(size.width * kIntroWidthShare);
        label->setAlignment(cocos2d::TextHAlignment::LEFT);
        label->setString(kIntroduction);
        bubble->setContentSize(cocos2d::Size(size.width * kIntroBubbleWidthShare, layoutSizes().introBubbleHeight));
        return;
    }
    // Width 0 turns wrapping off, which a recycled label may still have from the placeholder. Only
    // then does the content size give the natural width of the time text, which label and bubble
    // take over.
    label->setWidth(0.0f);
    label->setAlignment(cocos2d::TextHAlignment::CENTER);
    label->setString(row->time);
    const float textWidth = label->getContentSize().width;
    label->setWidth(textWidth);
    bubble->setContentSize(cocos2d::Size(textWidth, kMarkerBubbleHeight));
}

void captureList::onCheckBoxEvent(cocos2d::Ref* sender, cocos2d::ui::CheckBox::EventType)
{
    auto* box = static_cast<cocos2d::ui::CheckBox*>(sender);
    if (auto* row = static_cast<listObject*>(box->getUserObject())) {
        // Kept in the row, because the cell may be recycled at any scroll; selectAll, shareChecked
        // and removeChecked work on this flag alone.
        row->ticked = box->isSelected();
    }
}

// ---- Touches --------------------------------------------------------------------------

void captureList::tableCellTouched(NSUI::NSTableView*, NSUI::NSTableViewCell* cell, const cocos2d::Vec2& point)
{
    listObject* row = cell != nullptr ? rowAt(_listView, static_cast<int>(cell->getIndex())) : nullptr;
    if (row == nullptr || !row->isItem()) {
        return;
    }
    // The touch area hangs left and down from the sprite's position, its top right corner. A
    // picture drawn 30 x 80 is widened to 50 x 80. The point is compared with a child's position,
    // so it has to be in the cell's coordinates; the edges themselves do not count.
    auto* thumbnail = static_cast<cocos2d::Sprite*>(cell->getChildByTag(kThumbnailTag));
    const cocos2d::Size texture = thumbnail->getTextureRect().size;
    const float width = std::max(texture.width * thumbnail->getScaleX(), kMinTouchSide);
    const float height = std::max(texture.height * thumbnail->getScaleY(), kMinTouchSide);
    const cocos2d::Vec2 topRight = thumbnail->getPosition();
    if (point.x > topRight.x - width && point.x < topRight.x && point.y > topRight.y - height && point.y < topRight.y) {
        openRow(row);
    }
}

void captureList::openRow(listObject* row)
{
    if (row == nullptr || !row->isItem() || !_onSelect) {
        return;
    }
    // For a DICOM row this is the path of the DICOM file, not of its thumbnail.
    _onSelect(row->image, static_cast<int>(row->kind));
}

// ---- Thumbnails -----------------------------------------------------------------------

void captureList::startThumbnail(const listObject* row)
{
    captureThumbnails& thumbnails = captureThumbnails::getInstance();
    // A begin() that succeeds must be followed by one finish() on every path, here or in
    // makeThumbnail; otherwise the file would count as being made for good.
    if (!thumbnails.begin(row->image)) {
        return; // being made, or refused earlier in this run
    }
    // The thread gets its own copy of the file and id as text, because the row and the list may be
    // gone before it runs.
    std::string json;
    setString(json, "file", row->image);
    setString(json, "id", NSUI::intToString(row->id));
    // Taken here, so the exit waits for the thread even before it runs.
    auto user = std::make_shared<dcmSDK::dcmLibraryUser>();
    void* scope = this;
    try {
        std::thread([json, scope, user]() {
            pthread_setname_np(pthread_self(), kThumbnailThreadName);
            makeThumbnail(json, scope);
        }).detach();
    } catch (const std::system_error& error) {
        NSUI::debugLog("capture thumbnail of %s: cannot start its thread: %s", row->image.c_str(), error.what());
        // No thread runs after this exception, so the file's entry is closed here.
        thumbnails.finish(row->image, false);
    }
}

void captureList::makeThumbnail(const std::string& json, void* scope)
{
    const std::string file = NSUI::UIJson::getString(json, "file");
    const std::string id = NSUI::UIJson::getString(json, "id");
    const bool converted = captureThumbnails::convert(file);
    // Called after a failed conversion too, and before the notice, so the entry is closed by the
    // time the list reacts. A failure posts nothing, and the row stays with its waiting picture.
    captureThumbnails::getInstance().finish(file, converted);
    // Never made from here: a centre that is gone has nobody to tell.
    NSUI::NSNotificationCenter* centre = NSUI::NSNotificationCenter::getInstanceIfExists();
    if (converted && centre != nullptr) {
        centre->postStringNotification(nullptr, NSUI::NOTIFY_THUMBNAIL_READY, id, scope, NSUI::kFrameQueue);
    }
}

void captureList::onThumbnailReady(cocos2d::Ref*, unsigned int, NSUI::NSNotificationData* data)
{
    if (_listView == nullptr || data == nullptr) {
        return;
    }
    const int id = std::atoi(data->getStringValue().c_str());
    // Only visible rows need the refresh: a row off the screen finds the new file when
    // fillItemCell next fills a cell for it.
    for (int i = _listView->getFirstVisibleRow(); i <= _listView->getLastVisibleRow(); ++i) {
        const listObject* row = rowAt(_listView, i);
        if (row != nullptr && row->isItem() && row->id == id) {
            _listView->refreshRowSize(i);
            return;
        }
    }
}

// ---- Actions --------------------------------------------------------------------------

std::vector<captureList::listObject*> captureList::retainedRows() const
{
    // A copy, so that the caller may remove rows from the list while it walks. Each row carries an
    // extra reference, which the caller must release exactly once, also for rows it skips.
    std::vector<listObject*> rows;
    if (_listView == nullptr) {
        return rows;
    }
    for (cocos2d::Ref* data : _listView->rowData) {
        data->retain();
        rows.push_back(static_cast<listObject*>(data));
    }
    return rows;
}

void captureList::selectAll(bool ticked)
{
    if (_listView == nullptr) {
        return;
    }
    for (int i = 0; i < _listView->getRowCount(); ++i) {
        listObject* row = rowAt(_listView, i);
        // Markers and the placeholder get the flag as well, without effect, since sharing and
        // removing also ask isItem(). Rows that already have the state are spared the refresh.
        if (row->ticked != ticked) {
            row->ticked = ticked;
            _listView->refreshRowSize(i);
        }
    }
}

void captureList::shareChecked()
{
    std::vector<std::string> files;
    bool withDicom = false;
    const std::vector<listObject*> rows = retainedRows();
    for (listObject* row : rows) {
        if (row->ticked && row->isItem()) {
            files.push_back(row->image);
            withDicom = withDicom || row->kind == Kind::DICOM;
        }
        row->release();
    }
    if (files.empty()) {
        return;
    }
    std::string subject;
    std::string body;
    // Subject and body are filled in only when at least one DICOM file goes along; pictures alone
    // are sent with both empty. The body is kept as Base64 in the language strings.
    if (withDicom) {
        subject = getLanguageString("shareToSubject");
        body = cocos2d::safeBase64DecodeString(getLanguageString("shareToBody"));
    }
    statApplication::getInstance()->record(withDicom ? statApplication::EventType::FAVORITES_SHARED_WITH_VIEW
                                                     : statApplication::EventType::FAVORITES_SHARED_IMAGES);
    // The answer may come after the user chose a folder; a list gone by then
    // hears nothing.
    const std::weak_ptr<bool> alive = _alive;
    // The callback captures this, so the expiry check must stay its first step. It protects only
    // while the answer runs on the thread that destroys the list.
    shareHandOff::start(subject, body, files, [this, alive](const shareHandOff::Result& handed) {
        if (alive.expired()) {
            return;
        }
        // A text from the hand-off itself is shown for 5 seconds. Of the platform's answers just
        // the missing mail account is reported, for 1.5 seconds; the others pass in silence.
        if (handed.outcome != shareHandOff::Outcome::PLATFORM_ANSWER) {
            showMessage(handed.text, kHandOffMessageSeconds);
        } else if (handed.text == kMailNotConfigured) {
            showMessage(kNoMailAccount, kToastSeconds);
        }
    });
}

void captureList::removeChecked()
{
    if (_listView == nullptr) {
        return;
    }
    dicomDB* db = database();
    auto* files = cocos2d::FileUtils::getInstance();
    cocos2d::TextureCache* textures = cocos2d::Director::getInstance()->getTextureCache();
    bool removedAny = false;
    bool refused = false;
    const std::vector<listObject*> rows = retainedRows();
    for (listObject* row : rows) {
        // After a refusal the loop goes on, because the remaining rows still have to be released.
        // Without a store the first ticked item already counts as refused.
        if (!refused && row->ticked && row->isItem()) {
            // The row first: when the store cannot let it go, the files it
            // names must stay, and so does the item. A store that refused
            // one row (closed, or locked after the wrapper's retries) is not
            // asked again for the others: each ask blocks the main loop.
            if (db == nullptr || !db->deleteFavorite(NSUI::intToString(row->id))) {
                NSUI::debugLog("remove favourite %d (%s): the store did not delete its row; it and the ticked items "
                               "after it are kept with their files",
                               row->id, row->image.c_str());
                refused = true;
            } else {
                const std::string png = captureThumbnails::thumbnailPathFor(row->image);
                // The texture cache is keyed by path: without this, a later file of the same name
                // would appear with the old picture.
                textures->removeTextureForKey(row->image);
                textures->removeTextureForKey(png);
                for (const std::string& file : {row->image, png}) {
                    if (files->isFileExist(file)) {
                        files->removeFile(file);
                    }
                }
                // Removed by pointer, as each removal shifts the indexes behind it. The reference
                // from retainedRows keeps the row valid until the release below.
                _listView->removeItem(row);
                removedAny = true;
            }
        }
        row->release();
    }
    if (!removedAny) {
        return;
    }
    // Comes before the search, so a list that has lost its last item holds the placeholder, which
    // the loop passes over.
    finishRows();
    // A list usually begins with a marker: the screen shows the first item.
    for (int i = 0; i < _listView->getRowCount(); ++i) {
        listObject* row = rowAt(_listView, i);
        if (row->isItem()) {
            openRow(row);
            return;
        }
    }
    // Nothing left to show: the screen must let go of the file it showed,
    // which is gone now, so that it neither draws nor offers to send it.
    if (_onSelect) {
        _onSelect("", static_cast<int>(listObject::Kind::DICOM));
    }
}
