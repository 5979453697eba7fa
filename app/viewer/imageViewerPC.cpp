/*
 * Drives the desktop screen that loads one series and shows it in panes. createScene sets up
 * observers and the series path; the first finished enter transition starts a background load,
 * whose result arrives as NOTIFY_SERIES_LOADED and opens the image, tool panel and presets.
 * CMD_VOLUME_LOADED later re-tiles the panes when the series was still incomplete at opening. The
 * series path is also the key of the reader among the shared objects, so loading, display and
 * cleanup all depend on it. Slice and rotation requests wait in pending fields until visit sends
 * them, at most once a frame.
 */
#include "imageViewerPC.h"

#include "editWW.h"
#include "favoriteFile.h"
#include "quickTool.h"
#include "seriesLoader.h"
#include "showFavoriteBadge.h"
#include "toolDisk.h"
#include "viewerMenus.h"

#include "dcmInfoList.h"

#include "AppConfig.h"
#include "dataService.h"
#include "dicomDB.h"
#include "statApplication.h"

#include "appManager.h"
#include "isBinReader.h"
#include "isImageData.h"
#include "isSharedObjects.h"
#include "isViewer.h"
#include "isViewerMulti.h"

#include "NSActivity.h"
#include "NSMainLoop.h"
#include "NSMenu.h"
#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NotificationIds.h"
#include "ScreenCaptureFile.h"
#include "UIJson.h"
#include "UILocalConfig.h"

#include "audio/SimpleAudioEngine.h"
#include "base/Configuration.h"
#include "base/Director.h"
#include "2d/Camera.h"
#include "2d/Scene.h"
#include "platform/FileUtils.h"
#include "studio/CSLoader.h"
#include "ui/Button.h"
#include "ui/Helper.h"
#include "ui/Text.h"

#include <cmath>

namespace {

constexpr int kTopBarZOrder = 1000;
constexpr int kMessageZOrder = 1000;
constexpr float kMessageFloor = 100.0f; // the message panel centres in the image area above this
const cocos2d::Vec2 kBadgeOffset(15.0f, 15.0f);
constexpr int kBadgeGroundZStep = 10000;
constexpr int kBadgeLabelZStep = 10002;
const cocos2d::Vec2 kDicomMenuShift(-200.0f, 30.0f); // from the quick tool's right edge

// Hidden until a series has opened. "goBack" is left out of the list, so the screen can be left
// while a load is still running.
const char* const kTopBarItems[] = {"Image_5", "btnCmdFavorite", "btnCmdToolbox", "selectLine"};

void recordStat(statApplication::EventType type)
{
    // Nothing is counted when no statistics object exists; one is not created just for this.
    if (statApplication* stats = statApplication::getInstanceIfExists()) {
        stats->record(type);
    }
}

cocos2d::Size windowSize()
{
    const cocos2d::Size kept = AppConfig::getWindowSize();
    // Both sides must be positive for the kept size to count: 1280 by 0 falls back to the
    // director's window size.
    if (kept.width > 0 && kept.height > 0) {
        return kept;
    }
    return cocos2d::Director::getInstance()->getWinSize();
}


} // namespace

// ---- Making ----------------------------------------------------------------

void imageViewerPC::playCaptureSound()
{
    // Played once, not looped, at normal pitch, centred and at full gain.
    CocosDenshion::SimpleAudioEngine::getInstance()->playEffect(kSound, false, 1.0f, 0.0f, 1.0f);
}

cocos2d::Scene* imageViewerPC::createScene(const std::string& seriesPath)
{
    cocos2d::Scene* scene = cocos2d::Scene::create();
    scene->enableAndroidReturnKey(true);
    if (imageViewerPC* screen = imageViewerPC::create()) {
        screen->setName(kLayerName);
        screen->setPosition(cocos2d::Vec2::ZERO);
        screen->setContentSize(windowSize());
        scene->addChild(screen);
        // Observers and path must both be in place before the scene runs, because the load that
        // starts on the first finished transition reads the path and reports back through an
        // observer.
        screen->initTopBar();
        screen->setSeriesPath(seriesPath);
    }
    return scene;
}

