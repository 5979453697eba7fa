/*
 * Moves a node's x and y scale in a straight line from the values read in startWithTarget to the
 * end factors held by the action.
 */
#include "2d/ScaleTo.h"

#include "2d/Node.h"

namespace cocos2d {

ScaleTo* ScaleTo::create(float duration, float scale)
{
    return create(duration, scale, scale);
}

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY)
{
    auto* action = new ScaleTo();
    action->initWithDuration(duration);
    action->_endX = scaleX;
    action->_endY = scaleY;
    action->autorelease();
    return action;
}

void ScaleTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _startX = target->getScaleX();
    _startY = target->getScaleY();
}

void ScaleTo::update(float t)
{
    if (!_target) return;
    // From 1 to 3, t = 0.25 gives 1 + 2 * 0.25 = 1.5.
    _target->setScaleX(_startX + (_endX - _startX) * t);
    _target->setScaleY(_startY + (_endY - _startY) * t);
}

} // namespace cocos2d
