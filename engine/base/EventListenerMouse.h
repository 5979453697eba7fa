// EventListenerMouse: receives button presses and releases, pointer moves
// and wheel steps. Mouse listeners are called front-most first; a callback
// that calls stopPropagation() ends the dispatch.
//
// Made with create(); main thread only. See EventMouse for the coordinates.
#pragma once

#include "base/EventListener.h"

#include <functional>

namespace cocos2d {

class EventMouse;

class EventListenerMouse : public EventListener
{
public:
    static const ListenerID LISTENER_ID;

    static EventListenerMouse* create();

    std::function<void(EventMouse*)> onMouseDown;
    std::function<void(EventMouse*)> onMouseUp;
    std::function<void(EventMouse*)> onMouseMove;
    std::function<void(EventMouse*)> onMouseScroll;

    bool checkAvailable() override { return true; }

protected:
    EventListenerMouse();
    void handleEvent(Event* event) override;
};

} // namespace cocos2d