imageViewerPC* imageViewerPC::create()
{
    auto* screen = new imageViewerPC();
    if (!screen->init()) {
        delete screen;
        return nullptr;
    }
    // The caller has to add the screen to a parent or retain it before the autorelease pool is
    // drained.
    screen->autorelease();
    return screen;
}

imageViewerPC::~imageViewerPC()
{
    // These steps repeat part of cleanup for a screen that is freed without it. After a cleanup
    // _appManager is null, so the manager is not released twice.
    if (_loadCancelled != nullptr) {
        _loadCancelled->store(true);
    }
    NSUI::NSMainLoop::dropHandBacks(this);
    if (NSUI::NSNotificationCenter* center = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        center->removeAllObservers(this);
    }
    if (_appManager != nullptr) {
        _appManager->release();
    }
}

bool imageViewerPC::init()
{
    if (!NSUI::NSLayout::init()) {
        return false;
    }
    recordStat(statApplication::EventType::VIEWER_SHOWN);
    _appManager = isImageSDK::appManager::create();
    if (_appManager != nullptr) {
        _appManager->retain();
    }
    _viewMode = 0;
    _volumeTiled = false;
    _seriesPath.clear();
    _firstEnter = true;
    _toolScroll = nullptr;
    _toolPanelKind = PANEL_NONE;
    // -1 means that no slice is waiting. Slice 0 is a real request, which is why visit tests for
    // greater than -1.
    _pendingSlice = -1;
    _lastFrame = 0;
    _quickTool = nullptr;
    // This width stands when the layout has no "tool" node; otherwise the node's own width
    // replaces it below. It fixes the left edge of the image area, so it must be known before
    // imageArea is used.
    _toolWidth = kDefaultToolWidth;

    if (cocos2d::Node* root = cocos2d::CSLoader::createNode(kLayoutFile)) {
        root->setName("root");
        root->setContentSize(cocos2d::Director::getInstance()->getWinSize());
        if (AppConfig* config = AppConfig::getInstanceIfExists()) {
            config->translateNode(root, "");
        }
        cocos2d::ui::Helper::doLayout(root);
        addChild(root);
        setTouchEnabled(true);
        if (cocos2d::Node* tool = findChildByName("tool")) {
            // The node only lends its width to the tool strip and is itself kept out of sight.
            tool->setVisible(false);
            _toolWidth = static_cast<int>(tool->getContentSize().width);
        }
        showTopBarItems(false);
    }
    return true;
}

void imageViewerPC::initTopBar()
{
    for (const char* name : {"goBack", "btnCmdToolbox", "btnCmdFavorite"}) {
        auto* button = dynamic_cast<cocos2d::ui::Button*>(findChildByName(name));
        if (button == nullptr) {
            continue;
        }
        button->addClickEventListener([this](cocos2d::Ref* sender) { onButtonClicked(sender); });
        button->setLocalZOrder(kTopBarZOrder);
        // "goBack" gets the click handler and the z-order but no pressed effect.
        if (std::string(name) != "goBack") {
            button->setPressedActionEnabled(true);
        }
    }
    observe(NSUI::NOTIFY_SERIES_LOADED, this);
    // Observers with a null scope also hear posts meant for other screens, so several of their
    // handlers in onNotification test isRunning before they act. Those scoped to this screen need
    // no such test.
    observe(NSUI::CMD_WL_ENTERED, nullptr);
    observe(NSUI::CMD_VIEW_TYPE_CHANGED, nullptr);
    observe(NSUI::CMD_DCM_META_INFO, this);
    observe(NSUI::CMD_VOLUME_LOADED, nullptr);
    observe(NSUI::NOTIFY_CAPTURE_SAVED, nullptr);
    observe(NSUI::CMD_VIEWER_ACTIVATED, nullptr);
    observe(NSUI::CMD_VIEWER_CHANGED, nullptr);
    observe(NSUI::CMD_VIEWER_CLOSED, nullptr);
    observe(NSUI::NOTIFY_SHOW_DICOM_MENU, nullptr);
    observe(NSUI::NOTIFY_CAPTURE_CURRENT_VIEW, nullptr);
    observe(NSUI::CMD_FAVORITE_REQUEST, nullptr);
    observe(NSUI::CMD_FAVORITE_SAVED, nullptr);
    observe(NSUI::CMD_CAPTURE_VIEW, this);
    observe(NSUI::CMD_CAPTURE_ALL_IMAGES, this);
    observe(NSUI::CMD_CAPTURE_SCREEN, this);
}

