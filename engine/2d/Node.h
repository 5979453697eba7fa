// Node: an element of the scene graph. Everything on screen is a node: it has
// a place in its parent (position of its anchor point, rotation, scale), a
// content size, children drawn in order, a lifecycle (enter, exit, cleanup)
// and the actions and timers that animate it.
//
// Geometry. Node-to-parent = T(position) . R . S . T(-anchor in points) . A
// (A the additional transform). Rotation is clockwise in degrees for 2D; a 3D
// rotation turns about x, then y, then z. A node that ignores the anchor for
// position (Layer, Scene) is placed by its bottom-left corner. World
// transforms are built from getNodeToParentTransform(), so a subclass that
// overrides it is honoured by the world transform, the conversions and the
// draw.
//
// Order. Children are kept sorted by local z, ties by order of arrival;
// children with a negative local z are visited before the node draws itself,
// the rest after it. Global z decides the drawing order in the renderer
// (queues < 0, 3D, 0, > 0) and beats tree order.
//
// Lifecycle. Adding to a running parent calls onEnter (and
// onEnterTransitionDidFinish once the parent's transition has finished);
// removing from a running parent calls onExitTransitionDidStart and onExit,
// then cleanup() when asked (removeFromParent() always asks). cleanup stops the
// actions and timers of the node and its children. Calls recurse to children
// (and protected children). The destructor does not call cleanup(): it only
// drops the node's own actions, timers and listeners so nothing dangles.
//
// Cameras. A node keeps a list of camera masks (by default one entry, the
// default camera's flag 1). A camera pass draws a node when the camera's flag
// is one of the masks; a node outside the pass is skipped with its subtree,
// unless it lets cameras through to its children
// (enableCameraVisitThroughtChild).
//
// Main thread only.
#pragma once

#include "base/Ref.h"
#include "base/Vector.h"
#include "math/Color.h"
#include "math/Mat4.h"
#include "math/Rect.h"
#include "math/Size.h"
#include "math/Vec2.h"
#include "math/Vec3.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cocos2d {

class Action;
class ActionManager;
class Camera;
class EventDispatcher;
class EventListener;
class GLProgram;
class GLProgramState;
class Renderer;
class Scene;
class Scheduler;
class Touch;

class Node : public Ref
{
public:
    static constexpr int INVALID_TAG = -1;

    // Flags passed down by visit and draw.
    static constexpr uint32_t FLAGS_TRANSFORM_DIRTY = 1u << 0;
    static constexpr uint32_t FLAGS_CONTENT_SIZE_DIRTY = 1u << 1;
    static constexpr uint32_t FLAGS_RENDER_AS_3D = 1u << 3;
    static constexpr uint32_t FLAGS_DIRTY_MASK = FLAGS_TRANSFORM_DIRTY | FLAGS_CONTENT_SIZE_DIRTY;

    // The global z that updateChildrenToHighZOrder gives: above every value
    // the screens set themselves (the tool disk uses 1000).
    static constexpr float HIGH_GLOBAL_Z_ORDER = 10000.0f;

    static Node* create();
    virtual bool init();

    // ---- Children ----------------------------------------------------------
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    virtual void addChild(Node* child, int localZOrder, const std::string& name);
    virtual Node* getChildByTag(int tag) const;
    virtual Node* getChildByName(const std::string& name) const;
    // Deep searches: pre-order depth-first over the descendants (a child is
    // tested before its own children), children in their current order; the
    // first match wins. The node itself is not tested.
    Node* findChildByName(const std::string& name) const;
    Node* findChildByTag(int tag) const;
    Vector<Node*>& getChildren() { return _children; }
    const Vector<Node*>& getChildren() const { return _children; }
    ssize_t getChildrenCount() const { return _children.size(); }
    virtual void setParent(Node* parent);
    Node* getParent() const { return _parent; }
    // The scene at the root of this node's tree (a scene returns itself);
    // null when the root is no scene.
    virtual Scene* getScene() const;

    // Always with cleanup.
    virtual void removeFromParent();
    virtual void removeFromParentAndCleanup(bool cleanup);
    virtual void removeChild(Node* child, bool cleanup = true);
    virtual void removeChildByTag(int tag, bool cleanup = true);
    virtual void removeChildByName(const std::string& name, bool cleanup = true);
    virtual void removeAllChildren();
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    // A new local z also makes the child the latest arrival among its equals.
    virtual void reorderChild(Node* child, int localZOrder);
    // Sorts by local z, then order of arrival, when the order is stale.
    virtual void sortAllChildren();

