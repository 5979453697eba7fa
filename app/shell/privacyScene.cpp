/*
 * Builds a scene showing one web page below a titled bar; create() runs init() but leaves pushing
 * the scene to its caller.
 */
#include "privacyScene.h"

#include "AppConfig.h"
#include "bkSceneFrame.h"

#include "NSWebView.h"

#include "base/Director.h"

privacyScene* privacyScene::create()
{
    auto* scene = new privacyScene();
    if (!scene->init()) {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

bool privacyScene::init()
{
    if (!cocos2d::Scene::init()) {
        return false;
    }
    bkSceneFrame::attach(this, kTitle, [this]() {
        cocos2d::Director* director = cocos2d::Director::getInstance();
        // popScene() drops whichever scene is on top; during a transition the running scene is the
        // transition itself, so a tap then does nothing.
        if (director->getRunningScene() == this) {
            director->popScene();
        }
    });
    const cocos2d::Size window = cocos2d::Director::getInstance()->getWinSize();
    NSUI::NSWebView* view = NSUI::NSWebView::create();
    // Failing here makes create() delete the scene.
    if (view == nullptr) {
        return false;
    }
    view->setContentSize(cocos2d::Size(window.width, window.height - bkSceneFrame::kBarHeight));
    _pageUrl = AppConfig::getServerBaseUrl() + kPagePath;
    view->loadURL(_pageUrl);
    addChild(view);
    return true;
}
