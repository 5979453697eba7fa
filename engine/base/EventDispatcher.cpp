/*
 * Keeps listeners in a table by listener ID, one reference each, and calls those matching an event
 * in priority order. Listeners tied to a node are also indexed by it, so they can be removed,
 * paused or resumed with the node or its subtree. A dispatch picks the ID from the event's type,
 * sorts a snapshot of that ID's listeners and retains them while callbacks run. Each listener is
 * tested again just before its call, so callbacks may change the registrations. Touches go first
 * to listeners that claim them one by one, then the unswallowed rest to those that take them
 * together.
 */
#include "base/EventDispatcher.h"

#include "2d/Node.h"
#include "2d/ProtectedNode.h"
#include "2d/Scene.h"
#include "base/Console.h"
#include "base/Director.h"
#include "base/Event.h"
#include "base/EventCustom.h"
#include "base/EventListenerKeyboard.h"
#include "base/EventListenerMouse.h"
#include "base/EventListenerTouchAllAtOnce.h"
#include "base/EventListenerTouchOneByOne.h"
#include "base/EventTouch.h"
#include "base/Touch.h"

#include <algorithm>

namespace cocos2d {

namespace {

// Keeps the listeners of one dispatch alive even if a callback removes them.
class RetainedListeners
{
public:
    explicit RetainedListeners(std::vector<EventListener*> listeners) : _listeners(std::move(listeners))
    {
        // Balanced by the release in the destructor. Until then a listener that a callback removes
        // stays valid, and isCallable() can still read that it is no longer registered.
        for (auto* listener : _listeners) listener->retain();
    }
    ~RetainedListeners()
    {
        for (auto* listener : _listeners) listener->release();
    }
    // A copy would release each listener a second time without having retained it.
    RetainedListeners(const RetainedListeners&) = delete;
    RetainedListeners& operator=(const RetainedListeners&) = delete;

    const std::vector<EventListener*>& get() const { return _listeners; }

private:
    std::vector<EventListener*> _listeners;
};

// Asked right before each call, not when the snapshot is made: an earlier callback of the same
// dispatch may have removed, disabled or paused this listener.
bool isCallable(const EventListener* listener)
{
    return listener->isRegistered() && listener->isEnabled() && !listener->isPaused();
}

// Appends the node and its descendants in the order they are drawn: children
// with negative local z, then protected children with negative local z, the
// node itself, then the remaining protected children, then the remaining
// children (a widget's own renderers sit behind its content).
void appendInDrawOrder(Node* node, std::vector<Node*>& out)
{
    // The loops below stop at the first child whose local z is not negative, so they depend on
    // sorted children.
    node->sortAllChildren();
    const std::vector<Node*> children(node->getChildren().begin(), node->getChildren().end());
    std::vector<Node*> protectedChildren;
    if (auto* protectedNode = dynamic_cast<ProtectedNode*>(node)) {
        protectedNode->sortAllProtectedChildren();
        protectedChildren.assign(protectedNode->getProtectedChildren().begin(),
                                 protectedNode->getProtectedChildren().end());
    }
    // Both indexes carry on from the negative part to the rest. With children at z -2, -1, 0 and
    // 3, the first loop stops at i = 2 and the last one draws indexes 2 and 3 after the node.
    size_t i = 0;
    size_t j = 0;
    for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i) appendInDrawOrder(children[i], out);
    for (; j < protectedChildren.size() && protectedChildren[j]->getLocalZOrder() < 0; ++j) {
        appendInDrawOrder(protectedChildren[j], out);
    }
    out.push_back(node);
    for (; j < protectedChildren.size(); ++j) appendInDrawOrder(protectedChildren[j], out);
    for (; i < children.size(); ++i) appendInDrawOrder(children[i], out);
}

} // namespace

EventDispatcher::EventDispatcher() = default;

