/*
 * Creates listeners for single touches and checks that they can be registered.
 */
#include "base/EventListenerTouchOneByOne.h"

#include "base/Console.h"

namespace cocos2d {

const EventListener::ListenerID EventListenerTouchOneByOne::LISTENER_ID = "__touch_one_by_one";

EventListenerTouchOneByOne::EventListenerTouchOneByOne()
    : EventListener(Type::TOUCH_ONE_BY_ONE, LISTENER_ID)
{
}

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create()
{
    auto* listener = new EventListenerTouchOneByOne();
    listener->autorelease();
    return listener;
}

bool EventListenerTouchOneByOne::checkAvailable()
{
    // The other callbacks stay optional, but without onTouchBegan no touch could be claimed, so
    // they would never run.
    if (!onTouchBegan) {
        log("EventListenerTouchOneByOne: cannot register listener %u: onTouchBegan is not set", getRefID());
        return false;
    }
    return true;
}

} // namespace cocos2d
