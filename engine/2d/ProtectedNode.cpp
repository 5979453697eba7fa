/*
 * Keeps a second list of children beside the ordinary one and carries each lifecycle, camera and
 * cascade call over to it. The shorter add overloads end in the three-argument one, while removal
 * goes through the detach helpers of Node. Adding or reordering only marks the list stale, and the
 * next visit sorts it before drawing. The overrides run the Node version first, so the node's own
 * state is up to date before the protected children are told.
 */
#include "2d/ProtectedNode.h"

#include "base/Console.h"

namespace cocos2d {

ProtectedNode::~ProtectedNode()
{
    // Parent links are not retained, so a child that someone else still holds would otherwise
    // point at a dead node. No exit or cleanup calls are made here.
    for (Node* child : _protectedChildren) {
        child->setParent(nullptr);
    }
    _protectedChildren.clear();
}

ProtectedNode* ProtectedNode::create()
{
    auto* node = new ProtectedNode();
    if (!node->init()) {
        node->release();
        return nullptr;
    }
    node->autorelease();
    return node;
}

void ProtectedNode::addProtectedChild(Node* child)
{
    if (child == nullptr) {
        log("ProtectedNode::addProtectedChild: cannot add a null child to \"%s\"", _name.c_str());
        return;
    }
    addProtectedChild(child, child->getLocalZOrder(), child->getTag());
}

void ProtectedNode::addProtectedChild(Node* child, int localZOrder)
{
    if (child == nullptr) {
        log("ProtectedNode::addProtectedChild: cannot add a null child to \"%s\"", _name.c_str());
        return;
    }
    addProtectedChild(child, localZOrder, child->getTag());
}

void ProtectedNode::addProtectedChild(Node* child, int localZOrder, int tag)
{
    if (child == nullptr) {
        log("ProtectedNode::addProtectedChild: cannot add a null child to \"%s\"", _name.c_str());
        return;
    }
    // A child that has a parent is refused, not moved: the caller must remove it there first.
    if (child->getParent() != nullptr) {
        log("ProtectedNode::addProtectedChild: cannot add \"%s\" to \"%s\": it already has a parent",
            child->getName().c_str(), _name.c_str());
        return;
    }
    _protectedChildren.pushBack(child);
    _reorderProtectedChildDirty = true;
    // The arrival number breaks ties, so two children with local z 0 draw in the order they were
    // added.
    child->setOrderOfArrival(nextOrderOfArrival());
    child->setLocalZOrder(localZOrder); // no parent yet: only stores it
    child->setTag(tag);
    child->setParent(this);
    if (child->isCameraVisitThroughChild()) {
        enableCameraVisitThroughtChild();
    }
    // Without cascading the child gets the neutral values 255 and white, which leave its own
    // opacity and colour unchanged.
    child->updateDisplayedOpacity(_cascadeOpacityEnabled ? _displayedOpacity : 255);
    child->updateDisplayedColor(_cascadeColorEnabled ? _displayedColor : Color3B::WHITE);
    // Comes last so that onEnter finds the parent, order, tag and displayed colours already set.
    startChildLifecycle(child);
    setNeedsRedraw();
}

Node* ProtectedNode::getProtectedChildByTag(int tag) const
{
    return findByTag(_protectedChildren, tag);
}

void ProtectedNode::removeProtectedChild(Node* child, bool cleanup)
{
    // A null child, or one that is not in this list, is ignored without a log.
    detachChild(_protectedChildren, child, cleanup);
}

void ProtectedNode::removeProtectedChildByTag(int tag, bool cleanup)
{
    Node* child = getProtectedChildByTag(tag);
    if (child == nullptr) {
        log("ProtectedNode::removeProtectedChildByTag: \"%s\" has no protected child with tag %d", _name.c_str(),
            tag);
        return;
    }
    removeProtectedChild(child, cleanup);
}

void ProtectedNode::removeAllProtectedChildren()
{
    removeAllProtectedChildrenWithCleanup(true);
}

void ProtectedNode::removeAllProtectedChildrenWithCleanup(bool cleanup)
{
    detachAll(_protectedChildren, cleanup);
}

void ProtectedNode::reorderProtectedChild(Node* child, int localZOrder)
{
    if (child == nullptr || !_protectedChildren.contains(child)) {
        log("ProtectedNode::reorderProtectedChild: the node is not a protected child of \"%s\"", _name.c_str());
        return;
    }
    // The fresh arrival number puts the child after its equals: with A and B both at z 1,
    // reordering A to 1 again draws it after B.
    _reorderProtectedChildDirty = true;
    child->setOrderOfArrival(nextOrderOfArrival());
    // Detach the parent link briefly so setLocalZOrder only stores the value.
    child->setParent(nullptr);
    child->setLocalZOrder(localZOrder);
    // The link must be back before returning, or addProtectedChild would accept the same child a
    // second time.
    child->setParent(this);
    setNeedsRedraw();
}

void ProtectedNode::sortAllProtectedChildren()
{
    if (_reorderProtectedChildDirty) {
        sortInDrawingOrder(_protectedChildren);
        _reorderProtectedChildDirty = false;
    }
}

void ProtectedNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    uint32_t flags = 0;
    bool drawnByCamera = false;
    if (!beginVisit(parentTransform, parentFlags, flags, drawnByCamera)) {
        return;
    }

