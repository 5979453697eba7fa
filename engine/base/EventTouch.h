// EventTouch: touches that went down, moved, went up or were cancelled
// together, raised by the GL view and dispatched on the main thread.
//
// The touches are not owned: the GL view keeps them alive for the dispatch.
#pragma once

#include "base/Event.h"

#include <vector>

namespace cocos2d {

class Touch;

class EventTouch : public Event
{
public:
    enum class EventCode
    {
        BEGAN = 0,
        MOVED = 1,
        ENDED = 2,
        CANCELLED = 3,
    };

    EventTouch();

    EventCode getEventCode() const { return _eventCode; }
    void setEventCode(EventCode eventCode) { _eventCode = eventCode; }

    const std::vector<Touch*>& getTouches() const { return _touches; }
    void setTouches(const std::vector<Touch*>& touches) { _touches = touches; }

private:
    EventCode _eventCode = EventCode::BEGAN;
    std::vector<Touch*> _touches; // not owned
};

} // namespace cocos2d
