/*
 * Runs the send screen, which pairs a list of destinations with a list of transfers. build makes
 * both lists, fills them from the network settings, the neighbour table and the data service, and
 * registers for the notifications that change the rows from then on. send turns the chosen
 * destination and the source given to setSource into a task, and the same object goes into the
 * list and to the data service. The node list starts with this device at index 0 and the typed
 * address at index 1, and online nodes go in right behind them. List delegates, observers and the
 * neighbour request all point back at this screen, so teardown has to cut each of them.
 */
#include "dcmSend.h"

#include "dcmFinder.h"
#include "dcmNodeCell.h"
#include "dcmNodeObject.h"
#include "dcmTaskCell.h"

#include "AppConfig.h"
#include "dataService.h"
#include "dcmGetingObject.h"
#include "dcmNodeAddress.h"
#include "dcmSendingObject.h"
#include "dicomDB.h"
#include "neighborPresence.h"
#include "sniffer.h"
#include "statApplication.h"

#include "NSListView.h"
#include "NSNotificationCenter.h"
#include "NSResponseWindow.h"
#include "NSTableViewCell.h"
#include "NSTableViewMenu.h"
#include "NSTextField.h"
#include "NetworkInfo.h"
#include "NotificationIds.h"
#include "StringUtil.h"
#include "TimeUtil.h"
#include "UILocalConfig.h"

#include "2d/Sprite.h"
#include "studio/CSLoader.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Text.h"

#include <cstdlib>
#include <list>

namespace {

const cocos2d::Color4B kHighlight(255, 255, 0, 55);

constexpr unsigned int kObservedIds[] = {
    NSUI::NOTIFY_DCM_TASK_MESSAGE_0, NSUI::NOTIFY_DCM_TASK_MESSAGE_1, NSUI::NOTIFY_DCM_TASK_MESSAGE_2,
    NSUI::NOTIFY_PEER_ANNOUNCED,     NSUI::NOTIFY_DCM_ECHO_REPLY,     NSUI::NOTIFY_DCM_GET_PROGRESS,
    NSUI::NOTIFY_DCM_GET_ERROR,
};

// The fields of a retrieve's progress text "uid|remaining|completed|failed|warning".
constexpr size_t kProgressFieldCount = 5;

std::string text(const char* key)
{
    return NSUI::getLanguageString(key);
}

dataService* service()
{
    return dataService::getInstance();
}

} // namespace

// ---- Making ---------------------------------------------------------------------

NSUI::NSResponseWindow* dcmSend::createWindow()
{
    dcmSend* screen = dcmSend::create();
    if (screen == nullptr) {
        return nullptr;
    }
    // Finds the panel, so it must run before the panel is handed to the window.
    screen->build();
    return NSUI::NSResponseWindow::openForm(screen, screen->getPanel(), NSUI::NSResponseWindow::EscapeTaker::FORM);
}

dcmSend* dcmSend::create()
{
    auto* screen = new dcmSend();
    if (!screen->init()) {
        delete screen;
        return nullptr;
    }
    screen->autorelease();
    return screen;
}

dcmSend::~dcmSend()
{
    // The lists may outlive this object for a moment (the scene graph lets
    // its children go after this body): they must not call back into it.
    detachLists();
    // Needed again here for a screen that was built but never cleaned up. Asking for an existing
    // centre avoids making a new one while the application shuts down.
    if (NSUI::NSNotificationCenter* center = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        center->removeAllObservers(this);
    }
    // The neighbour answer may still be on its way and its callback holds this pointer, so the
    // listener is withdrawn.
    if (_askedForNodes) {
        if (dataService* data = dataService::getInstanceIfExists()) {
            if (dicomDB* db = data->getDB()) {
                db->removeListener(this);
            }
        }
    }
}

bool dcmSend::init()
{
    if (!cocos2d::Node::init()) {
        return false;
    }
    // Counted when the screen is made, not when it enters the stage.
    if (statApplication* stats = statApplication::getInstanceIfExists()) {
        stats->record(statApplication::EventType::SEND_SCREEN_SHOWN);
    }
    setControlRoot(this);
    _localRowCount = 0;
    _firstEntry = true;
    _sourcePath.clear();
    setName(kNodeName);
    // A missing layout does not fail init: build returns early and both lists stay null, which the
    // send and notification paths check.
    if (cocos2d::Node* panel = cocos2d::CSLoader::createNode(kPanelFile)) {
        panel->setName(kPanelFile);
        addChild(panel);
    }
    return true;
}

