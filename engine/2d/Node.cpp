/*
 * Keeps a tree of reference-counted nodes and walks it to draw, to pass colour and opacity down,
 * and to run lifecycle callbacks. Setters mostly store a value, mark cached state dirty and ask
 * for a redraw; matrices and child order are worked out later, when a visit or a query needs them.
 * Adding and removing children go through shared helpers that keep the list, the parent pointer
 * and the enter and exit calls in step. Actions, timers and listeners are handed to the director's
 * managers with this node as target, and onEnter and onExit resume and pause them.
 */
#include "2d/Node.h"

#include "2d/ActionManager.h"
#include "2d/Camera.h"
#include "2d/Scene.h"
#include "base/Console.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventKeyboard.h"
#include "base/EventListenerKeyboard.h"
#include "base/Scheduler.h"
#include "base/Touch.h"
#include "math/BoundingBox.h"
#include "math/MathUtil.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"

#include <algorithm>

namespace cocos2d {

namespace {

// Local z decides first and arrival breaks ties, so siblings with equal z draw in the order they
// were added or last reordered.
bool drawsBefore(const Node* a, const Node* b)
{
    if (a->getLocalZOrder() != b->getLocalZOrder()) {
        return a->getLocalZOrder() < b->getLocalZOrder();
    }
    return a->getOrderOfArrival() < b->getOrderOfArrival();
}

// The children in drawing order, without touching the node's own list.
std::vector<Node*> childrenInOrder(const Vector<Node*>& children)
{
    // Raw pointers, not retained: the result is good only while the children stay alive.
    std::vector<Node*> ordered(children.begin(), children.end());
    std::stable_sort(ordered.begin(), ordered.end(), drawsBefore);
    return ordered;
}

// 255 is neutral and leaves the own value as it is. The product is computed as int, so it cannot
// overflow, and the division rounds down: 128 * 128 / 255 gives 64.
uint8_t multiplyOpacity(uint8_t own, uint8_t parent)
{
    return static_cast<uint8_t>(own * parent / 255);
}

// Same rule as multiplyOpacity, per channel: white leaves the colour unchanged and black turns it
// black.
Color3B multiplyColor(const Color3B& own, const Color3B& parent)
{
    return Color3B(static_cast<uint8_t>(own.r * parent.r / 255), static_cast<uint8_t>(own.g * parent.g / 255),
                   static_cast<uint8_t>(own.b * parent.b / 255));
}

} // namespace

// Takes the managers from the director once and holds a reference to each, so the destructor can
// still call them. The default camera mask makes a new node drawable by the default camera.
Node::Node()
{
    _cameraMasks.push_back(static_cast<unsigned short>(CameraFlag::DEFAULT));
    Director* director = Director::getInstance();
    _scheduler = director->getScheduler();
    _actionManager = director->getActionManager();
    _eventDispatcher = director->getEventDispatcher();
    CC_SAFE_RETAIN(_scheduler);
    CC_SAFE_RETAIN(_actionManager);
    CC_SAFE_RETAIN(_eventDispatcher);
}

Node::~Node()
{
    // No cleanup() here (owners call it themselves); only what would dangle.
    for (Node* child : _children) {
        // A child that someone else still holds outlives this node, so its back pointer must be
        // cleared before the list lets go of it.
        child->_parent = nullptr;
    }
    _children.clear();
    if (_actionManager != nullptr) {
        _actionManager->removeAllActionsFromTarget(this);
    }
    if (_scheduler != nullptr) {
        _scheduler->unscheduleAllForTarget(this);
    }
    if (_eventDispatcher != nullptr) {
        _eventDispatcher->removeEventListenersForTarget(this);
    }
    if (_returnKeyListener != nullptr) {
        // The node may die inside its own key callback: the listener outlives
        // the callback until the end of the frame.
        _returnKeyListener->autorelease();
        _returnKeyListener = nullptr;
    }
    CC_SAFE_RELEASE(_userObject);
    CC_SAFE_RELEASE(_glProgramState);
    CC_SAFE_RELEASE(_eventDispatcher);
    CC_SAFE_RELEASE(_actionManager);
    CC_SAFE_RELEASE(_scheduler);
}

// Two-step construction: init() may fail, and then the half-made node is released and the caller
// gets null. On success the node is autoreleased, so a caller that wants to keep it must retain it
// or add it to a parent.
Node* Node::create()
{
    auto* node = new Node();
    if (!node->init()) {
        node->release();
        return nullptr;
    }
    node->autorelease();
    return node;
}

bool Node::init()
{
    return true;
}

// One counter shared by all nodes, starting at 1. Only the comparison between siblings matters, so
// gaps in the numbers do no harm.
unsigned int Node::nextOrderOfArrival()
{
    static unsigned int counter = 0;
    return ++counter;
}

// ---- Children ------------------------------------------------------------

void Node::addChild(Node* child)
{
    if (child == nullptr) {
        log("Node::addChild: cannot add a null child to \"%s\"", _name.c_str());
        return;
    }
    addChildHelper(child, child->_localZOrder, INVALID_TAG, child->_name, false);
}

void Node::addChild(Node* child, int localZOrder)
{
    if (child == nullptr) {
        log("Node::addChild: cannot add a null child to \"%s\"", _name.c_str());
        return;
    }
    addChildHelper(child, localZOrder, INVALID_TAG, child->_name, false);
}

// Sets the tag and leaves the child's name alone; the other overloads do the reverse. The null
// check is in addChildHelper, since nothing of the child is read here.
void Node::addChild(Node* child, int localZOrder, int tag)
{
    addChildHelper(child, localZOrder, tag, std::string(), true);
}

void Node::addChild(Node* child, int localZOrder, const std::string& name)
{
    addChildHelper(child, localZOrder, INVALID_TAG, name, false);
}

// Common path of the addChild overloads. A refused child is logged and left untouched. Otherwise
// the child is fully linked, ordered and coloured before any lifecycle callback can see it.
void Node::addChildHelper(Node* child, int localZOrder, int tag, const std::string& name, bool setTag)
{
    if (child == nullptr) {
        log("Node::addChild: cannot add a null child to \"%s\"", _name.c_str());
        return;
    }
    // A node has at most one parent; to move it, remove it from the old one first, holding a
    // reference so that it survives in between.
    if (child->_parent != nullptr) {
        log("Node::addChild: cannot add \"%s\" to \"%s\": it already has a parent (\"%s\")",
            child->_name.c_str(), _name.c_str(), child->_parent->_name.c_str());
        return;
    }
    if (child == this) {
        log("Node::addChild: cannot add \"%s\" to itself", _name.c_str());
        return;
    }
    _children.pushBack(child);
    // Sorting waits until sortAllChildren in the next visit, so adding many children costs one
    // sort.
    _reorderChildDirty = true;
    child->_localZOrder = localZOrder;
    child->_orderOfArrival = nextOrderOfArrival();
    if (setTag) {
        child->setTag(tag);
    } else {
        child->setName(name);
    }
    // Must come before the cascade updates below, which read the parent's displayed values through
    // _parent.
    child->setParent(this);
    // The ancestors need the mark too, otherwise beginVisit would cut off the branch above a child
    // that the camera should still reach.
    if (child->_cameraVisitThroughChild) {
        enableCameraVisitThroughtChild();
    }
    child->updateCascadeOpacity();
    child->updateCascadeColor();
    // Last, because onEnter may run arbitrary code that expects the parent, tag or name, and
    // colours to be in place.
    startChildLifecycle(child);
    setNeedsRedraw();
}

Node* Node::getChildByTag(int tag) const
{
    return findByTag(_children, tag);
}

// Returns the first match in the list's present order, looking at direct entries only; duplicates
// further on are ignored.
Node* Node::findByTag(const Vector<Node*>& list, int tag)
{
    for (Node* node : list) {
        if (node->_tag == tag) {
            return node;
        }
    }
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const
{
    // An empty name finds nothing, so unnamed children are never returned by accident.
    if (name.empty()) {
        return nullptr;
    }
    for (Node* child : _children) {
        if (child->_name == name) {
            return child;
        }
    }
    return nullptr;
}

// Depth-first search below this node: each child is tested before its own descendants, and a whole
// branch before the next sibling. The sorted copy makes the answer independent of whether a visit
// has already sorted _children.
Node* Node::findChildByName(const std::string& name) const
{
    if (name.empty()) {
        return nullptr;
    }
    for (Node* child : childrenInOrder(_children)) {
        if (child->_name == name) {
            return child;
        }
        if (Node* found = child->findChildByName(name)) {
            return found;
        }
    }
    return nullptr;
}

Node* Node::findChildByTag(int tag) const
{
    for (Node* child : childrenInOrder(_children)) {
        if (child->_tag == tag) {
            return child;
        }
        if (Node* found = child->findChildByTag(tag)) {
            return found;
        }
    }
    return nullptr;
}

// Changes the back pointer only; the parent's list and the reference count are the caller's
// business. The dirty marks make the next visit report a changed transform, as the world position
// depends on the new parent.
void Node::setParent(Node* parent)
{
    _parent = parent;
    _transformUpdated = true;
    _transformDirty = true;
    _inverseDirty = true;
}

// Climbs to the topmost node and returns null when that is not a Scene, as for a detached branch.
// A scene returns itself.
Scene* Node::getScene() const
{
    const Node* root = this;
    while (root->_parent != nullptr) {
        root = root->_parent;
    }
    return dynamic_cast<Scene*>(const_cast<Node*>(root));
}

void Node::removeFromParent()
{
    removeFromParentAndCleanup(true);
}

// Does nothing without a parent. If the parent's list held the last reference, this node is
// destroyed during the call, so the caller must not touch it afterwards.
void Node::removeFromParentAndCleanup(bool cleanup)
{
    if (_parent != nullptr) {
        _parent->removeChild(this, cleanup);
    }
}

void Node::removeChild(Node* child, bool cleanup)
{
    detachChild(_children, child, cleanup);
}

// Brings a new child up to the state of its parent: nothing while the parent is off stage, onEnter
// when it runs, and the transition callback too if the parent has already had its own.
void Node::startChildLifecycle(Node* child)
{
    if (_running) {
        child->onEnter();
        if (_isTransitionFinished) {
            child->onEnterTransitionDidFinish();
        }
    }
}

// Mirrors startChildLifecycle and does not touch the list. The parent pointer is cleared last, so
// the exit and cleanup callbacks can still reach the parent.
void Node::endChildLifecycle(Node* child, bool doCleanup)
{
    setNeedsRedraw();
    if (_running) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (doCleanup) {
        child->cleanup();
    }
    child->setParent(nullptr);
}

// Removes one child from the given list, if it is there. Null or a node not in the list is ignored
// without a log.
void Node::detachChild(Vector<Node*>& list, Node* child, bool doCleanup)
{
    if (child == nullptr) {
        return;
    }
    ssize_t index = list.getIndex(child);
    if (index < 0) {
        return;
    }
    // The lifecycle calls may drop other references to the child.
    child->retain();
    // The child is still in the list during these callbacks and leaves it only afterwards.
    endChildLifecycle(child, doCleanup);
    // The callbacks may have changed the list: look the child up again.
    if (index >= list.size() || list.at(index) != child) {
        index = list.getIndex(child);
    }
    // The index is negative when a callback has already taken the child out; then there is nothing
    // left to erase.
    if (index >= 0) {
        list.erase(index);
    }
    // Balances the retain above and may destroy the child.
    child->release();
}

// Removes only the first child with the tag; others sharing it stay.
void Node::removeChildByTag(int tag, bool cleanup)
{
    Node* child = getChildByTag(tag);
    if (child == nullptr) {
        log("Node::removeChildByTag: \"%s\" has no child with tag %d", _name.c_str(), tag);
        return;
    }
    removeChild(child, cleanup);
}

void Node::removeChildByName(const std::string& name, bool cleanup)
{
    Node* child = getChildByName(name);
    if (child == nullptr) {
        log("Node::removeChildByName: \"%s\" has no child named \"%s\"", _name.c_str(), name.c_str());
        return;
    }
    removeChild(child, cleanup);
}

void Node::removeAllChildren()
{
    removeAllChildrenWithCleanup(true);
}

void Node::removeAllChildrenWithCleanup(bool cleanup)
{
    detachAll(_children, cleanup);
}

// Works in two passes over a snapshot: first the callbacks, then the erasing. With children A and
// B, a C added by A's onExit is not in the snapshot, so it gets no exit call and remains in the
// list.
void Node::detachAll(Vector<Node*>& list, bool cleanup)
{
    const Vector<Node*> leaving = list; // keeps each alive until the end
    for (Node* child : leaving) {
        endChildLifecycle(child, cleanup);
    }
    // Children added by the callbacks above stay.
    for (Node* child : leaving) {
        list.eraseObject(child);
    }
}

// Gives the child a fresh arrival number, so it moves behind its equals in the order even when z
// stays the same: with A and B at z 0, reordering A to 0 draws A after B, that is, on top.
void Node::reorderChild(Node* child, int localZOrder)
{
    if (child == nullptr || !_children.contains(child)) {
        log("Node::reorderChild: the node is not a child of \"%s\"", _name.c_str());
        return;
    }
    _reorderChildDirty = true;
    child->_orderOfArrival = nextOrderOfArrival();
    child->_localZOrder = localZOrder;
    setNeedsRedraw();
}

void Node::sortAllChildren()
{
    if (_reorderChildDirty) {
        sortInDrawingOrder(_children);
        _reorderChildDirty = false;
    }
}

void Node::sortInDrawingOrder(Vector<Node*>& list)
{
    std::stable_sort(list.begin(), list.end(), drawsBefore);
}

// Retains the new object before releasing the old one, so setting the same object again cannot
// destroy it in between. Null clears the slot.
void Node::setUserObject(Ref* userObject)
{
    CC_SAFE_RETAIN(userObject);
    CC_SAFE_RELEASE(_userObject);
    _userObject = userObject;
}

// ---- Geometry --------------------------------------------------------------

void Node::setTransformDirty()
{
    // Three marks with different readers: _transformUpdated is reported to the subtree by
    // processParentFlags, _transformDirty makes getNodeToParentTransform rebuild, and
    // _inverseDirty does so for getParentToNodeTransform. Clearing one must not clear the others.
    _transformUpdated = true;
    _transformDirty = true;
    _inverseDirty = true;
    setNeedsRedraw();
}

// Can be called freely on nodes that are off stage or hidden, where it asks for nothing. The test
// climbs to the root, so its cost grows with depth.
void Node::setNeedsRedraw() const
{
    // Only what the running scene holds, and shows, is on screen.
    if (_running && isVisibleInTree()) {
        Director::requestRedraw();
    }
}

void Node::setPosition(const Vec2& position)
{
    if (_position == position) {
        return;
    }
    _position = position;
    setTransformDirty();
}

void Node::setPosition(float x, float y)
{
    setPosition(Vec2(x, y));
}

void Node::getPosition(float* x, float* y) const
{
    *x = _position.x;
    *y = _position.y;
}

void Node::setPositionX(float x)
{
    setPosition(Vec2(x, _position.y));
}

void Node::setPositionY(float y)
{
    setPosition(Vec2(_position.x, y));
}

void Node::setPositionZ(float z)
{
    if (_positionZ == z) {
        return;
    }
    _positionZ = z;
    setTransformDirty();
}

void Node::setPosition3D(const Vec3& position)
{
    setPositionZ(position.z);
    setPosition(Vec2(position.x, position.y));
}

void Node::setRotation(float degrees)
{
    if (_rotationZ == degrees) {
        return;
    }
    _rotationZ = degrees;
    setTransformDirty();
}

void Node::setRotation3D(const Vec3& rotation)
{
    _rotationX = rotation.x;
    _rotationY = rotation.y;
    _rotationZ = rotation.z;
    setTransformDirty();
}

// Scales z as well, unlike the two-argument overload.
void Node::setScale(float scale)
{
    setScale(scale, scale);
    setScaleZ(scale);
}

void Node::setScale(float scaleX, float scaleY)
{
    if (_scaleX == scaleX && _scaleY == scaleY) {
        return;
    }
    _scaleX = scaleX;
    _scaleY = scaleY;
    setTransformDirty();
}

void Node::setScaleX(float scaleX)
{
    setScale(scaleX, _scaleY);
}

void Node::setScaleY(float scaleY)
{
    setScale(_scaleX, scaleY);
}

void Node::setScaleZ(float scaleZ)
{
    if (_scaleZ == scaleZ) {
        return;
    }
    _scaleZ = scaleZ;
    setTransformDirty();
}

void Node::setAnchorPoint(const Vec2& anchor)
{
    if (_anchorPoint == anchor) {
        return;
    }
    _anchorPoint = anchor;
    // The anchor is a fraction of the size and is cached here in points: a 200 x 100 node with
    // anchor (0.5, 0.5) gets (100, 50).
    _anchorPointInPoints = Vec2(_contentSize.width * anchor.x, _contentSize.height * anchor.y);
    setTransformDirty();
}

void Node::setContentSize(const Size& size)
{
    if (_contentSize == size) {
        return;
    }
    _contentSize = size;
    // The cached anchor depends on the size too, so it must be renewed here or the node would turn
    // and scale about its old point.
    _anchorPointInPoints = Vec2(size.width * _anchorPoint.x, size.height * _anchorPoint.y);
    // Reported to the subtree as FLAGS_CONTENT_SIZE_DIRTY by the next processParentFlags.
    _contentSizeDirty = true;
    setTransformDirty();
}

void Node::setIgnoreAnchorPointForPosition(bool ignore)
{
    if (_ignoreAnchorPointForPosition == ignore) {
        return;
    }
    _ignoreAnchorPointForPosition = ignore;
    setTransformDirty();
}

bool Node::isVisibleInTree() const
{
    for (const Node* node = this; node != nullptr; node = node->getParent()) {
        if (!node->isVisible()) {
            return false;
        }
    }
    return true;
}

void Node::setVisible(bool visible)
{
    if (_visible == visible) {
        return;
    }
    _visible = visible;
    if (visible) {
        // Hidden nodes are skipped by beginVisit and miss the change flags of their ancestors, so
        // the transform is reported as changed when the node is shown again.
        setTransformDirty();
    } else if (_running && (_parent == nullptr || _parent->isVisibleInTree())) {
        // setNeedsRedraw would see the node as hidden by now and ask for nothing, so visibility is
        // tested from the parent up.
        Director::requestRedraw(); // it leaves the screen
    }
}

void Node::setLocalZOrder(int localZOrder)
{
    if (_localZOrder == localZOrder) {
        return;
    }
    if (_parent != nullptr) {
        // The parent must do this, since it has to mark its list for sorting; the call also renews
        // the arrival number.
        _parent->reorderChild(this, localZOrder);
    } else {
        _localZOrder = localZOrder;
    }
}

// Siblings are sorted by local z alone, so this needs a redraw but no new sort.
void Node::setGlobalZOrder(float globalZOrder)
{
    if (_globalZOrder == globalZOrder) {
        return;
    }
    _globalZOrder = globalZOrder;
    setNeedsRedraw();
}

// Applies to the children present now; ones added later keep their own global z.
void Node::updateChildrenToHighZOrder()
{
    setGlobalZOrder(HIGH_GLOBAL_Z_ORDER);
    for (Node* child : _children) {
        child->updateChildrenToHighZOrder();
    }
}

// ---- Transforms ------------------------------------------------------------

const Mat4& Node::getNodeToParentTransform() const
{
    // Builds translation, rotation, scale and anchor shift in that order; points go through them
    // in reverse, so the node turns and scales about its anchor. At position (100, 50) with the
    // anchor at (20, 10) points, the node's origin lands on (80, 40) when there is no rotation or
    // scale.
    if (_transformDirty) {
        float x = _position.x;
        float y = _position.y;
        // Adding the anchor here offsets the shift below, so the position then refers to the
        // bottom left corner, while rotation and scale still use the anchor.
        if (_ignoreAnchorPointForPosition) {
            x += _anchorPointInPoints.x;
            y += _anchorPointInPoints.y;
        }
        Mat4 t;
        Mat4::createTranslation(x, y, _positionZ, &t);
        // 2D rotation is clockwise: a negative turn about z.
        if (_rotationZ != 0.0f) {
            t.rotateZ(-CC_DEGREES_TO_RADIANS(_rotationZ));
        }
        if (_rotationY != 0.0f) {
            t.rotateY(CC_DEGREES_TO_RADIANS(_rotationY));
        }
        if (_rotationX != 0.0f) {
            t.rotateX(CC_DEGREES_TO_RADIANS(_rotationX));
        }
        if (_scaleX != 1.0f || _scaleY != 1.0f || _scaleZ != 1.0f) {
            t.scale(_scaleX, _scaleY, _scaleZ);
        }
        if (!_anchorPointInPoints.isZero()) {
            t.translate(-_anchorPointInPoints.x, -_anchorPointInPoints.y, 0.0f);
        }
        // Multiplied in last, so it acts on the node's points first, before the anchor shift,
        // scale and rotation.
        if (_useAdditionalTransform) {
            t.multiply(_additionalTransform);
        }
        _transform = t;
        _transformDirty = false;
    }
    return _transform;
}

// Maps this node's points into the space of the ancestor, whose own transform is left out. Null,
// or a node that is not above this one, carries the product through to the root.
Mat4 Node::getNodeToParentTransform(const Node* ancestor) const
{
    Mat4 t = getNodeToParentTransform();
    for (const Node* p = _parent; p != ancestor && p != nullptr; p = p->_parent) {
        // The parent's matrix goes on the left, since it applies after the child's.
        t = p->getNodeToParentTransform() * t;
    }
    return t;
}

Mat4 Node::getNodeToWorldTransform() const
{
    return getNodeToParentTransform(nullptr);
}

const Mat4& Node::getParentToNodeTransform() const
{
    // Both marks are needed: a call to getNodeToParentTransform clears _transformDirty, but the
    // inverse is still stale until it is rebuilt here.
    if (_inverseDirty || _transformDirty) {
        _inverse = getNodeToParentTransform().getInversed();
        _inverseDirty = false;
    }
    return _inverse;
}

// Computed anew on each call, because a move of an ancestor does not mark this node dirty. Keep
// the result when converting many points.
Mat4 Node::getWorldToNodeTransform() const
{
    return getNodeToWorldTransform().getInversed();
}

void Node::setAdditionalTransform(const Mat4& additional)
{
    _additionalTransform = additional;
    _useAdditionalTransform = true;
    setTransformDirty();
}

void Node::setAdditionalTransform(const Mat4* additional)
{
    if (additional == nullptr) {
        // Null only switches the extra matrix off; the stored value is no longer read.
        _useAdditionalTransform = false;
        setTransformDirty();
    } else {
        setAdditionalTransform(*additional);
    }
}

// The point is taken at z = 0 and the resulting z is dropped, so this suits nodes that lie flat in
// the plane.
Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const
{
    Vec3 p(worldPoint.x, worldPoint.y, 0.0f);
    getWorldToNodeTransform().transformPoint(&p);
    return Vec2(p.x, p.y);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const
{
    Vec3 p(nodePoint.x, nodePoint.y, 0.0f);
    getNodeToWorldTransform().transformPoint(&p);
    return Vec2(p.x, p.y);
}

// Measures from the anchor instead of the bottom left corner: local (30, 10) with the anchor at
// (20, 10) points becomes (10, 0).
Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const
{
    return convertToNodeSpace(worldPoint) - _anchorPointInPoints;
}

Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const
{
    return convertToWorldSpace(nodePoint + _anchorPointInPoints);
}

Vec2 Node::convertTouchToNodeSpace(Touch* touch) const
{
    return convertToNodeSpace(touch->getLocation());
}

Vec2 Node::convertTouchToNodeSpaceAR(Touch* touch) const
{
    return convertToNodeSpaceAR(touch->getLocation());
}

// Given in the parent's space and based on this node's own content size; children that stick out
// are not counted.
Rect Node::getBoundingBox() const
{
    return boundingBoxOf(getNodeToParentTransform(), _contentSize);
}

// ---- Drawing ---------------------------------------------------------------

uint32_t Node::processParentFlags(const Mat4& parentTransform, uint32_t parentFlags)
{
    // Starts from the parent's flags, so a change high up reaches the whole visited branch, and
    // adds this node's own changes.
    uint32_t flags = parentFlags;
    if (_transformUpdated) {
        flags |= FLAGS_TRANSFORM_DIRTY;
    }
    if (_contentSizeDirty) {
        flags |= FLAGS_CONTENT_SIZE_DIRTY;
    }
    // Rebuilt on each visit from the parent's matrix, so it is right even when only an ancestor
    // moved.
    _modelViewTransform = parentTransform * getNodeToParentTransform();
    // The marks have been turned into flags above; clearing them keeps the next visit from
    // reporting the same change again.
    _transformUpdated = false;
    _contentSizeDirty = false;
    return flags;
}

// Decides whether to go into this node at all. The value in flags is meaningful only when this
// returns true.
bool Node::beginVisit(const Mat4& parentTransform, uint32_t parentFlags, uint32_t& flags, bool& drawnByCamera)
{
    if (!_visible) {
        return false;
    }
    drawnByCamera = isVisitableByVisitingCamera();
    // A node that the camera does not draw is still entered if the mark says that something below
    // it may be drawn.
    if (!drawnByCamera && !_cameraVisitThroughChild) {
        return false;
    }
    flags = processParentFlags(parentTransform, parentFlags);
    return true;
}

void Node::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    // Draws children with negative z, then this node, then the rest: z values -1, 0 and 2 put only
    // the first behind the node.
    uint32_t flags = 0;
    bool drawnByCamera = false;
    if (!beginVisit(parentTransform, parentFlags, flags, drawnByCamera)) {
        return;
    }

    // Must precede the copy below, since the two loops rely on negative z values coming first.
    sortAllChildren();
    // A child may remove itself (or a sibling) while it is visited.
    const Vector<Node*> children = _children;
    // Shared by both loops: the second one goes on at the child where the first one stopped.
    ssize_t i = 0;
    for (; i < children.size(); ++i) {
        Node* child = children.at(i);
        if (child->_localZOrder >= 0) {
            break;
        }
        child->visit(renderer, _modelViewTransform, flags);
    }
    // False when the node was entered only for the sake of its children, which are visited all the
    // same.
    if (drawnByCamera) {
        draw(renderer, _modelViewTransform, flags);
    }
    for (; i < children.size(); ++i) {
        children.at(i)->visit(renderer, _modelViewTransform, flags);
    }
}

void Node::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {}

void Node::setGLProgram(GLProgram* program)
{
    if (program == nullptr) {
        setGLProgramState(nullptr);
        return;
    }
    // The same program keeps the present state object instead of replacing it with a new one.
    if (_glProgramState != nullptr && _glProgramState->getGLProgram() == program) {
        return;
    }
    setGLProgramState(GLProgramState::create(program));
}

GLProgram* Node::getGLProgram() const
{
    return _glProgramState != nullptr ? _glProgramState->getGLProgram() : nullptr;
}

void Node::setGLProgramState(GLProgramState* state)
{
    // Retain before release, so that passing the current state again does not free it.
    CC_SAFE_RETAIN(state);
    CC_SAFE_RELEASE(_glProgramState);
    _glProgramState = state;
    setNeedsRedraw();
}

// ---- Cameras ---------------------------------------------------------------

void Node::setCameraMask(unsigned short mask, bool applyChildren)
{
    // Replaces the whole list with this one mask.
    _cameraMasks.assign(1, mask);
    setNeedsRedraw();
    if (applyChildren) {
        for (Node* child : _children) {
            child->setCameraMask(mask, true);
        }
    }
}

void Node::removeCameraMask(unsigned short mask, bool applyChildren)
{
    // Drops entries equal to the mask, not single bits inside other entries. With no entries left,
    // no visiting camera matches this node.
    _cameraMasks.erase(std::remove(_cameraMasks.begin(), _cameraMasks.end(), mask), _cameraMasks.end());
    setNeedsRedraw();
    if (applyChildren) {
        for (Node* child : _children) {
            child->removeCameraMask(mask, true);
        }
    }
}

unsigned short Node::getCameraMask() const
{
    return _cameraMasks.empty() ? 0 : _cameraMasks.front();
}

// Compares whole values, not bits: an entry of 3 does not match a flag of 1.
bool Node::hasCameraMask(unsigned short flag) const
{
    return std::find(_cameraMasks.begin(), _cameraMasks.end(), flag) != _cameraMasks.end();
}

bool Node::isVisitableByVisitingCamera() const
{
    const Camera* camera = Camera::getVisitingCamera();
    // Outside a camera's pass there is nothing to filter by, so the node counts as visible.
    return camera == nullptr || hasCameraMask(static_cast<unsigned short>(camera->getCameraFlag()));
}

void Node::enableCameraVisitThroughtChild()
{
    setNeedsRedraw();
    // Marks the whole chain up to the root, because one unmarked ancestor would stop the visit
    // before it got here.
    for (Node* node = this; node != nullptr; node = node->_parent) {
        node->_cameraVisitThroughChild = true;
    }
}

// ---- Colour and opacity ------------------------------------------------------

void Node::setOpacity(uint8_t opacity)
{
    // The node's own value is kept apart from the displayed one, so it is not lost when a parent
    // fades out and back in.
    _realOpacity = opacity;
    updateCascadeOpacity();
}

// Entry point when this node's own value or its parent has changed. A parent that does not cascade
// counts as fully opaque.
void Node::updateCascadeOpacity()
{
    const uint8_t parentOpacity =
        _parent != nullptr && _parent->_cascadeOpacityEnabled ? _parent->_displayedOpacity : 255;
    updateDisplayedOpacity(parentOpacity);
}

// Combines the own value with the parent's and recurses while cascading is on: own 128 under a
// parent at 128 shows 64, and a child at 255 below it shows 64 too.
void Node::updateDisplayedOpacity(uint8_t parentOpacity)
{
    const uint8_t before = _displayedOpacity;
    _displayedOpacity = multiplyOpacity(_realOpacity, parentOpacity);
    if (_displayedOpacity != before) {
        setNeedsRedraw();
    }
    // Runs even when the displayed value is the same, so subclasses that copy the colour into
    // vertices, such as LayerColor, are brought up to date.
    updateColor();
    if (_cascadeOpacityEnabled) {
        for (Node* child : _children) {
            child->updateDisplayedOpacity(_displayedOpacity);
        }
    }
}

void Node::setCascadeOpacityEnabled(bool enabled)
{
    if (_cascadeOpacityEnabled == enabled) {
        return;
    }
    _cascadeOpacityEnabled = enabled;
    // Children show the new rule at once: multiplied in, or their own value.
    const uint8_t passDown = enabled ? _displayedOpacity : 255;
    // Only the children change; this node's own displayed opacity does not depend on the switch.
    for (Node* child : _children) {
        child->updateDisplayedOpacity(passDown);
    }
}

void Node::setColor(const Color3B& color)
{
    _realColor = color;
    updateCascadeColor();
}

// The colour counterpart of updateCascadeOpacity, with white as the neutral value for a missing or
// non-cascading parent.
void Node::updateCascadeColor()
{
    const Color3B parentColor =
        _parent != nullptr && _parent->_cascadeColorEnabled ? _parent->_displayedColor : Color3B::WHITE;
    updateDisplayedColor(parentColor);
}

void Node::updateDisplayedColor(const Color3B& parentColor)
{
    const Color3B before = _displayedColor;
    _displayedColor = multiplyColor(_realColor, parentColor);
    if (!(_displayedColor == before)) {
        setNeedsRedraw();
    }
    updateColor();
    if (_cascadeColorEnabled) {
        for (Node* child : _children) {
            child->updateDisplayedColor(_displayedColor);
        }
    }
}

void Node::setCascadeColorEnabled(bool enabled)
{
    if (_cascadeColorEnabled == enabled) {
        return;
    }
    _cascadeColorEnabled = enabled;
    // Switching off passes white, which gives the children back their own colours.
    const Color3B passDown = enabled ? _displayedColor : Color3B::WHITE;
    for (Node* child : _children) {
        child->updateDisplayedColor(passDown);
    }
}

// ---- Actions ---------------------------------------------------------------

Action* Node::runAction(Action* action)
{
    if (action == nullptr) {
        log("Node::runAction: cannot run a null action on \"%s\"", _name.c_str());
        return nullptr;
    }
    // On a node that is not running the action is added paused, and the resume in onEnter starts
    // it.
    _actionManager->addAction(action, this, !_running);
    return action;
}

void Node::stopAllActions()
{
    _actionManager->removeAllActionsFromTarget(this);
}

void Node::stopAction(Action* action)
{
    _actionManager->removeAction(action);
}

void Node::stopActionByTag(int tag)
{
    _actionManager->removeActionByTag(tag, this);
}

Action* Node::getActionByTag(int tag) const
{
    return _actionManager->getActionByTag(tag, this);
}

ssize_t Node::getNumberOfRunningActions() const
{
    return _actionManager->getNumberOfRunningActionsInTarget(this);
}

// ---- Timers ------------------------------------------------------------------

void Node::scheduleUpdate()
{
    scheduleUpdateWithPriority(0);
}

void Node::scheduleUpdateWithPriority(int priority)
{
    // Added paused while the node is off stage, like actions; onEnter resumes it.
    _scheduler->scheduleUpdate(this, priority, !_running);
}

void Node::unscheduleUpdate()
{
    _scheduler->unscheduleUpdate(this);
}

void Node::update(float delta) {}

// An interval of zero calls back on each frame. The key names the timer for unschedule and
// isScheduled.
void Node::schedule(const std::function<void(float)>& callback, const std::string& key)
{
    schedule(callback, 0.0f, CC_REPEAT_FOREVER, 0.0f, key);
}

void Node::schedule(const std::function<void(float)>& callback, float interval, const std::string& key)
{
    schedule(callback, interval, CC_REPEAT_FOREVER, 0.0f, key);
}

void Node::schedule(const std::function<void(float)>& callback, float interval, unsigned int repeat, float delay,
                    const std::string& key)
{
    _scheduler->schedule(callback, this, interval, repeat, delay, !_running, key);
}

void Node::scheduleOnce(const std::function<void(float)>& callback, float delay, const std::string& key)
{
    // A repeat count of zero means one call, made after the delay.
    schedule(callback, 0.0f, 0, delay, key);
}

void Node::unschedule(const std::string& key)
{
    _scheduler->unschedule(key, this);
}

bool Node::isScheduled(const std::string& key) const
{
    return _scheduler->isScheduled(key, const_cast<Node*>(this));
}

void Node::unscheduleAllCallbacks()
{
    _scheduler->unscheduleAllForTarget(this);
}

// Covers this node alone; children are paused by their own onExit when the branch leaves the
// stage.
void Node::pause()
{
    _scheduler->pauseTarget(this);
    _actionManager->pauseTarget(this);
    _eventDispatcher->pauseEventListenersForTarget(this);
}

void Node::resume()
{
    _scheduler->resumeTarget(this);
    _actionManager->resumeTarget(this);
    _eventDispatcher->resumeEventListenersForTarget(this);
}

// ---- Lifecycle ---------------------------------------------------------------

void Node::onEnter()
{
    _isTransitionFinished = false;
    // Set before the children are entered, so that a child added from one of their callbacks is
    // entered at once by startChildLifecycle. It is not in the snapshot of callOnEach and so is
    // not entered twice.
    _running = true;
    resume();
    callOnEach(_children, &Node::onEnter);
}

void Node::onEnterTransitionDidFinish()
{
    // Set before the calls, so a child added during them gets its own transition callback from
    // startChildLifecycle.
    _isTransitionFinished = true;
    callOnEach(_children, &Node::onEnterTransitionDidFinish);
}

void Node::onExitTransitionDidStart()
{
    callOnEach(_children, &Node::onExitTransitionDidStart);
}

void Node::onExit()
{
    pause();
    // From here on, new children are not entered and redraw requests from this node are dropped.
    _running = false;
    callOnEach(_children, &Node::onExit);
}

// Ends actions and timers for the whole branch, unlike pause(), which keeps them for a later
// resume. A node used again after this must start them anew.
void Node::cleanup()
{
    stopAllActions();
    unscheduleAllCallbacks();
    callOnEach(_children, &Node::cleanup);
}

// Goes over a copy, so callbacks may add or remove nodes freely. A call through a pointer to a
// virtual member still reaches the override of the subclass.
void Node::callOnEach(const Vector<Node*>& list, void (Node::*call)())
{
    const Vector<Node*> snapshot = list; // keeps each alive through its call
    for (Node* node : snapshot) {
        (node->*call)();
    }
}

// ---- Return key ----------------------------------------------------------------

void Node::enableAndroidReturnKey(bool enabled)
{
    // Asking for the present state changes nothing, so there is never more than one listener per
    // node.
    if (enabled == (_returnKeyListener != nullptr)) {
        return;
    }
    if (!enabled) {
        // Taken out of the dispatcher before our own reference is dropped, while the pointer is
        // surely valid.
        _eventDispatcher->removeEventListener(_returnKeyListener);
        _returnKeyListener->release();
        _returnKeyListener = nullptr;
        return;
    }
    auto* listener = EventListenerKeyboard::create();
    // Captures this without retaining it, so the listener must be removed when the node dies; the
    // destructor does so.
    listener->onKeyReleased = [this](EventKeyboard::KeyCode key, Event* event) {
        if (key != EventKeyboard::KeyCode::KEY_ESCAPE) {
            return;
        }
        if (!isVisibleInTree()) {
            return; // a hidden node does not take the key
        }
        // onResponseReturn may destroy this node: nothing of it is read after.
        if (onResponseReturn()) {
            // The event is not part of the node and can still be used here. Stopping it keeps
            // listeners further down from handling the same key press.
            event->stopPropagation();
        }
    };
    // Our own reference, independent of the dispatcher's, keeps _returnKeyListener valid until it
    // is switched off or the node is destroyed.
    listener->retain();
    _returnKeyListener = listener;
    _eventDispatcher->addEventListenerWithSceneGraphPriority(listener, this);
}

// Default answer to the key: leave the parent with full cleanup and report the key as used. An
// override that returns false lets the event travel on.
bool Node::onResponseReturn()
{
    removeFromParent();
    return true;
}

} // namespace cocos2d
