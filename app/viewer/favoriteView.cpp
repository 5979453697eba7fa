/*
 * Shows one DICOM file with a tool bar, menus, measurements and dialogs. A path is read and
 * checked first; a good image is retained, given to the manager and drawn by a viewer that is
 * created for the first file and reused for later ones, while a bad path hides the viewer behind a
 * message. Tool clicks become viewer commands or notifications, and some notifications come back
 * here to open the window dialog or the tag list. The content size must be set before the tool bar
 * is made, and the tool bar before the first file is opened. Several steps take the view, manager
 * and viewer as arguments instead of reading members.
 */
#include "favoriteView.h"

#include "editWW.h"
#include "editWWScene.h"
#include "viewerMenus.h"

#include "dcmInfoList.h"
#include "dcmSend.h"

#include "AppConfig.h"

#include "appManager.h"
#include "isDcmReader.h"
#include "isImageData.h"
#include "isSliceInfo.h"
#include "isViewerMulti.h"

#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NSResponseWindow.h"
#include "NotificationIds.h"
#include "ScreenCaptureFile.h"
#include "UIJson.h"

#include "2d/Scene.h"
#include "base/Configuration.h"
#include "base/Director.h"
#include "studio/CSLoader.h"
#include "ui/Button.h"
#include "ui/Helper.h"
#include "ui/Text.h"

namespace {

// The tool bar's buttons, in the order they are wired.
const char* const kToolButtons[] = {
    "btnCmdSelection", "btnCmdMove",   "btnCmdZoom",    "btnCmdSend",    "btnCmdRemoveDicom",
    "btnCmdWL",        "btnCmdClut",   "btnCmdWLOpaticy", "btnCmdPoint", "btnCmdLine",
    "btnCmdAngle",     "btnCmdPolygon", "btnCmdCircle", "btnCmdRemoveROI", "btnCmdCapture",
    "btnCmdTagList",
};

// Pairs a button name with the notification it posts. The name is a bare pointer, so entries need
// text that lives as long as the table, such as string literals.
struct NamedCommand
{
    const char* name;
    unsigned int id;
};

// Posted to the viewer's scope on the batch queue, so that the pane that
// is touched next starts the measurement.
const NamedCommand kMeasures[] = {
    {"btnCmdAngle", NSUI::CMD_ROI_ANGLE},   {"btnCmdPolygon", NSUI::CMD_ROI_POLYGON},
    {"btnCmdPoint", NSUI::CMD_ROI_POINT},   {"btnCmdCircle", NSUI::CMD_ROI_CIRCLE},
    {"btnCmdLine", NSUI::CMD_ROI_LINE},
};

// The menus a tool click closes first, in the order they are looked for.
const viewerMenus::Kind kClosingOrder[] = {viewerMenus::Kind::windowLevel, viewerMenus::Kind::clut,
                                           viewerMenus::Kind::opacity, viewerMenus::Kind::dicom};

// Offsets from the clicked button to its menu. A button at (40, 400) puts the colour table menu at
// (40 - 100, 400 - 120) = (-60, 280), left of the bar's edge and so over the image.
const cocos2d::Vec2 kWindowLevelMenuShift(-100.0f, -250.0f);
const cocos2d::Vec2 kClutMenuShift(-100.0f, -120.0f);
const cocos2d::Vec2 kOpacityMenuShift(-100.0f, 20.0f);

// Null means the name is no measurement, and onButtonClicked() then goes on to its other names.
const NamedCommand* find(const std::string& name)
{
    for (const NamedCommand& command : kMeasures) {
        if (name == command.name) {
            return &command;
        }
    }
    return nullptr;
}

// The viewer is still null before the first good file, so the scopes are built afresh at each menu
// call and not stored.
viewerMenus::Scopes scopesOf(void* view, void* viewer)
{
    viewerMenus::Scopes scopes;
    scopes.screen = view;
    scopes.viewer = viewer;
    return scopes;
}

} // namespace

// ---- Making ----------------------------------------------------------------

favoriteView* favoriteView::create()
{
    auto* view = new favoriteView();
    if (!view->init()) {
        delete view;
        return nullptr;
    }
    view->autorelease();
    return view;
}

