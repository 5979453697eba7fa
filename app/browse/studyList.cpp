/*
 * Shows one patient's studies as a flat table in which a study header is followed by its series,
 * with a strip of view modes below and up to six thumbnails beside it. The database answers a
 * request through onStudiesLoaded(), which fills the table; later changes arrive as notifications
 * and are merged row by row. Touches preview a series, open the viewer or work the swipe menu.
 * Slow work goes to the thumbnail and delete jobs, which report back by notification. _loaded and
 * _loading order the loads, and _shownFolder remembers whose thumbnails were last put up.
 */
#include "studyList.h"

#include "seriesDeleteJob.h"
#include "studyListCells.h"

#include "AppConfig.h"
#include "dataService.h"
#include "dcmSend.h"
#include "dicomDB.h"
#include "favoriteListPhone.h"
#include "imageViewerPC.h"
#include "protocolItem.h"
#include "shareTo.h"
#include "showFavoriteBadge.h"
#include "statApplication.h"

#include "NSConfirmButton.h"
#include "NSDBDataModel.h"
#include "NSListView.h"
#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NSResponseWindow.h"
#include "NSTableViewCell.h"
#include "NSTableViewMenu.h"
#include "NotificationIds.h"

#include "2d/Scene.h"
#include "base/Director.h"
#include "platform/FileUtils.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "studio/CSLoader.h"
#include "ui/Button.h"
#include "ui/Helper.h"
#include "ui/ImageView.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kThumbnails = dicomDB::kThumbnailCount;
const cocos2d::Color4B kHighlight(255, 255, 0, 55);
// The swipe menu opens from the left fifth, stays open past 40 % of its
// width and slides in half a second.
constexpr float kMenuSideSplit = 0.2f;
constexpr float kMenuOpenThreshold = 0.4f;
constexpr float kMenuSlideTime = 0.5f;
constexpr int kFavoriteButtonZ = 1000;
constexpr float kFavoriteButtonShift = -10.0f;
const cocos2d::Vec2 kBadgeOffset(-10.0f, 15.0f);
constexpr int kBadgeGroundZStep = 1;
constexpr int kBadgeLabelZStep = 2;
constexpr const char* kCompareMode = "compare2d";
constexpr const char* kBrowseMode = "browser2d";
constexpr int kFewImages = 4; // at most this many: only the 2D modes make sense

void recordStat(statApplication::EventType type)
{
    if (statApplication* stats = statApplication::getInstanceIfExists()) {
        stats->record(type);
    }
}

// atoi() gives 0 for empty or non-numeric text, so a missing database value becomes 0 rather than
// an error.
int toInt(const std::string& text)
{
    return std::atoi(text.c_str());
}

cocos2d::Size windowSize()
{
    return cocos2d::Director::getInstance()->getWinSize();
}

} // namespace

// The row comes back autoreleased: hand it to the table before the current frame's pool is
// drained, or retain it.
studyList::listObject* studyList::listObject::create()
{
    auto* row = new listObject();
    row->autorelease();
    return row;
}

studyList::protocalObject* studyList::protocalObject::create(const protocolItem& item)
{
    auto* object = new protocalObject();
    object->type = item.type;
    object->title = item.title;
    object->file = item.file;
    object->autorelease();
    return object;
}

studyList* studyList::create()
{
    // A failed init() is followed by delete, so the destructor and with it leave() also run on a
    // screen that has no tables yet.
    auto* list = new studyList();
    if (!list->init()) {
        delete list;
        return nullptr;
    }
    list->autorelease();
    return list;
}

cocos2d::Scene* studyList::createScene()
{
    cocos2d::Scene* scene = cocos2d::Scene::create();
    if (studyList* list = studyList::create()) {
        // The size has to be set before buildLayout(), which derives the table height and the
        // root's layout from getContentSize().
        list->setContentSize(windowSize());
        list->buildLayout(false);
        scene->addChild(list, 0, kLayerTag);
    }
    scene->enableAndroidReturnKey(true);
    return scene;
}

