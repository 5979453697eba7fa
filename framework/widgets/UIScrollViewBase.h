// UIScrollViewBase: the kit's scroll view. A clipping layout whose inner
// container (a protected child, tag 1, anchor (0, 0)) holds the content and
// moves under drags, the mouse wheel and a decelerating inertia after a
// flick. Edges are hard: the content never moves past them. The table view,
// and through it every list and menu, derives from it; it calls
// scrollViewDidScroll after every movement of the container.
//
// Children added to the scroll view go into the inner container; so do the
// child lookups and removals (getChildren and getChildrenCount hide the
// node's own, so they answer for the container only through this type).
//
// Touch sequence -> what happens
//   began on the view                -> inertia stopped, pressed; axis undecided
//   moved (direction 1 or 2)         -> once the finger is 1.5 units from where it
//                                       began, the axis with the larger delta wins
//                                       (ties: vertical); the other axis of the touch
//                                       is pinned to where it began; the container
//                                       follows the finger
//   ended / cancelled                -> inertia when the drag lasted over 0.016 s
//                                       (speed capped at maxAutoScrollSpeed)
//   began on a child widget          -> the view presses too (intercepting)
//   child touch moved over 5 units   -> the child loses its highlight (no click)
//                                       and the content follows the finger
//   wheel inside the view            -> moved by scrollY x 20; the event stops
//                                       there, even at an edge
// Scroll events to the callback: 0 stopped at the top edge, 1 at the bottom,
// 2 at the left, 3 at the right, 4 before every moveInnerContainer.
//
// Coordinates: the container's position is its bottom-left corner in the
// view's space; a vertical view shows the top of the content when the
// container's y is view height - container height.
//
// Main loop only.
#pragma once

#include "UIControlBase.h"
#include "UIControlGenerater.h"

#include "UIHttpPhisical.h"
#include "UIJson.h"
#include "UILocalConfig.h"

#include "ui/Layout.h"

#include <functional>

namespace cocos2d {
class EventListenerMouse;
class EventMouse;
class Sprite;
} // namespace cocos2d