// Without a manager no file could ever be shown, so init fails and create() deletes the view. The
// reference taken here is the one releaseManager() gives back.
bool favoriteView::init()
{
    if (!NSUI::NSLayout::init()) {
        return false;
    }
    _manager = isImageSDK::appManager::create();
    if (_manager == nullptr) {
        return false;
    }
    _manager->retain();
    _toolWidth = kToolWidth;
    setTouchEnabled(true);
    // The panes draw on black; the light viewer colour is the viewer's own.
    cocos2d::Director::getInstance()->setClearColor(cocos2d::Color4F(0.0f, 0.0f, 0.0f, 1.0f));
    return true;
}

// After cleanup() the manager is already null and releaseManager() does nothing more. The image is
// let go last, once the manager that points at its data has been cleaned up.
favoriteView::~favoriteView()
{
    if (NSUI::NSNotificationCenter* center = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        center->removeAllObservers(this);
    }
    releaseManager(_manager, _viewer);
    dropImage(_image);
}

void favoriteView::cleanup()
{
    NSUI::NSLayout::cleanup();
    endView(this, _manager, _viewer, _currentPath);
}

// The pointers come in by reference so that the owner's members turn null and its path empty; a
// later call then only repeats the observer removal. The held image is not touched here: it stays
// until the destructor.
void favoriteView::endView(cocos2d::Ref* observer, isImageSDK::appManager*& manager, isImageSDK::isViewerMulti*& viewer,
                           std::string& currentPath)
{
    releaseManager(manager, viewer);
    currentPath.clear();
    if (NSUI::NSNotificationCenter* center = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        center->removeAllObservers(observer);
    }
}

// Each registration carries one id and one scope, and all of them end in onNotification(). They
// are keyed by this view, so a single removeAllObservers() drops the lot.
void favoriteView::observe(unsigned int id, void* scope)
{
    NSUI::NSNotificationCenter::getInstance()->addObserver(
        this, scope,
        [this](cocos2d::Ref* sender, unsigned int what, NSUI::NSNotificationData* data) {
            onNotification(sender, what, data);
        },
        id);
}

// Meant to run once per view, with the content size already set: another call would register the
// observers again, add a second bar and forget the current viewer. If the bar's layout is missing,
// the observers stay and files can still be shown without tools.
void favoriteView::setupToolBar()
{
    _viewer = nullptr;
    // Series loads and the DICOM menu are heard and left alone: this view
    // reads its one file itself and has no DICOM menu.
    observe(NSUI::NOTIFY_SERIES_LOADED, this);
    observe(NSUI::CMD_WL_ENTERED, nullptr);
    // Scoped to this view, which matches the scope the tag list button posts with, so another
    // view's request does not open a list here.
    observe(NSUI::CMD_DCM_META_INFO, this);
    observe(NSUI::NOTIFY_SHOW_DICOM_MENU, nullptr);

    cocos2d::Node* bar = cocos2d::CSLoader::createNode(kToolBarFile);
    if (bar == nullptr) {
        return;
    }
    const cocos2d::Size size = getContentSize();
    bar->setAnchorPoint(cocos2d::Vec2::ZERO);
    // The bar sits against the right edge. If it were 80 wide in a view of 980, it would start at
    // x 900, and viewerArea() would give the image x 0 to 900.
    bar->setPosition(cocos2d::Vec2(size.width - static_cast<float>(_toolWidth), 0.0f));
    bar->setContentSize(cocos2d::Size(static_cast<float>(_toolWidth), size.height));
    addChild(bar);
    cocos2d::ui::Helper::doLayout(bar);
    _toolBar = bar;
    for (const char* name : kToolButtons) {
        auto* button = dynamic_cast<cocos2d::ui::Button*>(bar->findChildByName(name));
        if (button == nullptr) {
            continue;
        }
        button->setPressedActionEnabled(true);
        button->addClickEventListener([this](cocos2d::Ref* sender) { onButtonClicked(sender); });
        button->setLocalZOrder(kButtonZOrder);
    }
}

// Leaves out the tool bar's strip even when the bar could not be loaded, so the image keeps the
// same width in both cases.
cocos2d::Rect favoriteView::viewerArea() const
{
    const cocos2d::Size size = getContentSize();
    return cocos2d::Rect(0.0f, 0.0f, size.width - static_cast<float>(_toolWidth), size.height);
}

// ---- Files -----------------------------------------------------------------