bool studyList::init()
{
    if (!cocos2d::Layer::init()) {
        return false;
    }
    recordStat(statApplication::EventType::STUDY_LIST_SHOWN);
    _firstEntry = true;
    _loaded = false;
    _loading = false;
    _patientID.clear();
    _shownFolder.clear();
    _stripHeight = kStripHeight;
    auto* center = NSUI::NSNotificationCenter::getInstance();
    // The handler holds a plain pointer to this screen, so leave() must remove the observers
    // before the object dies. An id added to the list below also needs its case in
    // onNotification(), whose default drops it.
    const auto handler = [this](cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data) {
        onNotification(sender, id, data);
    };
    for (unsigned int id : {NSUI::NOTIFY_STUDY_THUMBNAILS_READY, NSUI::NOTIFY_STUDY_ROW_CHANGED,
                            NSUI::NOTIFY_PATIENT_ROW_CHANGED, NSUI::NOTIFY_CAPTURE_SAVED, NSUI::CMD_FAVORITE_SAVED}) {
        center->addObserver(this, nullptr, handler, id);
    }
    return true;
}

studyList::~studyList()
{
    leave();
}

// Cuts the ties through which others could call back into this screen. It runs from cleanup() and
// again from the destructor, so it has to bear repetition: _pending is emptied after its entries
// are released, which keeps a second pass from releasing them twice.
void studyList::leave()
{
    for (NSUI::NSListView* table : {_studyTable, _protocolStrip}) {
        if (table != nullptr) {
            table->delegate = nullptr;
        }
    }
    if (NSUI::NSNotificationCenter* center = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        center->removeAllObservers(this);
    }
    // Pairs with the this passed in requestStudies(), whose callback holds a plain pointer to the
    // screen.
    if (dicomDB* db = database()) {
        db->removeListener(this);
    }
    for (NSUI::NSNotificationData* data : _pending) {
        data->release();
    }
    _pending.clear();
}

// Cleanup comes when the node is taken out of the tree, which can be well before the last
// reference goes. Leaving here already stops callbacks to a screen that is no longer shown.
void studyList::cleanup()
{
    cocos2d::Layer::cleanup();
    leave();
}

// Runs on each return to the scene, for instance after the viewer is popped. The studies are asked
// for on the first entry alone, while the favorite count is read afresh each time.
void studyList::onEnterTransitionDidFinish()
{
    cocos2d::Layer::onEnterTransitionDidFinish();
    if (_firstEntry) {
        // Set before the request: without a database requestStudies() calls onStudiesLoaded() at
        // once, and that clears the flag. Set afterwards, it would stay true and setPatient()
        // would refuse later patients.
        _loading = true;
        requestStudies();
        _firstEntry = false;
    }
    dicomDB* db = database();
    setFavoriteBadge(db != nullptr ? db->getFavoriteCount() : 0);
}

void studyList::onExit()
{
    cocos2d::Layer::onExit();
    recordStat(statApplication::EventType::STUDY_LIST_LEFT);
}

// Looked up at each use instead of being kept, so callers get null, not a stale pointer, once the
// service is gone. Each caller has to allow for null.
dicomDB* studyList::database() const
{
    dataService* service = dataService::getInstanceIfExists();
    return service != nullptr ? service->getDB() : nullptr;
}

std::string studyList::storeRoot() const
{
    dicomDB* db = database();
    return db != nullptr ? db->getRootFolder() : std::string();
}

void studyList::requestStudies()
{
    dicomDB* db = database();
    if (db == nullptr) {
        onStudiesLoaded(nullptr); // nothing to ask: an empty list
        return;
    }
    db->requestStudies([this](NSUI::NSDBDataModel* result) { onStudiesLoaded(result); }, _patientID, this);
}