    // ---- Identity ----------------------------------------------------------
    virtual void setName(const std::string& name) { _name = name; }
    const std::string& getName() const { return _name; }
    virtual void setTag(int tag) { _tag = tag; }
    int getTag() const { return _tag; }
    void setUserData(void* userData) { _userData = userData; }
    void* getUserData() const { return _userData; }
    // Retained until replaced or the node dies.
    virtual void setUserObject(Ref* userObject);
    Ref* getUserObject() const { return _userObject; }
    void setUserString(const std::string& text) { _userString = text; }
    const std::string& getUserString() const { return _userString; }

    // ---- Geometry ----------------------------------------------------------
    virtual void setPosition(const Vec2& position);
    virtual void setPosition(float x, float y);
    const Vec2& getPosition() const { return _position; }
    void getPosition(float* x, float* y) const;
    virtual void setPositionX(float x);
    virtual void setPositionY(float y);
    float getPositionX() const { return _position.x; }
    float getPositionY() const { return _position.y; }
    virtual void setPositionZ(float z);
    float getPositionZ() const { return _positionZ; }
    virtual void setPosition3D(const Vec3& position);
    Vec3 getPosition3D() const { return Vec3(_position.x, _position.y, _positionZ); }

    // Degrees, clockwise.
    virtual void setRotation(float degrees);
    float getRotation() const { return _rotationZ; }
    // Degrees about x, y and z (z clockwise, as setRotation).
    virtual void setRotation3D(const Vec3& rotation);
    Vec3 getRotation3D() const { return Vec3(_rotationX, _rotationY, _rotationZ); }

    virtual void setScale(float scale);
    virtual void setScale(float scaleX, float scaleY);
    virtual void setScaleX(float scaleX);
    virtual void setScaleY(float scaleY);
    virtual void setScaleZ(float scaleZ);
    // The x scale (meaningful when x and y scale alike).
    float getScale() const { return _scaleX; }
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    float getScaleZ() const { return _scaleZ; }

    // In units of the content size: (0, 0) bottom-left, (1, 1) top-right.
    virtual void setAnchorPoint(const Vec2& anchor);
    const Vec2& getAnchorPoint() const { return _anchorPoint; }
    const Vec2& getAnchorPointInPoints() const { return _anchorPointInPoints; }
    virtual void setContentSize(const Size& size);
    // Virtual so that a widget can report a size of its own to the layouts.
    virtual const Size& getContentSize() const { return _contentSize; }
    virtual void setIgnoreAnchorPointForPosition(bool ignore);
    bool isIgnoreAnchorPointForPosition() const { return _ignoreAnchorPointForPosition; }

    virtual void setVisible(bool visible);
    virtual bool isVisible() const { return _visible; }
    // Whether the node can be seen at all: it and every ancestor up to the
    // root visible. Listeners reach hidden nodes too, so input handlers ask
    // this before they act.
    bool isVisibleInTree() const;

    virtual void setLocalZOrder(int localZOrder);
    int getLocalZOrder() const { return _localZOrder; }
    // The older name of setLocalZOrder; some widgets override it.
    virtual void setZOrder(int localZOrder) { setLocalZOrder(localZOrder); }
    int getZOrder() const { return _localZOrder; }
    virtual void setGlobalZOrder(float globalZOrder);
    float getGlobalZOrder() const { return _globalZOrder; }
    // Gives this node and every descendant HIGH_GLOBAL_Z_ORDER, so a dialog
    // draws above, and takes touches before, everything else on screen.
    void updateChildrenToHighZOrder();
    unsigned int getOrderOfArrival() const { return _orderOfArrival; }
    void setOrderOfArrival(unsigned int order) { _orderOfArrival = order; }

    // ---- Transforms --------------------------------------------------------
    virtual const Mat4& getNodeToParentTransform() const;
    // Up to (not including) the ancestor; the whole way when it is null.
    Mat4 getNodeToParentTransform(const Node* ancestor) const;
    virtual Mat4 getNodeToWorldTransform() const;
    virtual const Mat4& getParentToNodeTransform() const;
    virtual Mat4 getWorldToNodeTransform() const;
    // Applied after the node's own transform, in its local space.
    void setAdditionalTransform(const Mat4& additional);
    void setAdditionalTransform(const Mat4* additional);

    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    // Relative to the anchor point.
    Vec2 convertToNodeSpaceAR(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpaceAR(const Vec2& nodePoint) const;
    Vec2 convertTouchToNodeSpace(Touch* touch) const;
    Vec2 convertTouchToNodeSpaceAR(Touch* touch) const;
    // The content rectangle in the parent's space.
    virtual Rect getBoundingBox() const;

    // ---- Drawing -----------------------------------------------------------
    virtual void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);
    // Queues the node's own render commands; a plain node draws nothing.
    virtual void draw(Renderer* renderer, const Mat4& transform, uint32_t flags);
    // The model-view of the last visit.
    const Mat4& getModelViewTransform() const { return _modelViewTransform; }