favoriteView::FileCheck favoriteView::readFile(const std::string& path, isImageSDK::isDcmReader*& reader,
                                               isImageSDK::isImageData*& image, int& modality)
{
    // The outputs are set before the first return, so the caller can test them after any result.
    // The image is filled in only for VALID, but the reader is non-null after a failed check as
    // well and is the caller's to release.
    reader = nullptr;
    image = nullptr;
    modality = -1;
    if (path.empty()) {
        return FileCheck::EMPTY_PATH;
    }
    reader = isImageSDK::isDcmReader::create();
    if (reader == nullptr) {
        return FileCheck::NOT_VALID;
    }
    reader->setFileName(path);
    reader->update();
    auto* output = dynamic_cast<isImageSDK::isImageData*>(reader->getOutput());
    // The first slice stands for the file: no slice means not valid, and its size and modality are
    // the ones used.
    isImageSDK::isSliceInfo* first = output != nullptr ? output->getSlice(0) : nullptr;
    if (first == nullptr) {
        return FileCheck::NOT_VALID;
    }
    const int maxTexture = cocos2d::Configuration::getInstance()->getMaxTextureSize();
    // The limit itself is refused: with a maximum of 4096 a slice 4096 wide is too large and one
    // of 4095 passes.
    if (first->width >= maxTexture || first->height >= maxTexture) {
        return FileCheck::TOO_LARGE;
    }
    image = output;
    modality = first->modality;
    return FileCheck::VALID;
}

void favoriteView::openFile(const std::string& path)
{
    // Cleared first, so an empty path or an unreadable file leaves nothing for the send window to
    // offer.
    _currentPath.clear();
    isImageSDK::isDcmReader* reader = nullptr;
    isImageSDK::isImageData* image = nullptr;
    int modality = -1;
    const FileCheck check = readFile(path, reader, image, modality);
    switch (check) {
    case FileCheck::EMPTY_PATH:
        showMessage(kSelectFile);
        break;
    case FileCheck::NOT_VALID:
        showMessage(kNotValid);
        break;
    case FileCheck::TOO_LARGE:
        // Kept: the send button still offers the file.
        _currentPath = path;
        showMessage(kTooLarge);
        break;
    case FileCheck::VALID:
        _currentPath = path;
        // The empty text hides the message panel, but showMessage() hides the viewer too.
        // showViewerFor() must therefore come after it to bring the viewer back.
        showMessage("");
        showViewerFor(image);
        loadPresets(modality);
        break;
    }
    // One release covers every case that made a reader. The image outlives it because
    // showImageOn() has taken its own reference by now.
    if (reader != nullptr) {
        reader->release();
    }
}

void favoriteView::dropImage(isImageSDK::isImageData*& held)
{
    if (held != nullptr) {
        held->release();
        held = nullptr;
    }
}

// True only when a viewer was created and added by this call, which tells the caller to register
// for that viewer's notifications exactly once. False covers both the reuse of a viewer and a
// failure.
bool favoriteView::showImageOn(cocos2d::Node* view, isImageSDK::appManager* manager,
                               isImageSDK::isViewerMulti*& viewer, isImageSDK::isImageData*& held,
                               isImageSDK::isImageData* image, const cocos2d::Rect& area)
{
    if (manager == nullptr || view == nullptr) {
        return false;
    }
    // The manager points at the data without holding it: the view holds
    // it while it is shown, past the reader's release.
    if (image != nullptr) {
        // Retained before the held one is dropped: if both are the same object, the other order
        // could free it just before it is shown.
        image->retain();
    }
    dropImage(held);
    held = image;
    if (viewer != nullptr) {
        viewer->setVisible(true);
        // The same viewer takes the new data in the same single pane.
        viewer->removeAllViewers();
        manager->openImageData(image, manager->getArea(), isImageSDK::appManager::LAYOUT_MODE_ORIGINAL);
        return false;
    }
    manager->openImageData(image, area, isImageSDK::appManager::LAYOUT_MODE_ORIGINAL);
    // The manager makes the viewer while opening the data, so it can be asked for only now. It is
    // kept in the caller's pointer, which sends the next file down the reuse path above.
    viewer = manager->getViewer();
    if (viewer == nullptr) {
        return false;
    }
    view->addChild(viewer);
    return true;
}

// The viewer is the scope of its edit command, so this registration has to wait until the first
// image has produced one.
void favoriteView::showViewerFor(isImageSDK::isImageData* image)
{
    if (showImageOn(this, _manager, _viewer, _image, image, viewerArea())) {
        observe(NSUI::CMD_WL_EDIT, _viewer);
    }
}