void imageViewerPC::observe(unsigned int id, void* scope)
{
    // The callback holds a bare this, so every observer has to be removed before the screen is
    // freed; cleanup and the destructor do so.
    NSUI::NSNotificationCenter::getInstance()->addObserver(
        this, scope,
        [this](cocos2d::Ref* sender, unsigned int what, NSUI::NSNotificationData* data) {
            onNotification(sender, what, data);
        },
        id);
}

// Unknown text gives 1, the same as "compare2d". 0 is never returned: _viewMode holds it only
// until setViewMode is called, and it then lets the opening pick a layout from the image itself.
int imageViewerPC::viewModeOf(const std::string& mode)
{
    if (mode == "compare2d") return 1;
    if (mode == "browser2d") return 2;
    if (mode == "mpr3d") return 3;
    if (mode == "mpr") return 4;
    if (mode == "mpr2") return 5;
    return 1;
}

void imageViewerPC::setViewMode(const std::string& mode)
{
    _viewMode = viewModeOf(mode);
}

void imageViewerPC::setSeriesPath(const std::string& path)
{
    // The reader registered under the old path is dropped from the shared objects when the path
    // really changes. Going from "a" to "b" removes the object named "a"; setting "a" again keeps
    // it, and an empty old path has nothing to remove.
    if (path != _seriesPath && !_seriesPath.empty()) {
        auto* shared = isImageSDK::isSharedObjects::getInstance();
        if (isImageSDK::isObject* old = shared->getObjectByName(_seriesPath)) {
            shared->removeObject(old);
        }
    }
    _seriesPath = path;
}

cocos2d::Rect imageViewerPC::imageArea() const
{
    // With a 200-wide tool strip, a screen of 1280 by 800 leaves an area at x 200 that is 1080
    // wide and 800 high.
    const cocos2d::Size size = getContentSize();
    return cocos2d::Rect(static_cast<float>(_toolWidth), 0.0f, size.width - static_cast<float>(_toolWidth),
                         size.height);
}

// ---- Lifecycle -------------------------------------------------------------

void imageViewerPC::onEnterTransitionDidFinish()
{
    NSUI::NSLayout::onEnterTransitionDidFinish();
    dicomDB* db = nullptr;
    // This method runs again each time a covering scene is popped; the flag keeps the series from
    // being loaded a second time.
    if (_firstEnter) {
        _firstEnter = false;
        if (NSUI::NSActivity* activity = NSUI::NSActivity::getInstance(this)) {
            activity->setBackGroundColorType(cocos2d::ui::Layout::BackGroundColorType::SOLID);
            activity->setBackGroundColor(cocos2d::Color3B::WHITE);
            activity->setBackGroundColorOpacity(0);
            activity->setTextColor(cocos2d::Color4B::WHITE);
        }
        // Everything the worker needs is read here, on the main loop: the
        // worker keeps no use of the screen, which may go before it ends.
        db = dataService::getInstance()->getDB();
        seriesLoader::Job job;
        job.screen = this;
        // The two parts are joined as they stand, with no separator added: root "/data/" and path
        // "s1" give "/data/s1". Without a database the series path is used alone.
        job.folder = (db != nullptr ? db->getRootFolder() : std::string()) + _seriesPath;
        job.seriesPath = _seriesPath;
        // Kept before the job starts, so that cleanup or the destructor can cancel the load at any
        // moment afterwards.
        _loadCancelled = job.cancelled;
        seriesLoader::start(job);
    } else if (dataService* service = dataService::getInstanceIfExists()) {
        db = service->getDB();
    }
    // The badge is set on every return as well, since favourites may have been added or removed on
    // the screen that covered this one.
    if (db != nullptr) {
        setFavoriteBadge(db->getFavoriteCount());
    }
}

void imageViewerPC::onExit()
{
    NSUI::NSLayout::onExit();
    cocos2d::Director::getInstance()->setClearColor(cocos2d::Color4F(0.0f, 0.0f, 0.0f, 1.0f));
}