    virtual void setGLProgram(GLProgram* program);
    GLProgram* getGLProgram() const;
    virtual void setGLProgramState(GLProgramState* state);
    GLProgramState* getGLProgramState() const { return _glProgramState; }

    // ---- Cameras -----------------------------------------------------------
    // Replaces the mask list with this one mask.
    virtual void setCameraMask(unsigned short mask, bool applyChildren = true);
    // Removes the mask from the list; a node with no mask is drawn by no camera.
    virtual void removeCameraMask(unsigned short mask, bool applyChildren = true);
    // The first mask, 0 when the list is empty.
    unsigned short getCameraMask() const;
    const std::vector<unsigned short>& getCameraMasks() const { return _cameraMasks; }
    bool hasCameraMask(unsigned short flag) const;
    // True when no camera is being visited, or when the visiting camera's flag
    // is one of the node's masks.
    virtual bool isVisitableByVisitingCamera() const;
    // Lets a camera pass that does not draw this node still visit its
    // children; set on this node and every ancestor, and carried up to future
    // ancestors when the node is added somewhere. (Spelling as the callers have it.)
    void enableCameraVisitThroughtChild();
    bool isCameraVisitThroughChild() const { return _cameraVisitThroughChild; }

    // ---- Colour and opacity -----------------------------------------------
    virtual void setOpacity(uint8_t opacity);
    uint8_t getOpacity() const { return _realOpacity; }
    uint8_t getDisplayedOpacity() const { return _displayedOpacity; }
    virtual void setColor(const Color3B& color);
    const Color3B& getColor() const { return _realColor; }
    const Color3B& getDisplayedColor() const { return _displayedColor; }
    // With cascading on, the node's children show its opacity (colour)
    // multiplied into their own.
    virtual void setCascadeOpacityEnabled(bool enabled);
    bool isCascadeOpacityEnabled() const { return _cascadeOpacityEnabled; }
    virtual void setCascadeColorEnabled(bool enabled);
    bool isCascadeColorEnabled() const { return _cascadeColorEnabled; }
    virtual void updateDisplayedOpacity(uint8_t parentOpacity);
    virtual void updateDisplayedColor(const Color3B& parentColor);

    // ---- Actions -----------------------------------------------------------
    // Starts paused while the node is not running.
    virtual Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    Action* getActionByTag(int tag) const;
    ssize_t getNumberOfRunningActions() const;

    // ---- Timers ------------------------------------------------------------
    // Timers of a node that is not running start paused.
    void scheduleUpdate();
    void scheduleUpdateWithPriority(int priority);
    void unscheduleUpdate();
    virtual void update(float delta);
    void schedule(const std::function<void(float)>& callback, const std::string& key);
    void schedule(const std::function<void(float)>& callback, float interval, const std::string& key);
    void schedule(const std::function<void(float)>& callback, float interval, unsigned int repeat,
                  float delay, const std::string& key);
    void scheduleOnce(const std::function<void(float)>& callback, float delay, const std::string& key);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;
    void unscheduleAllCallbacks();
    // Pauses (resumes) the node's timers, actions and event listeners.
    virtual void pause();
    virtual void resume();

    // ---- Lifecycle ---------------------------------------------------------
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExitTransitionDidStart();
    virtual void onExit();
    virtual void cleanup();
    bool isRunning() const { return _running; }

    // ---- Return key --------------------------------------------------------
    // Escape (the back key) then calls onResponseReturn on this node, the
    // front-most enabled node first; a true result consumes the key.
    void enableAndroidReturnKey(bool enabled = true);
    bool isAndroidReturnKeyEnabled() const { return _returnKeyListener != nullptr; }
    // Default: the node removes itself from its parent (with cleanup); true.
    virtual bool onResponseReturn();

    // ---- Engine services ---------------------------------------------------
    EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }
    ActionManager* getActionManager() const { return _actionManager; }
    Scheduler* getScheduler() const { return _scheduler; }

    // Asks the Director for a frame when this node is in the running scene
    // and shown (it and its ancestors visible).
    // The engine's setters call it; a node that draws from state of its own
    // calls it when that state changes.
    void setNeedsRedraw() const;

