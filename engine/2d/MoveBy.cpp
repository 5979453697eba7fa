/*
 * Sets start plus offset times t on each update, from the start saved in startWithTarget, so steps
 * never accumulate; t = 0.5 gives half the offset.
 */
#include "2d/MoveBy.h"

#include "2d/Node.h"

namespace cocos2d {

MoveBy* MoveBy::create(float duration, const Vec2& deltaPosition)
{
    auto* action = new MoveBy();
    action->initWithDuration(duration);
    action->_delta = deltaPosition;
    action->autorelease();
    return action;
}

void MoveBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _start = target->getPosition();
}

void MoveBy::update(float t)
{
    if (_target) _target->setPosition(_start + _delta * t);
}

} // namespace cocos2d