// Needs the content size set beforehand. The layout's "list" node serves as a placeholder: it
// lends its width and z order to the study table and the strip, then goes. Without that node both
// tables stay null, which is why the other methods test them.
void studyList::buildLayout(bool embedded)
{
    _embedded = embedded;
    cocos2d::Node* root = cocos2d::CSLoader::createNode(embedded ? kEmbeddedLayoutFile : kLayoutFile);
    if (root == nullptr) {
        return;
    }
    if (cocos2d::Node* name = root->findChildByName("appName")) {
        name->removeFromParent();
    }
    root->setContentSize(getContentSize());
    if (AppConfig* config = AppConfig::getInstance()) {
        config->translateNode(root, "");
    }
    cocos2d::ui::Helper::doLayout(root);
    addChild(root);
    _root = root;

    if (cocos2d::Node* placeholder = root->findChildByName("list")) {
        const float width = placeholder->getContentSize().width;
        // The table takes what the top bar and the strip leave over; the embedded layout gives up
        // no height for a bar. For example, a height of 800 with a bar of 60 and a strip of 100
        // leaves 640, or 700 when embedded.
        const float height = getContentSize().height - (embedded ? 0.0f : kTopBarHeight) - _stripHeight;
        _studyTable = NSUI::NSListView::create();
        _studyTable->keepSelection = true;
        _studyTable->multiSelect = true;
        _studyTable->setKeyboardEnabled(true);
        _studyTable->setContentSize(cocos2d::Size(width, std::max(0.0f, height)));
        addChild(_studyTable, placeholder->getLocalZOrder());

        _protocolStrip = NSUI::NSListView::create();
        _protocolStrip->setContentSize(cocos2d::Size(width, _stripHeight));
        _protocolStrip->setAnchorPoint(cocos2d::Vec2::ZERO);
        _protocolStrip->setPosition(cocos2d::Vec2::ZERO);
        _protocolStrip->delegate = this;
        _protocolStrip->setDirection(NSUI::UIScrollViewBase::kDirectionHorizontal);
        addChild(_protocolStrip, placeholder->getLocalZOrder());
        _protocolStrip->reloadData();

        _studyTable->setAnchorPoint(cocos2d::Vec2::ZERO);
        _studyTable->setPosition(cocos2d::Vec2(0.0f, _stripHeight));
        // Removed after its last use for the z order, since leaving its parent may free it.
        placeholder->removeFromParent();
        _studyTable->menuSideSplit = kMenuSideSplit;
        _studyTable->menuOpenThreshold = kMenuOpenThreshold;
        _studyTable->menuSlideTime = kMenuSlideTime;
        _studyTable->delegate = this;
        highlightColor = kHighlight;
        highlightEnabled = true;
        _studyTable->reloadData();
    }
    const auto click = [this](cocos2d::Ref* sender) { onButtonClicked(sender); };
    if (auto* back = dynamic_cast<cocos2d::ui::Button*>(root->findChildByName("goBack"))) {
        back->addClickEventListener(click);
    }
    if (auto* favorite = dynamic_cast<cocos2d::ui::Button*>(root->findChildByName("btnFavorite"))) {
        favorite->addClickEventListener(click);
        favorite->setLocalZOrder(kFavoriteButtonZ);
        favorite->setPositionX(favorite->getPositionX() + kFavoriteButtonShift);
    }
    // The empty path hides the layout's thumbnail views until a series is chosen.
    showThumbnails("");
}

// The first call just stores the ID, as the load waits for the end of the scene transition. Later
// calls empty both tables and ask again. The same ID is ignored, and so is a new one that comes
// while a load is running: it is not queued, so the caller has to repeat it.
void studyList::setPatient(const std::string& patientID)
{
    if (_patientID.empty()) {
        _patientID = patientID; // the first entry loads it
        return;
    }
    if (patientID == _patientID || _loading) {
        return;
    }
    // With _loaded false, records that arrive during the load wait in _pending instead of being
    // merged into the emptied table.
    _loaded = false;
    _loading = true;
    _patientID = patientID;
    if (_studyTable != nullptr) {
        _studyTable->removeAllRows();
    }
    if (_protocolStrip != nullptr) {
        _protocolStrip->removeAllRows();
    }
    hideThumbnails();
    requestStudies();
}

