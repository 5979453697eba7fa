/*
 * Searches a DICOM node for studies and their series, shows both in one flat list and queues
 * retrieves of single series. Requests go out through the data service and return later as
 * notifications, which onNotification hands to the method for each kind. The rows in the list hold
 * the state: requested and downloading are set and cleared there, and buttons are only painted
 * from them, because cells are reused. createWindow must run build after create, since the list,
 * the text fields and _panel do not exist before it.
 */
#include "dcmFinder.h"

#include "formLayout.h"

#include "AppConfig.h"
#include "dataService.h"
#include "dcmNodeAddress.h"
#include "findSeriesRecord.h"
#include "findStudyRecord.h"
#include "personNameText.h"

#include "NSListView.h"
#include "NSNotificationCenter.h"
#include "NSResponseWindow.h"
#include "NSTableViewCell.h"
#include "NSTextField.h"
#include "NotificationIds.h"
#include "StringUtil.h"
#include "UIControlBase.h"
#include "Utf8Prefix.h"

#include "2d/FadeIn.h"
#include "2d/FadeOut.h"
#include "2d/RepeatForever.h"
#include "2d/Sequence.h"
#include "base/Director.h"
#include "platform/FileUtils.h"
#include "studio/CSLoader.h"
#include "ui/Button.h"
#include "ui/Text.h"
#include "ui/TextField.h"

#include <chrono>
#include <thread>
#include <vector>

namespace {

// Each id here needs its case in onNotification; an id without one is delivered and dropped by the
// default branch.
constexpr unsigned int kObservedIds[] = {
    NSUI::NOTIFY_FIND_STUDY_ROW,
    NSUI::NOTIFY_FIND_SERIES_ROW,
    NSUI::NOTIFY_DCM_GET_PROGRESS,
    NSUI::NOTIFY_DCM_GET_FAILED,
};

// The fields of a retrieve's progress text "uid|remaining|completed|failed|warning".
constexpr size_t kProgressFieldCount = 5;
// Length of one fade; a full blink is a fade out and a fade in, so 1 second.
constexpr float kBlinkSeconds = 0.5f;
constexpr int kListZOrder = 100;
constexpr float kListMarginX = 10.0f;
constexpr float kListTopSpace = 115.0f;
const cocos2d::Color3B kFieldTextColour(44, 44, 44);

// Bytes shown of the longer texts; cuts keep whole UTF-8 characters.
constexpr size_t kDescriptionBytes = 30;
constexpr size_t kInstitutionBytes = 30;
// Counted in bytes, not characters: 11 bytes hold eleven ASCII letters but only three characters
// of three bytes each, as a fourth would need 12.
constexpr size_t kPatientNameBytes = 11;
constexpr size_t kPatientIdBytes = 7;
constexpr size_t kStudyIdBytes = 11;

using formLayout::setLabel;

void say(const std::string& text)
{
    NSUI::showMessageBox(text, dcmFinder::kMessageSeconds);
}

} // namespace

// The row comes back autoreleased, so whoever wants it beyond the current frame must retain it.
dcmFinder::listObject* dcmFinder::listObject::create()
{
    auto* row = new listObject();
    row->autorelease();
    return row;
}

// ---- Making ---------------------------------------------------------------------

NSUI::NSResponseWindow* dcmFinder::createWindow()
{
    dcmFinder* screen = dcmFinder::create();
    if (screen == nullptr) {
        return nullptr;
    }
    // build sets _panel, so it has to run before getPanel is read for the window.
    screen->build();
    return NSUI::NSResponseWindow::openForm(screen, screen->getPanel(), NSUI::NSResponseWindow::EscapeTaker::WINDOW);
}

dcmFinder* dcmFinder::create()
{
    auto* screen = new dcmFinder();
    if (!screen->init()) {
        delete screen;
        return nullptr;
    }
    screen->autorelease();
    return screen;
}

dcmFinder::~dcmFinder()
{
    // The list may outlive this object for a moment (the scene graph lets
    // its children go after this body): it must not call back into it.
    if (_list != nullptr) {
        _list->delegate = nullptr;
    }
    // A screen that was dropped without ever getting cleanup is still registered, and the handlers
    // hold a bare this; they must be gone before the object is.
    if (NSUI::NSNotificationCenter* center = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        center->removeAllObservers(this);
    }
}

