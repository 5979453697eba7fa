// MoveTo: moves a node to a position over a duration, from wherever it is
// when the action starts.
//
// Made with create(); main thread only.
#pragma once

#include "2d/ActionInterval.h"
#include "math/Vec2.h"

namespace cocos2d {

class MoveTo : public ActionInterval
{
public:
    static MoveTo* create(float duration, const Vec2& position);

    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    MoveTo() = default;

private:
    Vec2 _end;
    Vec2 _start;
};

} // namespace cocos2d
