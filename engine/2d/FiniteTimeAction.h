// FiniteTimeAction: an action with a known duration in seconds (0 for
// instant actions), the kind that Sequence and Spawn combine.
//
// Main thread only.
#pragma once

#include "2d/Action.h"

namespace cocos2d {

class FiniteTimeAction : public Action
{
public:
    float getDuration() const { return _duration; }
    void setDuration(float duration) { _duration = duration; }

protected:
    FiniteTimeAction() = default;

    float _duration = 0;
};

} // namespace cocos2d
