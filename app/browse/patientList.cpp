/*
 * Shows the store's patients as table rows and keeps them in step with the store while the screen
 * lives. init builds the layout, table and observers; the rows arrive later, when the first
 * entry's request answers through onPatients. After that, notifications add to a row or insert
 * one, and a removed series makes the screen ask the database before it drops or refills a row.
 * Touches and buttons find their row by index and open a scene, a window or the study list beside
 * the table. Callbacks hold a bare this, so leave must detach them before the screen goes.
 */
#include "patientList.h"

#include "AppConfig.h"
#include "login.h"
#include "statApplication.h"

#include "advice.h"
#include "dcmFinder.h"
#include "dcmSend.h"
#include "shareTo.h"

#include "favoriteListPhone.h"
#include "studyList.h"

#include "dataService.h"
#include "dicomDB.h"
#include "importDcm.h"
#include "personNameText.h"

#include "isDcmScan.h"

#include "DebugLog.h"
#include "FileUtil.h"
#include "NSConfirmButton.h"
#include "NSDBDataModel.h"
#include "NSHoverTip.h"
#include "NSListView.h"
#include "NSNotificationCenter.h"
#include "NSResponseWindow.h"
#include "NSRunableThread.h"
#include "NSTableViewCell.h"
#include "NSTableViewMenu.h"
#include "NotificationIds.h"
#include "TextColumns.h"

#include "2d/Scene.h"
#include "base/Console.h"
#include "base/Director.h"
#include "platform/FileUtils.h"
#include "studio/CSLoader.h"
#include "ui/Button.h"
#include "ui/Helper.h"
#include "ui/ImageView.h"
#include "ui/Text.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

const cocos2d::Color4B kHighlight(255, 255, 0, 55);
constexpr float kMenuSideSplit = 0.2f;
constexpr float kMenuOpenThreshold = 0.4f;
constexpr float kMenuSlideTime = 0.5f;
constexpr float kWifiScale = 0.8f;
constexpr float kFavoriteScale = 0.7f;
constexpr float kFavoriteShift = 10.0f;
constexpr int kTopButtonZ = 1000;
constexpr int kDateLength = 16;

// This group is registered as soon as the layout has loaded, even if it has no "list" control. The
// second group needs the table and follows at the end of init.
const unsigned int kFirstObservers[] = {NSUI::NOTIFY_PATIENT_THUMBNAILS_READY, NSUI::NOTIFY_SERIES_REMOVED,
                                        NSUI::NOTIFY_FILE_PICKED, NSUI::NOTIFY_APP_MESSAGE, NSUI::NOTIFY_PEER_COUNT};
const unsigned int kLaterObservers[] = {NSUI::NOTIFY_CAPTURE_SAVED, NSUI::CMD_FAVORITE_SAVED,
                                        NSUI::NOTIFY_LOGIN_CHANGED, NSUI::NOTIFY_IMAGE_DATA_RELEASED};

// The top bar's icons carry no words: each says what it does under the pointer.
const std::pair<const char*, const char*> kIconTips[] = {
    {"importImage", patientList::kImportCaption},
    {"search", "Query a DICOM node"},
    {"wifi", "Send studies to a DICOM node"},
    {"btnFavorite", "Favorites"},
};

// Asks only for an existing service, so a screen torn down after the data service has been
// destroyed does not bring it back. Callers must expect null.
dicomDB* storeDatabase()
{
    dataService* service = dataService::getInstanceIfExists();
    return service != nullptr ? service->getDB() : nullptr;
}

// Text without leading digits, the empty text included, counts as 0. The number must fit an int,
// since atoi does not define the result otherwise.
int toInt(const std::string& text)
{
    return std::atoi(text.c_str());
}

void setText(cocos2d::Node* layout, const char* name, const std::string& text)
{
    // A control that the layout lacks, or that is no text, is passed over, so a layout may leave
    // columns out.
    if (auto* label = dynamic_cast<cocos2d::ui::Text*>(layout->getChildByName(name))) {
        label->setString(text);
    }
}

} // namespace

// ---- Rows ---------------------------------------------------------------------------