// Appends the result to the table in the order it arrives. The text "study" in column 0 marks a
// header row; in other rows that column is the series ID, and the remaining columns are read
// accordingly. A null result counts as no rows but still ends the load, so the flags are reset and
// waiting records are replayed.
void studyList::onStudiesLoaded(NSUI::NSDBDataModel* result)
{
    const int count = result != nullptr ? result->getRowCount() : 0;
    for (int r = 0; r < count; ++r) {
        if (result->getColumnCount(r) < 1) {
            continue;
        }
        listObject* row = listObject::create();
        if (result->getValue(r, 0) == "study") {
            row->kind = listObject::kStudy;
            row->studyID = result->getValue(r, 1);
            row->patientID = result->getValue(r, 2);
            row->studyIDHospital = result->getValue(r, 3);
            row->studyDate = result->getValue(r, 4);
            row->studyDesc = result->getValue(r, 5);
        } else {
            row->kind = listObject::kSeries;
            row->seriesID = result->getValue(r, 0);
            row->patientID = result->getValue(r, 1);
            row->seriesTime = result->getValue(r, 2);
            row->seriesDesc = result->getValue(r, 3);
            row->folder = result->getValue(r, 4);
            row->imageNumber = toInt(result->getValue(r, 5));
            row->columns = toInt(result->getValue(r, 6));
            row->rows = toInt(result->getValue(r, 7));
            row->hospital = result->getValue(r, 8);
            row->modality = result->getValue(r, 9);
            row->seriesPara = result->getValue(r, 10);
            row->seriesNumber = result->getValue(r, 11);
        }
        if (_studyTable != nullptr) {
            insertRow(_studyTable->getRowCount(), row);
        }
    }
    // Must come before the replay, or onNotification() would put the records straight back into
    // _pending. A record whose series the result already holds below its header just refreshes
    // that row in mergeRecord().
    _loaded = true;
    std::vector<NSUI::NSNotificationData*> pending;
    pending.swap(_pending);
    for (NSUI::NSNotificationData* data : pending) {
        onNotification(nullptr, NSUI::NOTIFY_STUDY_THUMBNAILS_READY, data);
        data->release();
    }
    // Row 0 is normally a study header and row 1 its first series, so the preview needs at least
    // two rows. showSeriesThumbnails() itself turns away a row that is no series.
    if (_studyTable != nullptr && _studyTable->getRowCount() >= 2) {
        showSeriesThumbnails(rowAt(1));
        rebuildProtocols();
    }
    _loading = false;
}

// Returns a borrowed pointer that is good while the table keeps the row, or null for an index out
// of range. The cast relies on insertRow() putting nothing but listObject rows into the study
// table.
studyList::listObject* studyList::rowAt(int index) const
{
    if (_studyTable == nullptr || index < 0 || index >= static_cast<int>(_studyTable->rowData.size())) {
        return nullptr;
    }
    return static_cast<listObject*>(_studyTable->rowData[static_cast<size_t>(index)]);
}

void studyList::insertRow(int index, listObject* row)
{
    if (_studyTable != nullptr) {
        _studyTable->insertRow(index, row);
    }
}

cocos2d::Size studyList::tableCellSizeForIndex(NSUI::NSTableView* table, int index, cocos2d::Ref* data)
{
    if (table == _studyTable && table != nullptr) {
        auto* row = static_cast<listObject*>(data);
        const float width = getContentSize().width;
        return row != nullptr && row->isSeries() ? cocos2d::Size(width, kSeriesRowHeight)
                                                 : cocos2d::Size(width, kHeaderRowHeight);
    }
    if (table == _protocolStrip && table != nullptr) {
        return cocos2d::Size(kProtocolCellSide, kProtocolCellSide);
    }
    return cocos2d::Size::ZERO;
}

NSUI::NSTableViewCell* studyList::tableCellAtIndex(NSUI::NSTableView* table, int index, const cocos2d::Size& size)
{
    if (table == nullptr || index < 0 || index >= static_cast<int>(table->rowData.size())) {
        return nullptr;
    }
    // The table does not retain its selected cell: hand back the one it
    // already shows for the row, so that a refresh keeps the selection.
    NSUI::NSTableViewCell* cell = table->cellAtIndex(index);
    // A dequeued cell may still carry another row's content, so the fill functions below have to
    // overwrite whatever they show.
    if (cell == nullptr) {
        cell = table->dequeueCell();
    }
    if (cell == nullptr) {
        cell = NSUI::NSTableViewCell::create();
    }
    cocos2d::Ref* data = table->rowData[static_cast<size_t>(index)];
    if (table == _studyTable) {
        studyListCells::fillStudyCell(cell, static_cast<listObject*>(data), size);
    } else if (table == _protocolStrip) {
        studyListCells::fillProtocolCell(cell, static_cast<protocalObject*>(data), size);
    }
    return cell;
}

void studyList::tableCellLeftMenu(NSUI::NSTableView* table, NSUI::NSTableViewMenu* menu)
{
    if (table != _studyTable || table == nullptr) {
        return;
    }
    NSUI::NSTableViewCell* cell = menu->cell;
    listObject* row = cell != nullptr ? rowAt(static_cast<int>(cell->getIndex())) : nullptr;
    if (row == nullptr || !row->isSeries()) {
        // Study headers have nothing to delete, send or share, so their menu stays hidden.
        menu->setVisible(false);
        return;
    }
    // The names given here are the ones onButtonClicked() compares, so a renamed button must
    // change in both places.
    menu->fillFromLayout(kToolLayoutFile, {"del", "send", "share"},
                         [this](cocos2d::Ref* sender) { onButtonClicked(sender); }, NSUI::UILocalConfig::getLanguageTable());
}

