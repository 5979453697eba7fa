/*
 * Drives an inner interval action by forwarding start, stop and update to it, with the progress
 * passed through ease() first; the clock is this action's own, and the inner step() is not called.
 */
#include "2d/ActionEase.h"

#include "base/Console.h"

namespace cocos2d {

bool ActionEase::initWithAction(ActionInterval* action)
{
    if (!action) {
        log("ActionEase: cannot create an ease: the inner action is null");
        return false;
    }
    action->retain();
    _inner = action;
    return initWithDuration(action->getDuration());
}

ActionEase::~ActionEase()
{
    CC_SAFE_RELEASE(_inner);
}

void ActionEase::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _inner->startWithTarget(target);
}

void ActionEase::stop()
{
    _inner->stop();
    ActionInterval::stop();
}

void ActionEase::update(float t)
{
    _inner->update(ease(t));
}

} // namespace cocos2d