// The panel is made at the first non-empty text and found again by its name afterwards, so
// repeated messages share one panel. Empty text makes no panel and hides an existing one. The
// viewer is hidden in either case, and showing it again is left to the caller.
void favoriteView::showMessageOn(cocos2d::Node* view, const char* panelName, int zOrder, const std::string& text,
                                 isImageSDK::isViewerMulti* viewer)
{
    if (view == nullptr) {
        return;
    }
    cocos2d::Node* panel = view->getChildByName(panelName);
    if (panel == nullptr && !text.empty()) {
        panel = cocos2d::CSLoader::createNode(kMessageFile);
        if (panel != nullptr) {
            const cocos2d::Size size = view->getContentSize();
            const cocos2d::Size own = panel->getContentSize();
            panel->setAnchorPoint(cocos2d::Vec2::ZERO);
            // Centred in the space above the floor. With a view 700 high, a floor of 100 and a
            // panel of 200, y is (700 - 100 - 200) / 2 + 100 = 300.
            panel->setPosition(cocos2d::Vec2((size.width - own.width) * 0.5f,
                                             (size.height - kMessageFloor - own.height) * 0.5f + kMessageFloor));
            panel->setName(panelName);
            view->addChild(panel, zOrder);
        }
    }
    if (panel != nullptr) {
        if (auto* intro = dynamic_cast<cocos2d::ui::Text*>(panel->findChildByName(kMessageText))) {
            intro->setString(text);
        }
        panel->setVisible(!text.empty());
    }
    if (viewer != nullptr) {
        viewer->setVisible(false);
    }
}

void favoriteView::showMessage(const std::string& text)
{
    showMessageOn(this, kMessageName, kMessageZOrder, text, _viewer);
}

// A window menu built for the previous file would still list that modality's presets, so it is
// removed; the next showWindowLevelMenu() passes the new ones.
void favoriteView::loadPresets(int modality)
{
    if (cocos2d::Node* menu = findChildByName(viewerMenus::nameOf(viewerMenus::Kind::windowLevel))) {
        menu->removeFromParent();
    }
    _presets = windowPreset::forModality(modality);
}

// ---- Menus -----------------------------------------------------------------

cocos2d::Node* favoriteView::menuParent()
{
    return _toolBar != nullptr ? _toolBar : this;
}

void favoriteView::showOpacityMenu(bool show)
{
    viewerMenus::show(viewerMenus::Kind::opacity, this, menuParent(), show, scopesOf(this, _viewer));
}

void favoriteView::showClutMenu(bool show)
{
    viewerMenus::show(viewerMenus::Kind::clut, this, menuParent(), show, scopesOf(this, _viewer));
}

void favoriteView::showWindowLevelMenu(bool show)
{
    viewerMenus::show(viewerMenus::Kind::windowLevel, this, menuParent(), show, scopesOf(this, _viewer), _presets);
}

void favoriteView::hideDicomMenu()
{
    if (cocos2d::Node* menu = findChildByName(viewerMenus::nameOf(viewerMenus::Kind::dicom))) {
        menu->setVisible(false);
    }
}

// Closes at most one menu, the first visible one in the order of the table, and reports whether it
// did. A menu that is hidden or was never made counts as closed.
bool favoriteView::closeOpenMenu()
{
    for (viewerMenus::Kind kind : kClosingOrder) {
        cocos2d::Node* menu = findChildByName(viewerMenus::nameOf(kind));
        if (menu != nullptr && menu->isVisible()) {
            menu->setVisible(false);
            return true;
        }
    }
    return false;
}

// Works by adding positions directly, which is right as long as button and menu share a parent;
// menuParent() offers the tool bar for that reason. The menu is then moved if needed to stay
// within the window.
void favoriteView::placeMenu(const char* name, cocos2d::Node* button, const cocos2d::Vec2& shift)
{
    cocos2d::Node* menu = findChildByName(name);
    if (menu != nullptr && button != nullptr) {
        menu->setPosition(button->getPosition() + shift);
        viewerMenus::keepInsideWindow(menu);
    }
}

// A touch that the base class accepts closes the menus. The result is false even then, so cocos2d
// does not give this view the touch, and its later moves and end are not delivered here.
bool favoriteView::onTouchBegan(cocos2d::Touch* touch, cocos2d::Event* event)
{
    if (NSUI::NSLayout::onTouchBegan(touch, event)) {
        showClutMenu(false);
        showWindowLevelMenu(false);
        showOpacityMenu(false);
        hideDicomMenu();
    }
    return false;
}

// ---- Buttons ---------------------------------------------------------------