void imageViewerPC::cleanup()
{
    NSUI::NSLayout::cleanup();
    // A load still running hands its reader back to no one: it is released
    // unregistered, and no 2000 reaches this (soon freed) screen's scope,
    // whether its hand-back is queued already or comes later.
    if (_loadCancelled != nullptr) {
        _loadCancelled->store(true);
    }
    NSUI::NSMainLoop::dropHandBacks(this);
    // The appManager releases its viewer: releasing the viewer here as well
    // would free it twice.
    if (_appManager != nullptr) {
        _appManager->release();
        _appManager = nullptr;
    }
    // The pointer was only borrowed from the manager. visit and the notification handlers test it
    // for null, so it must not outlive the release above.
    _viewer = nullptr;
    NSUI::NSNotificationCenter::getInstance()->removeAllObservers(this);
    // The name is needed to unregister the reader, so the path is cleared last. Once it is empty,
    // a repeated cleanup skips this step and sharedImage returns null.
    if (!_seriesPath.empty()) {
        isImageSDK::isSharedObjects::getInstance()->removeObjectByName(_seriesPath);
        _seriesPath.clear();
    }
    // Counted here only: onExit also runs when a dialog scene covers the screen.
    recordStat(statApplication::EventType::VIEWER_LEFT);
}

bool imageViewerPC::onTouchBegan(cocos2d::Touch* touch, cocos2d::Event* event)
{
    if (NSUI::NSLayout::onTouchBegan(touch, event)) {
        hideMenus();
        toolDisk::closeShownOn(this);
    }
    // False leaves the touch unclaimed even when it closed a menu, so a pane can still act on the
    // same touch.
    return false;
}

void imageViewerPC::visit(cocos2d::Renderer* renderer, const cocos2d::Mat4& parentTransform, uint32_t parentFlags)
{
    if (!isVisible()) {
        return;
    }
    NSUI::NSLayout::visit(renderer, parentTransform, parentFlags);
    const unsigned int frame = cocos2d::Director::getInstance()->getTotalFrames();
    // A node is visited once for each camera that draws the scene, so the frame number limits the
    // work below to the first pass of a frame. Without a viewer the pending values simply wait.
    if (frame == _lastFrame || _viewer == nullptr) {
        _lastFrame = frame;
        return;
    }
    _lastFrame = frame;
    // A volume pane is sent only rotations, and a waiting slice is kept until the current pane is
    // of another type. For the other types a waiting slice goes first, and followShownSlice runs
    // only in frames that have none.
    if (isImageSDK::isViewerMulti::isVolumeType(_viewer->getCurrentViewerType())) {
        // A rotation of 0.001 or less in either direction is not sent, but it stays in the field
        // rather than being dropped.
        if (std::fabs(_pendingRotation) > 0.001f) {
            const float angle = _pendingRotation;
            // Cleared before the command goes out, so a new request made while the command is
            // handled is not wiped afterwards. The slice below is treated the same way.
            _pendingRotation = 0.0f;
            _viewer->sendCommandFloat(NSUI::CMD_ROTATE_PLANE, angle);
        }
    } else if (_pendingSlice > -1) {
        auto* data = new NSUI::NSNotificationData();
        data->setIntValue(_pendingSlice);
        _pendingSlice = -1;
        _viewer->sendCommand(NSUI::CMD_SET_SLICE, data);
        // Gives back the reference that came with new, once the command has been sent.
        data->release();
    } else {
        followShownSlice();
    }
}

void imageViewerPC::setViewer(isImageSDK::isViewerMulti* viewer)
{
    auto* center = NSUI::NSNotificationCenter::getInstance();
    // Both observers are scoped to the former viewer, so they go first. This also keeps a repeated
    // call with the same viewer from registering them twice, which would handle each event twice.
    center->removeObserver(NSUI::CMD_WL_EDIT, this);
    center->removeObserver(NSUI::CMD_PLAY_STATE, this);
    if (viewer == nullptr) {
        _viewer = nullptr;
        return;
    }
    // On a later opening the manager may return the viewer that is already a child here, and a
    // node must not be added to a parent twice.
    if (viewer->getParent() != this) {
        addChild(viewer);
    }
    _viewer = viewer;
    observe(NSUI::CMD_WL_EDIT, viewer);
    observe(NSUI::CMD_PLAY_STATE, viewer);
}