// In the study table the touch position decides: the strip of kOpenZoneWidth at the right edge
// opens the viewer, the rest previews the series and rebuilds the modes. With a table 800 wide and
// a zone of 100, x = 699 previews and x = 700 opens. A touch in the mode strip opens the selected
// series in that mode, and does nothing while a header or no row is selected.
void studyList::tableCellTouched(NSUI::NSTableView* table, NSUI::NSTableViewCell* cell, const cocos2d::Vec2& point)
{
    if (table == nullptr || cell == nullptr) {
        return;
    }
    if (table == _studyTable) {
        listObject* row = rowAt(static_cast<int>(cell->getIndex()));
        if (point.x < table->getContentSize().width - kOpenZoneWidth) {
            if (row != nullptr) {
                showSeriesThumbnails(row);
            }
            rebuildProtocols();
        } else if (row != nullptr && row->isSeries()) {
            pushViewer(row->folder, "");
        }
        return;
    }
    if (table == _protocolStrip) {
        NSUI::NSTableViewCell* selected = _studyTable != nullptr ? _studyTable->getSelectedCell() : nullptr;
        listObject* row = selected != nullptr ? rowAt(static_cast<int>(selected->getIndex())) : nullptr;
        const int index = static_cast<int>(cell->getIndex());
        if (row == nullptr || !row->isSeries() || index < 0 || index >= static_cast<int>(table->rowData.size())) {
            return;
        }
        auto* item = static_cast<protocalObject*>(table->rowData[static_cast<size_t>(index)]);
        pushViewer(row->folder, item->file);
    }
}

void studyList::tableCellDoubleTouched(NSUI::NSTableView* table, NSUI::NSTableViewCell* cell,
                                       const cocos2d::Vec2& point)
{
    if (table != _studyTable || table == nullptr || cell == nullptr ||
        point.x >= table->getContentSize().width - kOpenZoneWidth) {
        return; // the open zone's single touch has opened the viewer already
    }
    listObject* row = rowAt(static_cast<int>(cell->getIndex()));
    if (row != nullptr && row->isSeries()) {
        pushViewer(row->folder, "");
    }
}

void studyList::pushViewer(const std::string& folder, const std::string& mode)
{
    cocos2d::Scene* scene = imageViewerPC::createScene(folder);
    if (scene == nullptr) {
        return;
    }
    // An empty mode leaves the viewer as createScene() set it up. A given mode is applied before
    // the scene is pushed.
    if (!mode.empty()) {
        if (auto* viewer = dynamic_cast<imageViewerPC*>(scene->getChildByName(kViewerLayerName))) {
            viewer->setViewMode(mode);
        }
    }
    cocos2d::Director::getInstance()->pushScene(scene);
}

// Prefers the row of the selected cell and falls back on the first entry of the selection, so a
// row can still be found when the table has no selected cell to give. Null means that nothing is
// chosen.
studyList::listObject* studyList::chosenRow() const
{
    if (_studyTable == nullptr) {
        return nullptr;
    }
    if (NSUI::NSTableViewCell* selected = _studyTable->getSelectedCell()) {
        if (listObject* row = rowAt(static_cast<int>(selected->getIndex()))) {
            return row;
        }
    }
    const auto& selection = _studyTable->getSelection();
    return selection.empty() ? nullptr : static_cast<listObject*>(selection.front());
}

// Refills the strip for the chosen row. With 3 images and one row selected, just "browser2d"
// remains; a second selected row adds "compare2d". With 20 images and one row selected, every
// configured mode but "compare2d" is offered. The strip is emptied first, so it stays empty when
// no row is chosen.
void studyList::rebuildProtocols()
{
    if (_protocolStrip == nullptr) {
        return;
    }
    _protocolStrip->removeAllRows();
    listObject* row = chosenRow();
    if (row == nullptr) {
        return;
    }
    const bool several = _studyTable->getSelection().size() >= 2;
    AppConfig* config = AppConfig::getInstance();
    if (config == nullptr) {
        return;
    }
    for (const auto& item : config->getProtocols()) {
        if (item->file == kCompareMode && !several) {
            continue;
        }
        if (row->imageNumber > kFewImages || item->file == kBrowseMode || item->file == kCompareMode) {
            _protocolStrip->insertRow(_protocolStrip->getRowCount(), protocalObject::create(*item));
        }
    }
}

