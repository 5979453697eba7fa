// ActionInterval: an action spread over its duration. Each step adds the
// frame's dt to the elapsed time and applies elapsed / duration, clamped to
// [0, 1]; the action is done once the elapsed time reaches the duration.
//
// The first step after the start applies progress 0 and does not count its
// dt: that dt measured the frame before the action existed. A duration of 0
// finishes at the first step.
//
// Main thread only.
#pragma once

#include "2d/FiniteTimeAction.h"

namespace cocos2d {

class ActionInterval : public FiniteTimeAction
{
public:
    float getElapsed() const { return _elapsed; }

    bool isDone() const override;
    void startWithTarget(Node* target) override;
    void step(float dt) override;

protected:
    ActionInterval() = default;
    bool initWithDuration(float duration);

    float _elapsed = 0;
    bool _firstTick = true;
};

} // namespace cocos2d