void favoriteView::onButtonClicked(cocos2d::Ref* sender)
{
    auto* button = dynamic_cast<cocos2d::Node*>(sender);
    // A click made while a menu is open is used up by closing it, going back and sending included;
    // the tool itself needs a second click.
    if (button == nullptr || closeOpenMenu()) {
        return;
    }
    cocos2d::Node* play = findChildByName(kPlayButton);
    // A view without a play button counts as not playing. While playing, measuring, selecting,
    // capturing and removing measurements are ignored, but moving, zooming and rotating still
    // work.
    const bool playing = play != nullptr && play->getTag() == kPlaying;
    const std::string name = button->getName();

    if (name == "goBack") {
        cocos2d::Director::getInstance()->popScene();
        return;
    }
    // Handled before the viewer test below, because a file too large to show has a path to send
    // but may have no viewer.
    if (name == "btnCmdSend") {
        openSend();
        return;
    }
    if (_viewer == nullptr) {
        return;
    }
    if (const NamedCommand* measure = find(name)) {
        if (!playing) {
            NSUI::NSNotificationCenter::getInstance()->postNotification(this, measure->id, nullptr, _viewer, NSUI::kBatchQueue);
        }
    } else if (name == "btnCmdSelection") {
        if (!playing) {
            _viewer->sendCommand(NSUI::CMD_TOOL_SELECT, nullptr);
        }
    } else if (name == "btnCmdMove") {
        _viewer->sendCommand(NSUI::CMD_TOOL_MOVE, nullptr);
    } else if (name == "btnCmdZoom") {
        _viewer->sendCommand(NSUI::CMD_TOOL_ZOOM, nullptr);
    } else if (name == "btnCmdCapture") {
        if (!playing) {
            captureViewerArea(this, _viewer);
        }
    } else if (name == "btnCmdRemoveROI") {
        if (!playing) {
            _viewer->sendCommand(NSUI::CMD_ROI_REMOVE, nullptr);
        }
    } else if (name == "btnCmdTagList") {
        // The tag list of the shown file, by this view's own 9060 (sent by the
        // button: the centre hands no post back to its sender).
        NSUI::NSNotificationCenter::getInstance()->postNotification(button, NSUI::CMD_DCM_META_INFO, nullptr, this,
                                                                    NSUI::kBatchQueue);
    } else if (name == "btnCmdRotate") {
        _viewer->sendCommand(NSUI::CMD_TOOL_ROTATE, nullptr);
    } else if (name == "btnCmdWL") {
        showWindowLevelMenu(true);
        placeMenu(viewerMenus::nameOf(viewerMenus::Kind::windowLevel), button, kWindowLevelMenuShift);
    } else if (name == "btnCmdClut") {
        showClutMenu(true);
        placeMenu(viewerMenus::nameOf(viewerMenus::Kind::clut), button, kClutMenuShift);
    } else if (name == "btnCmdWLOpaticy") {
        showOpacityMenu(true);
        placeMenu(viewerMenus::nameOf(viewerMenus::Kind::opacity), button, kOpacityMenuShift);
    }
}

// The path may be empty when no file was accepted; it is passed on as it is. The window is shifted
// from the position it was created with, so the shift is relative.
void favoriteView::openSend()
{
    NSUI::NSResponseWindow* window = dcmSend::createWindow();
    if (window == nullptr) {
        return;
    }
    addChild(window);
    window->setPositionX(window->getPositionX() + kSendShiftX);
    if (auto* send = dynamic_cast<dcmSend*>(window->findChildByName(dcmSend::kNodeName))) {
        send->setSource(_currentPath, kSendTitle);
    }
}

// Without a viewer, a current slot or a rectangle of positive size, the whole window is captured
// instead. The tests run left to right, so the size is looked at only after getCurrentViewerRect()
// has filled it in.
void favoriteView::captureViewerArea(cocos2d::Node* view, isImageSDK::isViewerMulti* viewer)
{
    cocos2d::Rect rect;
    if (viewer == nullptr || view == nullptr || viewer->getCurrentSlot() == nullptr ||
        !viewer->getCurrentViewerRect(rect) || rect.size.width <= 0.0f || rect.size.height <= 0.0f) {
        rect = cocos2d::Rect(cocos2d::Vec2::ZERO, cocos2d::Director::getInstance()->getWinSize());
    } else {
        // The viewer's rectangle is in the view's space; the capture reads
        // the window's pixels.
        rect.origin = view->convertToWorldSpace(rect.origin);
    }
    NSUI::captureScreenToFile(static_cast<int>(rect.origin.x), static_cast<int>(rect.origin.y),
                              static_cast<int>(rect.size.width), static_cast<int>(rect.size.height));
}

