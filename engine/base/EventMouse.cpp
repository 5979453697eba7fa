/*
 * Stores a mouse event's kind and pointer positions, without converting coordinates.
 */
#include "base/EventMouse.h"

namespace cocos2d {

EventMouse::EventMouse(MouseEventType mouseEventType)
    : Event(Type::MOUSE), _mouseEventType(mouseEventType)
{
}

void EventMouse::setCursorPosition(float x, float y, const Vec2& previous)
{
    _point = Vec2(x, y);
    // Moving from (10, 20) to (13, 18) makes getDelta() return (3, -2).
    _prevPoint = previous;
}

} // namespace cocos2d
