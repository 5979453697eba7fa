/*
 * Builds the send screen as a full scene by framing a dcmSend form; without the form, the framed
 * scene is still returned.
 */
#include "dcmSendScene.h"

#include "dcmSend.h"

#include "AppConfig.h"
#include "bkSceneFrame.h"

dcmSendScene* dcmSendScene::createScene()
{
    auto* scene = new dcmSendScene();
    if (!scene->init()) {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    scene->enableAndroidReturnKey(true);
    const AppConfig* config = AppConfig::getInstanceIfExists();
    cocos2d::Node* frame = bkSceneFrame::attachPopping(scene, config != nullptr ? config->getString(kTitleKey) : "");
    dcmSend* screen = dcmSend::create();
    if (screen == nullptr) {
        return scene;
    }
    // Must come before placeForm, since build finds the panel that getPanel hands over.
    screen->build();
    bkSceneFrame::placeForm(frame != nullptr ? frame : scene, screen, screen->getPanel(), "btn_back");
    return scene;
}