void dcmSend::build()
{
    _panel = getChildByName(kPanelFile);
    if (_panel == nullptr) {
        return;
    }
    if (AppConfig* config = AppConfig::getInstanceIfExists()) {
        config->translateNode(_panel, "");
    }
    highlightColor = kHighlight;
    highlightEnabled = true;

    // The order matters. The pointer must be stored before rows go in, because tableCellAtIndex
    // compares tables with it, and the local rows must come before the known nodes, which are
    // placed by _localRowCount.
    _nodeList = replaceWithList("list");
    addLocalRows();
    addKnownNodes();

    _taskList = replaceWithList("sending");
    addTaskRows();

    const auto click = [this](cocos2d::Ref* sender) { onButtonClicked(sender); };
    // This button acts on the selected row, while the one inside the input row acts on that row;
    // onButtonClicked tells them apart by name.
    if (auto* button = dynamic_cast<cocos2d::ui::Button*>(_panel->findChildByName("dcmNode_send"))) {
        button->addClickEventListener(click);
    }
    if (auto* button = dynamic_cast<cocos2d::ui::Button*>(_panel->findChildByName("btn_back"))) {
        button->addClickEventListener(click);
    }
    auto* center = NSUI::NSNotificationCenter::getInstance();
    const auto handler = [this](cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data) {
        onNotification(sender, id, data);
    };
    for (unsigned int id : kObservedIds) {
        // No sender is named, so these arrive whoever posts them.
        center->addObserver(this, nullptr, handler, id);
    }
    // The command carries a row index that has meaning only in this screen's task list, so it is
    // observed with this screen named, just as removeTask posts it.
    center->addObserver(this, this, handler, NSUI::NOTIFY_SEND_TASK_COMMAND);
}

NSUI::NSListView* dcmSend::replaceWithList(const std::string& placeholderName)
{
    cocos2d::Node* placeholder = _panel->getChildByName(placeholderName);
    NSUI::NSListView* list = NSUI::NSListView::create();
    if (placeholder != nullptr) {
        list->setContentSize(placeholder->getContentSize());
        list->setAnchorPoint(placeholder->getAnchorPoint());
        list->setPosition(placeholder->getPosition());
        _panel->addChild(list, placeholder->getLocalZOrder());
        // Comes last, after its geometry and z-order have been read, because removal may free the
        // placeholder.
        placeholder->removeFromParent();
    } else {
        // Without a placeholder the list still exists, though with no size set, so both list
        // pointers are valid once build has passed this point.
        _panel->addChild(list);
    }
    list->setName(placeholderName);
    list->delegate = this;
    // The list is still empty, so no cell is asked for before the caller has stored the returned
    // pointer.
    list->reloadData();
    return list;
}

void dcmSend::addLocalRows()
{
    std::string hostName;
    std::string addresses;
    std::string masks;
    NSUI::getLocalNetworkInfo(hostName, addresses, masks);
    // Takes the first entry of a comma-separated list. With no comma, find gives npos and the
    // whole text is taken; an empty text stays empty.
    const std::string address = addresses.substr(0, addresses.find(','));

    dcmNodeObject* local = dcmNodeObject::create();
    local->appid = "localip";
    local->rowKind = dcmNodeObject::ROW_LOCAL;
    // Keeps this device from being chosen as a destination, as send refuses busy rows.
    local->busy = 1;
    const bool online = !address.empty() && address != "0.0.0.0";
    if (online) {
        local->ip = address + ":" + kServerPort;
        local->name = text("local");
    } else {
        local->ip = text("dicomSendNoWifiPrompt");
        local->name = text("dicomSendCheckWifi");
    }
    // An index of -1 appends. The order of the two insertions fixes the input row at index 1,
    // which send and tableCellTouched rely on.
    _nodeList->insertItem(-1, local);
    // Offline, an address can still be typed: this station, or a node
    // reached through a link the adapter list does not show.
    dcmNodeObject* input = dcmNodeObject::create();
    input->appid = "input";
    input->rowKind = dcmNodeObject::ROW_INPUT;
    // Keeps everything up to and including the last dot, so "a.b.c.d" prefills "a.b.c." and the
    // user types only the final part. Offline the field starts empty.
    input->ip = online ? address.substr(0, address.rfind('.') + 1) : std::string();
    _nodeList->insertItem(-1, input);
    // From here on this is the index at which online nodes are inserted, and the number of rows
    // setInputSendVisible looks through.
    _localRowCount = _nodeList->getRowCount();
}