EventDispatcher::~EventDispatcher()
{
    // The tables are emptied before the first release, so code that a release runs finds no
    // listener half torn down. A listener that someone else still holds survives, marked as
    // unregistered and without a node.
    auto listeners = std::move(_listeners);
    _listeners.clear();
    _nodeListeners.clear();
    for (auto& entry : listeners) {
        for (auto* listener : entry.second) {
            listener->_isRegistered = false;
            listener->_node = nullptr;
            listener->release();
        }
    }
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node)
{
    if (!listener || !node) {
        log("EventDispatcher: cannot add a scene-graph listener: %s is null", listener ? "the node" : "the listener");
        return;
    }
    // One listener has a single node, priority and pause flag, so it can be registered only once
    // at a time. It can be added again after its removal.
    if (listener->_isRegistered) {
        log("EventDispatcher: cannot add listener %u for node %u: it is already registered",
            listener->getRefID(), node->getRefID());
        return;
    }
    if (!listener->checkAvailable()) return;
    listener->_node = node;
    // Priority 0 is what marks a scene-graph listener in sortedListeners().
    listener->_fixedPriority = 0;
    // A listener added before its node runs starts out paused and gets no events until
    // resumeEventListenersForTarget() reaches the node.
    listener->_paused = !node->isRunning();
    addListener(listener);
    _nodeListeners[node].push_back(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority)
{
    if (!listener) {
        log("EventDispatcher: cannot add a fixed-priority listener: the listener is null");
        return;
    }
    // Zero would put a listener without a node among the scene-graph ones, where it has no rank.
    if (fixedPriority == 0) {
        log("EventDispatcher: cannot add listener %u with fixed priority 0: 0 is the scene graph's",
            listener->getRefID());
        return;
    }
    if (listener->_isRegistered) {
        log("EventDispatcher: cannot add listener %u with fixed priority %d: it is already registered",
            listener->getRefID(), fixedPriority);
        return;
    }
    if (!listener->checkAvailable()) return;
    listener->_node = nullptr;
    listener->_fixedPriority = fixedPriority;
    // No node pauses or resumes this listener, so it must start unpaused.
    listener->_paused = false;
    addListener(listener);
}

// Takes the dispatcher's one reference, given back by removeEventListener() or the destructor.
// Appending keeps registration order, which decides between listeners of equal priority.
void EventDispatcher::addListener(EventListener* listener)
{
    listener->retain();
    listener->_isRegistered = true;
    _listeners[listener->getListenerID()].push_back(listener);
}

// Takes the listener out of both tables and drops the dispatcher's reference. Null or unregistered
// listeners are ignored, so removing twice does no harm. Within a dispatch, the cleared flag keeps
// the listener from being called later in the same snapshot.
void EventDispatcher::removeEventListener(EventListener* listener)
{
    if (!listener || !listener->_isRegistered) return;
    auto found = _listeners.find(listener->getListenerID());
    if (found != _listeners.end()) {
        auto& list = found->second;
        list.erase(std::remove(list.begin(), list.end(), listener), list.end());
        if (list.empty()) _listeners.erase(found);
    }
    if (listener->_node) {
        auto byNode = _nodeListeners.find(listener->_node);
        if (byNode != _nodeListeners.end()) {
            auto& list = byNode->second;
            list.erase(std::remove(list.begin(), list.end(), listener), list.end());
            if (list.empty()) _nodeListeners.erase(byNode);
        }
    }
    listener->_isRegistered = false;
    listener->_node = nullptr;
    // The sweep at the end of dispatchTouchEvent() walks registered listeners only, so the claims
    // are dropped here. Otherwise a listener added again later could still hold an old touch.
    if (listener->getType() == EventListener::Type::TOUCH_ONE_BY_ONE) {
        static_cast<EventListenerTouchOneByOne*>(listener)->_claimedTouches.clear();
    }
    // Last, because this may free the listener when nobody else holds a reference.
    listener->release();
}

// Visits the target's listeners, then with recursive set those of its children and protected
// children, depth first. The list is copied because removing a node's last listener erases its
// entry in _nodeListeners, and the vector with it.
template <class Visit>
void EventDispatcher::forTargetAndDescendants(Node* target, bool recursive, const Visit& visit)
{
    if (!target) return;
    auto found = _nodeListeners.find(target);
    if (found != _nodeListeners.end()) {
        const std::vector<EventListener*> listeners = found->second; // visit may remove
        for (auto* listener : listeners) visit(listener);
    }
    if (!recursive) return;
    const std::vector<Node*> children(target->getChildren().begin(), target->getChildren().end());
    for (auto* child : children) forTargetAndDescendants(child, true, visit);
    if (auto* protectedNode = dynamic_cast<ProtectedNode*>(target)) {
        const std::vector<Node*> protectedChildren(protectedNode->getProtectedChildren().begin(),
                                                   protectedNode->getProtectedChildren().end());
        for (auto* child : protectedChildren) forTargetAndDescendants(child, true, visit);
    }
}

void EventDispatcher::removeEventListenersForTarget(Node* target, bool recursive)
{
    forTargetAndDescendants(target, recursive, [this](EventListener* listener) { removeEventListener(listener); });
}

// Paused listeners stay registered and still count in getListenerCount(); isCallable() passes them
// over.
void EventDispatcher::pauseEventListenersForTarget(Node* target, bool recursive)
{
    forTargetAndDescendants(target, recursive, [](EventListener* listener) { listener->_paused = true; });
}

// Clears the pause flag whatever set it: an earlier pause or the adding of the listener to a node
// that was not running.
void EventDispatcher::resumeEventListenersForTarget(Node* target, bool recursive)
{
    forTargetAndDescendants(target, recursive, [](EventListener* listener) { listener->_paused = false; });
}

// Counts paused and disabled listeners too.
size_t EventDispatcher::getListenerCount(const EventListener::ListenerID& listenerID) const
{
    auto found = _listeners.find(listenerID);
    return found == _listeners.end() ? 0 : found->second.size();
}

// Numbers the nodes of the running scene from 1, back to front. With a child A at local z -1 and a
// child B at 0, all at global z 0, the order is A, scene, B with ranks 1, 2, 3. Raising A's global
// z to 1 gives scene 1, B 2, A 3.
std::unordered_map<const Node*, size_t> EventDispatcher::rankNodesOfRunningScene() const
{
    std::unordered_map<const Node*, size_t> ranks;
    Scene* scene = Director::getInstance()->getRunningScene();
    if (!scene) return ranks;
    std::vector<Node*> drawOrder;
    appendInDrawOrder(scene, drawOrder);
    // Global z outranks the tree order; the stable sort keeps the draw order between nodes of
    // equal global z.
    std::stable_sort(drawOrder.begin(), drawOrder.end(),
                     [](const Node* a, const Node* b) { return a->getGlobalZOrder() < b->getGlobalZOrder(); });
    for (size_t i = 0; i < drawOrder.size(); ++i) ranks[drawOrder[i]] = i + 1; // 0: outside the scene
    return ranks;
}

// Returns negative priorities, then scene-graph listeners from the front-most node back, then
// positive priorities, lower numbers first. Priorities 5, -1 and -2 with two nodes of ranks 3 and
// 7 give -2, -1, rank 7, rank 3, 5. Ties keep registration order.
std::vector<EventListener*> EventDispatcher::sortedListeners(const EventListener::ListenerID& listenerID) const
{
    std::vector<EventListener*> result;
    auto found = _listeners.find(listenerID);
    if (found == _listeners.end()) return result;

    std::vector<EventListener*> below;
    std::vector<EventListener*> sceneGraph;
    std::vector<EventListener*> above;
    for (auto* listener : found->second) {
        if (listener->_fixedPriority < 0) below.push_back(listener);
        else if (listener->_fixedPriority > 0) above.push_back(listener);
        else sceneGraph.push_back(listener);
    }
    const auto byFixedPriority = [](const EventListener* a, const EventListener* b) {
        return a->_fixedPriority < b->_fixedPriority;
    };
    std::stable_sort(below.begin(), below.end(), byFixedPriority);
    std::stable_sort(above.begin(), above.end(), byFixedPriority);
    // Ranking walks the whole scene, so it is done only when some listener needs it.
    if (!sceneGraph.empty()) {
        const auto ranks = rankNodesOfRunningScene();
        const auto rankOf = [&ranks](const EventListener* listener) -> size_t {
            auto rank = ranks.find(listener->_node);
            // Nodes outside the running scene get 0 and so come after those in it. Without a
            // running scene all ranks are 0 and registration order stands.
            return rank == ranks.end() ? 0 : rank->second;
        };
        std::stable_sort(sceneGraph.begin(), sceneGraph.end(),
                         [&rankOf](const EventListener* a, const EventListener* b) { return rankOf(a) > rankOf(b); });
    }
    result.reserve(found->second.size());
    result.insert(result.end(), below.begin(), below.end());
    result.insert(result.end(), sceneGraph.begin(), sceneGraph.end());
    result.insert(result.end(), above.begin(), above.end());
    return result;
}

// Does nothing while the dispatcher is disabled or for a null event. The casts rely on the event's
// type matching its class.
void EventDispatcher::dispatchEvent(Event* event)
{
    if (!_isEnabled || !event) return;
    switch (event->getType()) {
    case Event::Type::TOUCH:
        dispatchTouchEvent(static_cast<EventTouch*>(event));
        break;
    case Event::Type::MOUSE:
        dispatchToListeners(EventListenerMouse::LISTENER_ID, event);
        break;
    case Event::Type::KEYBOARD:
        dispatchToListeners(EventListenerKeyboard::LISTENER_ID, event);
        break;
    case Event::Type::CUSTOM:
        // The event name serves as the listener ID, so a name nobody registered under reaches no
        // one.
        dispatchToListeners(static_cast<EventCustom*>(event)->getEventName(), event);
        break;
    }
    // The target holds only during a listener's call; an event kept after the dispatch must not
    // point to a node.
    event->setCurrentTarget(nullptr);
}

void EventDispatcher::dispatchToListeners(const EventListener::ListenerID& listenerID, Event* event)
{
    // Listeners added by a callback are not in this snapshot and first see the next event.
    const RetainedListeners listeners(sortedListeners(listenerID));
    for (auto* listener : listeners.get()) {
        if (!isCallable(listener)) continue;
        event->setCurrentTarget(listener->_node);
        listener->handleEvent(event);
        if (event->isStopped()) break;
    }
}

// Offers each touch to the one-by-one listeners in order, gathers the touches no one swallowed,
// and hands these together to the all-at-once listeners. If the first of two touches is swallowed,
// the latter get a list with just the second.
void EventDispatcher::dispatchTouchEvent(EventTouch* event)
{
    // Both lists are taken before any callback runs, so the order stays fixed for the whole event.
    const RetainedListeners oneByOne(sortedListeners(EventListenerTouchOneByOne::LISTENER_ID));
    const RetainedListeners allAtOnce(sortedListeners(EventListenerTouchAllAtOnce::LISTENER_ID));
    const EventTouch::EventCode code = event->getEventCode();
    const std::vector<Touch*> touches = event->getTouches();
    std::vector<Touch*> unswallowed;

    bool stopped = false;
    for (Touch* touch : touches) {
        bool swallowed = false;
        for (auto* listener : oneByOne.get()) {
            if (!isCallable(listener)) continue;
            auto* touchListener = static_cast<EventListenerTouchOneByOne*>(listener);
            event->setCurrentTarget(listener->_node);
            bool claimed = false;
            if (code == EventTouch::EventCode::BEGAN) {
                // Returning true claims the touch: the later moves and the end go only to
                // listeners that claimed it here.
                if (touchListener->onTouchBegan(touch, event)) {
                    claimed = true;
                    // A listener removed by its own callback keeps no claim.
                    if (touchListener->isRegistered()) touchListener->_claimedTouches.push_back(touch);
                }
            } else {
                auto& claims = touchListener->_claimedTouches;
                auto claim = std::find(claims.begin(), claims.end(), touch);
                if (claim != claims.end()) {
                    claimed = true;
                    if (code == EventTouch::EventCode::MOVED) {
                        if (touchListener->onTouchMoved) touchListener->onTouchMoved(touch, event);
                    } else {
                        // Erased before the callback, which may remove the listener and so clear
                        // this list, leaving the iterator invalid.
                        claims.erase(claim);
                        if (code == EventTouch::EventCode::ENDED) {
                            if (touchListener->onTouchEnded) touchListener->onTouchEnded(touch, event);
                        } else if (touchListener->onTouchCancelled) {
                            touchListener->onTouchCancelled(touch, event);
                        }
                    }
                }
            }
            // Stopping ends the whole event: the remaining touches are not offered and the
            // all-at-once listeners are not called.
            if (event->isStopped()) {
                stopped = true;
                break;
            }
            // Swallowing needs a claim, and is decided anew at each phase, so a claimed move is
            // also hidden from the listeners behind. A claim without swallowing lets the touch go
            // on to the next listener.
            if (claimed && touchListener->isSwallowTouches()) {
                swallowed = true;
                break;
            }
        }
        if (stopped) break;
        if (!swallowed) unswallowed.push_back(touch);
    }

    // With every touch swallowed there is no call at all, rather than one with an empty list.
    if (!stopped && !unswallowed.empty()) {
        for (auto* listener : allAtOnce.get()) {
            if (!isCallable(listener)) continue;
            auto* touchListener = static_cast<EventListenerTouchAllAtOnce*>(listener);
            event->setCurrentTarget(listener->_node);
            switch (code) {
            case EventTouch::EventCode::BEGAN:
                if (touchListener->onTouchesBegan) touchListener->onTouchesBegan(unswallowed, event);
                break;
            case EventTouch::EventCode::MOVED:
                if (touchListener->onTouchesMoved) touchListener->onTouchesMoved(unswallowed, event);
                break;
            case EventTouch::EventCode::ENDED:
                if (touchListener->onTouchesEnded) touchListener->onTouchesEnded(unswallowed, event);
                break;
            case EventTouch::EventCode::CANCELLED:
                if (touchListener->onTouchesCancelled) touchListener->onTouchesCancelled(unswallowed, event);
                break;
            }
            if (event->isStopped()) break;
        }
    }

    // A finished touch is forgotten by every listener, paused or stopped
    // ones included, so a later touch at the same address is never taken
    // for it.
    if (code == EventTouch::EventCode::ENDED || code == EventTouch::EventCode::CANCELLED) {
        // Looked up afresh, since callbacks may have added or removed listeners. Those removed
        // meanwhile had their claims cleared by removeEventListener().
        auto found = _listeners.find(EventListenerTouchOneByOne::LISTENER_ID);
        if (found != _listeners.end()) {
            for (auto* listener : found->second) {
                auto& claims = static_cast<EventListenerTouchOneByOne*>(listener)->_claimedTouches;
                for (Touch* touch : touches) claims.erase(std::remove(claims.begin(), claims.end(), touch), claims.end());
            }
        }
    }
}

} // namespace cocos2d