void studyList::hideThumbnails()
{
    if (_root == nullptr) {
        return;
    }
    for (int k = 0; k < kThumbnails; ++k) {
        if (cocos2d::Node* view = _root->findChildByName(kThumbnailName + std::to_string(k))) {
            view->setVisible(false);
        }
    }
}

// Shows the thumbnails if they are on disk, else starts a job whose 2021 notification leads back
// to showThumbnails(). While a job runs, requests for other series are dropped, not queued.
void studyList::showSeriesThumbnails(listObject* row)
{
    if (row == nullptr || isThumbnailJobRunning() || !row->isSeries()) {
        return;
    }
    // Raised before anything else so that a second request finds it set. The branch below lowers
    // it itself; otherwise the job does, or start() when there is no database.
    _thumbnailJob->store(true, std::memory_order_release);
    const std::string base = seriesThumbnailJob::seriesBase(storeRoot(), row->folder);
    // One file answers for the whole set, because the job numbers its files without gaps from 0.
    if (cocos2d::FileUtils::getInstance()->isFileExist(base + kThumbnailName + "0")) {
        showThumbnails(base);
        _thumbnailJob->store(false, std::memory_order_release);
        return;
    }
    hideThumbnails();
    std::string json;
    NSUI::UIJson::setString(json, "id", row->seriesID);
    NSUI::UIJson::setString(json, "folder", row->folder);
    seriesThumbnailJob::start(database(), json, _thumbnailJob);
}

// Puts the files below base, which ends with "/", into the layout's views and hides views that
// have no file. The folder shown last is skipped, so code that removes or replaces its pictures
// must clear _shownFolder to have them loaded again.
void studyList::showThumbnails(const std::string& base)
{
    if (base.empty()) {
        hideThumbnails();
        return;
    }
    if (base == _shownFolder || _root == nullptr) {
        return;
    }
    _shownFolder = base;
    const float tableWidth = _studyTable != nullptr ? _studyTable->getContentSize().width : 0.0f;
    const float tableHeight = _studyTable != nullptr ? _studyTable->getContentSize().height : 0.0f;
    // The views form two columns and three rows beside the table. On a screen 1000 wide with a
    // table of 600 by 900, this is the smaller of 200 and 300, so 200 less the margin.
    const float side =
        std::min((getContentSize().width - tableWidth) * 0.5f, tableHeight / 3.0f) - kThumbnailMargin;
    auto* files = cocos2d::FileUtils::getInstance();
    for (int k = 0; k < kThumbnails; ++k) {
        const std::string name = kThumbnailName + std::to_string(k);
        auto* view = dynamic_cast<cocos2d::ui::ImageView*>(_root->findChildByName(name));
        if (view == nullptr) {
            continue;
        }
        const std::string file = base + name;
        if (!files->isFileExist(file)) {
            view->setVisible(false);
            continue;
        }
        // The same path is written again when a series is remade: never
        // show what the cache kept of the old picture.
        cocos2d::Director::getInstance()->getTextureCache()->removeTextureForKey(file);
        view->loadTexture(file);
        cocos2d::Texture2D* texture = cocos2d::Director::getInstance()->getTextureCache()->getTextureForKey(file);
        const float larger =
            texture != nullptr ? static_cast<float>(std::max(texture->getPixelsWide(), texture->getPixelsHigh())) : 0.0f;
        // Scaling by the longer side keeps the proportions: for a side of 128, a 512 by 256
        // picture gets the factor 0.25. Without a texture the old scale stays, which also avoids a
        // division by zero.
        if (larger > 0.0f && side > 0.0f) {
            view->setScale(side / larger);
        }
        view->setVisible(true);
    }
}

