// NSLayout: the base of every screen and of the render windows: an engine
// layout carrying the framework's mix-ins (asynchronous images, settings,
// JSON text, the message box, HTTP requests that die with it), plus mouse
// input turned into four virtual operations in the layout's own space.
//
// Mouse events (one listener, scene-graph priority) reach an operation only
// when the layout and all its ancestors are visible, the camera visited last
// is one the layout is drawn by (its flag among the layout's camera masks),
// and the pointer lies strictly inside the layout (0 < x < width,
// 0 < y < height). Before the call, lastMousePosition is the pointer's
// previous location in the layout's space.
//   event                      -> what happens
//   wheel inside               -> onMouseScroll(x, y, scrollY)
//   button down inside         -> flags cleared, the button's flag set (0 left,
//                                 1 right, 2 middle), onMouseDown(x, y)
//   button up inside           -> onMouseUp(x, y), then all flags cleared
//   button up anywhere else    -> all flags cleared (no call), so a drag that
//                                 ended outside does not go on with no button held
//   move inside                -> onMouseMove(x, y)
// An operation that returns true stops the event from reaching listeners
// behind the layout.
//
// While on stage (after the entrance transition) a 0.05 s timer, first after
// 0.1 s, starts the next queued image load. cleanup (also at destruction)
// drops the mouse listener and cancels the layout's HTTP requests.
//
// Main loop only.
#pragma once

#include "UIControlBase.h"
#include "UIControlGenerater.h"

#include "UIHttpPhisical.h"
#include "UIJson.h"
#include "UILocalConfig.h"

#include "ui/Layout.h"

namespace cocos2d {
class EventListenerMouse;
class EventMouse;
} // namespace cocos2d

namespace NSUI {

class NSLayout : public cocos2d::ui::Layout,
                 public UIControlGenerater,
                 public UILocalConfig,
                 public UIJson,
                 public UIControlBase,
                 public UIHttpPhisical
{
public:
    static constexpr const char* kImageLoaderKey = "NSLayout.imageLoader";
    static constexpr float kImageLoaderInterval = 0.05f;
    static constexpr float kImageLoaderDelay = 0.1f;

    static NSLayout* create();
    bool init() override;
    void cleanup() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;

    // Coordinates in this layout's space; true: handled, stop the event.
    virtual bool onMouseScroll(float x, float y, float scrollY) { return false; }
    virtual bool onMouseDown(float x, float y) { return false; }
    virtual bool onMouseUp(float x, float y) { return false; }
    virtual bool onMouseMove(float x, float y) { return false; }

    bool isLeftButtonDown() const { return _leftButtonDown; }
    bool isRightButtonDown() const { return _rightButtonDown; }
    bool isMiddleButtonDown() const { return _middleButtonDown; }
    const cocos2d::Vec2& getLastMousePosition() const { return _lastMousePosition; }

protected:
    NSLayout() = default;
    ~NSLayout() override;

    bool _leftButtonDown = false;
    bool _rightButtonDown = false;
    bool _middleButtonDown = false;
    cocos2d::Vec2 _lastMousePosition;

private:
    // Steps 1-4 of every handler: false when the event is not for this
    // layout; otherwise the point in its space, lastMousePosition updated.
    bool acceptMouse(cocos2d::EventMouse* event, cocos2d::Vec2& local);
    void handleScroll(cocos2d::EventMouse* event);
    void handleDown(cocos2d::EventMouse* event);
    void handleUp(cocos2d::EventMouse* event);
    void handleMove(cocos2d::EventMouse* event);
    void clearButtons();

    cocos2d::EventListenerMouse* _mouseListener = nullptr; // retained from init to cleanup
};

} // namespace NSUI
