/*
 * Runs one phone screen from building its scene to teardown. createScene makes the view and wires
 * its buttons; the caller then passes a path to openFile, which reads the file and, when it is
 * valid, makes the pane or reuses the one in _viewer. Clicks and notifications act on that pane,
 * mostly through favoriteView's static steps. Two remembered ids steer the replies:
 * _activeViewerId names the pane asked for a favourite, and _dialogId the dialog whose typed
 * window is accepted while this view is off stage. Teardown can come from both cleanup and the
 * destructor, so its steps have to bear being repeated.
 */
#include "favoriteViewPhone.h"

#include "favoriteFile.h"
#include "favoriteListPhone.h"
#include "favoriteView.h"
#include "imageViewerPC.h"
#include "toolDisk.h"

#include "dcmSend.h"
#include "dcmSendScene.h"

#include "AppConfig.h"

#include "appManager.h"
#include "isDcmReader.h"
#include "isImageData.h"
#include "isViewerMulti.h"

#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NotificationIds.h"

#include "2d/Scene.h"
#include "base/Director.h"
#include "platform/FileUtils.h"
#include "studio/CSLoader.h"
#include "ui/Button.h"
#include "ui/Helper.h"

namespace {

// The buttons of the layout, found by deep name search from the view.
const char* const kButtons[] = {
    "dcmInfo", "arrow",     "view",      "wwwl",       "roi",        "favoriteDicom", "captureScreen",
    "remove",  "favorite",  "removeImage", "nextImage", "priorImage", "btnCmdSend",
};

} // namespace

// ---- Making ----------------------------------------------------------------

cocos2d::Scene* favoriteViewPhone::createScene()
{
    cocos2d::Scene* scene = cocos2d::Scene::create();
    if (scene == nullptr) {
        return nullptr;
    }
    scene->enableAndroidReturnKey(true);
    favoriteViewPhone* view = create();
    // A scene without a view can be returned, so a caller that looks the view up by kViewTag must
    // allow for not finding it.
    if (view == nullptr) {
        return scene;
    }
    view->setPosition(cocos2d::Vec2::ZERO);
    // The size has to be set before a file is opened, because viewerArea derives the pane from it.
    view->setContentSize(cocos2d::Director::getInstance()->getWinSize());
    view->setupButtons();
    view->setTag(kViewTag);
    scene->addChild(view);
    return scene;
}

favoriteViewPhone* favoriteViewPhone::create()
{
    // Until autorelease is called the new object belongs to this function alone, so a failed init
    // is undone with a plain delete. On success the caller has to add the view to a parent or
    // retain it.
    auto* view = new favoriteViewPhone();
    if (!view->init()) {
        delete view;
        return nullptr;
    }
    view->autorelease();
    return view;
}

bool favoriteViewPhone::init()
{
    if (!NSUI::NSLayout::init()) {
        return false;
    }
    _manager = isImageSDK::appManager::create();
    if (_manager == nullptr) {
        return false;
    }
    // This reference is given back by releaseManager, from cleanup or from the destructor,
    // whichever comes first.
    _manager->retain();
    _activeViewerId = 0;
    // A layout that fails to load does not fail init: the view is then made without buttons, and
    // setupButtons skips the names it cannot find.
    if (cocos2d::Node* root =
            cocos2d::CSLoader::createNode(AppConfig::layoutIn(AppConfig::kPhoneLayoutFolder, kLayoutFile))) {
        root->setName(kRootName);
        root->setContentSize(cocos2d::Director::getInstance()->getWinSize());
        // The layout is recomputed after the root has taken the window's size; the other way round
        // its children would stay placed for the design size.
        cocos2d::ui::Helper::doLayout(root);
        addChild(root);
    }
    setTouchEnabled(true);
    return true;
}

favoriteViewPhone::~favoriteViewPhone()
{
    // The centre is asked for only if it exists, so that destroying a view late in shutdown does
    // not create it again.
    if (NSUI::NSNotificationCenter* center = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        center->removeAllObservers(this);
    }
    // After cleanup the manager is already null and this does nothing. It goes before the image
    // because the manager still points at the image.
    favoriteView::releaseManager(_manager, _viewer);
    favoriteView::dropImage(_image);
}

void favoriteViewPhone::cleanup()
{
    NSUI::NSLayout::cleanup();
    // The retained image is not dropped here; it stays until the destructor.
    favoriteView::endView(this, _manager, _viewer, _currentPath);
}