void imageViewerPC::showTopBarItems(bool show)
{
    cocos2d::Node* root = getChildByName("root");
    if (root == nullptr) {
        return;
    }
    for (const char* name : kTopBarItems) {
        if (cocos2d::Node* item = root->findChildByName(name)) {
            item->setVisible(show);
        }
    }
}

void imageViewerPC::showScreenMessage(const std::string& text)
{
    cocos2d::Node* panel = getChildByName(kMessageName);
    if (panel == nullptr) {
        // With no panel yet and nothing to say there is no reason to load one. Once made, the
        // panel is kept and only its text and visibility change.
        if (text.empty()) {
            return;
        }
        panel = cocos2d::CSLoader::createNode(kMessageFile);
        if (panel == nullptr) {
            return;
        }
        const cocos2d::Size size = getContentSize();
        const cocos2d::Size own = panel->getContentSize();
        panel->setAnchorPoint(cocos2d::Vec2::ZERO);
        // Centred right of the tool strip and above the floor. With a 200-wide strip, a 1280 by
        // 800 screen and a 400 by 100 panel, x is 200 + 680 / 2 = 540 and y is 600 / 2 + 100 =
        // 400. This is worked out only when the panel is made.
        panel->setPosition(cocos2d::Vec2(_toolWidth + (size.width - _toolWidth - own.width) * 0.5f,
                                         (size.height - kMessageFloor - own.height) * 0.5f + kMessageFloor));
        panel->setName(kMessageName);
        addChild(panel, kMessageZOrder);
    }
    if (auto* intro = dynamic_cast<cocos2d::ui::Text*>(panel->findChildByName("intro"))) {
        intro->setString(text);
    }
    panel->setVisible(!text.empty());
    if (_viewer != nullptr) {
        _viewer->setVisible(false);
    }
}

void imageViewerPC::setFavoriteBadge(int count)
{
    showFavoriteBadge(getChildByName("root"), "btnCmdFavorite", count, kBadgeOffset, kBadgeGroundZStep,
                      kBadgeLabelZStep);
}

// ---- Events ----------------------------------------------------------------

isImageSDK::isImageData* imageViewerPC::sharedImage()
{
    if (_seriesPath.empty()) {
        return nullptr;
    }
    auto* reader = dynamic_cast<isImageSDK::isBinReader*>(
        isImageSDK::isSharedObjects::getInstance()->getObjectByName(_seriesPath));
    if (reader == nullptr) {
        return nullptr;
    }
    // The reader is brought up to date before its output is taken. The image returned is not
    // retained here, so a caller must not keep it beyond the reader's life. Null stands for an
    // empty path, no registered reader, or an output that is not an image.
    reader->update();
    return dynamic_cast<isImageSDK::isImageData*>(reader->getOutput());
}

