/*
 * Reads the tags of one DICOM file on a worker thread and shows them as rows of a list view. Both
 * ways of opening the screen go through create and build, which puts the list in the panel, and
 * the path has to be set before the enter transition ends, because the read starts there, once per
 * screen. load stores record pointers in _records, fill turns them into rows afterwards, and the
 * list then calls back through its delegate for row heights and cells. Teardown blocks further
 * filling, waits for the reader and takes the delegate away from the list.
 */
#include "dcmInfoList.h"

#include "AppConfig.h"
#include "bkSceneFrame.h"
#include "dicomLanguage.h"

#include "NSListView.h"
#include "NSResponseWindow.h"
#include "NSRunableThread.h"
#include "NSTableViewCell.h"

#include "dcmLibrary.h"
#include "isDcmFileInfo.h"

#include "2d/Scene.h"
#include "platform/Application.h"
#include "studio/CSLoader.h"
#include "ui/Button.h"
#include "Utf8Prefix.h"

#include "2d/Label.h"
#include "ui/Helper.h"
#include "ui/Text.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace {


std::mutex s_loadHookMutex; // guards s_loadHook
std::function<void()> s_loadHook;

// Does nothing when no AppConfig exists yet, so the texts then stay as the layout file has them.
void translate(cocos2d::Node* root)
{
    if (AppConfig* config = AppConfig::getInstanceIfExists()) {
        config->translateNode(root, "");
    }
}

// A child that is missing or is not a ui::Text is skipped, since dynamic_cast gives null for both.
// The parent itself must not be null.
void setText(cocos2d::Node* parent, const char* name, const std::string& text)
{
    if (auto* label = dynamic_cast<cocos2d::ui::Text*>(parent->getChildByName(name))) {
        label->setString(text);
    }
}

// The row's texts; the value wraps in its column, the others keep to the
// first line of a taller row.
void showRow(cocos2d::Node* content, const dcmInfoList::listObject* row, const cocos2d::Size& size)
{
    content->setContentSize(size);
    setText(content, "tag", row != nullptr ? row->tag : "");
    setText(content, "intro", row != nullptr ? row->description : "");
    setText(content, "value", row != nullptr ? row->value : "");
    // Node y runs upwards, so the first line is measured down from the top: 17.5 in a standard row
    // of 35, and 62.5 in a row of 80.
    const float firstLine = size.height - dcmInfoList::kRowHeight / 2;
    for (const char* name : {"tag", "intro"}) {
        if (cocos2d::Node* label = content->getChildByName(name)) {
            label->setPositionY(firstLine);
        }
    }
    if (auto* value = dynamic_cast<cocos2d::ui::Text*>(content->getChildByName("value"))) {
        // Zero height lets the text grow by as many lines as it needs at this fixed width.
        // rowHeight measures with the same width; if the two differ, rows come out too short or
        // too tall.
        value->setTextAreaSize(cocos2d::Size(dcmInfoList::kValueWidth, 0.0f));
        value->setTextVerticalAlignment(cocos2d::TextVAlignment::TOP);
        // Anchored at its top left corner, the value grows downwards from the margin however many
        // lines it has.
        value->setAnchorPoint(cocos2d::Vec2(0.0f, 1.0f));
        value->setPositionY(size.height - dcmInfoList::kValueTopMargin);
    }
}

} // namespace

cocos2d::Node* dcmInfoList::createWindow()
{
    dcmInfoList* screen = create();
    if (screen == nullptr) {
        return nullptr;
    }
    screen->build();
    // Escape, the desktop's back key, removes the whole pop-up.
    return NSUI::NSResponseWindow::openForm(screen, screen->getChildByName(kPanelFile),
                                            NSUI::NSResponseWindow::EscapeTaker::WINDOW);
}

cocos2d::Scene* dcmInfoList::createScene()
{
    cocos2d::Scene* scene = cocos2d::Scene::create();
    if (scene == nullptr) {
        return nullptr;
    }
    scene->enableAndroidReturnKey(true);
    dcmInfoList* screen = create();
    cocos2d::Node* panel = screen != nullptr ? screen->getChildByName(kPanelFile) : nullptr;
    std::string title;
    if (screen != nullptr) {
        // build translates the panel, so it has to run before the caption is read for the frame's
        // title.
        screen->build();
        if (auto* caption = dynamic_cast<cocos2d::ui::Text*>(panel != nullptr ? panel->getChildByName(kCaption) : nullptr)) {
            title = caption->getString();
        }
    }
    cocos2d::Node* frame = bkSceneFrame::attachPopping(scene, title);
    // Without a frame the form is placed straight on the scene.
    bkSceneFrame::placeForm(frame != nullptr ? frame : scene, screen, panel, kBackButton);
    return scene;
}

