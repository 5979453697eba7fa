// ActionInstant: an action with no duration (show, hide, call a function),
// applied once at its first step.
//
// Main thread only.
#pragma once

#include "2d/FiniteTimeAction.h"

namespace cocos2d {

class ActionInstant : public FiniteTimeAction
{
public:
    bool isDone() const override { return _done; }
    void startWithTarget(Node* target) override;
    void step(float dt) override;

protected:
    ActionInstant() = default;

private:
    bool _done = false;
};

} // namespace cocos2d