bool dcmFinder::init()
{
    if (!cocos2d::Node::init()) {
        return false;
    }
    _firstEntry = true;
    setName(kNodeName);
    cocos2d::Node* panel = cocos2d::CSLoader::createNode(kPanelFile);
    if (panel != nullptr) {
        panel->setName(kPanelFile);
        // build works out the list's size from this content size, so the screen has to take over
        // the panel's size here.
        setContentSize(panel->getContentSize());
        addChild(panel);
    }
    auto* center = NSUI::NSNotificationCenter::getInstance();
    // The handler captures this without retaining it, which is why both cleanup and the destructor
    // remove the observers. Notifications may already come in before build has run; onNotification
    // ignores them while _list is null.
    const auto handler = [this](cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data) {
        onNotification(sender, id, data);
    };
    for (unsigned int id : kObservedIds) {
        center->addObserver(this, nullptr, handler, id);
    }
    return true;
}

void dcmFinder::build()
{
    _panel = getChildByName(kPanelFile);
    if (_panel == nullptr) {
        return;
    }
    if (AppConfig* config = AppConfig::getInstanceIfExists()) {
        config->translateNode(_panel, kTranslationPrefix);
    }
    const cocos2d::Size size = getContentSize();
    _list = NSUI::NSListView::create();
    _panel->addChild(_list, kListZOrder);
    _list->setName("list");
    // A panel of 600 by 400 gives a list of 580 by 285 placed at (10, 0): a margin of 10 on both
    // sides and 115 left free above.
    _list->setContentSize(cocos2d::Size(size.width - 2 * kListMarginX, size.height - kListTopSpace));
    _list->setAnchorPoint(cocos2d::Vec2::ZERO);
    _list->setPosition(cocos2d::Vec2(kListMarginX, 0.0f));
    _list->maxAutoScrollSpeed = kMaxFlickSpeed;
    // The delegate is set before reloadData, because the table gets its row sizes and cells from
    // it.
    _list->delegate = this;
    _list->reloadData();

    const auto click = [this](cocos2d::Ref* sender) { onButtonClicked(sender); };
    if (auto* back = dynamic_cast<cocos2d::ui::Button*>(_panel->getChildByName("btn_back"))) {
        back->addClickEventListener(click);
    }
    if (auto* searchButton = dynamic_cast<cocos2d::ui::Button*>(_panel->getChildByName("btnSearch"))) {
        searchButton->setPressedActionEnabled(true);
        searchButton->addClickEventListener(click);
    }
    // From here on getField can find the fields: it casts to NSTextField, so it returns null for a
    // name whose layout widget has not been replaced. The port limit and the stored values below
    // depend on this order.
    replaceTextField("editIP", NSUI::NSTextField::kModeDottedAddress);
    replaceTextField("editPort", NSUI::NSTextField::kModeDigits);
    replaceTextField("editTitle", NSUI::NSTextField::kModeAny);
    replaceTextField("editPatient", NSUI::NSTextField::kModeAny);
    if (NSUI::NSTextField* port = getField("editPort")) {
        // A port has at most five digits; a longer text would wrap out of its row.
        port->maxLengthEnabled = true;
        port->maxLength = kPortDigits;
    }
    const std::pair<const char*, const char*> stored[] = {
        {"editIP", kIpKey}, {"editPort", kPortKey}, {"editTitle", kTitleKey}};
    // An empty or unset value leaves the field untouched, so its initial empty text stays.
    for (const auto& entry : stored) {
        const std::string value = getStringForKey(entry.second, "");
        if (!value.empty()) {
            if (NSUI::NSTextField* field = getField(entry.first)) {
                field->setString(value);
            }
        }
    }
}

// Swaps a text widget of the layout for an NSTextField with the same place, size, anchor, order
// and name, so the rest of the code can look it up under the layout's name. A missing widget is
// skipped, and later reads of that name then give an empty text. _panel must be set.
void dcmFinder::replaceTextField(const std::string& name, int inputMode)
{
    cocos2d::Node* widget = _panel->getChildByName(name);
    if (widget == nullptr) {
        return;
    }
    NSUI::NSTextField* field = NSUI::NSTextField::create("", widget->getContentSize());
    if (field == nullptr) {
        return;
    }
    // The frame goes into the field's parent: the field is placed first.
    _panel->addChild(field, widget->getLocalZOrder());
    field->setPosition(cocos2d::Vec2(widget->getPositionX(), widget->getPositionY() + 2));
    field->setAnchorPoint(widget->getAnchorPoint());
    field->setContentSize(widget->getContentSize());
    field->setZOrder(widget->getLocalZOrder());
    field->textColor = kFieldTextColour;
    // The font size exists only on the engine's text field; a widget of another type leaves the
    // new field's own sizes in place. The cast to int drops fractions, so 18.5 becomes 18.
    if (auto* engineField = dynamic_cast<cocos2d::ui::TextField*>(widget)) {
        field->fontSize = static_cast<int>(engineField->getFontSize());
        field->placeHolderFontSize = field->fontSize;
    }
    field->inputMode = inputMode;
    field->addFrame();
    field->setName(name);
    // Comes last because the widget's geometry and font are read above and removal may destroy it.
    // Until then two children share the name; afterwards a lookup can only find the new field.
    widget->removeFromParent();
}