// The object is autoreleased once init has succeeded, so a caller must add it to a parent or
// retain it. One that fails init was not yet autoreleased and can be deleted directly.
dcmInfoList* dcmInfoList::create()
{
    auto* screen = new dcmInfoList();
    if (!screen->init()) {
        delete screen;
        return nullptr;
    }
    screen->autorelease();
    return screen;
}

dcmInfoList::~dcmInfoList()
{
    // A list that outlives its screen (held elsewhere) must not call back.
    if (_list != nullptr) {
        _list->delegate = nullptr;
    }
    // Covers a screen freed without a cleanup: the reading thread uses members that are destroyed
    // right after this body.
    waitForOneOffThreads();
}

bool dcmInfoList::init()
{
    if (!cocos2d::Node::init()) {
        return false;
    }
    _path.clear();
    _firstEnter = true;
    setName(kNodeName);
    cocos2d::Node* panel = cocos2d::CSLoader::createNode(kPanelFile);
    // A missing layout does not fail init. build then returns early and _list stays null, which
    // fill, cleanup and the destructor check for.
    if (panel != nullptr) {
        panel->setName(kPanelFile);
        addChild(panel);
    }
    return true;
}

void dcmInfoList::build()
{
    cocos2d::Node* panel = getChildByName(kPanelFile);
    if (panel == nullptr) {
        return;
    }
    translate(panel);
    // The list copies size, anchor and position from the placeholder, so the layout file decides
    // where it sits. Without a placeholder there is no list and fill adds nothing.
    if (cocos2d::Node* placeholder = panel->getChildByName(kListPlaceholder)) {
        _list = NSUI::NSListView::create();
        _list->setContentSize(placeholder->getContentSize());
        _list->setAnchorPoint(placeholder->getAnchorPoint());
        _list->setPosition(placeholder->getPosition());
        _list->maxAutoScrollSpeed = kMaxFlickSpeed;
        // Set before reloadData, because the list gets its row sizes and cells from the delegate.
        _list->delegate = this;
        panel->addChild(_list);
        placeholder->setVisible(false);
        _list->reloadData();
    }
    if (auto* back = dynamic_cast<cocos2d::ui::Button*>(panel->getChildByName(kBackButton))) {
        back->addClickEventListener([this](cocos2d::Ref*) { close(); });
    }
}

void dcmInfoList::setFile(const std::string& path)
{
    // Stored without a lock, so it must not be called once the read has started. A later path
    // would not be read anyway, as the load runs once.
    _path = path;
}

void dcmInfoList::close()
{
    NSUI::NSResponseWindow::closeForm(this);
}

void dcmInfoList::onEnterTransitionDidFinish()
{
    cocos2d::Node::onEnterTransitionDidFinish();
    // This callback comes again whenever the node re-enters the stage, for instance after a scene
    // above it is popped. Without the flag the file would be read again and fill would append its
    // rows a second time.
    if (!_firstEnter) {
        return;
    }
    _firstEnter = false;
    startLoad();
}

// Hands load to a one-off thread tied to this screen and fill as the step that follows it. Without
// an Application the language stays at its default, English.
void dcmInfoList::startLoad()
{
    if (cocos2d::Application* application = cocos2d::Application::getInstance()) {
        _language = toDicomLanguage(application->getCurrentLanguage());
    }
    // Path and language are written before the thread starts and only read by it.
    NSUI::NSRunableThread::create([this](void*) { load(); }, nullptr, this, [this]() { fill(); });
}

void dcmInfoList::load()
{
    // _records stays empty here, and fill repeats the same test.
    if (_path.size() < kShortestPath) {
        return;
    }
    // Declared before the reader, so it is destroyed after it and the library stays in use for the
    // reader's whole life.
    dcmSDK::dcmLibraryUser libraryUser;
    dcmSDK::dcmReadTag reader;
    reader.setLanguage(_language);
    reader.setFile(_path.c_str());
    int count = 0;
    dcmSDK::dcmReadTag::DicomTags** tags = reader.getTagList(count);
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(s_loadHookMutex);
        // Copied under the lock but called outside it, so a hook that blocks, or that calls
        // setLoadHook itself, does not hold up the mutex.
        hook = s_loadHook;
    }
    if (hook) {
        hook();
    }
    // A file that yields no tags ends as an empty list, with no message.
    if (tags == nullptr || count < 1) {
        return;
    }
    // The records outlive the reader: the library keeps them until it is shut down.
    _records.assign(tags, tags + count);
}

