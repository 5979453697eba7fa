/*
 * Plays child actions in turn by mapping the sequence's progress to seconds and comparing them
 * with start times summed up in create. A child is started only when its turn comes, so it reads
 * the node's state as the earlier children left it. _current and _currentStarted carry the
 * position between updates.
 */
#include "2d/Sequence.h"

namespace cocos2d {

Sequence* Sequence::createWithList(std::initializer_list<FiniteTimeAction*> actions)
{
    return create(std::vector<FiniteTimeAction*>(actions));
}

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions)
{
    auto* sequence = new Sequence();
    float total = 0;
    for (auto* action : actions) {
        if (!action) break;
        action->retain();
        sequence->_actions.push_back(action);
        sequence->_startTimes.push_back(total);
        total += action->getDuration();
    }
    sequence->initWithDuration(total);
    sequence->autorelease();
    return sequence;
}

Sequence::~Sequence()
{
    for (auto* action : _actions) action->release();
}

void Sequence::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _current = 0;
    _currentStarted = false;
}

void Sequence::stop()
{
    if (_current < _actions.size() && _currentStarted) _actions[_current]->stop();
    _currentStarted = false;
    ActionInterval::stop();
}

void Sequence::update(float t)
{
    const float now = t * _duration;
    while (_current < _actions.size() && _target) {
        FiniteTimeAction* action = _actions[_current];
        if (!_currentStarted) {
            action->startWithTarget(_target);
            _currentStarted = true;
        }
        const float duration = action->getDuration();
        const float end = _startTimes[_current] + duration;
        if (t >= 1.0f || duration <= 0 || now >= end) {
            action->update(1.0f);
            action->stop();
            ++_current;
            _currentStarted = false;
            continue;
        }
        action->update((now - _startTimes[_current]) / duration);
        break;
    }
}

} // namespace cocos2d
