/*
 * Wraps one callback as a listener whose id is the event name, so the name alone decides which
 * events reach it.
 */
#include "base/EventListenerCustom.h"

#include "base/Console.h"
#include "base/EventCustom.h"

namespace cocos2d {

EventListenerCustom::EventListenerCustom(const std::string& eventName,
                                         const std::function<void(EventCustom*)>& callback)
    : EventListener(Type::CUSTOM, eventName), _onCustomEvent(callback)
{
}

EventListenerCustom* EventListenerCustom::create(const std::string& eventName,
                                                 const std::function<void(EventCustom*)>& callback)
{
    auto* listener = new EventListenerCustom(eventName, callback);
    // The pool takes over the creation reference, so a listener nobody retains is released when
    // the pool drains.
    listener->autorelease();
    return listener;
}

bool EventListenerCustom::checkAvailable()
{
    if (!_onCustomEvent) {
        log("EventListenerCustom: cannot register listener for \"%s\": no callback is set",
            getListenerID().c_str());
        return false;
    }
    return true;
}

void EventListenerCustom::handleEvent(Event* event)
{
    // The cast is unchecked: whatever is dispatched under this name must be an EventCustom.
    if (_onCustomEvent) _onCustomEvent(static_cast<EventCustom*>(event));
}

} // namespace cocos2d
