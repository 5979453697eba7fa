// ActionManager: runs every node's actions, one step per frame.
//
// Owned by the Director, which schedules update() on its scheduler each
// frame; nodes reach it through getActionManager(). Main thread only.
// Actions may add, stop and remove actions (their own included) and remove
// nodes while update() runs: removed actions are not stepped again, and
// references are dropped only after the pass.
//
// A target with actions is retained until its last action ends or is
// removed (Node::cleanup removes them all). A paused target's actions do not
// step and their time does not advance: nodes pause their actions when they
// leave the running scene and resume them when they enter it. Targets are
// stepped in the order they got their first action, each target's actions in
// the order they were added. While a target that is not paused has actions,
// the manager asks the Director for every next turn (requestUpdate), so a
// resting main loop never holds an action still.
#pragma once

#include "base/Ref.h"

#include <memory>
#include <sys/types.h>
#include <vector>

namespace cocos2d {

class Action;
class Node;

class ActionManager : public Ref
{
public:
    ActionManager();
    ~ActionManager() override;

    // Removing an action stops it (its target is forgotten); it is not
    // completed.
    // Starts the action on the target. paused applies only when the target
    // has no actions yet; otherwise the target's current state holds. Adding
    // an action that is already running on the target is refused and logged.
    void addAction(Action* action, Node* target, bool paused);
    void removeAllActions();
    void removeAllActionsFromTarget(Node* target);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    Action* getActionByTag(int tag, const Node* target) const;
    ssize_t getNumberOfRunningActionsInTarget(const Node* target) const;

    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    bool isTargetPaused(const Node* target) const;

    void update(float dt);

private:
    struct Element
    {
        Node* target = nullptr; // one reference while the element exists
        std::vector<Action*> actions; // one reference each; null once removed during update
        bool paused = false;
    };

    Element* findElement(const Node* target) const;
    void removeActionAt(Element* element, size_t index);
    void dropEmptyElements();

    std::vector<std::unique_ptr<Element>> _elements; // order of first action
    bool _updating = false;
    // References dropped after the pass that removed them.
    std::vector<Ref*> _deferredReleases;
};

} // namespace cocos2d
