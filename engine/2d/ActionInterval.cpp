/*
 * Turns frame times into progress for update().
 */
#include "2d/ActionInterval.h"

#include <algorithm>

namespace cocos2d {

bool ActionInterval::initWithDuration(float duration)
{
    _duration = std::max(duration, 0.0f);
    _elapsed = 0;
    _firstTick = true;
    return true;
}

bool ActionInterval::isDone() const
{
    // Without the _firstTick test a zero duration would count as done before its only step.
    return !_firstTick && _elapsed >= _duration;
}

void ActionInterval::startWithTarget(Node* target)
{
    FiniteTimeAction::startWithTarget(target);
    _elapsed = 0;
    _firstTick = true;
}

void ActionInterval::step(float dt)
{
    if (_firstTick) {
        _firstTick = false;
        _elapsed = 0;
    } else {
        _elapsed += dt;
    }
    // With duration 2 and 0.5 elapsed this gives 0.25; a zero duration skips the division.
    const float progress = _duration > 0 ? std::min(1.0f, std::max(0.0f, _elapsed / _duration)) : 1.0f;
    update(progress);
}

} // namespace cocos2d
