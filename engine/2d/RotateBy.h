// RotateBy: turns a node by an angle in degrees over a duration: in the plane
// (clockwise, as Node::setRotation) or about the three axes (x, y, z degrees,
// as Node::setRotation3D), from its rotation when the action starts.
//
// Made with create(); main thread only.
#pragma once

#include "2d/ActionInterval.h"
#include "math/Vec3.h"

namespace cocos2d {

class RotateBy : public ActionInterval
{
public:
    static RotateBy* create(float duration, float deltaAngle);
    static RotateBy* create(float duration, const Vec3& deltaAngle3D);

    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    RotateBy() = default;

private:
    bool _is3D = false;
    Vec3 _delta; // planar: z only
    Vec3 _start;
};

} // namespace cocos2d