NSUI::NSTextField* dcmFinder::getField(const std::string& name) const
{
    return _panel != nullptr ? dynamic_cast<NSUI::NSTextField*>(_panel->getChildByName(name)) : nullptr;
}

std::string dcmFinder::fieldText(const std::string& name) const
{
    NSUI::NSTextField* field = getField(name);
    return field != nullptr ? field->getString() : std::string();
}

// ---- Lifecycle -------------------------------------------------------------------

void dcmFinder::onEnterTransitionDidFinish()
{
    cocos2d::Node::onEnterTransitionDidFinish();
    _firstEntry = false;
}

// Cuts the ties through which others could still call this screen: the list's delegate and the
// observers. They are set up only in build and init, so entering a scene again does not restore
// them.
void dcmFinder::cleanup()
{
    if (_list != nullptr) {
        _list->delegate = nullptr;
    }
    // The screen starts no worker of its own, so this returns at once; it
    // stays for a worker that a later change may add.
    if (!waitForOneOffThreads()) {
        retain(); // left behind at quit: the process is ending
    }
    cocos2d::Node::cleanup();
    if (NSUI::NSNotificationCenter* center = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        center->removeAllObservers(this);
    }
}

void dcmFinder::close()
{
    NSUI::NSResponseWindow::closeForm(this);
}

// ---- Buttons ---------------------------------------------------------------------

void dcmFinder::onButtonClicked(cocos2d::Ref* sender)
{
    auto* node = dynamic_cast<cocos2d::Node*>(sender);
    if (node == nullptr) {
        return;
    }
    // This refers to the node's own string. close() may take the node away with the window, so
    // nothing may read the name after a branch has run.
    const std::string& name = node->getName();
    if (name == "btn_back") {
        close();
    } else if (name == "btnSearch") {
        search();
    } else if (name == "btnDownload") {
        download(dynamic_cast<cocos2d::ui::Button*>(node));
    }
}

std::string dcmFinder::getStoredTitle(const std::string& ip, const std::string& port)
{
    // Compares texts, not numbers: a stored port "104" does not match "0104". The empty test is
    // needed because an address that was never stored also reads as "", and two empty texts would
    // otherwise count as the same node.
    if (ip.empty() || ip != getStringForKey(kIpKey, "") || port != getStringForKey(kPortKey, "")) {
        return std::string();
    }
    return getStringForKey(kTitleKey, "");
}

// Checks the input before changing anything, so a refused search keeps the old results and the
// stored node. Answers do not come back through this call; they arrive one by one in onStudy.
void dcmFinder::search()
{
    std::string patient = fieldText("editPatient");
    NSUI::trimRight(patient);
    NSUI::trimLeft(patient);
    // The stars are DICOM wildcards, each matching any run of characters, so " abc " is sent as
    // "*abc*" and finds the text anywhere in the name. An empty field gives "**", which puts no
    // limit on the name.
    patient = "*" + patient + "*";
    const std::string ip = fieldText("editIP");
    const std::string port = fieldText("editPort");
    if (ip.empty() || dcmSDK::dcmNodeAddress::portNumber(port) == 0) {
        say("Check the IP and PORT");
        return;
    }
    const std::string title = fieldText("editTitle");
    if (_list != nullptr) {
        _list->removeAllRows();
    }
    // Stored for two readers: build fills the fields from these keys the next time, and
    // getStoredTitle looks up the title by address and port.
    setStringForKey(kIpKey, ip);
    setStringForKey(kPortKey, port);
    setStringForKey(kTitleKey, title);
    // The typed title is the called one: an archive that checks it refuses
    // any other. Empty stays empty, which the library sends as "ANY-SCP".
    dataService::getInstance()->getFinder().findPatientByName(ip.c_str(), port.c_str(), "", title.c_str(),
                                                              patient.c_str());
    // The list has just been emptied, so the help shows until the first answer adds a row.
    updateHelp();
}