void imageViewerPC::onSeriesLoaded(NSUI::NSNotificationData* data)
{
    // Done before any of the returns below, so the busy display goes away after a failed load too.
    NSUI::NSActivity::hideIfShown();
    // A negative number reports a failed load. Missing data is not taken as failure; the reader
    // lookup below then decides.
    if (data != nullptr && data->getIntValue() < 0) {
        showMessage(NSUI::UILocalConfig::getLanguageString("failed_loadSeries"), kMessageSeconds);
        return;
    }
    auto* reader = dynamic_cast<isImageSDK::isBinReader*>(
        isImageSDK::isSharedObjects::getInstance()->getObjectByName(_seriesPath));
    if (reader == nullptr) {
        return;
    }
    isImageSDK::isImageData* image = sharedImage();
    isImageSDK::isSliceInfo* first = image != nullptr ? image->getSlice(0) : nullptr;
    // Shows the reason, then unregisters the reader and forgets the path. The removal needs the
    // path, so clearing comes last; with the path empty, a later CMD_VOLUME_LOADED is ignored by
    // onVolumeLoaded.
    const auto refuse = [this](const std::string& text) {
        showScreenMessage(text);
        isImageSDK::isSharedObjects::getInstance()->removeObjectByName(_seriesPath);
        _seriesPath.clear();
    };
    if (first == nullptr) {
        refuse(kNoSlices);
        return;
    }
    const int maxTexture = cocos2d::Configuration::getInstance()->getMaxTextureSize();
    // A side equal to the limit is refused as well: with a maximum of 4096, 4095 passes and 4096
    // does not. Only the first slice is measured.
    if (first->width >= maxTexture || first->height >= maxTexture) {
        refuse(NSUI::UILocalConfig::getLanguageString("noSupportSize"));
        return;
    }
    const bool volume = image->isVolume();
    // One pane while the pixels come in; the view mode's panes on 9111.
    using isImageSDK::appManager;
    int mode = appManager::LAYOUT_MODE_SINGLE;
    // True only when the complete volume is laid out right here; onVolumeLoaded then leaves the
    // panes alone.
    _volumeTiled = volume && reader->isLoadingComplete();
    // A series still loading gets one pane whatever the view mode. A complete one gets _viewMode
    // when it is set, for example 3 for "mpr3d"; with 0 a volume gets two panes left and one
    // right, and anything else a single pane.
    if (reader->isLoadingComplete()) {
        mode = _viewMode != 0 ? _viewMode
                              : (volume ? appManager::LAYOUT_MODE_TWO_LEFT_ONE_RIGHT : appManager::LAYOUT_MODE_SINGLE);
    }
    if (_appManager == nullptr) {
        return;
    }
    _appManager->openImageData(image, imageArea(), mode);
    // Fetched after the opening, so the observers are set on the viewer that now shows this image.
    setViewer(_appManager->getViewer());
    // A series that is not a volume keeps the 2D panel. For a volume the current pane decides:
    // PANEL_VR when it is of a volume type, otherwise PANEL_3D.
    PanelKind kind = PANEL_2D;
    if (volume && _viewer != nullptr) {
        kind = isImageSDK::isViewerMulti::isVolumeType(_viewer->getCurrentViewerType()) ? PANEL_VR : PANEL_3D;
    }
    loadToolPanel(kind);
    refreshSlider();
    showTopBarItems(true);
    loadPresets();
}

void imageViewerPC::onVolumeLoaded()
{
    // The loader may finish before 2000 is delivered: nothing to re-tile yet.
    if (_viewer == nullptr || _appManager == nullptr || _seriesPath.empty()) {
        return;
    }
    auto* reader = dynamic_cast<isImageSDK::isBinReader*>(
        isImageSDK::isSharedObjects::getInstance()->getObjectByName(_seriesPath));
    if (reader == nullptr || !reader->isLoadingComplete()) {
        return;
    }
    auto* image = dynamic_cast<isImageSDK::isImageData*>(reader->getOutput());
    if (image == nullptr) {
        return;
    }
    // The geometry is refreshed once all slices are in and before isVolume is asked, so the answer
    // is taken from the finished series.
    image->updateGeometry();
    // When it finished before the opening, 2000 tiled already.
    if (!image->isVolume() || _volumeTiled) {
        return;
    }
    // Set before the layout changes, so another CMD_VOLUME_LOADED for the same series does not
    // tile again over panes the user may have rearranged.
    _volumeTiled = true;
    _appManager->setLayout(_viewMode != 0 ? _viewMode : isImageSDK::appManager::LAYOUT_MODE_TWO_LEFT_ONE_RIGHT);
    // The type is read after the new layout, since tiling can change which pane is current. An
    // original-type pane overrides the first choice and gets the 2D panel.
    PanelKind kind = isImageSDK::isViewerMulti::isVolumeType(_viewer->getCurrentViewerType()) ? PANEL_VR : PANEL_3D;
    if (_viewer->getCurrentViewerType() == isImageSDK::isViewer::VIEWER_TYPE_ORIGINAL) {
        kind = PANEL_2D;
    }
    loadToolPanel(kind);
    refreshSlider();
}

void imageViewerPC::onViewTypeChanged(int volume)
{
    PanelKind kind = PANEL_2D;
    // A positive number selects PANEL_VR without asking the viewer. Otherwise the current pane
    // decides, and with no viewer or no current pane the 2D panel is used. Missing notification
    // data arrives here as 0.
    if (volume > 0) {
        kind = PANEL_VR;
    } else if (_viewer == nullptr || _viewer->getCurrentSlot() == nullptr) {
        kind = PANEL_2D;
    } else {
        const int type = _viewer->getCurrentViewerType();
        kind = type != isImageSDK::isViewer::VIEWER_TYPE_ORIGINAL ? PANEL_3D : PANEL_2D;
    }
    loadToolPanel(kind);
    refreshSlider();
}

