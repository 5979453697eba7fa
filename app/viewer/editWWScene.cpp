#include "editWWScene.h"

#include "editWW.h"

#include "AppConfig.h"
#include "bkSceneFrame.h"

editWWScene* editWWScene::createScene()
{
    auto* scene = new editWWScene();
    if (!scene->init()) {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    scene->enableAndroidReturnKey(true);
    const AppConfig* config = AppConfig::getInstanceIfExists();
    cocos2d::Node* frame = bkSceneFrame::attach(scene, config != nullptr ? config->getString(kTitleKey) : "",
                                                [scene]() { scene->onResponseReturn(); });
    if (frame == nullptr) {
        return scene;
    }
    frame->setTag(kFrameTag);
    editWW* dialog = editWW::create();
    if (dialog == nullptr) {
        return scene;
    }
    bkSceneFrame::placeForm(frame, dialog, dialog->getPanel(), nullptr);
    dialog->buildForm();
    return scene;
}

editWW* editWWScene::getDialog() const
{
    cocos2d::Node* frame = getChildByTag(kFrameTag);
    return frame != nullptr ? dynamic_cast<editWW*>(frame->getChildByName(editWW::kNodeName)) : nullptr;
}

bool editWWScene::onResponseReturn()
{
    editWW* dialog = getDialog();
    // Without the dialog (its own back button took it away) or its layout
    // nothing is left to accept, and a scene that cannot be left would
    // hold the user: the scene goes.
    if (dialog == nullptr || dialog->getPanel() == nullptr || dialog->apply()) {
        bkSceneFrame::popIfRunning(this);
    }
    return true;
}
