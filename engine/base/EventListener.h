// EventListener: the base of the listeners registered with the
// EventDispatcher, either for a node (scene-graph priority: it follows the
// node's place on screen and sleeps while the node is not running) or with a
// fixed priority.
//
// Made by application code with create(); the dispatcher retains a listener
// while it is registered. Main thread only.
#pragma once

#include "base/Ref.h"

#include <string>

namespace cocos2d {

class Event;
class Node;

class EventListener : public Ref
{
public:
    enum class Type
    {
        UNKNOWN = 0,
        TOUCH_ONE_BY_ONE = 1,
        TOUCH_ALL_AT_ONCE = 2,
        KEYBOARD = 3,
        MOUSE = 4,
        CUSTOM = 5,
    };

    // Listeners answer the events dispatched under their id: one id per
    // kind of input, and the event name for custom events.
    using ListenerID = std::string;

    // Whether the callbacks the dispatcher needs are set; an unavailable
    // listener is refused at registration.
    virtual bool checkAvailable() = 0;

    // A disabled listener stays registered but is skipped.
    void setEnabled(bool enabled) { _isEnabled = enabled; }
    bool isEnabled() const { return _isEnabled; }

    Type getType() const { return _type; }
    const ListenerID& getListenerID() const { return _listenerID; }

    bool isRegistered() const { return _isRegistered; }
    // Paused: a scene-graph listener whose node is not running.
    bool isPaused() const { return _paused; }
    // 0 for scene-graph listeners.
    int getFixedPriority() const { return _fixedPriority; }
    // The node of a scene-graph listener; null for fixed priority.
    Node* getAssociatedNode() const { return _node; }

protected:
    EventListener(Type type, const ListenerID& listenerID);

    // Called by the dispatcher for the events under the listener's id; the
    // touch listeners are driven by the dispatcher directly instead.
    virtual void handleEvent(Event* event);

private:
    friend class EventDispatcher;

    Type _type;
    ListenerID _listenerID;
    bool _isEnabled = true;
    bool _isRegistered = false;
    bool _paused = false;
    int _fixedPriority = 0;
    Node* _node = nullptr; // not owned; the node removes its listeners when it dies
};

} // namespace cocos2d
