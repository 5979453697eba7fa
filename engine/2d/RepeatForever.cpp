/*
 * Wraps an interval action and restarts it within step whenever it is done, so the wrapper's own
 * isDone never ends the run.
 */
#include "2d/RepeatForever.h"

#include "base/Console.h"

namespace cocos2d {

RepeatForever* RepeatForever::create(ActionInterval* action)
{
    if (!action) {
        log("RepeatForever: cannot create: the action to repeat is null");
        return nullptr;
    }
    auto* repeat = new RepeatForever();
    repeat->_inner = action;
    action->retain();
    repeat->initWithDuration(action->getDuration());
    repeat->autorelease();
    return repeat;
}

RepeatForever::~RepeatForever()
{
    CC_SAFE_RELEASE(_inner);
}

void RepeatForever::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _inner->startWithTarget(target);
}

void RepeatForever::stop()
{
    _inner->stop();
    ActionInterval::stop();
}

void RepeatForever::step(float dt)
{
    if (!_target) return;
    _inner->step(dt);
    // With a duration of 1 and an elapsed time of 2.5, the first round carries over 1.5 and the
    // second 0.5, which ends the loop. _target is tested again before each restart, so a step that
    // leaves it null stops the repeating.
    for (int round = 0; round < kMaxRoundsPerStep && _target && _inner->isDone(); ++round) {
        const float overrun = _inner->getElapsed() - _inner->getDuration();
        _inner->startWithTarget(_target);
        _inner->step(0.0f); // the round's start, at progress 0
        if (_inner->getDuration() <= 0) break; // one round per frame
        _inner->step(overrun);
    }
}

} // namespace cocos2d