void dcmFinder::download(cocos2d::ui::Button* button)
{
    // tableCellAtIndex attaches the row to the button each time it fills a series cell, so the
    // press finds its row without an index, which would shift as answers insert rows.
    auto* row = button != nullptr ? dynamic_cast<listObject*>(button->getUserObject()) : nullptr;
    if (row == nullptr || row->downloading || row->requested) {
        return;
    }
    // Set before styleButton, which reads the flags. It also makes a second press return early, so
    // the same row is not queued twice.
    row->requested = true;
    styleButton(button, row);

    cocos2d::FileUtils* files = cocos2d::FileUtils::getInstance();
    const std::string folder = files->getWritablePath() + kDownloadFolder;
    if (!files->isDirectoryExist(folder)) {
        files->createDirectory(folder);
    }
    // Whether the folder exists is tested again rather than trusting the result of
    // createDirectory.
    if (!files->isDirectoryExist(folder)) {
        say("Failed to create buffer");
        return;
    }
    const std::string ip = fieldText("editIP");
    const std::string port = fieldText("editPort");
    const std::string title = fieldText("editTitle");
    dataService::getInstance()->getRetriever().getSeriesByUID(
        ip.c_str(), port.c_str(), "", title.c_str(), row->studyInstanceUID.c_str(), row->seriesInstanceUID.c_str(),
        folder.c_str(), row->patientName.c_str(), row->seriesNumber.c_str(), row->modality.c_str());
}

// ---- Answers ---------------------------------------------------------------------

void dcmFinder::onNotification(cocos2d::Ref*, unsigned int id, NSUI::NSNotificationData* data)
{
    // _list is null until build has made it, and the handlers below use it without a check of
    // their own.
    if (data == nullptr || _list == nullptr) {
        return;
    }
    switch (id) {
    case NSUI::NOTIFY_FIND_STUDY_ROW:
        // An object of another type casts to null, which onStudy ignores; onSeries does the same
        // with its record.
        onStudy(dynamic_cast<const findStudyRecord*>(data->getObject()));
        break;
    case NSUI::NOTIFY_FIND_SERIES_ROW:
        onSeries(dynamic_cast<const findSeriesRecord*>(data->getObject()));
        break;
    // In spite of the id's name, its text is taken as the UID of the series whose retrieve begins.
    case NSUI::NOTIFY_DCM_GET_FAILED:
        onRetrieveBegan(data->getStringValue());
        break;
    case NSUI::NOTIFY_DCM_GET_PROGRESS:
        onRetrieveProgress(data->getStringValue());
        break;
    default:
        break;
    }
}

void dcmFinder::onStudy(const findStudyRecord* record)
{
    if (record == nullptr) {
        return;
    }
    const std::string ip = fieldText("editIP");
    const std::string port = fieldText("editPort");
    const std::string title = fieldText("editTitle");
    // The series are asked for right away, one request per study answer; onSeries later finds this
    // row by its study UID.
    dataService::getInstance()->getFinder().findStudyByUID(ip.c_str(), port.c_str(), "", title.c_str(),
                                                           record->studyInstanceUID.c_str());
    listObject* row = listObject::create();
    row->studyRow = true;
    row->studyDate = record->dateTime;
    row->institution = record->institutionName;
    row->studyDescription = record->studyDescription;
    row->patientName = record->patientName;
    row->patientID = record->patientID;
    row->birthDate = record->birthDate;
    row->sex = record->sex;
    row->studyInstanceUID = record->studyInstanceUID;
    row->studyID = record->studyID;
    // Index -1 appends, so studies stand in the order their answers arrive.
    _list->insertItem(-1, row);
    updateHelp();
}

// Places a series under its study by searching the rows for the study UID. With the study at index
// 2 the series goes to 3 and pushes down those already there, so the latest answer stands directly
// below the study. Without a matching study the row is appended and its patient name stays empty.
void dcmFinder::onSeries(const findSeriesRecord* record)
{
    if (record == nullptr) {
        return;
    }
    listObject* row = listObject::create();
    row->seriesNumber = record->seriesNumber;
    row->instanceCount = record->instanceCount;
    row->modality = record->modality;
    row->seriesDescription = record->seriesDescription;
    row->studyInstanceUID = record->studyInstanceUID;
    row->seriesInstanceUID = record->seriesInstanceUID;
    int at = -1;
    for (size_t i = 0; i < _list->rowData.size(); ++i) {
        auto* study = static_cast<listObject*>(_list->rowData[i]);
        if (study->studyRow && study->studyInstanceUID == record->studyInstanceUID) {
            // Copied from the study row because download hands the patient name to the retriever
            // from the series row alone.
            row->patientName = study->patientName;
            at = static_cast<int>(i) + 1;
            break;
        }
    }
    _list->insertItem(at, row);
    updateHelp();
}