void dcmSend::addKnownNodes()
{
    // Read on the database's thread: a receive or the start's pass may hold
    // the database for seconds.
    if (dicomDB* db = service()->getDB()) {
        // The result is remembered so that the destructor withdraws the listener only when a
        // request was made.
        _askedForNodes =
            db->requestNeighbors([this](const std::list<neighborRecord>& neighbors) { addKnownNodes(neighbors); }, this);
    }
}

void dcmSend::addKnownNodes(const std::list<neighborRecord>& neighbors)
{
    if (_nodeList == nullptr) {
        return;
    }
    const std::string now = NSUI::getCurrentTimeString();
    for (const neighborRecord& record : neighbors) {
        // A peer may have announced itself while the table was being read. Its row is already
        // there and newer, so the stored record is skipped.
        if (findNodeRow(record.appid) >= 0) {
            continue;
        }
        dcmNodeObject* row = dcmNodeObject::create(record);
        // Each online node goes in right behind the local rows and pushes earlier ones down, while
        // the others are appended. Records A online, B offline, C online end up as C, A, B.
        if (neighborPresence::isOnline(now, row->wifi)) {
            _nodeList->insertItem(_localRowCount, row);
        } else {
            _nodeList->insertItem(-1, row);
        }
    }
}

void dcmSend::addTaskRows()
{
    dataService* data = service();
    // Finished tasks are left out. The rows are the service's own task objects, not copies, so a
    // state set here is the state the service sees.
    for (dcmSendingObject* task : data->getSendList()) {
        if (task->getState() != SEND_STATE_DONE) {
            _taskList->insertItem(-1, task);
        }
    }
    data->refreshGetTasks();
    for (dcmGetingObject* task : data->getGetList()) {
        if (task->getState() != SEND_STATE_DONE) {
            _taskList->insertItem(-1, task);
        }
    }
    // The help picture is made only if no task is pending when the screen is built; send hides it
    // once a task is added.
    if (_taskList->getRowCount() == 0) {
        cocos2d::Sprite* help = cocos2d::Sprite::create(kHelpImage);
        if (help != nullptr) {
            help->setName(kHelpName);
            help->setScale(0.7f);
            help->setAnchorPoint(cocos2d::Vec2(0.5f, 0.5f));
            // Over the middle of the empty list, whatever its anchor.
            const cocos2d::Rect box = _taskList->getBoundingBox();
            // The list and the picture are both children of the panel, so the bounding box is
            // already in the right coordinates.
            help->setPosition(cocos2d::Vec2(box.getMidX(), box.getMidY()));
            _panel->addChild(help, _taskList->getLocalZOrder() + 1);
        }
    }
}

// The values are read when a send starts. A later call affects the following sends and leaves
// queued tasks alone.
void dcmSend::setSource(const std::string& path, const std::string& title)
{
    _sourcePath = path;
    _sourceTitle = title;
}

// ---- Lifecycle -------------------------------------------------------------------

void dcmSend::onEnterTransitionDidFinish()
{
    cocos2d::Node::onEnterTransitionDidFinish();
    // The transition callback comes again on each return to the stage; the flag keeps the start to
    // the first time.
    if (_firstEntry) {
        NSUI::sniffer::getInstance()->start();
        _firstEntry = false;
    }
}

void dcmSend::onExit()
{
    cocos2d::Node::onExit();
    if (statApplication* stats = statApplication::getInstanceIfExists()) {
        stats->record(statApplication::EventType::SEND_SCREEN_LEFT);
    }
}

void dcmSend::cleanup()
{
    // Done before the base class cleans up the children. Nothing registers the observers or
    // delegates again, so a cleaned-up screen no longer reacts even if it is put back on the
    // stage.
    detachLists();
    if (NSUI::NSNotificationCenter* center = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        center->removeAllObservers(this);
    }
    // Leaving was counted by onExit, which runs before every cleanup that
    // follows a stay on the stage: a second row would count it twice.
    cocos2d::Node::cleanup();
}

