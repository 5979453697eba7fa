// EventCustom: a named event with an untyped payload, for listeners that
// registered under that name (EventListenerCustom). Raised and dispatched on
// the main thread.
#pragma once

#include "base/Event.h"

#include <string>

namespace cocos2d {

class EventCustom : public Event
{
public:
    explicit EventCustom(const std::string& eventName);

    const std::string& getEventName() const { return _eventName; }
    // Not owned: valid for the dispatch only, unless the raiser says more.
    void setUserData(void* data) { _userData = data; }
    void* getUserData() const { return _userData; }

private:
    std::string _eventName;
    void* _userData = nullptr;
};

} // namespace cocos2d