// Keeps at most one series UID marked as downloading: when a new retrieve begins, a row still
// marked for another series is freed. Rows that are requested but not yet begun match neither
// branch and keep blinking while they wait.
void dcmFinder::onRetrieveBegan(const std::string& seriesUid)
{
    for (size_t i = 0; i < _list->rowData.size(); ++i) {
        auto* row = static_cast<listObject*>(_list->rowData[i]);
        if (row->studyRow) {
            continue;
        }
        if (row->requested && row->seriesInstanceUID == seriesUid) {
            row->downloading = true;
            styleButton(shownDownloadButton(static_cast<int>(i)), row);
        } else if (row->downloading) {
            freeRow(static_cast<int>(i));
        }
    }
}

void dcmFinder::onRetrieveProgress(const std::string& progress)
{
    std::vector<std::string> fields;
    NSUI::splitString(progress, "|", fields);
    // Acts only when nothing remains. "1.2.3|4|6|0|0" has 4 remaining and is ignored, as is a text
    // that does not split into exactly five fields.
    if (fields.size() != kProgressFieldCount || fields[1] != "0") {
        return;
    }
    for (size_t i = 0; i < _list->rowData.size(); ++i) {
        auto* row = static_cast<listObject*>(_list->rowData[i]);
        if (row->studyRow || !row->downloading || row->seriesInstanceUID != fields[0]) {
            continue;
        }
        freeRow(static_cast<int>(i));
        // For "1.2.3|0|9|1|0" the failed count is 1, so the message appears although nine
        // completed; a warning count other than "0" does the same. The row is freed either way, so
        // the user can request it again.
        if (fields[3] != "0" || fields[4] != "0") {
            say("Failed to download the whole series");
        }
    }
}

void dcmFinder::freeRow(int index)
{
    // The index must be a valid row, as it is not checked here. Both flags are cleared before
    // styling, because styleButton stops the blinking only when neither is set.
    auto* row = static_cast<listObject*>(_list->rowData[static_cast<size_t>(index)]);
    row->downloading = false;
    row->requested = false;
    styleButton(shownDownloadButton(index), row);
}

// Gives null when the row has no cell at present. Callers pass that on to styleButton, which
// ignores it; the flags already changed in the row will style the button when its cell is next
// filled.
cocos2d::ui::Button* dcmFinder::shownDownloadButton(int index) const
{
    NSUI::NSTableViewCell* cell = _list->cellAtIndex(index);
    cocos2d::Node* layout = cell != nullptr ? cell->getChildByTag(kSeriesLayoutTag) : nullptr;
    return layout != nullptr ? dynamic_cast<cocos2d::ui::Button*>(layout->getChildByName("btnDownload")) : nullptr;
}

// Paints the button from the row's flags alone, so it can be called repeatedly and on a reused
// cell: idle is steady white, requested blinks white, downloading blinks red.
void dcmFinder::styleButton(cocos2d::ui::Button* button, const listObject* row)
{
    if (button == nullptr) {
        return;
    }
    if (!row->requested && !row->downloading) {
        button->stopAllActions();
        // Stopping the actions can leave the button half faded, so full opacity has to be set by
        // hand.
        button->setOpacity(255);
        button->setColor(cocos2d::Color3B::WHITE);
        return;
    }
    // Starts the blink only when no action runs; otherwise each refill of the cell or change of
    // flag would stack another endless fade on the button.
    if (button->getNumberOfRunningActions() == 0) {
        button->runAction(cocos2d::RepeatForever::create(cocos2d::Sequence::create(
            cocos2d::FadeOut::create(kBlinkSeconds), cocos2d::FadeIn::create(kBlinkSeconds), nullptr)));
    }
    button->setColor(row->downloading ? cocos2d::Color3B::RED : cocos2d::Color3B::WHITE);
}

