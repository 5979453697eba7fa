// MoveBy: moves a node by an offset over a duration, from wherever it is when
// the action starts.
//
// Made with create(); main thread only.
#pragma once

#include "2d/ActionInterval.h"
#include "math/Vec2.h"

namespace cocos2d {

class MoveBy : public ActionInterval
{
public:
    static MoveBy* create(float duration, const Vec2& deltaPosition);

    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    MoveBy() = default;

private:
    Vec2 _delta;
    Vec2 _start;
};

} // namespace cocos2d
