/*
 * Turns a node by interpolating from the rotation read in startWithTarget, in one of two modes
 * fixed by the create overload used. Every update computes start plus delta times t afresh, so
 * steps don't accumulate error.
 */
#include "2d/RotateBy.h"

#include "2d/Node.h"

namespace cocos2d {

RotateBy* RotateBy::create(float duration, float deltaAngle)
{
    auto* action = new RotateBy();
    action->initWithDuration(duration);
    action->_delta = Vec3(0, 0, deltaAngle);
    action->autorelease();
    return action;
}

RotateBy* RotateBy::create(float duration, const Vec3& deltaAngle3D)
{
    auto* action = new RotateBy();
    action->initWithDuration(duration);
    action->_is3D = true;
    action->_delta = deltaAngle3D;
    action->autorelease();
    return action;
}

void RotateBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (_is3D) {
        _start = target->getRotation3D();
    } else {
        _start = Vec3(0, 0, target->getRotation());
    }
}

void RotateBy::update(float t)
{
    if (!_target) return;
    if (_is3D) {
        _target->setRotation3D(Vec3(_start.x + _delta.x * t, _start.y + _delta.y * t, _start.z + _delta.z * t));
    } else {
        // From 30 degrees with a delta of 90, t = 0.5 sets 75 and t = 1 sets 120.
        _target->setRotation(_start.z + _delta.z * t);
    }
}

} // namespace cocos2d