void dcmInfoList::fill()
{
    // _closed matters when the read finished but cleanup ran before this callback did.
    if (_closed || _list == nullptr || _path.size() < kShortestPath) {
        return;
    }
    // Private elements are vendor additions: the standard ones come first.
    for (const unsigned char flag : {0, 1}) {
        for (const dcmSDK::dcmReadTag::DicomTags* record : _records) {
            // The records are walked twice, first for flag 0 and then for any other value. Flags
            // 0, 1, 0, 2 put the records in the order first, third, second, fourth.
            if ((record->flag == 0) != (flag == 0)) {
                continue;
            }
            listObject* row = createRow(*record);
            row->retain(); // the list's reference
            _list->rowData.push_back(row);
        }
    }
    // The rows went straight into rowData, so the list learns of them here, in one pass.
    _list->reloadData();
}

// Only the description is cut. The value is kept whole because rowHeight makes room for its extra
// lines.
dcmInfoList::listObject* dcmInfoList::createRow(const dcmSDK::dcmReadTag::DicomTags& record)
{
    auto* row = new listObject(record.tag, NSUI::utf8Shortened(record.description, kDescriptionBytes), record.value);
    row->autorelease();
    return row;
}

void dcmInfoList::cleanup()
{
    // Set before the wait, so that a fill still due after the read returns at once.
    _closed = true;
    // The reader writes into this screen: let a running read finish first.
    // One left behind at quit keeps the screen: the process is ending.
    if (!waitForOneOffThreads()) {
        retain();
    }
    cocos2d::Node::cleanup();
    if (_list != nullptr) {
        _list->delegate = nullptr;
    }
    _records.clear();
}

cocos2d::Size dcmInfoList::tableCellSizeForIndex(NSUI::NSTableView* table, int index, cocos2d::Ref* data)
{
    auto* row = dynamic_cast<listObject*>(data);
    return cocos2d::Size(getContentSize().width, row != nullptr ? rowHeight(*row) : kRowHeight);
}

float dcmInfoList::rowHeight(listObject& row)
{
    // Zero means not measured yet. The stored result is at least kRowHeight, so the costly label
    // is made once for a row.
    if (row.height <= 0.0f) {
        // Values are shown whole: a UID longer than its column takes more lines.
        cocos2d::Label* measure =
            cocos2d::Label::createWithSystemFont(row.value, "", kValueFontSize, cocos2d::Size(kValueWidth, 0.0f));
        // The margin counts at top and bottom: text 57 high gives a row of 73, while text 18 high
        // gives 34 and the standard 35 wins.
        const float wrapped = measure != nullptr ? measure->getContentSize().height + 2 * kValueTopMargin : 0.0f;
        row.height = std::max(kRowHeight, wrapped);
    }
    return row.height;
}

NSUI::NSTableViewCell* dcmInfoList::tableCellAtIndex(NSUI::NSTableView* table, int index, const cocos2d::Size& size)
{
    // An index outside the rows leaves row null, and showRow then blanks the three texts.
    const auto* row = index >= 0 && index < static_cast<int>(table->rowData.size())
                          ? dynamic_cast<const listObject*>(table->rowData[index])
                          : nullptr;
    // The cell already standing at this index is taken first, then a spare one; a new cell is made
    // when there is neither.
    NSUI::NSTableViewCell* cell = table->cellAtIndex(index);
    if (cell == nullptr) {
        cell = table->dequeueCell();
    }
    if (cell != nullptr) {
        if (cocos2d::Node* content = cell->getChildByTag(kCellContentTag)) {
            showRow(content, row, size);
        }
        return cell;
    }
    cell = NSUI::NSTableViewCell::create();
    if (cocos2d::Node* content = cocos2d::CSLoader::createNode(kCellFile)) {
        content->setContentSize(size);
        // The size is set before the layout pass, so the parts are arranged for the real cell.
        // Reused cells skip this pass and rely on showRow for what depends on the height.
        cocos2d::ui::Helper::doLayout(content);
        translate(content);
        content->setTag(kCellContentTag);
        cell->addChild(content);
        showRow(content, row, size);
    }
    return cell;
}

// A read that has already copied the old hook still runs it.
void dcmInfoList::setLoadHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(s_loadHookMutex);
    s_loadHook = std::move(hook);
}