// Serves the top bar and the swipe menu alike and tells the buttons apart by widget name. A menu
// button carries its cell as user object, from which the row is found; for other buttons cell and
// row stay null, so each branch tests what it uses.
void studyList::onButtonClicked(cocos2d::Ref* sender)
{
    auto* widget = dynamic_cast<cocos2d::ui::Widget*>(sender);
    if (widget == nullptr) {
        return;
    }
    const std::string& name = widget->getName();
    auto* cell = dynamic_cast<NSUI::NSTableViewCell*>(widget->getUserObject());
    listObject* row = cell != nullptr ? rowAt(static_cast<int>(cell->getIndex())) : nullptr;
    if (name == "btnFavorite") {
        if (cocos2d::Scene* scene = favoriteListPhone::createSceneForLayout()) {
            cocos2d::Director::getInstance()->pushScene(scene);
        }
    } else if (name == "goBack") {
        cocos2d::Director::getInstance()->popScene();
    } else if (name == "del") {
        // The first press only arms the button: a slip loses no series.
        if (cell != nullptr && NSUI::NSConfirmButton::press(dynamic_cast<cocos2d::ui::Button*>(widget))) {
            deleteSeries(static_cast<int>(cell->getIndex()));
        }
    } else if (name == "share") {
        shareTo* share = shareTo::create();
        addChild(share);
        if (row != nullptr) {
            share->share(seriesThumbnailJob::seriesBase(storeRoot(), row->folder), row->seriesID);
        }
        if (_studyTable != nullptr) {
            _studyTable->closeCellMenu(true);
        }
        recordStat(statApplication::EventType::LIST_SHARED);
    } else if (name == "send") {
        NSUI::NSResponseWindow* window = dcmSend::createWindow();
        if (window != nullptr) {
            addChild(window);
        }
        // The window opens even without a row; its source is set when both the row and the send
        // node are found.
        if (window != nullptr && row != nullptr) {
            if (auto* send = dynamic_cast<dcmSend*>(window->findChildByName(dcmSend::kNodeName))) {
                send->setSource(seriesThumbnailJob::seriesBase(storeRoot(), row->folder), row->seriesID);
            }
        }
        if (_studyTable != nullptr) {
            _studyTable->closeCellMenu(true);
        }
    }
}

// Takes the series off the screen at once while the job deletes it in the background. What the job
// needs is copied into the JSON first, because the row object may be gone after removeRow().
void studyList::deleteSeries(int index)
{
    listObject* row = rowAt(index);
    if (row == nullptr || !row->isSeries()) {
        return;
    }
    std::string json;
    NSUI::UIJson::setString(json, "seriesID", row->seriesID);
    NSUI::UIJson::setString(json, "patientID", row->patientID);
    NSUI::UIJson::setString(json, "folder", storeRoot() + row->folder);
    // Clearing the remembered folder lets showThumbnails() load that path again if the series is
    // imported anew.
    if (seriesThumbnailJob::seriesBase(storeRoot(), row->folder) == _shownFolder) {
        hideThumbnails();
        _shownFolder.clear();
    }
    seriesDeleteJob::start(database(), json);
    _studyTable->closeCellMenu(true);
    _studyTable->removeRow(index);
    // A header left without series would stand for a study no longer stored.
    listObject* header = rowAt(index - 1);
    listObject* next = rowAt(index);
    // After the removal, index holds the row that followed the series. With header, series, header
    // and index 1, row 1 is now the second header, so the first has no series left and goes too.
    // The same holds when nothing follows.
    if (header != nullptr && header->isStudy() && (next == nullptr || !next->isSeries())) {
        _studyTable->removeRow(index - 1);
    }
}

void studyList::setFavoriteBadge(int count)
{
    showFavoriteBadge(this, "btnFavorite", count, kBadgeOffset, kBadgeGroundZStep, kBadgeLabelZStep);
}

void studyList::onNotification(cocos2d::Ref*, unsigned int id, NSUI::NSNotificationData* data)
{
    switch (id) {
    case NSUI::NOTIFY_STUDY_THUMBNAILS_READY:
        if (data == nullptr) {
            return;
        }
        if (!_loaded) {
            // Kept beyond this call, so it needs its own reference; onStudiesLoaded() releases it
            // after the replay, or leave() if the load never ends.
            data->retain();
            _pending.push_back(data);
            return;
        }
        mergeRecord(data);
        return;
    case NSUI::NOTIFY_STUDY_ROW_CHANGED:
        if (data != nullptr) {
            showThumbnails(data->getStringValue());
        }
        return;
    case NSUI::NOTIFY_PATIENT_ROW_CHANGED:
        // Other patients' changes are ignored. For this one the tables and thumbnails are emptied,
        // and nothing is requested again from here.
        if (data != nullptr && !_patientID.empty() && data->getStringValue() == _patientID) {
            if (_studyTable != nullptr) {
                _studyTable->removeAllRows();
            }
            if (_protocolStrip != nullptr) {
                _protocolStrip->removeAllRows();
            }
            hideThumbnails();
            _shownFolder.clear();
        }
        return;
    case NSUI::NOTIFY_CAPTURE_SAVED:
    case NSUI::CMD_FAVORITE_SAVED:
        setFavoriteBadge(-1);
        return;
    default:
        return;
    }
}