void favoriteViewPhone::observe(unsigned int id, void* scope)
{
    // The callback holds a bare this, so the observers must be removed before the view is freed;
    // endView and the destructor both see to that.
    NSUI::NSNotificationCenter::getInstance()->addObserver(
        this, scope,
        [this](cocos2d::Ref* sender, unsigned int what, NSUI::NSNotificationData* data) {
            onNotification(sender, what, data);
        },
        id);
}

void favoriteViewPhone::setupButtons()
{
    // Call this before the first openFile: it forgets the viewer, so a later call would lose track
    // of a pane already made.
    _viewer = nullptr;
    observe(NSUI::CMD_WL_ENTERED, nullptr);
    observe(NSUI::CMD_VIEWER_ACTIVATED, nullptr);
    // The pane answers "favoriteDicom" with its record: taken here, or the
    // record is lost with its memory and nothing is stored.
    observe(NSUI::CMD_FAVORITE_REQUEST, nullptr);
    const auto click = [this](cocos2d::Ref* sender) { onButtonClicked(sender); };
    // "goBack" is wired apart from the others because it gets no pressed effect.
    if (auto* back = dynamic_cast<cocos2d::ui::Button*>(findChildByName("goBack"))) {
        back->addClickEventListener(click);
        back->setLocalZOrder(kButtonZOrder);
    }
    for (const char* name : kButtons) {
        auto* button = dynamic_cast<cocos2d::ui::Button*>(findChildByName(name));
        if (button == nullptr) {
            continue;
        }
        button->setPressedActionEnabled(true);
        button->addClickEventListener(click);
        button->setLocalZOrder(kButtonZOrder);
    }
}

cocos2d::Rect favoriteViewPhone::viewerArea() const
{
    // For a view of 360 by 640 this gives y 99 and height 640 - 158 = 482, so the pane ends at 581
    // and leaves 59 for the title bar.
    const cocos2d::Size size = getContentSize();
    return cocos2d::Rect(0.0f, kBottomBarHeight, size.width, size.height - kBarsHeight);
}

// ---- Files -----------------------------------------------------------------

void favoriteViewPhone::openFile(const std::string& path)
{
    // Forgotten before any check, so after a file that could not be shown openSend finds no path
    // and does nothing.
    _currentPath.clear();
    if (!cocos2d::FileUtils::getInstance()->isFileExist(path)) {
        return;
    }
    isImageSDK::isDcmReader* reader = nullptr;
    isImageSDK::isImageData* image = nullptr;
    int modality = -1;
    switch (favoriteView::readFile(path, reader, image, modality)) {
    case favoriteView::FileCheck::EMPTY_PATH:
    case favoriteView::FileCheck::NOT_VALID:
        break;
    case favoriteView::FileCheck::TOO_LARGE:
        showMessage(favoriteView::kTooLarge);
        break;
    case favoriteView::FileCheck::VALID:
        _currentPath = path;
        // Clearing the message also hides an existing viewer, so it has to come before the image
        // is shown.
        showMessage("");
        // True comes back only when the viewer was made by this call, so its CMD_WL_EDIT is
        // observed once however many files follow.
        if (favoriteView::showImageOn(this, _manager, _viewer, _image, image, viewerArea())) {
            observe(NSUI::CMD_WL_EDIT, _viewer);
        }
        if (_viewer != nullptr) {
            _viewer->sendCommand(NSUI::CMD_HIDE_BROWSER_CONTROLS, nullptr);
        }
        loadPresets(modality);
        break;
    }
    // Released on every outcome, failed reads included. A shown image outlives its reader because
    // showImageOn keeps it retained in _image.
    if (reader != nullptr) {
        reader->release();
    }
}

void favoriteViewPhone::showMessage(const std::string& text)
{
    favoriteView::showMessageOn(this, kMessageName, kMessageZOrder, text, _viewer);
}

void favoriteViewPhone::loadPresets(int modality)
{
    _presets = windowPreset::forModality(modality);
}

toolDisk* favoriteViewPhone::getToolDisk()
{
    return toolDisk::getOrCreate(this, _viewer, _presets);
}

// ---- Input -----------------------------------------------------------------

bool favoriteViewPhone::onTouchBegan(cocos2d::Touch* touch, cocos2d::Event* event)
{
    if (NSUI::NSLayout::onTouchBegan(touch, event)) {
        toolDisk::closeShownOn(this);
    }
    return false;
}

