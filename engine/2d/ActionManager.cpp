/*
 * Keeps one element per target node with that node's actions, and steps them from update(). The
 * removal functions share removeActionAt(), which stops the action and, during a pass, only
 * empties its slot and queues its reference. dropEmptyElements() then compacts the lists and
 * releases the queued references and the targets left without actions. The _updating flag selects
 * between immediate and deferred removal, so the indexes and element pointers a pass holds stay
 * usable while actions add or remove others.
 */
#include "2d/ActionManager.h"

#include "2d/Action.h"
#include "2d/Node.h"
#include "base/Console.h"
#include "base/Director.h"

#include <algorithm>

namespace cocos2d {

ActionManager::ActionManager() = default;

ActionManager::~ActionManager()
{
    removeAllActions();
}

ActionManager::Element* ActionManager::findElement(const Node* target) const
{
    for (const auto& element : _elements) {
        if (element->target == target) return element.get();
    }
    return nullptr;
}

void ActionManager::addAction(Action* action, Node* target, bool paused)
{
    if (!action || !target) {
        log("ActionManager: cannot add an action: %s is null", action ? "the target" : "the action");
        return;
    }
    Element* element = findElement(target);
    if (!element) {
        auto created = std::make_unique<Element>();
        created->target = target;
        created->paused = paused;
        // Given back by dropEmptyElements() when the element is erased.
        target->retain();
        element = created.get();
        // An action removed earlier in the same pass left a null slot, so adding it again does not
        // count as a duplicate: it gets a new slot at the end and a second reference of its own.
        _elements.push_back(std::move(created));
    } else if (std::find(element->actions.begin(), element->actions.end(), action) != element->actions.end()) {
        log("ActionManager: cannot add action %u to node %u: it is already running there", action->getRefID(),
            target->getRefID());
        return;
    }
    // Retained and listed before it starts, so code run by startWithTarget() already finds the
    // action here.
    action->retain();
    element->actions.push_back(action);
    action->startWithTarget(target);
    if (!element->paused) {
        Director::requestUpdate();
    }
}

void ActionManager::removeActionAt(Element* element, size_t index)
{
    Action* action = element->actions[index];
    if (!action) return;
    // A stopped action forgets its target, so a sequence that removed itself
    // through one of its own steps goes no further.
    if (action->getTarget()) action->stop();
    // The pass may be inside this very action's step(), so the reference moves to the deferred
    // list instead of being released; the null slot keeps the later indexes where they were.
    if (_updating) {
        element->actions[index] = nullptr;
        _deferredReleases.push_back(action);
        return;
    }
    element->actions.erase(element->actions.begin() + static_cast<std::ptrdiff_t>(index));
    action->release();
}

void ActionManager::removeAllActions()
{
    for (size_t i = 0; i < _elements.size(); ++i) {
        Element* element = _elements[i].get();
        // Backwards, because outside a pass each removal erases its slot and shifts the later ones
        // down.
        for (size_t a = element->actions.size(); a-- > 0;) removeActionAt(element, a);
    }
    dropEmptyElements();
}

void ActionManager::removeAllActionsFromTarget(Node* target)
{
    Element* element = findElement(target);
    if (!element) return;
    for (size_t a = element->actions.size(); a-- > 0;) removeActionAt(element, a);
    dropEmptyElements();
}

void ActionManager::removeAction(Action* action)
{
    if (!action) return;
    // The original target is used because stop() clears the current one; an action that was
    // already stopped is still found.
    Element* element = findElement(action->getOriginalTarget());
    if (!element) return;
    auto found = std::find(element->actions.begin(), element->actions.end(), action);
    if (found == element->actions.end()) return;
    removeActionAt(element, static_cast<size_t>(found - element->actions.begin()));
    dropEmptyElements();
}

void ActionManager::removeActionByTag(int tag, Node* target)
{
    // Untagged actions carry this value, so searching for it would match one of them.
    if (tag == Action::INVALID_TAG) return;
    Element* element = findElement(target);
    if (!element) return;
    for (size_t a = 0; a < element->actions.size(); ++a) {
        Action* action = element->actions[a];
        // Removes the first match in order of adding; others with the same tag keep running.
        if (action && action->getTag() == tag) {
            removeActionAt(element, a);
            break;
        }
    }
    dropEmptyElements();
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const
{
    if (tag == Action::INVALID_TAG) return nullptr;
    Element* element = findElement(target);
    if (!element) return nullptr;
    for (Action* action : element->actions) {
        if (action && action->getTag() == tag) return action;
    }
    return nullptr;
}

ssize_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const
{
    Element* element = findElement(target);
    if (!element) return 0;
    // Slots emptied during a pass still take up room in the list, so the size alone would count
    // too many.
    return static_cast<ssize_t>(
        std::count_if(element->actions.begin(), element->actions.end(), [](const Action* a) { return a != nullptr; }));
}

void ActionManager::pauseTarget(Node* target)
{
    if (Element* element = findElement(target)) element->paused = true;
}

void ActionManager::resumeTarget(Node* target)
{
    if (Element* element = findElement(target)) {
        element->paused = false;
        // A paused target does not keep frames coming, so the loop may be at rest and has to be
        // woken.
        Director::requestUpdate();
    }
}

bool ActionManager::isTargetPaused(const Node* target) const
{
    Element* element = findElement(target);
    return element && element->paused;
}

void ActionManager::update(float dt)
{
    if (_updating) return; // an action that steps the manager itself gets nothing
    _updating = true;
    // Elements added during the pass are appended and stepped in it too;
    // indexes stay valid because nothing is erased until the pass ends.
    for (size_t e = 0; e < _elements.size(); ++e) {
        Element* element = _elements[e].get();
        // Size and pause state are read again on each turn, since a step may append actions to
        // this list or pause its own target, which ends the target's turn at once.
        for (size_t a = 0; a < element->actions.size() && !element->paused; ++a) {
            Action* action = element->actions[a];
            if (!action) continue;
            action->step(dt);
            // The step may have removed the action (its slot is null then).
            if (element->actions[a] == action && action->isDone()) {
                // Action::stop() clears the target, which keeps removeActionAt() from stopping the
                // action a second time.
                action->stop();
                removeActionAt(element, a);
            }
        }
    }
    // Cleared before the cleanup, which returns at once while the flag is set.
    _updating = false;
    dropEmptyElements();
    // A running action needs the next frame even when it changes nothing
    // on screen this time (a delay, a wait in a sequence).
    const bool running = std::any_of(_elements.begin(), _elements.end(),
                                     [](const std::unique_ptr<Element>& e) { return !e->paused; });
    if (running) {
        Director::requestUpdate();
    }
}

void ActionManager::dropEmptyElements()
{
    if (_updating) return;
    std::vector<Ref*> releases;
    // Taken into a local list, so a release that re-enters this function cannot release the same
    // references again.
    releases.swap(_deferredReleases);
    for (auto it = _elements.begin(); it != _elements.end();) {
        Element* element = it->get();
        element->actions.erase(std::remove(element->actions.begin(), element->actions.end(), nullptr),
                               element->actions.end());
        if (element->actions.empty()) {
            releases.push_back(element->target);
            it = _elements.erase(it);
        } else {
            ++it;
        }
    }
    // Last, with the bookkeeping consistent: a release may destroy a node
    // whose destructor calls back into this manager.
    for (Ref* ref : releases) ref->release();
}

} // namespace cocos2d
