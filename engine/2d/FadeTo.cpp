/*
 * Moves opacity in a straight line from the value read in startWithTarget() to the requested one,
 * so update() relies on that call coming first.
 */
#include "2d/FadeTo.h"

#include "2d/Node.h"

#include <cmath>

namespace cocos2d {

FadeTo* FadeTo::create(float duration, uint8_t opacity)
{
    auto* action = new FadeTo();
    action->initWithDuration(duration, opacity);
    action->autorelease();
    return action;
}

bool FadeTo::initWithDuration(float duration, uint8_t opacity)
{
    _toOpacity = opacity;
    return ActionInterval::initWithDuration(duration);
}

void FadeTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _fromOpacity = target->getOpacity();
}

void FadeTo::update(float t)
{
    if (!_target) return;
    // From 255 to 0, t = 0.5 gives 127.5, which lround() turns into 128.
    const float value = _fromOpacity + (static_cast<float>(_toOpacity) - _fromOpacity) * t;
    _target->setOpacity(static_cast<uint8_t>(std::lround(value)));
}

} // namespace cocos2d
