// EventListenerKeyboard: receives key presses and releases, in listener
// priority order; stopPropagation() ends the dispatch.
//
// Made with create(); main thread only.
#pragma once

#include "base/EventKeyboard.h"
#include "base/EventListener.h"

#include <functional>

namespace cocos2d {

class EventListenerKeyboard : public EventListener
{
public:
    static const ListenerID LISTENER_ID;

    static EventListenerKeyboard* create();

    std::function<void(EventKeyboard::KeyCode, Event*)> onKeyPressed;
    std::function<void(EventKeyboard::KeyCode, Event*)> onKeyReleased;

    bool checkAvailable() override;

protected:
    EventListenerKeyboard();
    void handleEvent(Event* event) override;
};

} // namespace cocos2d
