/*
 * Builds the account scene around its layer, pushes it onto the Director's stack and passes return
 * requests from the frame or back key to that layer.
 */
#include "loginScene.h"

#include "TransitionMoveInLeftTop.h"
#include "bkSceneFrame.h"
#include "login.h"

#include "base/Director.h"

login* loginScene::create()
{
    auto* scene = new loginScene();
    if (!scene->init()) {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    scene->enableAndroidReturnKey(true);
    bkSceneFrame::attach(scene, kTitle, [scene]() { scene->onResponseReturn(); });
    const cocos2d::Size window = cocos2d::Director::getInstance()->getWinSize();
    scene->_layer =
        login::createInScene(scene, cocos2d::Size(window.width, window.height - bkSceneFrame::kBarHeight));
    // The scene is already autoreleased, so leaving before the push lets the pool free it.
    if (scene->_layer == nullptr) {
        return nullptr;
    }
    TransitionMoveInLeftTop* slide = TransitionMoveInLeftTop::create(kTransitionSeconds, scene);
    cocos2d::Director::getInstance()->pushScene(slide != nullptr ? static_cast<cocos2d::Scene*>(slide) : scene);
    return scene->_layer;
}

bool loginScene::onResponseReturn()
{
    // Null until createInScene() has returned; a request before that gets the base scene's
    // handling.
    if (_layer != nullptr) {
        return _layer->onResponseReturn();
    }
    return cocos2d::Scene::onResponseReturn();
}