// The list pointers are kept and only the way back is cut, so running it from cleanup and again
// from the destructor does no harm.
void dcmSend::detachLists()
{
    if (_nodeList != nullptr) {
        _nodeList->delegate = nullptr;
    }
    if (_taskList != nullptr) {
        _taskList->delegate = nullptr;
    }
}

bool dcmSend::onResponseReturn()
{
    close();
    return true;
}

void dcmSend::close()
{
    NSUI::NSResponseWindow::closeForm(this);
}

// ---- Cells -----------------------------------------------------------------------

cocos2d::Size dcmSend::tableCellSizeForIndex(NSUI::NSTableView* table, int, cocos2d::Ref*)
{
    return cocos2d::Size(table->getContentSize().width, kRowHeight);
}

NSUI::NSTableViewCell* dcmSend::tableCellAtIndex(NSUI::NSTableView* table, int index, const cocos2d::Size& size)
{
    // The row is read from rowData further down, so a stale index has to stop here.
    if (index < 0 || index >= static_cast<int>(table->rowData.size())) {
        return nullptr;
    }
    // The cell on show at this index is preferred, then a spare one. Handlers are attached when a
    // cell is created, and a reused cell keeps them.
    NSUI::NSTableViewCell* cell = table->cellAtIndex(index);
    if (cell == nullptr) {
        cell = table->dequeueCell();
    }
    if (table == _nodeList) {
        const auto click = [this](cocos2d::Ref* sender) { onButtonClicked(sender); };
        if (cell == nullptr) {
            cell = dcmNodeCell::create(size, _nodeList->getLocalZOrder() + 1,
                                       [this](cocos2d::Ref* sender) { onInputChanged(sender); });
        }
        // The unchecked cast relies on the node list holding nothing but dcmNodeObject rows.
        // Whoever inserts rows must keep to that.
        dcmNodeCell::fill(cell, static_cast<dcmNodeObject*>(table->rowData[index]), size, click);
    } else {
        if (cell == nullptr) {
            cell = dcmTaskCell::create(size, _taskList->getLocalZOrder() + 1,
                                       [this](cocos2d::Ref* sender) { onButtonClicked(sender); });
        }
        // In the same way, the task list may hold only dcmTask objects, sends and retrieves alike.
        dcmTaskCell::fill(cell, static_cast<dcmTask*>(table->rowData[index]));
    }
    return cell;
}

void dcmSend::tableCellLeftMenu(NSUI::NSTableView* table, NSUI::NSTableViewMenu* menu)
{
    // Destinations have no side menu, so an empty one is hidden.
    if (table != _taskList) {
        menu->setVisible(false);
        return;
    }
    // The entry's name, "del", is what onButtonClicked uses to recognise a removal.
    menu->fillFromLayout(kTaskMenuFile, {"del"}, [this](cocos2d::Ref* sender) { onButtonClicked(sender); }, nullptr);
}

void dcmSend::tableCellTouched(NSUI::NSTableView* table, NSUI::NSTableViewCell* cell, const cocos2d::Vec2&)
{
    // Index 1 is the input row: touching it leaves its send button as it is, while a touch
    // elsewhere, or one with no cell, hides the button.
    if (table == _nodeList && cell != nullptr && cell->getIndex() == 1) {
        return;
    }
    setInputSendVisible(false);
}

void dcmSend::setInputSendVisible(bool visible)
{
    // The button sits in the input row, so looking through the local rows is enough. A row with no
    // cell at the moment is skipped; fill hides the button when the row gets one again.
    for (int index = 0; index < _localRowCount && _nodeList != nullptr; ++index) {
        if (NSUI::NSTableViewCell* cell = _nodeList->cellAtIndex(index)) {
            if (cocos2d::Node* button = cell->getChildByName(kInputSendName)) {
                button->setVisible(visible);
            }
        }
    }
}

// ---- Input and buttons ------------------------------------------------------------