void dcmFinder::updateHelp()
{
    if (cocos2d::Node* help = _panel != nullptr ? _panel->getChildByName("help") : nullptr) {
        help->setVisible(_list == nullptr || _list->getRowCount() == 0);
    }
}

// ---- Cells -----------------------------------------------------------------------

cocos2d::Size dcmFinder::tableCellSizeForIndex(NSUI::NSTableView*, int, cocos2d::Ref* data)
{
    auto* row = dynamic_cast<listObject*>(data);
    // A study row is 70 high; a series row, or data that is not a listObject, gets 60.
    return cocos2d::Size(getContentSize().width,
                         row != nullptr && row->studyRow ? kStudyRowHeight : kSeriesRowHeight);
}

NSUI::NSTableViewCell* dcmFinder::tableCellAtIndex(NSUI::NSTableView* table, int index, const cocos2d::Size&)
{
    if (index < 0 || index >= static_cast<int>(table->rowData.size())) {
        return nullptr;
    }
    // The cast is unchecked, here and in the answer methods, so whatever goes into this list must
    // be a listObject.
    auto* row = static_cast<listObject*>(table->rowData[static_cast<size_t>(index)]);
    // Takes the cell already shown for this row first, then a spare one, and makes a new one only
    // when there is neither. Everything that depends on the row is therefore set below on every
    // call, not at creation.
    NSUI::NSTableViewCell* cell = table->cellAtIndex(index);
    if (cell == nullptr) {
        cell = table->dequeueCell();
    }
    if (cell == nullptr) {
        cell = NSUI::NSTableViewCell::create();
        const std::pair<const char*, int> layouts[] = {{kSeriesCellFile, kSeriesLayoutTag},
                                                       {kStudyCellFile, kStudyLayoutTag}};
        // Each new cell gets both layouts, hidden, so it can later serve a study or a series by
        // switching visibility without loading a layout again.
        for (const auto& entry : layouts) {
            if (cocos2d::Node* layout = cocos2d::CSLoader::createNode(entry.first)) {
                layout->setVisible(false);
                layout->setPosition(cocos2d::Vec2::ZERO);
                layout->setAnchorPoint(cocos2d::Vec2::ZERO);
                cell->addChild(layout, 0, entry.second);
            }
        }
        if (cocos2d::Node* series = cell->getChildByTag(kSeriesLayoutTag)) {
            if (auto* button = dynamic_cast<cocos2d::ui::Button*>(series->getChildByName("btnDownload"))) {
                button->setLocalZOrder(getLocalZOrder() + 100);
                button->setPressedActionEnabled(true);
                button->addClickEventListener([this](cocos2d::Ref* sender) { onButtonClicked(sender); });
            }
        }
    }
    cocos2d::Node* series = cell->getChildByTag(kSeriesLayoutTag);
    cocos2d::Node* study = cell->getChildByTag(kStudyLayoutTag);
    if (series != nullptr) {
        series->setVisible(!row->studyRow);
    }
    if (study != nullptr) {
        study->setVisible(row->studyRow);
    }
    if (row->studyRow) {
        setLabel(study, "name", NSUI::utf8Shortened(personNameText::display(row->patientName), kPatientNameBytes));
        setLabel(study, "id", NSUI::utf8Shortened(row->patientID, kPatientIdBytes));
        setLabel(study, "sex", row->sex);
        setLabel(study, "birthday", row->birthDate);
        setLabel(study, "hospital", NSUI::utf8Shortened(row->institution, kInstitutionBytes));
        setLabel(study, "studyid", NSUI::utf8Shortened(row->studyID, kStudyIdBytes));
        setLabel(study, "studydate", row->studyDate);
        setLabel(study, "desc", NSUI::utf8Shortened(row->studyDescription, kDescriptionBytes));
    } else {
        setLabel(series, "seriesid", row->seriesNumber);
        setLabel(series, "modality", row->modality);
        setLabel(series, "number", row->instanceCount);
        setLabel(series, "desc", NSUI::utf8Shortened(row->seriesDescription, kDescriptionBytes));
        if (auto* button = series != nullptr ? dynamic_cast<cocos2d::ui::Button*>(series->getChildByName("btnDownload"))
                                             : nullptr) {
            // Replaces the row of the cell's previous use. The button retains its user object, so
            // the row stays valid for a press even if the list has dropped it.
            button->setUserObject(row);
            // A reused button may still blink or be red for another row; this brings it in line
            // with the new row's flags.
            styleButton(button, row);
        }
    }
    return cell;
}
