// EventMouse: a button press or release, a pointer move or a wheel step,
// raised by the GL view and dispatched on the main thread.
//
// Coordinates: every location of this event, getLocationInView() and
// getPreviousLocationInView() included, is in GL coordinates of the design
// resolution, origin bottom-left, y up. Despite the name, "in view" does not
// mean window pixels here: screens convert the location straight to node
// space with convertToNodeSpace, and that is what they rely on.
//
// Buttons: 0 left, 1 right, 2 middle (further buttons 3 and up), unset for
// moves with no button held. Wheel: scrollY is positive when the wheel turns
// towards the user.
#pragma once

#include "base/Event.h"
#include "math/Vec2.h"

namespace cocos2d {

class EventMouse : public Event
{
public:
    enum class MouseEventType
    {
        MOUSE_NONE = 0,
        MOUSE_DOWN = 1,
        MOUSE_UP = 2,
        MOUSE_MOVE = 3,
        MOUSE_SCROLL = 4,
    };

    enum class MouseButton
    {
        BUTTON_UNSET = -1,
        BUTTON_LEFT = 0,
        BUTTON_RIGHT = 1,
        BUTTON_MIDDLE = 2,
        BUTTON_4 = 3,
        BUTTON_5 = 4,
    };

    explicit EventMouse(MouseEventType mouseEventType);

    MouseEventType getMouseEventType() const { return _mouseEventType; }

    void setScrollData(float scrollX, float scrollY) { _scrollX = scrollX; _scrollY = scrollY; }
    float getScrollX() const { return _scrollX; }
    float getScrollY() const { return _scrollY; }

    // GL coordinates; the previous location is where the pointer was at the
    // event before this one (this location at the first event).
    void setCursorPosition(float x, float y, const Vec2& previous);
    void setCursorPosition(float x, float y) { setCursorPosition(x, y, Vec2(x, y)); }
    float getCursorX() const { return _point.x; }
    float getCursorY() const { return _point.y; }
    Vec2 getLocation() const { return _point; }
    Vec2 getPreviousLocation() const { return _prevPoint; }
    Vec2 getLocationInView() const { return _point; }
    Vec2 getPreviousLocationInView() const { return _prevPoint; }
    Vec2 getDelta() const { return _point - _prevPoint; }

    void setMouseButton(MouseButton button) { _mouseButton = button; }
    MouseButton getMouseButton() const { return _mouseButton; }

private:
    MouseEventType _mouseEventType;
    MouseButton _mouseButton = MouseButton::BUTTON_UNSET;
    float _scrollX = 0;
    float _scrollY = 0;
    Vec2 _point;
    Vec2 _prevPoint;
};

} // namespace cocos2d