patientList::listObject* patientList::listObject::create()
{
    auto* row = new listObject();
    // The row lasts past the current frame only if something retains it, so it has to reach the
    // table within the call that made it.
    row->autorelease();
    return row;
}

std::string patientList::listObject::counts() const
{
    // Two studies with five series and 120 images read "2-5-120".
    return std::to_string(studyNumber) + "-" + std::to_string(seriesNumber) + "-" + std::to_string(imageNumber);
}

// ---- Life -----------------------------------------------------------------------------

cocos2d::Scene* patientList::createScene()
{
    cocos2d::Scene* scene = cocos2d::Scene::create();
    // The scene is returned even when the layer cannot be made, so the caller gets an empty scene
    // and no null.
    if (patientList* layer = create()) {
        scene->addChild(layer);
    }
    return scene;
}

patientList* patientList::create()
{
    auto* layer = new patientList();
    if (!layer->init()) {
        // Not yet autoreleased, so it is deleted directly. The destructor then calls leave on a
        // screen that has neither table nor importer, which is one reason leave tests each
        // pointer.
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool patientList::init()
{
    if (!cocos2d::Layer::init()) {
        return false;
    }
    if (statApplication* stats = statApplication::getInstanceIfExists()) {
        stats->record(statApplication::EventType::PATIENT_LIST_SHOWN);
    }
    setControlRoot(this);
    auto* files = cocos2d::FileUtils::getInstance();
    _resourceFolder = files->getWritablePath() + kResourceFolder;
    _importer = importDcm::create();
    // This reference is given back in leave, after the importer's destroy.
    CC_SAFE_RETAIN(_importer);
    _firstEntry = true;

    // The screen opens the store: the data service starts with it.
    dicomDB* db = dataService::getInstance()->getDB();
    // Rows keep their folders relative to this root; sharing, sending and deleting put it in front
    // again. Without a database it is empty.
    _storeRoot = db != nullptr ? db->getRootFolder() : std::string();
    if (_importer != nullptr) {
        _importer->setStoreRoot(_storeRoot);
    }

    cocos2d::Node* root = cocos2d::CSLoader::createNode(kLayoutFile);
    // A missing layout does not fail init: the screen stays up without controls or rows. The row
    // methods therefore test _table, and findControl tests _root.
    if (root == nullptr) {
        cocos2d::log("patientList: no layout \"%s\"", kLayoutFile);
        return true;
    }
    if (cocos2d::Node* appName = root->findChildByName("appName")) {
        appName->removeFromParent();
    }
    const cocos2d::Size window = cocos2d::Director::getInstance()->getWinSize();
    root->setContentSize(window);
    if (AppConfig* config = AppConfig::getInstanceIfExists()) {
        config->translateNode(root, "");
    }
    // Comes after the root has the window's size, because it places the controls for the size the
    // root has at this moment.
    cocos2d::ui::Helper::doLayout(root);
    addChild(root);
    _root = root;

    auto* centre = NSUI::NSNotificationCenter::getInstance();
    // One handler serves both observer groups. It holds this without a reference, so it is valid
    // only until leave removes the observers.
    const auto handler = [this](cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data) {
        onNotification(sender, id, data);
    };
    for (unsigned int id : kFirstObservers) {
        centre->addObserver(this, nullptr, handler, id);
    }

    cocos2d::Node* placeholder = root->getChildByName("list");
    if (placeholder == nullptr) {
        return true;
    }
    _table = NSUI::NSListView::create();
    // Added before it is sized: tableSize looks for a banner among the children of the table's
    // parent.
    addChild(_table);
    _table->setContentSize(tableSize());
    _table->setAnchorPoint(cocos2d::Vec2::ZERO);
    _table->setPosition(cocos2d::Vec2::ZERO);
    placeholder->removeFromParent();
    _table->menuSideSplit = kMenuSideSplit;
    _table->menuOpenThreshold = kMenuOpenThreshold;
    _table->menuSlideTime = kMenuSlideTime;
    _table->delegate = this;
    highlightColor = kHighlight;
    highlightEnabled = true;
    _table->reloadData();

    const auto click = [this](cocos2d::Ref* sender) { onButtonClicked(sender); };
    // These names and the two below belong to the layout's own controls. The buttons of a row's
    // menu are wired in tableCellLeftMenu, and both kinds end in onButtonClicked.
    for (const char* name : {"importImage", "logo", "search", "writeAdvice"}) {
        if (auto* button = dynamic_cast<cocos2d::ui::Button*>(findControl(name))) {
            button->setPressedActionEnabled(true);
            button->addClickEventListener(click);
        }
    }
    if (auto* wifi = dynamic_cast<cocos2d::ui::Button*>(findControl("wifi"))) {
        wifi->setScale(kWifiScale);
        wifi->setPressedActionEnabled(true);
        wifi->addClickEventListener(click);
        wifi->setLocalZOrder(kTopButtonZ);
    }
    if (auto* favorite = dynamic_cast<cocos2d::ui::Button*>(findControl("btnFavorite"))) {
        favorite->addClickEventListener(click);
        favorite->setLocalZOrder(kTopButtonZ);
        favorite->setScale(kFavoriteScale);
        // Relative to the place doLayout gave the button, so it has to stay after that call.
        favorite->setPositionX(favorite->getPositionX() - kFavoriteShift);
    }
    for (unsigned int id : kLaterObservers) {
        centre->addObserver(this, nullptr, handler, id);
    }
    for (const auto& [name, text] : kIconTips) {
        NSUI::NSHoverTip::attach(findControl(name), text, this);
    }
    updatePrompt();
    return true;
}

patientList::~patientList()
{
    // cleanup has normally done this already, and the second pass finds the importer gone. For a
    // screen that was never cleaned up, such as one whose init failed, this is the first pass.
    leave();
    waitForThreads();
}

// Cuts the ways back into this object: the table's delegate, the observers, the database's answers
// and the importer. It may run twice and may run during exit, so it checks each pointer and asks
// for existing singletons without creating them.
void patientList::leave()
{
    if (_table != nullptr) {
        _table->delegate = nullptr;
    }
    if (NSUI::NSNotificationCenter* centre = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        centre->removeAllObservers(this);
    }
    // The rows request, a patient lookup and any re-reading of a patient's
    // counts may still answer.
    if (dicomDB* db = storeDatabase()) {
        // The key is the pointer passed as the last argument to requestPatientList and
        // requestPatientExists. A request made without it would not be found here, and its
        // callback could reach a deleted screen.
        db->removeListener(this);
    }
    if (_importer != nullptr) {
        _importer->destroy();
        CC_SAFE_RELEASE_NULL(_importer);
    }
}

void patientList::waitForThreads()
{
    // The unzip threads write into folders this screen named and report to
    // it; it must not go while one still runs. One left behind at quit keeps
    // the screen: the process is ending.
    if (!waitForOneOffThreads()) {
        retain();
    }
}

void patientList::cleanup()
{
    // The base class first stops the actions and timers of this node and its children, so none of
    // them runs while the rest is detached.
    cocos2d::Layer::cleanup();
    leave();
    waitForThreads();
}

// Also runs when another scene is pushed over this one. Detaching here would leave the list deaf
// after the user comes back, so that work belongs to cleanup.
void patientList::onExit()
{
    cocos2d::Layer::onExit();
    if (statApplication* stats = statApplication::getInstanceIfExists()) {
        stats->record(statApplication::EventType::PATIENT_LIST_LEFT);
    }
}

void patientList::onEnterTransitionDidFinish()
{
    cocos2d::Layer::onEnterTransitionDidFinish();
    // This runs again on each return from a pushed scene. The rows are still there then, and only
    // the favourites badge is read anew.
    if (!_firstEntry) {
        setFavoriteBadgeFromStore();
        return;
    }
    firstEntry();
}

void patientList::firstEntry()
{
    updateLoginImage();
    if (dicomDB* db = storeDatabase()) {
        if (db->isOpen()) {
            // The answer comes to onPatients later; the steps below do not wait for it. If the
            // store is not open nothing is asked, and the list starts without stored patients.
            db->requestPatientList([this](NSUI::NSDBDataModel* result) { onPatients(result); }, this);
        }
    }
    importExample();
    isImageSDK::isDcmScan::clearOldBuffers();
    removeUnzipLeftovers();
    unpackScripts();
    // From here on a return to the screen skips the request, the example import and the clearing
    // of leftovers.
    _firstEntry = false;
    setFavoriteBadgeFromStore();
}

// ---- Controls -------------------------------------------------------------------------

cocos2d::Node* patientList::findControl(const std::string& name) const
{
    // Null both when no layout was loaded and when it has no such control. The button lookups pass
    // the result through dynamic_cast, which takes null.
    return _root != nullptr ? _root->findChildByName(name) : nullptr;
}

bool patientList::isLarge() const
{
    // Worked out from the window on each call. It decides three things that must agree: the
    // table's width, the width of its cells, and whether studies open beside the list or in a
    // scene of their own.
    return cocos2d::Director::getInstance()->getWinSize().width > kLargeWidth;
}

cocos2d::Size patientList::tableSize() const
{
    const cocos2d::Size window = cocos2d::Director::getInstance()->getWinSize();
    // Before the table has a parent no banner can be found, and the full height below the top bar
    // is used. A hidden banner takes no height either.
    const cocos2d::Node* banner = _table != nullptr && _table->getParent() != nullptr
                                      ? _table->getParent()->getChildByTag(kBannerTag)
                                      : nullptr;
    const float bannerHeight = banner != nullptr && banner->isVisible() ? kBannerHeight : 0.0f;
    // On a large window the table keeps to the left half; openRow puts the study list at half the
    // width to fill the other.
    return cocos2d::Size(isLarge() ? window.width / 2 : window.width, window.height - kTopBarHeight - bannerHeight);
}

// The one handler for the top bar and the row menus. The control's name in the layout chooses the
// branch, so renaming a control there disconnects it without an error.
void patientList::onButtonClicked(cocos2d::Ref* sender)
{
    auto* widget = dynamic_cast<cocos2d::ui::Widget*>(sender);
    if (widget == nullptr) {
        return;
    }
    const std::string name = widget->getName();
    auto* cell = dynamic_cast<NSUI::NSTableViewCell*>(widget->getUserObject());
    // Only a button whose user object is a table cell belongs to a row. For the others row stays
    // null, and the branches below have to allow for that.
    listObject* row = cell != nullptr ? rowAt(cell->getIndex()) : nullptr;
    if (name == "btnFavorite") {
        if (cocos2d::Scene* scene = favoriteListPhone::createSceneForLayout()) {
            scene->enableAndroidReturnKey(true);
            cocos2d::Director::getInstance()->pushScene(scene);
        }
    } else if (name == "writeAdvice") {
        cocos2d::Director::getInstance()->pushScene(advice::createScene());
    } else if (name == "logo") {
        login::open(this);
    } else if (name == "importImage") {
        chooseImport();
    } else if (name == "share") {
        shareTo* share = shareTo::create();
        addChild(share);
        // The row holds a relative folder, so the store's root goes in front. Without a row the
        // share panel opens with no source.
        if (row != nullptr) {
            share->share(_storeRoot + row->folder, personNameText::display(row->name));
        }
        if (_table != nullptr) {
            _table->closeCellMenu(false);
        }
        if (statApplication* stats = statApplication::getInstanceIfExists()) {
            stats->record(statApplication::EventType::LIST_SHARED);
        }
    } else if (name == "del") {
        // The first press only arms the button: a slip loses no patient.
        if (cell != nullptr && NSUI::NSConfirmButton::press(dynamic_cast<cocos2d::ui::Button*>(widget))) {
            deleteRow(cell->getIndex());
        }
    } else if (name == "search") {
        if (NSUI::NSResponseWindow* window = dcmFinder::createWindow()) {
            addChild(window);
        }
    } else if (name == "send" || name == "wifi") {
        // Both buttons open the same window. From a row's menu it is given that patient's folder
        // as the source; from the top bar it opens without one.
        NSUI::NSResponseWindow* window = dcmSend::createWindow();
        if (window != nullptr) {
            addChild(window);
        }
        if (window != nullptr && row != nullptr) {
            // createWindow returns the surrounding window, so the sender that takes the source is
            // looked up inside it by name.
            if (auto* send = dynamic_cast<dcmSend*>(window->findChildByName(dcmSend::kNodeName))) {
                send->setSource(_storeRoot + row->folder, personNameText::display(row->name));
            }
        }
        if (_table != nullptr) {
            _table->closeCellMenu(false);
        }
    }
}

// Runs for both observer groups. A message whose content is needed is dropped when it brings no
// data; the last cases act on the id alone. The thumbnails message carries a JSON record, the
// removed series only the patient's id.
void patientList::onNotification(cocos2d::Ref*, unsigned int id, NSUI::NSNotificationData* data)
{
    switch (id) {
    case NSUI::NOTIFY_PATIENT_THUMBNAILS_READY:
        if (data != nullptr) {
            mergeRecord(data->getStringValue());
        }
        break;
    case NSUI::NOTIFY_SERIES_REMOVED:
        if (data != nullptr) {
            onSeriesRemoved(data->getStringValue());
        }
        break;
    case NSUI::NOTIFY_FILE_PICKED:
        if (data != nullptr) {
            onArchiveUnpacked(data->getIntValue(), data->getStringValue());
        }
        break;
    case NSUI::NOTIFY_APP_MESSAGE:
        if (data != nullptr) {
            importPath(data->getStringValue());
        }
        break;
    case NSUI::NOTIFY_PEER_COUNT:
        if (data != nullptr) {
            showPeerCount(data->getIntValue());
        }
        break;
    case NSUI::NOTIFY_LOGIN_CHANGED:
        updateLoginImage();
        break;
    case NSUI::NOTIFY_IMAGE_DATA_RELEASED:
        NSUI::showMessageBox(kMemoryMessage, kMemoryMessageSeconds);
        break;
    case NSUI::NOTIFY_CAPTURE_SAVED:
    case NSUI::CMD_FAVORITE_SAVED:
        setFavoriteBadge(-1);
        break;
    default:
        break;
    }
}

// ---- Rows -----------------------------------------------------------------------------

patientList::listObject* patientList::rowAt(int index) const
{
    if (_table == nullptr || index < 0 || index >= static_cast<int>(_table->rowData.size())) {
        return nullptr;
    }
    // The cast is unchecked, so rowData may hold nothing but listObject. The table keeps the row:
    // the pointer must not be used once the row has been removed.
    return static_cast<listObject*>(_table->rowData[static_cast<size_t>(index)]);
}

int patientList::rowCount() const
{
    return _table != nullptr ? static_cast<int>(_table->rowData.size()) : 0;
}

int patientList::indexOfPatient(const std::string& patientID) const
{
    // Bounded by rowCount, so rowAt cannot return null here. Without a table the count is 0 and
    // the answer is -1.
    for (int i = 0; i < rowCount(); ++i) {
        if (rowAt(i)->id == patientID) {
            return i;
        }
    }
    return -1;
}

void patientList::onPatients(NSUI::NSDBDataModel* result)
{
    if (_table == nullptr || result == nullptr) {
        return;
    }
    // New files can be announced before the answer arrives and make their
    // patient's row first. The answer was read after those files were
    // indexed, so its counts stand for them: take them over that row instead
    // of adding the patient a second time.
    std::unordered_map<std::string, int> announced;
    for (int j = 0; j < rowCount(); ++j) {
        // The indexes stay right through the loop below because it refills rows in place and adds
        // none; new rows wait in added. If P7 was announced as row 0 and the answer lists P3 and
        // P7, row 0 is refilled and only P3 is appended.
        announced.emplace(rowAt(j)->id, j);
    }
    std::vector<cocos2d::Ref*> added;
    added.reserve(static_cast<size_t>(result->getRowCount()));
    for (int i = 0; i < result->getRowCount(); ++i) {
        const auto found = announced.find(result->getValue(i, 0));
        const int known = found != announced.end() ? found->second : -1;
        listObject* row = known >= 0 ? rowAt(known) : listObject::create();
        fillRow(*row, *result, i);
        if (known >= 0) {
            _table->refreshRowSize(known);
            continue;
        }
        added.push_back(row);
    }
    // In one go: the table makes cells for the rows in sight only, so the
    // first screen of a long list costs what it shows.
    _table->appendRows(added);
    updatePrompt();
    if (rowCount() > 0) {
        // Acts as a touch at the left edge of the first row. On a large window any point opens a
        // row, so the first patient's studies appear at once; otherwise the point counts only if
        // it lies in the opening zone at the right.
        tableCellTouched(_table, _table->getItemCell(0), cocos2d::Vec2(1.0f, 1.0f));
    }
}

// The column numbers are an agreement with the query behind requestPatientList: a change there has
// to be made here too. Values replace what the row held, counts included, while newFiles is left
// alone, so a refilled row keeps its mark.
void patientList::fillRow(listObject& row, const NSUI::NSDBDataModel& rows, int index)
{
    row.id = rows.getValue(index, 0);
    row.patientIDHospital = rows.getValue(index, 1);
    row.name = rows.getValue(index, 2);
    row.birthday = rows.getValue(index, 3);
    row.sex = rows.getValue(index, 4);
    // Keeps at most 16 characters; a shorter or empty text is taken whole.
    row.seriesDate = rows.getValue(index, 5).substr(0, kDateLength);
    row.desc = rows.getValue(index, 6);
    // Goes up two levels, from patient/study/series to the patient's folder. deleteRow walks down
    // the same two levels.
    row.folder = NSUI::getParentPath(NSUI::getParentPath(rows.getValue(index, 7)));
    row.studyNumber = toInt(rows.getValue(index, 8));
    row.seriesNumber = toInt(rows.getValue(index, 9));
    row.imageNumber = toInt(rows.getValue(index, 10));
}

void patientList::onSeriesRemoved(const std::string& patientID)
{
    // A patient that is not listed needs no query.
    if (_table == nullptr || indexOfPatient(patientID) < 0) {
        return;
    }
    dicomDB* db = storeDatabase();
    if (db == nullptr) {
        return;
    }
    // Looked up on the database's thread: a receive or the start's pass may
    // hold the database for seconds.
    db->requestPatientExists(
        patientID,
        [this, patientID](bool exists) {
            // Looked up again, because rows may have been inserted or removed while the database
            // was answering; an index from before the request could name another patient.
            const int index = _table == nullptr ? -1 : indexOfPatient(patientID);
            if (index < 0) {
                return;
            }
            if (!exists) {
                _table->removeItem(rowAt(index));
                updatePrompt();
                return;
            }
            // The patient keeps other series: its counts and shown series
            // are read again, as a new screen would read them.
            if (dicomDB* store = storeDatabase()) {
                // The request reads the whole list, so the id travels with the callback and
                // onPatientReread picks out the one patient.
                store->requestPatientList(
                    [this, patientID](NSUI::NSDBDataModel* result) { onPatientReread(result, patientID); }, this);
            }
        },
        this);
}

// Replaces one row's values with those of a fresh answer. A patient missing from the answer keeps
// the row as it is; only the existence check in onSeriesRemoved takes a row away.
void patientList::onPatientReread(NSUI::NSDBDataModel* result, const std::string& patientID)
{
    if (_table == nullptr || result == nullptr) {
        return;
    }
    for (int i = 0; i < result->getRowCount(); ++i) {
        if (result->getValue(i, 0) != patientID) {
            continue;
        }
        for (int j = 0; j < rowCount(); ++j) {
            if (rowAt(j)->id == patientID) {
                fillRow(*rowAt(j), *result, i);
                _table->refreshRowSize(j);
                return;
            }
        }
        // The patient is in the store but its row has gone since the request was made. It is not
        // added again.
        return;
    }
}

// Takes in a record of newly stored files. Unlike the database's answer, its counts are increments
// for a patient already listed and starting values for a new one.
void patientList::mergeRecord(const std::string& json)
{
    if (_table == nullptr) {
        return;
    }
    const std::string patientID = getString(json, "patientID");
    for (int i = 0; i < rowCount(); ++i) {
        listObject* row = rowAt(i);
        if (row->id != patientID) {
            continue;
        }
        row->seriesDate = getString(json, "updateTime").substr(0, kDateLength);
        // Added, not assigned: a row showing 10 images that gets a record with 4 shows 14.
        // Handling the same record twice would count its files twice.
        row->studyNumber += toInt(getString(json, "studyNumber"));
        row->seriesNumber += toInt(getString(json, "seriesNumber"));
        row->imageNumber += toInt(getString(json, "imageNumber"));
        row->newFiles = true;
        _table->refreshRowSize(i);
        return;
    }
    listObject* row = listObject::create();
    row->id = patientID;
    row->name = getString(json, "name");
    row->patientIDHospital = getString(json, "patientIDHospital");
    row->birthday = getString(json, "birthday");
    row->sex = getString(json, "sex");
    row->seriesDate = getString(json, "updateTime").substr(0, kDateLength);
    row->desc = getString(json, "studyDesc");
    row->studyNumber = toInt(getString(json, "studyNumber"));
    row->seriesNumber = toInt(getString(json, "seriesNumber"));
    row->imageNumber = toInt(getString(json, "imageNumber"));
    // The same two steps up as in fillRow, so rows from either source hold the same kind of
    // folder.
    row->folder = NSUI::getParentPath(NSUI::getParentPath(getString(json, "dcmFolder")));
    row->newFiles = true;
    // A new patient goes on top, which moves every other row down by one. An index kept from
    // before this call is out of date.
    _table->insertRow(0, row);
    updatePrompt();
}

cocos2d::Size patientList::tableCellSizeForIndex(NSUI::NSTableView*, int, cocos2d::Ref*)
{
    const float width = getContentSize().width;
    return cocos2d::Size(isLarge() ? width / 2 : width, kRowHeight);
}

NSUI::NSTableViewCell* patientList::tableCellAtIndex(NSUI::NSTableView* table, int index, const cocos2d::Size& size)
{
    listObject* row = rowAt(index);
    // Answers only for its own table and for rows that exist.
    if (row == nullptr || table != _table) {
        return nullptr;
    }
    // Takes the cell already standing at this index, else a spare one, and builds a new one last,
    // so the layout file is loaded only for new cells.
    NSUI::NSTableViewCell* cell = table->cellAtIndex(index);
    if (cell == nullptr) {
        cell = table->dequeueCell();
    }
    if (cell == nullptr) {
        cell = NSUI::NSTableViewCell::create();
        if (cocos2d::Node* layout = cocos2d::CSLoader::createNode(kCellFile)) {
            // The layout gets the row's size before doLayout arranges the columns in it. This
            // happens once, when the cell is built.
            layout->setContentSize(size);
            cocos2d::ui::Helper::doLayout(layout);
            if (AppConfig* config = AppConfig::getInstanceIfExists()) {
                config->translateNode(layout, "");
            }
            cell->addChild(layout, 0, kCellLayoutTag);
        }
    }
    cocos2d::Node* layout = cell->getChildByTag(kCellLayoutTag);
    if (layout == nullptr) {
        return cell;
    }
    // Each field is written on each call, empty ones too, because a reused cell still shows the
    // patient it had before.
    setText(layout, "name", personNameText::display(row->name));
    setText(layout, "id", row->patientIDHospital);
    setText(layout, "birthday", row->birthday);
    setText(layout, "sex", row->sex);
    setText(layout, "seriesDate", row->seriesDate);
    setText(layout, "desc", row->desc);
    setText(layout, "imageNumber", row->counts());
    NSUI::TextColumns::clip(layout);
    if (cocos2d::Node* mark = layout->getChildByName("newFiles")) {
        // Set both ways for the same reason: a reused cell may come with the mark showing.
        mark->setVisible(row->newFiles);
    }
    return cell;
}

void patientList::tableCellLeftMenu(NSUI::NSTableView*, NSUI::NSTableViewMenu* menu)
{
    menu->fillFromLayout(kMenuFile, {"del", "send", "share"}, [this](cocos2d::Ref* sender) { onButtonClicked(sender); },
                         NSUI::UILocalConfig::getLanguageTable());
}

void patientList::tableCellTouched(NSUI::NSTableView* table, NSUI::NSTableViewCell* cell, const cocos2d::Vec2& point)
{
    if (table == nullptr || cell == nullptr) {
        return;
    }
    // The touch and double-touch handlers ask the same question and act on opposite answers, so a
    // row opens by one of them and not by both.
    if (!opensOnTouch(table, point)) {
        return;
    }
    openRow(cell->getIndex());
}

void patientList::tableCellDoubleTouched(NSUI::NSTableView* table, NSUI::NSTableViewCell* cell,
                                         const cocos2d::Vec2& point)
{
    // A touch that opens the row by itself has opened it already.
    if (table == nullptr || cell == nullptr || opensOnTouch(table, point)) {
        return;
    }
    openRow(cell->getIndex());
}

bool patientList::opensOnTouch(NSUI::NSTableView* table, const cocos2d::Vec2& point) const
{
    // The zone's left edge belongs to it: were it 100 wide in a table of 720, a touch at x = 620
    // would open the row and one at 619 would need a double touch.
    return isLarge() || point.x >= table->getContentSize().width - kOpenZoneWidth;
}

void patientList::openRow(int index)
{
    listObject* row = rowAt(index);
    if (row == nullptr) {
        return;
    }
    // Opening the row counts as having seen its files. The refresh brings the change to the cell
    // before another screen covers it.
    row->newFiles = false;
    _table->refreshRowSize(index);
    if (!isLarge()) {
        cocos2d::Scene* scene = studyList::createScene();
        if (auto* studies = dynamic_cast<studyList*>(scene->getChildByTag(studyList::kLayerTag))) {
            studies->setPatient(row->id);
        }
        cocos2d::Director::getInstance()->pushScene(scene);
        return;
    }
    cocos2d::Node* parent = _table->getParent();
    // One embedded list serves all patients: it is found by name beside the table and given the
    // next patient, so nothing is stacked up as rows are touched.
    auto* embedded = dynamic_cast<studyList*>(parent->getChildByName(kEmbeddedName));
    if (embedded != nullptr) {
        embedded->setPatient(row->id);
        return;
    }
    embedded = studyList::create();
    if (embedded == nullptr) {
        return;
    }
    embedded->setName(kEmbeddedName);
    embedded->setContentSize(_table->getContentSize());
    embedded->setAnchorPoint(cocos2d::Vec2::ZERO);
    embedded->setPosition(cocos2d::Vec2(getContentSize().width * 0.5f, 0.0f));
    embedded->setLocalZOrder(_table->getLocalZOrder());
    embedded->buildLayout(true);
    embedded->setPatient(row->id);
    // Joins the table's own parent, where the lookup above searches the next time.
    parent->addChild(embedded);
}

void patientList::deleteRow(int index)
{
    listObject* row = rowAt(index);
    if (row == nullptr) {
        return;
    }
    // Copied, because the row leaves the table at the end of this method while the deletion may
    // still be running.
    const std::string patientID = row->id;
    const std::string folder = _storeRoot + row->folder;
    NSUI::NSNotificationCenter::getInstance()->postStringNotification(this, NSUI::NOTIFY_PATIENT_ROW_CHANGED,
                                                                      patientID, nullptr, NSUI::kBatchQueue);
    // The thread gets its two values as one JSON text, captured by copy. It uses neither the row
    // nor this screen, so it can finish after the screen has gone.
    std::string job;
    setString(job, "patientID", patientID);
    setString(job, "folder", folder);
    if (dicomDB* db = storeDatabase()) {
        // The store owns the thread: its stop waits for the deletion, so
        // the thread never outlives the connection it deletes through.
        NSUI::NSRunableThread::create(
            [db, job](void*) {
                const std::string id = NSUI::UIJson::getString(job, "patientID");
                const std::string patientFolder = NSUI::UIJson::getString(job, "folder");
                std::vector<std::string> studies;
                if (!patientFolder.empty()) {
                    NSUI::getSubDirectories(patientFolder, studies);
                }
                // The first level holds the studies and the second their series; scan buffers are
                // dropped series by series. They are found by listing folders, so this walk has to
                // come before the patient is deleted.
                for (const std::string& study : studies) {
                    std::vector<std::string> series;
                    NSUI::getSubDirectories(study, series);
                    for (const std::string& one : series) {
                        isImageSDK::isDcmScan::removeBuffer(one);
                    }
                }
                db->deletePatient(id);
            },
            nullptr, db, nullptr);
    }
    // The row goes at once, without waiting for the thread, so the list answers immediately
    // however long the deletion takes. It stays after the last use of row.
    _table->removeRow(index);
    updatePrompt();
}