namespace NSUI {

class UIScrollViewBase : public cocos2d::ui::Layout,
                         public UIControlGenerater,
                         public UILocalConfig,
                         public UIJson,
                         public UIControlBase,
                         public UIHttpPhisical
{
public:
    enum Direction : int
    {
        kDirectionNone = 0,
        kDirectionVertical = 1,
        kDirectionHorizontal = 2,
        kDirectionBoth = 3,
    };

    enum ScrollEvent : int
    {
        kEventTop = 0,
        kEventBottom = 1,
        kEventLeft = 2,
        kEventRight = 3,
        kEventMove = 4,
    };

    static constexpr int kInnerContainerTag = 1;
    static constexpr float kWheelStep = 20.0f;
    static constexpr float kAxisDecisionDistance = 1.5f;
    static constexpr float kMinInertiaSlideTime = 0.016f;
    static constexpr float kInertiaAcceleration = -1000.0f;
    static constexpr float kScrollBarWidth = 5.0f;
    static constexpr float kScrollBarFadeSeconds = 2.0f;
    static constexpr const char* kScrollBarImage = "UIRes/white.png";

    using EventCallback = std::function<void(cocos2d::Ref* sender, int event)>;

    static UIScrollViewBase* create();
    bool init() override;

    virtual void setDirection(int direction) { _direction = direction; }
    int getDirection() const { return _direction; }
    virtual void addEventListener(const EventCallback& callback);
    // The clamped move; false when an edge stopped it.
    virtual bool moveInnerContainer(float dx, float dy);
    virtual void startInertiaScroll();
    virtual void handlePressLogic(cocos2d::Touch* touch);
    virtual void handleMoveLogic(cocos2d::Touch* touch);
    virtual void handleReleaseLogic(cocos2d::Touch* touch);
    // After every change of the container's position: updates the bar.
    virtual void scrollViewDidScroll();

    cocos2d::ui::Layout* getInnerContainer() const { return _innerContainer; }
    void setInnerContainerSize(const cocos2d::Size& size);
    const cocos2d::Size& getInnerContainerSize() const;
    void setInnerContainerPosition(const cocos2d::Vec2& position);
    cocos2d::Vec2 getInnerContainerPosition() const;

    bool isAutoScrolling() const { return _autoScrolling; }
    float getAutoScrollInitialSpeed() const { return _autoScrollInitialSpeed; }
    bool isPressed() const { return _pressed; }
    // Null until the first update, and while the bar image cannot be loaded.
    cocos2d::Sprite* getScrollBar() const { return _scrollBar; }

    // Children go to the inner container.
    void addChild(cocos2d::Node* child) override;
    void addChild(cocos2d::Node* child, int localZOrder) override;
    void addChild(cocos2d::Node* child, int localZOrder, int tag) override;
    void addChild(cocos2d::Node* child, int localZOrder, const std::string& name) override;
    cocos2d::Node* getChildByTag(int tag) const override;
    cocos2d::Node* getChildByName(const std::string& name) const override;
    cocos2d::Vector<cocos2d::Node*>& getChildren();
    const cocos2d::Vector<cocos2d::Node*>& getChildren() const;
    ssize_t getChildrenCount() const;
    void removeChild(cocos2d::Node* child, bool cleanup = true) override;
    void removeAllChildren() override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void setLayoutType(Type type) override;
    Type getLayoutType() const override;
    // The scroll view lays nothing out.
    void doLayout() override;

    void setContentSize(const cocos2d::Size& size) override;
    void setTouchEnabled(bool enabled) override;
    bool onTouchBegan(cocos2d::Touch* touch, cocos2d::Event* event) override;
    void onTouchMoved(cocos2d::Touch* touch, cocos2d::Event* event) override;
    void onTouchEnded(cocos2d::Touch* touch, cocos2d::Event* event) override;
    void onTouchCancelled(cocos2d::Touch* touch, cocos2d::Event* event) override;
    void interceptTouchEvent(TouchEventType event, cocos2d::ui::Widget* sender, cocos2d::Touch* touch) override;
    void onEnter() override;
    void update(float dt) override;

    std::string getDescription() const override { return "ScrollView"; }
    cocos2d::ui::Widget* createCloneInstance() override { return create(); }
    void copySpecialProperties(cocos2d::ui::Widget* model) override;

    // Cap of the inertia's start speed, units/s.
    float maxAutoScrollSpeed = 1000.0f;
    // How far a touch that began on a child widget travels before the view
    // takes it over.
    float childFocusCancelOffset = 5.0f;

protected:
    UIScrollViewBase() = default;
    ~UIScrollViewBase() override;

    void initRenderer() override;
    void onSizeChanged() override;
    void sendEvent(int event);
    void stopInertia();
    void inertiaStep(float dt);
    void updateScrollBar();
    void onWheel(cocos2d::EventMouse* event);

    // The container's edges in the view's space.
    float containerLeft() const;
    float containerRight() const;
    float containerBottom() const;
    float containerTop() const;

    cocos2d::ui::Layout* _innerContainer = nullptr; // a protected child
    int _direction = kDirectionVertical;
    cocos2d::Vec2 _autoScrollDirection;
    float _topBoundary = 0.0f;
    float _bottomBoundary = 0.0f;
    float _leftBoundary = 0.0f;
    float _rightBoundary = 0.0f;
    bool _autoScrolling = false;
    float _autoScrollElapsed = 0.0f;
    float _autoScrollInitialSpeed = 0.0f;
    float _autoScrollAcceleration = kInertiaAcceleration;
    bool _pressed = false;
    float _slideTime = 0.0f;
    EventCallback _eventCallback;
    bool _axisUndecided = false;
    float _xAxisWeight = 0.0f;
    float _yAxisWeight = 0.0f;
    // A child widget reported the touch: the view follows it through
    // interceptTouchEvent instead of its own listener.
    bool _intercepting = false;
    cocos2d::Sprite* _scrollBar = nullptr;                // retained
    bool _scrollBarMissing = false;                        // the bar image could not be loaded
    cocos2d::EventListenerMouse* _wheelListener = nullptr; // retained while touch is enabled
};

} // namespace NSUI
