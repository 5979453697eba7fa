/*
 * Splits key events into two optional callbacks, chosen by the event's pressed state.
 */
#include "base/EventListenerKeyboard.h"

#include "base/Console.h"

namespace cocos2d {

// Built during static initialization, so static initializers in other source files must not create
// listeners that copy it.
const EventListener::ListenerID EventListenerKeyboard::LISTENER_ID = "__keyboard";

EventListenerKeyboard::EventListenerKeyboard() : EventListener(Type::KEYBOARD, LISTENER_ID) {}

EventListenerKeyboard* EventListenerKeyboard::create()
{
    auto* listener = new EventListenerKeyboard();
    listener->autorelease();
    return listener;
}

bool EventListenerKeyboard::checkAvailable()
{
    // One callback is enough, so handleEvent has to test each before calling it.
    if (!onKeyPressed && !onKeyReleased) {
        log("EventListenerKeyboard: cannot register listener %u: no callback is set", getRefID());
        return false;
    }
    return true;
}

void EventListenerKeyboard::handleEvent(Event* event)
{
    auto* key = static_cast<EventKeyboard*>(event);
    if (key->isPressed()) {
        if (onKeyPressed) onKeyPressed(key->getKeyCode(), event);
    } else if (onKeyReleased) {
        // A release without onKeyReleased set is dropped silently.
        onKeyReleased(key->getKeyCode(), event);
    }
}

} // namespace cocos2d