void dcmSend::onInputChanged(cocos2d::Ref* sender)
{
    auto* field = dynamic_cast<NSUI::NSTextField*>(sender);
    auto* row = field != nullptr ? dynamic_cast<dcmNodeObject*>(field->getUserObject()) : nullptr;
    // A reused cell's field may be attached to a row of another kind, and its events must not
    // overwrite that row's address.
    if (row == nullptr || row->rowKind != dcmNodeObject::ROW_INPUT) {
        return;
    }
    // The whole text is taken first and then split at the colon: "host:104" leaves "host" as ip
    // and "104" as port, while plain "host" keeps the port the row already had.
    row->ip = field->getString();
    std::vector<std::string> parts;
    NSUI::splitString(row->ip, ":", parts);
    // "ip:" on the way to a new port is no port yet: the last one stays.
    if (parts.size() == 2 && !parts[0].empty() && !parts[1].empty()) {
        row->ip = parts[0];
        row->port = parts[1];
    }
    // send marks the row busy once it has been used, so editing the address is what allows the
    // next send.
    row->busy = 0;
    // The field and the button are both children of the cell, so the button is looked up through
    // the field's parent.
    if (cocos2d::Node* button = field->getParent()->getChildByName(kInputSendName)) {
        button->setVisible(true);
    }
}

void dcmSend::onButtonClicked(cocos2d::Ref* sender)
{
    auto* node = dynamic_cast<cocos2d::Node*>(sender);
    if (node == nullptr) {
        return;
    }
    // Buttons from the panel, the cells and the side menu all arrive here and are told apart by
    // node name, so renaming one in a layout silently disables it.
    const std::string& name = node->getName();
    if (name == "btn_back") {
        close();
    } else if (name == "dcmNode_send" || name == kInputSendName) {
        send(name == kInputSendName);
    } else if (name == "dcmNodeSend_retry") {
        // The retry button carries its task as user object, whereas "del" carries the cell. A
        // wrong type casts to null, and both methods return on null.
        retry(dynamic_cast<dcmTask*>(node->getUserObject()));
    } else if (name == "del") {
        removeTask(dynamic_cast<cocos2d::Node*>(node->getUserObject()));
    }
}

void dcmSend::send(bool fromInputRow)
{
    if (_nodeList == nullptr || _taskList == nullptr) {
        return;
    }
    // The input row's own button stands for that row, selected or not.
    if (fromInputRow && _localRowCount > 1) {
        _nodeList->selectRow(1);
    }
    NSUI::NSTableViewCell* selected = _nodeList->getSelectedCell();
    // With nothing selected the index is -1 and row stays null, which is reported below.
    const int64_t index = selected != nullptr ? selected->getIndex() : -1;
    dcmNodeObject* row = index >= 0 && index < static_cast<int64_t>(_nodeList->rowData.size())
                             ? static_cast<dcmNodeObject*>(_nodeList->rowData[static_cast<size_t>(index)])
                             : nullptr;
    if (_sourcePath.empty()) {
        say("Please choose a patient or series, and open again.");
        return;
    }
    if (row == nullptr) {
        say("Choose a destination");
        return;
    }
    // Busy marks this device's own row and any row already used for a task here. The click is then
    // ignored without a message.
    if (row->busy != 0) {
        return;
    }
    // The text may hold a title as well as a host. Without one, the title stored for this host and
    // port is joined on; a text with a title is used unchanged. The result is also what the
    // duplicate check compares.
    const dcmSDK::dcmNodeAddress address = dcmSDK::dcmNodeAddress::parse(row->ip);
    // Only a typed address is checked; rows from the table or the network are taken as they are.
    if (row->rowKind == dcmNodeObject::ROW_INPUT && !NSUI::isValidIPAddress(address.host)) {
        say(text("UnvalidIP"));
        return;
    }
    // A node queried before is called by the title the query used.
    const std::string destination =
        address.title.empty()
            ? dcmSDK::dcmNodeAddress::join(dcmFinder::getStoredTitle(address.host, row->port), address.host)
            : row->ip;
    row->busy = 1;
    for (size_t i = 0; i < _taskList->rowData.size(); ++i) {
        auto* task = dynamic_cast<dcmSendingObject*>(_taskList->rowData[i]);
        // Same destination, port and source means the transfer is already listed, whatever its
        // state, so its row is selected and no second task is queued.
        if (task != nullptr && task->ip == destination && task->port == row->port &&
            task->sourcePath == _sourcePath) {
            _taskList->selectRow(static_cast<int>(i));
            return;
        }
    }
    dcmSendingObject* task = dcmSendingObject::create();
    task->ip = destination;
    task->port = row->port;
    task->nodeName = row->name;
    task->sourcePath = _sourcePath;
    task->title = _sourceTitle;
    // Title, address and state are all set before the service gets the task, because a waiting
    // task is one it may start.
    task->setState(SEND_STATE_WAITING);
    _taskList->insertItem(-1, task);
    service()->addSendTask(task);
    showHelp(false);
}

