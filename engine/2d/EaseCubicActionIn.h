// EaseCubicActionIn: runs an interval action that starts slowly and speeds
// up: progress t becomes t cubed. Used for closing animations.
//
// Made with create(); main thread only.
#pragma once

#include "2d/ActionEase.h"

namespace cocos2d {

class EaseCubicActionIn : public ActionEase
{
public:
    static EaseCubicActionIn* create(ActionInterval* action);

protected:
    EaseCubicActionIn() = default;
    float ease(float t) const override;
};

} // namespace cocos2d
