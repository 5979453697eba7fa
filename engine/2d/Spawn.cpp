/*
 * Runs child actions side by side: all are started together, and each update turns the shared time
 * into every unfinished child's own progress. _finished marks children already completed and
 * stopped, so neither update nor stop touches them again.
 */
#include "2d/Spawn.h"

#include <algorithm>

namespace cocos2d {

Spawn* Spawn::createWithList(std::initializer_list<FiniteTimeAction*> actions)
{
    return create(std::vector<FiniteTimeAction*>(actions));
}

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions)
{
    auto* spawn = new Spawn();
    float longest = 0;
    for (auto* action : actions) {
        if (!action) break;
        action->retain();
        spawn->_actions.push_back(action);
        longest = std::max(longest, action->getDuration());
    }
    spawn->initWithDuration(longest);
    spawn->autorelease();
    return spawn;
}

Spawn::~Spawn()
{
    for (auto* action : _actions) action->release();
}

void Spawn::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _finished.assign(_actions.size(), false);
    for (auto* action : _actions) action->startWithTarget(target);
}

void Spawn::stop()
{
    for (size_t i = 0; i < _actions.size(); ++i) {
        // The size check covers a stop before any start, when _finished is still empty.
        if (i < _finished.size() && !_finished[i]) _actions[i]->stop();
    }
    _finished.assign(_actions.size(), true);
    ActionInterval::stop();
}

void Spawn::update(float t)
{
    const float now = t * _duration;
    for (size_t i = 0; i < _actions.size() && _target; ++i) {
        if (_finished[i]) continue;
        FiniteTimeAction* action = _actions[i];
        const float duration = action->getDuration();
        // With durations 1 and 4, t = 0.5 is 2 seconds: the first child completes and the second
        // gets 2 / 4 = 0.5. The zero test also keeps instant actions out of the division.
        if (t >= 1.0f || duration <= 0 || now >= duration) {
            action->update(1.0f);
            action->stop();
            _finished[i] = true;
        } else {
            action->update(now / duration);
        }
    }
}

} // namespace cocos2d
