// TransitionMoveInL: the incoming scene slides in from the left over the
// outgoing one.
//
// Subclasses change where the incoming scene starts by overriding initScenes
// (called as the transition enters) and the motion by overriding action.
// Made with create(duration, scene); main thread only.
#pragma once

#include "2d/TransitionScene.h"

namespace cocos2d {

class ActionInterval;

class TransitionMoveInL : public TransitionScene
{
public:
    // Null when initWithDuration fails.
    static TransitionMoveInL* create(float duration, Scene* scene);

    // Places the incoming scene one window width to the left.
    virtual void initScenes();
    // The motion of the incoming scene: to the origin over the duration.
    virtual ActionInterval* action();
    // Eases the motion out.
    virtual ActionInterval* easeActionWithAction(ActionInterval* action);

    void onEnter() override;

protected:
    TransitionMoveInL() = default;
};

} // namespace cocos2d