void imageViewerPC::onViewerActivated(NSUI::NSNotificationData* data)
{
    // Made on the first activation and then reused. It is given its buttons and area before it is
    // attached to a pane; if the post carries no pane, the tool is made but attached to nothing
    // new.
    if (_quickTool == nullptr) {
        _quickTool = quickTool::create();
        if (_quickTool == nullptr) {
            return;
        }
        _quickTool->buildButtons();
        _quickTool->setArea(imageArea());
        addChild(_quickTool);
    }
    if (data != nullptr) {
        if (auto* pane = dynamic_cast<cocos2d::Node*>(data->getObject())) {
            _quickTool->attachToViewer(pane);
        }
    }
}

void imageViewerPC::capture(const cocos2d::Rect& rect)
{
    playCaptureSound();
    // Coordinates are cut to whole numbers, not rounded: 100.9 becomes 100.
    NSUI::captureScreenToFile(static_cast<int>(rect.origin.x), static_cast<int>(rect.origin.y),
                              static_cast<int>(rect.size.width), static_cast<int>(rect.size.height));
}

void imageViewerPC::captureCurrentView()
{
    cocos2d::Rect rect;
    // The tests run left to right, so the rectangle is asked for only when there is a viewer with
    // a current pane. A missing or empty rectangle is replaced by the whole window.
    if (_viewer == nullptr || _viewer->getCurrentSlot() == nullptr || !_viewer->getCurrentViewerRect(rect) ||
        rect.size.width <= 0 || rect.size.height <= 0) {
        rect = cocos2d::Rect(cocos2d::Vec2::ZERO, cocos2d::Director::getInstance()->getWinSize());
    }
    capture(rect);
}

void imageViewerPC::openWindowDialog()
{
    // The open dialog is recognised by its name among this screen's children, so a second request
    // while it is up does nothing.
    if (getChildByName(editWW::kWindowName) != nullptr) {
        return;
    }
    cocos2d::Node* window = editWW::createWindow();
    if (window == nullptr) {
        return;
    }
    addChild(window);
    float width = 0.0f;
    float level = 0.0f;
    // The dialog is already on screen at this point; when the current pane has no window to give,
    // it just stays without prefilled values.
    if (_viewer != nullptr && _viewer->getCurrentSlot() != nullptr && _viewer->getWindowLevel(width, level)) {
        if (auto* dialog = dynamic_cast<editWW*>(window->findChildByName(editWW::kNodeName))) {
            dialog->setWindowLevel(width, level);
        }
    }
}

void imageViewerPC::openTagList()
{
    if (_viewer == nullptr) {
        return;
    }
    std::string path;
    _viewer->getCurrentImagePath(path);
    // The path starts empty and stays so if the viewer has none to give; anything of two
    // characters or fewer counts as no file.
    if (path.size() <= 2) {
        return;
    }
    cocos2d::Node* window = dcmInfoList::createWindow();
    if (window == nullptr) {
        return;
    }
    if (auto* list = dynamic_cast<dcmInfoList*>(window->findChildByName("dcmInfo"))) {
        // The file is set before the window joins the screen, so the list already has its path
        // when it appears.
        list->setFile(path);
    }
    addChild(window);
}

void imageViewerPC::saveFavorite(NSUI::NSNotificationData* data)
{
    if (favoriteFile::saveRequested(data)) {
        playCaptureSound();
    }
}

