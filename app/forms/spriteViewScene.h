// spriteViewScene: a picture on a scene of its own, the phone layout's way of
// showing a screen capture. The frame "bkScene.csb" sits over an
// NSUI::NSSpriteView (tag kViewTag) that fills the window below the bar; the
// caller finds it by that tag, calls setImageFile and pushes the scene.
//
// Event sequence -> what fires
//   "goBack" or the back key -> the scene popped
//   drag, pinch, wheel       -> the picture moved or zoomed (the sprite view's)
//
// Owner: the director's scene stack. Main loop only.
#pragma once

#include "2d/Scene.h"

class spriteViewScene : public cocos2d::Scene
{
public:
    static constexpr int kViewTag = 10000;

    static spriteViewScene* createScene();

protected:
    spriteViewScene() = default;
};