void favoriteViewPhone::onButtonClicked(cocos2d::Ref* sender)
{
    auto* button = dynamic_cast<cocos2d::Node*>(sender);
    if (button == nullptr) {
        return;
    }
    const std::string name = button->getName();
    if (name == "favorite") {
        if (cocos2d::Scene* scene = favoriteListPhone::createSceneForLayout()) {
            cocos2d::Director::getInstance()->pushScene(scene);
        }
    } else if (name == "btnCmdSend") {
        openSend();
    } else if (name == "goBack") {
        cocos2d::Director::getInstance()->popScene();
    } else if (name == "dcmInfo") {
        favoriteView::openTagListOn(this, _viewer);
    } else if (name == "arrow") {
        if (_viewer != nullptr) {
            _viewer->sendCommand(NSUI::CMD_TOOL_SELECT, nullptr);
        }
    } else if (name == "favoriteDicom") {
        // The id is 0 until a pane has been activated here. Nothing is saved at this point: the
        // pane's answer arrives as CMD_FAVORITE_REQUEST, and the sound waits for that save to
        // succeed.
        NSUI::NSNotificationCenter::getInstance()->postBroadcast(NSUI::CMD_FAVORITE_VIEWER, _activeViewerId, NSUI::kFrameQueue);
    } else if (name == "captureScreen") {
        if (_viewer != nullptr) {
            favoriteView::captureViewerArea(this, _viewer);
            imageViewerPC::playCaptureSound();
        }
    } else if (name == "remove") {
        if (_viewer != nullptr) {
            _viewer->sendCommand(NSUI::CMD_ROI_REMOVE, nullptr);
        }
    } else if (name == "wwwl" || name == "roi") {
        if (toolDisk* disk = getToolDisk()) {
            if (name == "wwwl") {
                disk->showImagePanel();
            } else {
                disk->showROIPanel();
            }
            disk->open();
        }
    }
    // "view", "removeImage", "nextImage" and "priorImage" have no action.
}

void favoriteViewPhone::openSend()
{
    if (_currentPath.empty()) {
        return;
    }
    dcmSendScene* scene = dcmSendScene::createScene();
    if (scene == nullptr) {
        return;
    }
    // When the scene has no such node it is still pushed, only without a file set.
    if (auto* send = dynamic_cast<dcmSend*>(scene->findChildByName(dcmSend::kNodeName))) {
        send->setSource(_currentPath, kSendTitle);
    }
    cocos2d::Director::getInstance()->pushScene(scene);
}

// ---- Notifications ---------------------------------------------------------

void favoriteViewPhone::onNotification(cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data)
{
    switch (id) {
    case NSUI::CMD_VIEWER_ACTIVATED:
        // A screen pushed over this one activates panes of its own, which
        // are gone once it is popped.
        if (isRunning() && data != nullptr && data->getObject() != nullptr) {
            // The id is kept rather than the pane itself, so nothing dangles once the pane is
            // freed.
            _activeViewerId = data->getObject()->getRefID();
        }
        break;
    case NSUI::CMD_WL_ENTERED:
        // The screens under this one hear the same post: only the one on
        // show acts, or the one whose dialog scene (now leaving) sent it.
        if (isRunning() || (sender != nullptr && _dialogId != 0 && sender->getRefID() == _dialogId)) {
            favoriteView::applyTypedWindow(_viewer, data);
        }
        break;
    case NSUI::CMD_WL_EDIT:
        // 0 means that no dialog was opened, for instance because one is already up; the id of
        // that earlier dialog must then stay.
        if (const unsigned int opened = favoriteView::openWindowDialogOn(this, _viewer)) {
            _dialogId = opened;
        }
        break;
    case NSUI::CMD_FAVORITE_REQUEST:
        if (isRunning() && favoriteFile::saveRequested(data)) {
            imageViewerPC::playCaptureSound();
        }
        break;
    default:
        break;
    }
}

// ---- Stage -----------------------------------------------------------------

void favoriteViewPhone::onEnterTransitionDidFinish()
{
    NSUI::NSLayout::onEnterTransitionDidFinish();
}

void favoriteViewPhone::onExit()
{
    NSUI::NSLayout::onExit();
    // This runs when another scene is pushed over the view as well as when the view leaves for
    // good, so nothing needed after a return may be torn down here.
    cocos2d::Director::getInstance()->setClearColor(cocos2d::Color4F(0.0f, 0.0f, 0.0f, 1.0f));
}
