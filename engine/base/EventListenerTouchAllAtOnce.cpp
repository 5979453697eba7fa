/*
 * Creates listeners for grouped touches and checks that they can be registered; handleEvent is not
 * overridden, because the dispatcher calls the callbacks itself.
 */
#include "base/EventListenerTouchAllAtOnce.h"

#include "base/Console.h"

namespace cocos2d {

const EventListener::ListenerID EventListenerTouchAllAtOnce::LISTENER_ID = "__touch_all_at_once";

EventListenerTouchAllAtOnce::EventListenerTouchAllAtOnce()
    : EventListener(Type::TOUCH_ALL_AT_ONCE, LISTENER_ID)
{
}

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::create()
{
    auto* listener = new EventListenerTouchAllAtOnce();
    listener->autorelease();
    return listener;
}

bool EventListenerTouchAllAtOnce::checkAvailable()
{
    // Refused only when all four are empty, so a caller must still test the one it needs.
    if (!onTouchesBegan && !onTouchesMoved && !onTouchesEnded && !onTouchesCancelled) {
        log("EventListenerTouchAllAtOnce: cannot register listener %u: no callback is set", getRefID());
        return false;
    }
    return true;
}

} // namespace cocos2d