void dcmSend::retry(dcmTask* task)
{
    if (task == nullptr) {
        return;
    }
    if (task->getKind() == dcmTask::Kind::SEND) {
        // For a send no new task is made: putting the same object back to waiting is the whole
        // request.
        task->setState(SEND_STATE_WAITING);
        task->setProgress(0.0f);
        refreshTask(task);
        return;
    }
    // Any kind other than SEND is taken to be a retrieve, which the cast relies on.
    auto* get = static_cast<dcmGetingObject*>(task);
    get->setProgress(0.0f);
    get->setState(SEND_STATE_WAITING);
    refreshTask(get);
    // The row keeps this object; the library queues a new task under its key.
    get->retain();
    // The service may give up its reference here. The extra retain keeps the object alive, because
    // f refers to fields inside it until the new request has been made.
    service()->removeGetTask(get);
    const auto& f = get->getFields();
    service()->getRetriever().getSeriesByUID(f[0].c_str(), f[1].c_str(), f[2].c_str(), f[3].c_str(), f[4].c_str(),
                                             f[5].c_str(), f[6].c_str(), f[7].c_str(), f[8].c_str(), f[9].c_str());
    get->release();
}

void dcmSend::removeTask(cocos2d::Node* cellNode)
{
    auto* cell = dynamic_cast<NSUI::NSTableViewCell*>(cellNode);
    if (cell == nullptr || _taskList == nullptr) {
        return;
    }
    // The index is read at the moment of the click and checked against the rows, since the list
    // changes as tasks come and go.
    const int64_t index = cell->getIndex();
    if (index < 0 || index >= static_cast<int64_t>(_taskList->rowData.size())) {
        return;
    }
    auto* task = static_cast<dcmTask*>(_taskList->rowData[static_cast<size_t>(index)]);
    if (task->getKind() == dcmTask::Kind::SEND) {
        // A send in progress stays in the list; the user gets a message instead.
        if (task->getState() == SEND_STATE_SENDING) {
            say(text("dcm_sending_msg"));
            return;
        }
        // The removal is posted to the queue and not done inside this click. onSendTaskCommand
        // receives the index and checks it again, as rows may have changed in between.
        NSUI::NSNotificationCenter::getInstance()->postIntNotification(nullptr, NSUI::NOTIFY_SEND_TASK_COMMAND,
                                                                       static_cast<int>(index), this, NSUI::kFrameQueue);
        return;
    }
    if (task->getState() == SEND_STATE_SENDING) {
        say("The downloading task can not be removed.");
        return;
    }
    // The list still holds its own reference to the task, so the object lasts until removeRow.
    service()->removeGetTask(static_cast<dcmGetingObject*>(task));
    // The menu belongs to the cell, so it is closed before the row goes away.
    _taskList->closeCellMenu(true);
    _taskList->removeRow(static_cast<int>(index));
}

// ---- Notifications ----------------------------------------------------------------

void dcmSend::onNotification(cocos2d::Ref*, unsigned int id, NSUI::NSNotificationData* data)
{
    // The handlers below use both lists without checking them again.
    if (data == nullptr || _nodeList == nullptr || _taskList == nullptr) {
        return;
    }
    switch (id) {
    case NSUI::NOTIFY_SEND_TASK_COMMAND:
        onSendTaskCommand(data->getIntValue());
        break;
    case NSUI::NOTIFY_DCM_TASK_MESSAGE_0:
        updateSendTask(data->getUintValue(), SEND_STATE_SENDING, data->getFloatValue(), true);
        break;
    case NSUI::NOTIFY_DCM_TASK_MESSAGE_1:
        updateSendTask(data->getUintValue(), SEND_STATE_DONE, 100.0f, true);
        break;
    case NSUI::NOTIFY_DCM_TASK_MESSAGE_2:
        // Progress is left alone on failure, so the row keeps showing how far the send got.
        updateSendTask(data->getUintValue(), SEND_STATE_FAILED, 0.0f, false);
        break;
    case NSUI::NOTIFY_DCM_GET_PROGRESS:
        onGetProgress(data->getStringValue());
        break;
    case NSUI::NOTIFY_DCM_GET_ERROR:
        onGetError(data->getStringValue());
        break;
    case NSUI::NOTIFY_PEER_ANNOUNCED:
        onPeerAnnounced(data->getStringValue());
        break;
    case NSUI::NOTIFY_DCM_ECHO_REPLY:
        onEchoReply(data->getStringValue());
        break;
    default:
        break;
    }
}

