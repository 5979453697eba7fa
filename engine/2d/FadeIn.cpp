/*
 * Fixes the end value of FadeTo at 255 and returns the action autoreleased.
 */
#include "2d/FadeIn.h"

namespace cocos2d {

FadeIn* FadeIn::create(float duration)
{
    auto* action = new FadeIn();
    action->initWithDuration(duration, 255);
    action->autorelease();
    return action;
}

} // namespace cocos2d