protected:
    Node();
    ~Node() override;

    // Marks the transform (and its inverse) stale after a geometry change.
    void setTransformDirty();
    // Parent transform times this node's: the model-view of a visit.
    uint32_t processParentFlags(const Mat4& parentTransform, uint32_t parentFlags);
    // The opening of every visit: false when the node is hidden, or when the
    // visiting camera neither draws it nor passes through it to its children;
    // otherwise the model-view is updated, flags are those for the children
    // and drawnByCamera says whether the node draws itself.
    bool beginVisit(const Mat4& parentTransform, uint32_t parentFlags, uint32_t& flags, bool& drawnByCamera);
    // Refreshes the displayed opacity and colour from the parent.
    void updateCascadeOpacity();
    void updateCascadeColor();
    // Hook for nodes whose vertices carry the displayed colour.
    virtual void updateColor() {}
    // The parts shared by every addChild overload.
    void addChildHelper(Node* child, int localZOrder, int tag, const std::string& name, bool setTag);
    // Starts the lifecycle of a child just added to either list: onEnter,
    // then onEnterTransitionDidFinish once this node's transition has
    // finished; nothing while this node is not running.
    void startChildLifecycle(Node* child);
    // Ends the lifecycle of a child of either list: the exit calls while
    // running, cleanup() when asked, then the parent link dropped. The child
    // stays in its list.
    void endChildLifecycle(Node* child, bool doCleanup);
    // Ends the lifecycle of child and removes it from list (one of this
    // node's child lists); nothing when child is null or not in the list.
    void detachChild(Vector<Node*>& list, Node* child, bool doCleanup);
    // The first node of list with that tag, or null.
    static Node* findByTag(const Vector<Node*>& list, int tag);
    // Ends the lifecycle of every node of the list (one of this node's child
    // lists) and empties it of them.
    void detachAll(Vector<Node*>& list, bool cleanup);
    // Calls call on each node of a copy of list, in its order: a callback
    // that adds or removes nodes does not disturb the walk.
    static void callOnEach(const Vector<Node*>& list, void (Node::*call)());
    // Drawing order: local z, then order of arrival; a stable sort.
    static void sortInDrawingOrder(Vector<Node*>& list);
    static unsigned int nextOrderOfArrival();

    Vec2 _position;
    float _positionZ = 0.0f;
    float _rotationX = 0.0f;
    float _rotationY = 0.0f;
    float _rotationZ = 0.0f;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    float _scaleZ = 1.0f;
    Vec2 _anchorPoint;
    Vec2 _anchorPointInPoints;
    Size _contentSize;
    bool _contentSizeDirty = true;
    bool _ignoreAnchorPointForPosition = false;

    // Cached transforms: subclasses that build their own node-to-parent
    // transform rebuild _transform when _transformDirty is set and clear it.
    mutable Mat4 _transform;
    mutable bool _transformDirty = true;
    mutable Mat4 _inverse;
    mutable bool _inverseDirty = true;
    Mat4 _additionalTransform;
    bool _useAdditionalTransform = false;
    bool _transformUpdated = true;
    Mat4 _modelViewTransform;

    int _localZOrder = 0;
    float _globalZOrder = 0.0f;
    unsigned int _orderOfArrival = 0;
    bool _reorderChildDirty = false;

    Vector<Node*> _children;
    Node* _parent = nullptr; // not retained: the parent holds the child

    std::string _name;
    int _tag = INVALID_TAG;
    void* _userData = nullptr;
    Ref* _userObject = nullptr;
    std::string _userString;

    bool _visible = true;
    bool _running = false;
    bool _isTransitionFinished = false;

    std::vector<unsigned short> _cameraMasks;
    bool _cameraVisitThroughChild = false;

    uint8_t _displayedOpacity = 255;
    uint8_t _realOpacity = 255;
    Color3B _displayedColor = Color3B::WHITE;
    Color3B _realColor = Color3B::WHITE;
    bool _cascadeOpacityEnabled = false;
    bool _cascadeColorEnabled = false;

    GLProgramState* _glProgramState = nullptr; // retained

    // The Director's services, retained for the node's life.
    Scheduler* _scheduler = nullptr;
    ActionManager* _actionManager = nullptr;
    EventDispatcher* _eventDispatcher = nullptr;
    EventListener* _returnKeyListener = nullptr; // retained while enabled
};

} // namespace cocos2d