void dcmSend::onSendTaskCommand(int index)
{
    if (index < 0 || index >= static_cast<int>(_taskList->rowData.size())) {
        return;
    }
    // The row at this index may have become a retrieve by now, and those are not removed this way.
    auto* task = dynamic_cast<dcmSendingObject*>(_taskList->rowData[static_cast<size_t>(index)]);
    if (task == nullptr) {
        return;
    }
    // Done is what keeps the data service from starting it.
    task->setState(SEND_STATE_DONE);
    _taskList->closeCellMenu(true);
    _taskList->removeRow(index);
}

void dcmSend::updateSendTask(unsigned int taskId, int state, float progress, bool setProgress)
{
    // Tasks are matched by their reference id, the number the notification carries. An id with no
    // row is ignored, for instance after its row was removed.
    for (cocos2d::Ref* item : _taskList->rowData) {
        auto* task = dynamic_cast<dcmSendingObject*>(item);
        if (task != nullptr && task->getRefID() == taskId) {
            if (setProgress) {
                task->setProgress(progress);
            }
            task->setState(state);
            refreshTask(task);
            return;
        }
    }
}

dcmGetingObject* dcmSend::findGetTask(const std::string& key) const
{
    for (cocos2d::Ref* item : _taskList->rowData) {
        auto* task = dynamic_cast<dcmGetingObject*>(item);
        if (task != nullptr && task->getKey() == key) {
            return task;
        }
    }
    return nullptr;
}

void dcmSend::onGetProgress(const std::string& progressText)
{
    std::vector<std::string> fields;
    NSUI::splitString(progressText, "|", fields);
    // A text with any other number of parts is dropped whole, so the indexes below are valid.
    if (fields.size() != kProgressFieldCount) {
        return;
    }
    dcmGetingObject* task = findGetTask(fields[0]);
    if (task == nullptr) {
        return;
    }
    const int remaining = std::atoi(fields[1].c_str());
    // The total is the sum of all four counts: "uid|6|3|1|0" gives 10, of which 4 are dealt with,
    // so progress becomes 40.
    const int total = remaining + std::atoi(fields[2].c_str()) + std::atoi(fields[3].c_str()) +
                      std::atoi(fields[4].c_str());
    // Compared as text, because atoi would also turn an empty or unreadable count into 0 and end
    // the retrieve too early.
    if (fields[1] == "0") {
        // One failed or warned item is enough to mark the whole retrieve as failed: "uid|0|9|0|1"
        // fails although nine completed.
        const bool failed = std::atoi(fields[3].c_str()) != 0 || std::atoi(fields[4].c_str()) != 0;
        task->setState(failed ? SEND_STATE_FAILED : SEND_STATE_DONE);
    } else {
        task->setProgress(total > 0 ? static_cast<float>(total - remaining) * 100.0f / static_cast<float>(total) : 0.0f);
        // The total text is written when the task changes to sending, so once per run; a retry
        // sets the task back to waiting and it is written anew.
        if (task->getState() != SEND_STATE_SENDING) {
            task->setState(SEND_STATE_SENDING);
            task->total = NSUI::formatString("%i", total);
        }
    }
    refreshTask(task);
}

void dcmSend::onGetError(const std::string& errorText)
{
    std::vector<std::string> fields;
    NSUI::splitString(errorText, ",", fields);
    // The count must match exactly, as the key is then taken by its position.
    if (fields.size() != dcmGetingObject::kFieldCount) {
        return;
    }
    if (dcmGetingObject* task = findGetTask(fields[dcmGetingObject::kKeyField])) {
        task->setState(SEND_STATE_FAILED);
        refreshTask(task);
    }
}

