/*
 * Builds the pause as an autoreleased action, so a caller that keeps it must retain it.
 */
#include "2d/DelayTime.h"

namespace cocos2d {

DelayTime* DelayTime::create(float duration)
{
    auto* action = new DelayTime();
    action->initWithDuration(duration);
    action->autorelease();
    return action;
}

} // namespace cocos2d
