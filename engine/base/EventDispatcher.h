// EventDispatcher: hands touch, mouse, keyboard and custom events to the
// registered listeners in priority order.
//
// Owned by the Director (one per process); nodes reach it through
// getEventDispatcher(). Main thread only; listeners may add and remove
// listeners, and destroy nodes, while an event is being dispatched.
//
// Priority order, for every kind of event:
//   1. fixed priorities below 0, lowest first;
//   2. scene-graph listeners, front-most node first: higher global z first,
//      then, at equal global z, the node drawn later first (children after
//      their parent unless their local z is negative; siblings by local z,
//      then order of arrival);
//   3. fixed priorities above 0, lowest first.
// Equal priorities keep the order of registration. Scene-graph listeners of
// nodes outside the running scene come after those inside it; a scene-graph
// listener is paused (skipped) while its node is not running. Fixed-priority
// listeners never pause.
//
// Touch events, per touch of the event:
//   BEGAN      one-by-one listeners in order; onTouchBegan true claims the
//              touch; a claiming listener that swallows hides it from every
//              later listener.
//   MOVED/...  only listeners that claimed the touch get it; a swallowing
//              claimant again hides it from later listeners.
// Then all-at-once listeners get, together, the touches nobody swallowed
// (nothing when every touch was swallowed). Claims end with ENDED/CANCELLED.
// Mouse, keyboard and custom events go to their listeners in order. For any
// event, stopPropagation() in a callback ends the dispatch at once.
//
// Listeners added during a dispatch first hear the next event; listeners
// removed during a dispatch are not called again.
#pragma once

#include "base/EventListener.h"
#include "base/Ref.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace cocos2d {

class Event;
class EventTouch;
class Node;

class EventDispatcher : public Ref
{
public:
    EventDispatcher();
    ~EventDispatcher() override;

    // The listener is retained until it is removed. Registering a listener
    // twice, an unavailable listener or a null node is refused and logged.
    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    // fixedPriority 0 belongs to the scene graph and is refused.
    void addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority);
    void removeEventListener(EventListener* listener);

    // Scene-graph listeners of the node (and, recursively, of its children
    // and protected children). Removal for a node being destroyed must not
    // recurse: only the node pointer is used then.
    void removeEventListenersForTarget(Node* target, bool recursive = false);
    void pauseEventListenersForTarget(Node* target, bool recursive = false);
    void resumeEventListenersForTarget(Node* target, bool recursive = false);

    void dispatchEvent(Event* event);

    // While disabled, dispatchEvent does nothing.
    void setEnabled(bool enabled) { _isEnabled = enabled; }
    bool isEnabled() const { return _isEnabled; }

    // Registered listeners under an id (tests and diagnostics).
    size_t getListenerCount(const EventListener::ListenerID& listenerID) const;

private:
    void addListener(EventListener* listener);
    void dispatchTouchEvent(EventTouch* event);
    void dispatchToListeners(const EventListener::ListenerID& listenerID, Event* event);
    // The registered listeners of an id in dispatch order.
    std::vector<EventListener*> sortedListeners(const EventListener::ListenerID& listenerID) const;
    // Front-most last: the rank of every node of the running scene.
    std::unordered_map<const Node*, size_t> rankNodesOfRunningScene() const;
    template <class Visit>
    void forTargetAndDescendants(Node* target, bool recursive, const Visit& visit);

    bool _isEnabled = true;
    // Each list holds one reference per listener, in order of registration.
    std::unordered_map<EventListener::ListenerID, std::vector<EventListener*>> _listeners;
    // The scene-graph listeners of each node (references held by _listeners).
    std::unordered_map<const Node*, std::vector<EventListener*>> _nodeListeners;
};

} // namespace cocos2d