// Searches the local rows too; their appids are "localip" and "input". Gives -1 when nothing
// matches.
int dcmSend::findNodeRow(const std::string& appid) const
{
    for (size_t i = 0; i < _nodeList->rowData.size(); ++i) {
        auto* row = static_cast<dcmNodeObject*>(_nodeList->rowData[i]);
        if (row->appid == appid) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void dcmSend::onPeerAnnounced(const std::string& json)
{
    // Announcements without an appid all fall back to "5" and so share one row.
    const std::string appid = getStringWithDefault(json, "appid", "5");
    const std::string device = getStringWithDefault(json, "device", "5");
    const std::string name = getString(json, "name");
    const std::string ip = getString(json, "ip");
    if (ip.empty()) {
        return;
    }
    const std::string now = NSUI::getCurrentTimeString();
    const int index = findNodeRow(appid);
    if (index >= 0) {
        auto* row = static_cast<dcmNodeObject*>(_nodeList->rowData[static_cast<size_t>(index)]);
        // A row still counted as online is updated where it stands. One that had gone quiet is
        // removed, and a new row goes in at the top of the nodes.
        if (neighborPresence::isOnline(now, row->wifi)) {
            row->name = name;
            row->wifi = now;
            row->device = std::atoi(device.c_str());
            row->ip = ip;
            row->port = kServerPort;
            _nodeList->refreshRowForData(row);
            return;
        }
        _nodeList->removeRow(index);
    }
    dcmNodeObject* row = dcmNodeObject::create();
    row->appid = appid;
    row->ip = ip;
    row->port = kServerPort;
    row->name = name;
    row->wifi = now;
    row->device = std::atoi(device.c_str());
    row->saveType = 3;
    insertOnlineNode(row);
}

void dcmSend::onEchoReply(const std::string& json)
{
    const int ok = getInt(json, "ok", 0);
    const std::string appid = getString(json, "appid");
    const std::string name = getString(json, "name");
    const std::string port = getString(json, "port");
    const std::string ip = getString(json, "ip");
    if (ip.empty()) {
        return;
    }
    std::string stamp = NSUI::getCurrentTimeString();
    // The first ten characters are the date, so "YYYY-MM-DD hh:mm:ss" becomes "YYYY-MM-DD
    // 00:00:00".
    if (ok != 1) {
        // Midnight of today: the node shows as not seen lately.
        stamp = stamp.substr(0, 10) + " 00:00:00";
    }
    const int index = findNodeRow(appid);
    // An existing row is updated in place whether the echo succeeded or not; the stamp alone
    // carries the difference.
    if (index >= 0) {
        auto* row = static_cast<dcmNodeObject*>(_nodeList->rowData[static_cast<size_t>(index)]);
        row->name = name;
        row->wifi = stamp;
        row->ip = ip;
        row->port = port;
        row->device = dcmNodeObject::kDeviceDicomNode;
        _nodeList->refreshRowForData(row);
        return;
    }
    // A failed echo does not add a row for a node that is not listed.
    if (ok == 0) {
        return;
    }
    dcmNodeObject* row = dcmNodeObject::create();
    row->appid = appid;
    row->ip = ip;
    row->port = port;
    row->name = name;
    row->wifi = stamp;
    row->device = dcmNodeObject::kDeviceDicomNode;
    row->saveType = 3;
    insertOnlineNode(row);
}

// Places the row directly behind the local ones and above the nodes already listed. _localRowCount
// must be set by then, or the row would land among the local rows.
void dcmSend::insertOnlineNode(dcmNodeObject* row)
{
    _nodeList->insertItem(_localRowCount, row);
}

// Compares object identity, not keys or ids, so an equal task in another object does not match.
int dcmSend::findTaskRow(cocos2d::Ref* task) const
{
    for (size_t i = 0; i < _taskList->rowData.size(); ++i) {
        if (_taskList->rowData[i] == task) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void dcmSend::refreshTask(dcmTask* task)
{
    // A task that has left the list is skipped, so callers may pass one without checking.
    if (_taskList != nullptr && findTaskRow(task) >= 0) {
        _taskList->refreshRowForData(task);
    }
}

void dcmSend::showHelp(bool visible)
{
    // The picture exists only when the list was empty at the start, so finding none is normal.
    if (cocos2d::Node* help = _panel != nullptr ? _panel->getChildByName(kHelpName) : nullptr) {
        help->setVisible(visible);
    }
}

void dcmSend::say(const std::string& message)
{
    showMessage(message, kMessageSeconds);
}