// ---- Notifications ---------------------------------------------------------

void favoriteView::applyTypedWindow(isImageSDK::isViewerMulti* viewer, NSUI::NSNotificationData* data)
{
    if (viewer == nullptr) {
        return;
    }
    const std::string json = data != nullptr ? data->getStringValue() : std::string();
    viewer->setWindowLevel(NSUI::UIJson::getFloat(json, "ww", 0.0f), NSUI::UIJson::getFloat(json, "wl", 0.0f));
}

// The two values may be used only when this returns true; a missing viewer or an empty current
// slot ends the test before they are asked for.
bool favoriteView::currentWindow(isImageSDK::isViewerMulti* viewer, float& width, float& level)
{
    return viewer != nullptr && viewer->getCurrentSlot() != nullptr && viewer->getWindowLevel(width, level);
}

// Returns the dialog's reference id, or 0 when none could be opened or one is already a child of
// the view. That check concerns the windowed form, since the phone form lives in a scene of its
// own.
unsigned int favoriteView::openWindowDialogOn(cocos2d::Node* view, isImageSDK::isViewerMulti* viewer)
{
    if (view == nullptr || view->getChildByName(editWW::kWindowName) != nullptr) {
        return 0;
    }
    float width = 0.0f;
    float level = 0.0f;
    // Read before the dialog is made, so it opens with the window in use at the time of the
    // request. Without one the dialog keeps its own initial values.
    const bool prefill = currentWindow(viewer, width, level);
    editWW* dialog = nullptr;
    if (AppConfig::phoneLayout()) {
        editWWScene* scene = editWWScene::createScene();
        if (scene == nullptr) {
            return 0;
        }
        dialog = scene->getDialog();
        cocos2d::Director::getInstance()->pushScene(scene);
    } else {
        cocos2d::Node* window = editWW::createWindow();
        if (window == nullptr) {
            return 0;
        }
        view->addChild(window);
        dialog = dynamic_cast<editWW*>(window->findChildByName(editWW::kNodeName));
    }
    if (dialog == nullptr) {
        return 0;
    }
    if (prefill) {
        dialog->setWindowLevel(width, level);
    }
    return dialog->getRefID();
}

void favoriteView::releaseManager(isImageSDK::appManager*& manager, isImageSDK::isViewerMulti*& viewer)
{
    // The manager holds the viewer's one reference of its own: its cleanup
    // lets go of it, and the view's child list keeps the node while shown.
    viewer = nullptr;
    if (manager != nullptr) {
        isImageSDK::appManager* owned = manager;
        manager = nullptr;
        owned->cleanup();
        owned->release();
    }
}

void favoriteView::openTagListOn(cocos2d::Node* view, isImageSDK::isViewerMulti* viewer)
{
    std::string path;
    if (viewer != nullptr) {
        viewer->getCurrentImagePath(path);
    }
    // Paths of one or two characters are treated like an empty one: no list is opened.
    if (view == nullptr || path.size() <= 2) {
        return;
    }
    // Read once and used for both making and showing the form, because the cast to a scene further
    // down holds only for a form made by the phone branch.
    const bool phone = AppConfig::phoneLayout();
    cocos2d::Node* form = phone ? static_cast<cocos2d::Node*>(dcmInfoList::createScene()) : dcmInfoList::createWindow();
    if (form == nullptr) {
        return;
    }
    if (auto* list = dynamic_cast<dcmInfoList*>(form->findChildByName(dcmInfoList::kNodeName))) {
        list->setFile(path);
    }
    if (phone) {
        cocos2d::Director::getInstance()->pushScene(static_cast<cocos2d::Scene*>(form));
    } else {
        view->addChild(form);
    }
}

// Ids without a case here, such as finished series loads, end in the default branch. The edit and
// tag list requests need no running test, as they were registered for this view's viewer and for
// the view itself.
void favoriteView::onNotification(cocos2d::Ref*, unsigned int id, NSUI::NSNotificationData* data)
{
    switch (id) {
    case NSUI::CMD_WL_ENTERED:
        // The viewer screen under this one hears the same post: only the
        // screen on show acts.
        if (isRunning()) {
            applyTypedWindow(_viewer, data);
        }
        break;
    case NSUI::CMD_WL_EDIT:
        openWindowDialogOn(this, _viewer);
        break;
    case NSUI::CMD_DCM_META_INFO:
        openTagListOn(this, _viewer);
        break;
    default:
        break;
    }
}
