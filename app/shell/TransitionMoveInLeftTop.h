// TransitionMoveInLeftTop: the account scene's entrance: the incoming scene
// starts one window to the left and one window up and slides to the origin
// (the motion and easing of TransitionMoveInL).
//
// Made with create(duration, scene); main thread only.
#pragma once

#include "2d/TransitionMoveInL.h"

class TransitionMoveInLeftTop : public cocos2d::TransitionMoveInL
{
public:
    // Autoreleased; null when initWithDuration fails.
    static TransitionMoveInLeftTop* create(float duration, cocos2d::Scene* scene);

    // Places the incoming scene at (-window width, +window height).
    void initScenes() override;

protected:
    TransitionMoveInLeftTop() = default;
};
