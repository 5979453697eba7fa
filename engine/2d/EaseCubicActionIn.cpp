/*
 * Returns null from create() when initWithAction() fails; ease() keeps 0 and 1 fixed and turns 0.5
 * into 0.125.
 */
#include "2d/EaseCubicActionIn.h"

namespace cocos2d {

EaseCubicActionIn* EaseCubicActionIn::create(ActionInterval* action)
{
    auto* ease = new EaseCubicActionIn();
    if (!ease->initWithAction(action)) {
        delete ease;
        return nullptr;
    }
    ease->autorelease();
    return ease;
}

float EaseCubicActionIn::ease(float t) const
{
    return t * t * t;
}

} // namespace cocos2d
