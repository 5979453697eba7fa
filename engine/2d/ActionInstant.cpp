/*
 * Delivers the whole effect in one step.
 */
#include "2d/ActionInstant.h"

namespace cocos2d {

void ActionInstant::startWithTarget(Node* target)
{
    FiniteTimeAction::startWithTarget(target);
    _done = false;
}

void ActionInstant::step(float)
{
    // Set first, so a restart from within update() is not overwritten.
    _done = true;
    update(1.0f);
}

} // namespace cocos2d
