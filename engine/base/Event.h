// Event: the base of every input and custom event handed to the listeners of
// the EventDispatcher.
//
// Made on the main thread by whoever raises the event (the GL view for input,
// application code for custom events), usually on the stack, and dispatched
// there; listeners run on the main thread during dispatchEvent().
#pragma once

#include "base/Ref.h"

namespace cocos2d {

class Node;

class Event : public Ref
{
public:
    enum class Type
    {
        TOUCH = 0,
        KEYBOARD = 1,
        MOUSE = 2,
        CUSTOM = 3,
    };

    explicit Event(Type type);

    Type getType() const { return _type; }

    // Listeners after the current one do not see the event.
    void stopPropagation() { _isStopped = true; }
    bool isStopped() const { return _isStopped; }

    // The node of the scene-graph listener being called; null while a
    // fixed-priority listener runs.
    Node* getCurrentTarget() const { return _currentTarget; }
    void setCurrentTarget(Node* target) { _currentTarget = target; }

private:
    Type _type;
    bool _isStopped = false;
    Node* _currentTarget = nullptr; // not owned
};

} // namespace cocos2d
