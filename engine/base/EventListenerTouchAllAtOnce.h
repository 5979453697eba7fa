// EventListenerTouchAllAtOnce: receives the touches of an event together,
// after every one-by-one listener, minus the touches they swallowed. It
// claims nothing and swallows nothing.
//
// Made with create(); main thread only.
#pragma once

#include "base/EventListener.h"

#include <functional>
#include <vector>

namespace cocos2d {

class Touch;

class EventListenerTouchAllAtOnce : public EventListener
{
public:
    static const ListenerID LISTENER_ID;

    static EventListenerTouchAllAtOnce* create();

    // At least one must be set.
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesBegan;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesMoved;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesEnded;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesCancelled;

    bool checkAvailable() override;

protected:
    EventListenerTouchAllAtOnce();
};

} // namespace cocos2d
