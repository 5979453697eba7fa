/*
 * Assembles a scene from a popping frame and a tagged picture view.
 */
#include "spriteViewScene.h"

#include "bkSceneFrame.h"

#include "NSSpriteView.h"

spriteViewScene* spriteViewScene::createScene()
{
    auto* scene = new spriteViewScene();
    if (!scene->init()) {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    scene->enableAndroidReturnKey(true);
    cocos2d::Node* frame = bkSceneFrame::attachPopping(scene, "");
    NSUI::NSSpriteView* view = NSUI::NSSpriteView::create();
    if (view != nullptr) {
        view->setTag(kViewTag);
        // Without a frame the view goes straight onto the scene; without a view the tag lookup
        // finds nothing.
        bkSceneFrame::placeForm(frame != nullptr ? frame : scene, view, nullptr, nullptr);
    }
    return scene;
}