// Fills in just the IDs. The series ID has to be there already, because onSeriesLoaded() finds the
// row by it to add the rest.
studyList::listObject* studyList::newSeriesRow(const std::string& seriesID, const std::string& patientID)
{
    listObject* row = listObject::create();
    row->kind = listObject::kSeries;
    row->seriesID = seriesID;
    row->patientID = patientID;
    return row;
}

// Brings one stored record into the table. A series already below its study gets a new image
// count; a new series of a known study goes directly under the header; otherwise a new header and
// series are put at the top. Records of other patients are dropped.
void studyList::mergeRecord(NSUI::NSNotificationData* data)
{
    const std::string& json = data->getStringValue();
    const std::string patientID = NSUI::UIJson::getString(json, "patientID");
    if (patientID != _patientID || _studyTable == nullptr) {
        return;
    }
    const std::string studyID = NSUI::UIJson::getString(json, "studyID");
    const std::string seriesID = NSUI::UIJson::getString(json, "seriesID");
    // The cast is unchecked: whoever posts this notification must attach an NSDBDataModel or
    // nothing as user data. A null model is allowed and leaves a new row with its IDs alone.
    const auto* model = static_cast<const NSUI::NSDBDataModel*>(data->getUserData());
    int study = -1;
    int series = -1;
    const int count = _studyTable->getRowCount();
    // Stops as soon as both rows are found; -1 afterwards means that the row is not in the table.
    for (int i = 0; i < count && (study < 0 || series < 0); ++i) {
        listObject* row = rowAt(i);
        if (study < 0 && row->isStudy() && row->studyID == studyID) {
            study = i;
        } else if (series < 0 && row->isSeries() && row->seriesID == seriesID) {
            series = i;
        }
    }
    if (study >= 0 && series > study) {
        listObject* row = rowAt(series);
        if (model != nullptr && model->getRowCount() > 0) {
            row->imageNumber = toInt(model->getValue(0, 4));
        }
        _studyTable->refreshRowForData(row);
        return;
    }
    if (study >= 0 && series < 0) {
        insertRow(study + 1, newSeriesRow(seriesID, patientID));
        onSeriesLoaded(model);
        return;
    }
    listObject* header = listObject::create();
    header->kind = listObject::kStudy;
    header->studyID = studyID;
    header->patientID = patientID;
    header->studyIDHospital = NSUI::UIJson::getString(json, "studyIDHospital");
    header->studyDate = NSUI::UIJson::getString(json, "studyDate");
    header->studyDesc = NSUI::UIJson::getString(json, "studyDesc");
    insertRow(0, header);
    insertRow(1, newSeriesRow(seriesID, patientID));
    onSeriesLoaded(model);
}

// Copies the model's first row into the table row with the same series ID and redraws it. Nothing
// happens if the model is empty or no row matches.
void studyList::onSeriesLoaded(const NSUI::NSDBDataModel* model)
{
    if (model == nullptr || model->getRowCount() < 1 || _studyTable == nullptr) {
        return;
    }
    const std::string seriesID = model->getValue(0, 0);
    for (int i = 0; i < _studyTable->getRowCount(); ++i) {
        listObject* row = rowAt(i);
        if (!row->isSeries() || row->seriesID != seriesID) {
            continue;
        }
        row->seriesID = model->getValue(0, 0);
        // This model has no patient ID column, so from here on each index is one lower than in
        // onStudiesLoaded(): the image count is column 4 here and column 5 there.
        row->seriesTime = model->getValue(0, 1);
        row->seriesDesc = model->getValue(0, 2);
        row->folder = model->getValue(0, 3);
        row->imageNumber = toInt(model->getValue(0, 4));
        row->columns = toInt(model->getValue(0, 5));
        row->rows = toInt(model->getValue(0, 6));
        row->hospital = model->getValue(0, 7);
        row->modality = model->getValue(0, 8);
        row->seriesPara = model->getValue(0, 9);
        row->seriesNumber = model->getValue(0, 10);
        _studyTable->refreshRowForData(row);
        return;
    }
}
