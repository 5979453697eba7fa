/*
 * Runs the phone form of the favourites screen on the shared steps of the desktop one: load the
 * layout, add the list, wire the controls, follow new captures. It differs in what a pick does,
 * since there is no room beside the list: the item is loaded into a new scene, which is then
 * pushed with a flip. This screen stays on the scene stack meanwhile and keeps its observers until
 * cleanup or destruction.
 */
#include "favoriteListPhone.h"

#include "captureList.h"
#include "favoriteList.h"
#include "favoriteViewPhone.h"

#include "spriteViewScene.h"

#include "AppConfig.h"

#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NSSpriteView.h"
#include "NotificationIds.h"

#include "2d/Scene.h"
#include "2d/TransitionFlipX.h"
#include "base/Director.h"

cocos2d::Scene* favoriteListPhone::createScene()
{
    cocos2d::Scene* scene = cocos2d::Scene::create();
    scene->enableAndroidReturnKey(true);
    if (favoriteListPhone* screen = create()) {
        scene->addChild(screen);
    }
    return scene;
}

// The layout flag is read at each call, so a change counts from the next opening.
cocos2d::Scene* favoriteListPhone::createSceneForLayout()
{
    return AppConfig::phoneLayout() ? createScene() : favoriteList::createScene();
}

favoriteListPhone* favoriteListPhone::create()
{
    auto* screen = new favoriteListPhone();
    if (!screen->init()) {
        delete screen;
        return nullptr;
    }
    screen->autorelease();
    return screen;
}

favoriteListPhone::~favoriteListPhone()
{
    favoriteList::leaveScreen(this);
}

bool favoriteListPhone::init()
{
    if (!NSUI::NSLayout::init()) {
        return false;
    }
    favoriteList::recordShown();
    const cocos2d::Size window = cocos2d::Director::getInstance()->getWinSize();
    setContentSize(window);
    cocos2d::Node* root = favoriteList::loadRoot(this, kLayoutFile);
    if (root == nullptr) {
        return true;
    }
    // The list spans the whole window: one 390 by 844 gives a list 390 wide and 844 - 60 = 784
    // high.
    _list = favoriteList::addList(root, window.width,
                                  [this](const std::string& path, int kind) { onSelect(path, kind); });
    favoriteList::wireControls(root, _list, [this](cocos2d::Ref* sender) { onButtonClicked(sender); });
    favoriteList::followFavorites(this, _list);
    return true;
}

void favoriteListPhone::onButtonClicked(cocos2d::Ref* sender)
{
    favoriteList::dispatchClick(sender, _list);
}

// The file is handed over before the push, so the new scene already has it when the flip begins.
// If the tagged child is not found, the scene is pushed without a file; an unknown kind pushes
// nothing.
void favoriteListPhone::onSelect(const std::string& path, int kind)
{
    using Kind = captureList::listObject::Kind;
    cocos2d::Scene* scene = nullptr;
    if (kind == static_cast<int>(Kind::CAPTURE)) {
        scene = spriteViewScene::createScene();
        if (scene != nullptr) {
            if (auto* picture = dynamic_cast<NSUI::NSSpriteView*>(scene->findChildByTag(spriteViewScene::kViewTag))) {
                picture->setImageFile(path);
            }
        }
    } else if (kind == static_cast<int>(Kind::DICOM)) {
        scene = favoriteViewPhone::createScene();
        if (scene != nullptr) {
            if (auto* view = dynamic_cast<favoriteViewPhone*>(scene->findChildByTag(favoriteViewPhone::kViewTag))) {
                view->openFile(path);
            }
        }
    }
    if (scene == nullptr) {
        return;
    }
    cocos2d::TransitionFlipX* flip = cocos2d::TransitionFlipX::create(kFlipSeconds, scene);
    // Without a transition object the scene is pushed directly, so the pick still opens, just
    // without the flip.
    cocos2d::Director::getInstance()->pushScene(flip != nullptr ? static_cast<cocos2d::Scene*>(flip) : scene);
}

// A pushed picture or DICOM scene takes this one off stage too, so each opened item adds a row
// although the screen comes back later.
void favoriteListPhone::onExit()
{
    NSUI::NSLayout::onExit();
    favoriteList::recordLeft();
}

void favoriteListPhone::cleanup()
{
    NSUI::NSLayout::cleanup();
    favoriteList::leaveScreen(this);
}
