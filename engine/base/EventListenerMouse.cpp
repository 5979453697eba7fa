/*
 * Routes each mouse event to the callback matching its type; all mouse listeners share one id, so
 * the type is sorted out here.
 */
#include "base/EventListenerMouse.h"

#include "base/EventMouse.h"

namespace cocos2d {

const EventListener::ListenerID EventListenerMouse::LISTENER_ID = "__mouse";

EventListenerMouse::EventListenerMouse() : EventListener(Type::MOUSE, LISTENER_ID) {}

EventListenerMouse* EventListenerMouse::create()
{
    auto* listener = new EventListenerMouse();
    listener->autorelease();
    return listener;
}

// Any callback may be empty, since checkAvailable accepts a listener with none set; calling an
// empty std::function would throw, hence the test in each case.
void EventListenerMouse::handleEvent(Event* event)
{
    auto* mouse = static_cast<EventMouse*>(event);
    switch (mouse->getMouseEventType()) {
    case EventMouse::MouseEventType::MOUSE_DOWN:
        if (onMouseDown) onMouseDown(mouse);
        break;
    case EventMouse::MouseEventType::MOUSE_UP:
        if (onMouseUp) onMouseUp(mouse);
        break;
    case EventMouse::MouseEventType::MOUSE_MOVE:
        if (onMouseMove) onMouseMove(mouse);
        break;
    case EventMouse::MouseEventType::MOUSE_SCROLL:
        if (onMouseScroll) onMouseScroll(mouse);
        break;
    // An event without a kind reaches no callback.
    case EventMouse::MouseEventType::MOUSE_NONE:
        break;
    }
}

} // namespace cocos2d
