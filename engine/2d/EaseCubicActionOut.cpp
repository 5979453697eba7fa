/*
 * Returns null from create() when initWithAction() fails; ease() keeps 0 and 1 fixed and turns 0.5
 * into 0.875.
 */
#include "2d/EaseCubicActionOut.h"

namespace cocos2d {

EaseCubicActionOut* EaseCubicActionOut::create(ActionInterval* action)
{
    auto* ease = new EaseCubicActionOut();
    if (!ease->initWithAction(action)) {
        delete ease;
        return nullptr;
    }
    ease->autorelease();
    return ease;
}

float EaseCubicActionOut::ease(float t) const
{
    return (t - 1.0f) * (t - 1.0f) * (t - 1.0f) + 1.0f;
}

} // namespace cocos2d
