/*
 * Gives actions inert defaults: done at once, nothing applied, only the target recorded and
 * cleared.
 */
#include "2d/Action.h"

namespace cocos2d {

bool Action::isDone() const
{
    return true;
}

void Action::startWithTarget(Node* target)
{
    _originalTarget = _target = target;
}

void Action::stop()
{
    _target = nullptr;
}

void Action::step(float) {}

void Action::update(float) {}

} // namespace cocos2d
