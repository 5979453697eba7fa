// EaseCubicActionOut: runs an interval action that starts fast and slows
// down: progress t becomes (t - 1) cubed + 1. Used for opening animations.
//
// Made with create(); main thread only.
#pragma once

#include "2d/ActionEase.h"

namespace cocos2d {

class EaseCubicActionOut : public ActionEase
{
public:
    static EaseCubicActionOut* create(ActionInterval* action);

protected:
    EaseCubicActionOut() = default;
    float ease(float t) const override;
};

} // namespace cocos2d