void imageViewerPC::onNotification(cocos2d::Ref*, unsigned int id, NSUI::NSNotificationData* data)
{
    switch (id) {
    case NSUI::NOTIFY_SERIES_LOADED:
        onSeriesLoaded(data);
        break;
    case NSUI::NOTIFY_CAPTURE_CURRENT_VIEW:
    case NSUI::CMD_CAPTURE_VIEW:
        captureCurrentView();
        break;
    case NSUI::CMD_CAPTURE_ALL_IMAGES: {
        const cocos2d::Size size = cocos2d::Director::getInstance()->getWinSize();
        // Covers all panes rather than the current one: a window of 1280 by 800 with a 200-wide
        // strip is captured from x 200, 1080 wide and 800 high.
        capture(cocos2d::Rect(static_cast<float>(_toolWidth), 0.0f, size.width - _toolWidth, size.height));
        break;
    }
    case NSUI::CMD_CAPTURE_SCREEN:
        capture(cocos2d::Rect::ZERO);
        break;
    case NSUI::NOTIFY_SHOW_DICOM_MENU:
        if (_quickTool != nullptr && isRunning()) {
            // The menu is shown first because it is then looked up by name to be moved. If none is
            // found, nothing is placed.
            showDicomMenu(true);
            if (cocos2d::Node* menu = findNamed(viewerMenus::nameOf(viewerMenus::Kind::dicom))) {
                // With the quick tool at (900, 400) and 50 wide, the menu goes to (900 + 50 - 200,
                // 400 + 30) = (750, 430). The shift can carry it over an edge, so it is brought
                // back inside the window afterwards.
                menu->setPosition(_quickTool->getPosition() +
                                  cocos2d::Vec2(_quickTool->getContentSize().width, 0.0f) + kDicomMenuShift);
                viewerMenus::keepInsideWindow(menu);
            }
        }
        break;
    case NSUI::CMD_VIEWER_CLOSED:
        // Only the closing of the pane that the quick tool is attached to hides it; other panes
        // may close without effect.
        if (_quickTool != nullptr && data != nullptr && data->getUintValue() == _quickTool->getViewerId()) {
            _quickTool->setVisible(false);
        }
        break;
    case NSUI::CMD_VIEWER_CHANGED:
        // A change in the attached pane attaches the tool to it again. Changes in other panes are
        // ignored, so they cannot pull the tool away.
        if (_quickTool != nullptr && isRunning() && data != nullptr && data->getObject() != nullptr &&
            data->getObject()->getRefID() == _quickTool->getViewerId()) {
            if (auto* pane = dynamic_cast<cocos2d::Node*>(data->getObject())) {
                _quickTool->attachToViewer(pane);
            }
        }
        break;
    case NSUI::CMD_VIEWER_ACTIVATED:
        if (isRunning()) {
            onViewerActivated(data);
        }
        break;
    case NSUI::NOTIFY_CAPTURE_SAVED:
    case NSUI::CMD_FAVORITE_SAVED:
        setFavoriteBadge(-1);
        break;
    case NSUI::CMD_FAVORITE_REQUEST:
        if (data != nullptr && isRunning()) {
            saveFavorite(data);
        }
        break;
    case NSUI::CMD_VOLUME_LOADED:
        onVolumeLoaded();
        break;
    case NSUI::CMD_PLAY_STATE:
        if (auto* play = dynamic_cast<cocos2d::ui::Button*>(findNamed("btnCmdPlay"))) {
            // Missing data counts as stopped. The same picture serves all three button states, and
            // the tag records which state the button now stands for.
            const bool playing = data != nullptr && data->getIntValue() >= 1;
            const char* image = playing ? "imgs/pause.png" : "imgs/play.png";
            play->loadTextures(image, image, image);
            play->setTag(playing ? kPlaying : kStopped);
        }
        break;
    case NSUI::CMD_VIEW_TYPE_CHANGED:
        onViewTypeChanged(data != nullptr ? data->getIntValue() : 0);
        break;
    case NSUI::CMD_WL_ENTERED:
        // The favourite view's dialog posts this too: only the screen on show acts.
        if (_viewer != nullptr && isRunning() && data != nullptr) {
            const std::string& json = data->getStringValue();
            // A key missing from the text is read as 0, so {"ww":400} sets width 400 and level 0.
            _viewer->setWindowLevel(NSUI::UIJson::getFloat(json, "ww", 0.0f), NSUI::UIJson::getFloat(json, "wl", 0.0f));
        }
        break;
    case NSUI::CMD_WL_EDIT:
        openWindowDialog();
        break;
    case NSUI::CMD_DCM_META_INFO:
        openTagList();
        break;
    default:
        break;
    }
}