    sortAllChildren();
    sortAllProtectedChildren();
    // Walks copies, so a child that adds or removes nodes during its visit cannot shift the
    // indices. Both lists are sorted by now, so i and j each stop at the first z that is not
    // negative and the later loops resume there. Children at -1 and 2 with protected children at
    // -1 and 0 give: child -1, protected -1, the node, protected 0, child 2.
    const Vector<Node*> children = _children;
    const Vector<Node*> protectedChildren = _protectedChildren;
    ssize_t i = 0;
    ssize_t j = 0;
    for (; i < children.size() && children.at(i)->getLocalZOrder() < 0; ++i) {
        children.at(i)->visit(renderer, _modelViewTransform, flags);
    }
    for (; j < protectedChildren.size() && protectedChildren.at(j)->getLocalZOrder() < 0; ++j) {
        protectedChildren.at(j)->visit(renderer, _modelViewTransform, flags);
    }
    if (drawnByCamera) {
        draw(renderer, _modelViewTransform, flags);
    }
    for (; j < protectedChildren.size(); ++j) {
        protectedChildren.at(j)->visit(renderer, _modelViewTransform, flags);
    }
    for (; i < children.size(); ++i) {
        children.at(i)->visit(renderer, _modelViewTransform, flags);
    }
}

void ProtectedNode::onEnter()
{
    Node::onEnter();
    // The call goes through a member pointer and stays virtual, so an override in the child's
    // class runs.
    callOnEach(_protectedChildren, &Node::onEnter);
}

void ProtectedNode::onEnterTransitionDidFinish()
{
    Node::onEnterTransitionDidFinish();
    callOnEach(_protectedChildren, &Node::onEnterTransitionDidFinish);
}

void ProtectedNode::onExitTransitionDidStart()
{
    Node::onExitTransitionDidStart();
    callOnEach(_protectedChildren, &Node::onExitTransitionDidStart);
}

void ProtectedNode::onExit()
{
    Node::onExit();
    callOnEach(_protectedChildren, &Node::onExit);
}

void ProtectedNode::cleanup()
{
    Node::cleanup();
    callOnEach(_protectedChildren, &Node::cleanup);
}

void ProtectedNode::setCameraMask(unsigned short mask, bool applyChildren)
{
    Node::setCameraMask(mask, applyChildren);
    if (applyChildren) {
        for (Node* child : _protectedChildren) {
            child->setCameraMask(mask, true);
        }
    }
}

void ProtectedNode::removeCameraMask(unsigned short mask, bool applyChildren)
{
    Node::removeCameraMask(mask, applyChildren);
    if (applyChildren) {
        for (Node* child : _protectedChildren) {
            child->removeCameraMask(mask, true);
        }
    }
}

void ProtectedNode::updateDisplayedOpacity(uint8_t parentOpacity)
{
    // Must come first: it refreshes _displayedOpacity, which the loop hands down.
    Node::updateDisplayedOpacity(parentOpacity);
    if (_cascadeOpacityEnabled) {
        for (Node* child : _protectedChildren) {
            child->updateDisplayedOpacity(_displayedOpacity);
        }
    }
}

void ProtectedNode::updateDisplayedColor(const Color3B& parentColor)
{
    Node::updateDisplayedColor(parentColor);
    if (_cascadeColorEnabled) {
        for (Node* child : _protectedChildren) {
            child->updateDisplayedColor(_displayedColor);
        }
    }
}

void ProtectedNode::setCascadeOpacityEnabled(bool enabled)
{
    if (_cascadeOpacityEnabled == enabled) {
        return;
    }
    Node::setCascadeOpacityEnabled(enabled);
    // Switching off has to push 255, or the children would keep the last cascaded value. At a
    // displayed opacity of 100, enabling passes 100 and disabling passes 255.
    const uint8_t passDown = enabled ? _displayedOpacity : 255;
    for (Node* child : _protectedChildren) {
        child->updateDisplayedOpacity(passDown);
    }
}

void ProtectedNode::setCascadeColorEnabled(bool enabled)
{
    if (_cascadeColorEnabled == enabled) {
        return;
    }
    Node::setCascadeColorEnabled(enabled);
    const Color3B passDown = enabled ? _displayedColor : Color3B::WHITE;
    for (Node* child : _protectedChildren) {
        child->updateDisplayedColor(passDown);
    }
}

} // namespace cocos2d
