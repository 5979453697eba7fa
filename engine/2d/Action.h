// Action: something a node does over time (move, fade, turn...), run by the
// ActionManager once per frame until it is done.
//
// Made with create() and handed to Node::runAction, which gives it to the
// ActionManager (that holds the reference while it runs). Main thread only.
//
// Life of an action: startWithTarget(node), then step(dt) once per frame
// while the target's actions are not paused, until isDone(); then stop().
// An action runs on one node at a time; running it again restarts it.
#pragma once

#include "base/Ref.h"

namespace cocos2d {

class Node;

class Action : public Ref
{
public:
    static constexpr int INVALID_TAG = -1;

    virtual bool isDone() const;
    virtual void startWithTarget(Node* target);
    // Leaves the target where the action put it; the target is forgotten.
    virtual void stop();
    // One frame: dt seconds have passed since the previous step.
    virtual void step(float dt);
    // Applies progress t, from 0 (start) to 1 (end).
    virtual void update(float t);

    Node* getTarget() const { return _target; }
    void setTarget(Node* target) { _target = target; }
    // The node the action was started on, kept after stop().
    Node* getOriginalTarget() const { return _originalTarget; }
    void setOriginalTarget(Node* target) { _originalTarget = target; }

    int getTag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }

protected:
    Action() = default;

    Node* _target = nullptr;         // not owned; the ActionManager keeps it alive
    Node* _originalTarget = nullptr; // not owned
    int _tag = INVALID_TAG;
};

} // namespace cocos2d
