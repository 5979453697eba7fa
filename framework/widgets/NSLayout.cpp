/*
 * Receives mouse events through one listener, filters them and passes them to the virtual mouse
 * operations, while a timer feeds the image queue. Each handler first asks acceptMouse, which also
 * records the previous pointer position, then updates the button flags around the virtual call and
 * stops the event if that call returns true. init creates the listener and cleanup removes it, so
 * a layout that has been cleaned up gets no more mouse input. The image timer follows the stage
 * instead: it starts after each entrance and stops on exit.
 */
#include "NSLayout.h"

#include "MouseEventFilter.h"
#include "NSHttpClient.h"

#include "base/EventDispatcher.h"
#include "base/EventListenerMouse.h"
#include "base/EventMouse.h"
#include "base/Scheduler.h"

namespace NSUI {

NSLayout::~NSLayout()
{
    // cleanup may already have run when the layout left its parent; the null listener then makes
    // the second run skip the removal.
    NSLayout::cleanup();
}

NSLayout* NSLayout::create()
{
    auto* layout = new NSLayout();
    if (!layout->init()) {
        layout->release();
        return nullptr;
    }
    layout->autorelease();
    return layout;
}

bool NSLayout::init()
{
    if (!Layout::init()) {
        return false;
    }
    setTouchEnabled(false);
    setControlRoot(this);
    // cleanup cancels requests by this same owner, so requests have to be made under it to end
    // with the layout.
    setHttpOwner(this);
    clearButtons();
    _mouseListener = cocos2d::EventListenerMouse::create();
    // This extra reference keeps the pointer valid until cleanup, whatever the dispatcher does
    // with its own.
    _mouseListener->retain();
    // Each handler keeps the layout alive: an operation may remove the screen.
    _mouseListener->onMouseScroll = [this](cocos2d::EventMouse* event) {
        retain();
        handleScroll(event);
        // May destroy the layout, so nothing may follow it in the handler. The same holds for the
        // three handlers below.
        release();
    };
    _mouseListener->onMouseDown = [this](cocos2d::EventMouse* event) {
        retain();
        handleDown(event);
        release();
    };
    _mouseListener->onMouseUp = [this](cocos2d::EventMouse* event) {
        retain();
        handleUp(event);
        release();
    };
    _mouseListener->onMouseMove = [this](cocos2d::EventMouse* event) {
        retain();
        handleMove(event);
        release();
    };
    _eventDispatcher->addEventListenerWithSceneGraphPriority(_mouseListener, this);
    return true;
}

void NSLayout::cleanup()
{
    Layout::cleanup();
    if (_mouseListener != nullptr) {
        _eventDispatcher->removeEventListener(_mouseListener);
        _mouseListener->release();
        _mouseListener = nullptr;
    }
    // Without a client there is nothing to cancel; making one here would
    // start a client again while the program exits.
    if (NSHttpClient* client = NSHttpClient::getInstanceIfExists()) {
        client->cancelRequestsForOwner(getHttpOwner());
    }
}

void NSLayout::onEnterTransitionDidFinish()
{
    Layout::onEnterTransitionDidFinish();
    // Ten queued images are started within about 0.1 + 9 * 0.05 = 0.55 s, which spreads the
    // loading over several frames.
    schedule([this](float) { processNextImage(); }, kImageLoaderInterval, cocos2d::CC_REPEAT_FOREVER,
             kImageLoaderDelay, kImageLoaderKey);
}

void NSLayout::onExit()
{
    Layout::onExit();
    unschedule(kImageLoaderKey);
}

void NSLayout::clearButtons()
{
    _leftButtonDown = false;
    _rightButtonDown = false;
    _middleButtonDown = false;
}

bool NSLayout::acceptMouse(cocos2d::EventMouse* event, cocos2d::Vec2& local)
{
    if (!MouseEventFilter::accepts(*this, *event, local)) {
        return false;
    }
    // Set before the virtual call, which can then work out a drag distance. A rejected event
    // leaves the old value.
    _lastMousePosition = convertToNodeSpace(event->getPreviousLocationInView());
    return true;
}

void NSLayout::handleScroll(cocos2d::EventMouse* event)
{
    cocos2d::Vec2 local;
    if (acceptMouse(event, local) && onMouseScroll(local.x, local.y, event->getScrollY())) {
        event->stopPropagation();
    }
}

void NSLayout::handleDown(cocos2d::EventMouse* event)
{
    cocos2d::Vec2 local;
    if (!acceptMouse(event, local)) {
        return;
    }
    // At most one flag is set at a time: pressing right while left is held leaves just the right
    // flag. A press outside the layout changes no flag.
    clearButtons();
    switch (event->getMouseButton()) {
    case cocos2d::EventMouse::MouseButton::BUTTON_LEFT: _leftButtonDown = true; break;
    case cocos2d::EventMouse::MouseButton::BUTTON_RIGHT: _rightButtonDown = true; break;
    case cocos2d::EventMouse::MouseButton::BUTTON_MIDDLE: _middleButtonDown = true; break;
    default: break;
    }
    if (onMouseDown(local.x, local.y)) {
        event->stopPropagation();
    }
}

void NSLayout::handleUp(cocos2d::EventMouse* event)
{
    cocos2d::Vec2 local;
    bool handled = false;
    if (acceptMouse(event, local)) {
        handled = onMouseUp(local.x, local.y);
    }
    // Cleared after onMouseUp, so that call can still see which button was down, and also when the
    // event was rejected. Releasing one button clears all three flags.
    clearButtons();
    if (handled) {
        event->stopPropagation();
    }
}

void NSLayout::handleMove(cocos2d::EventMouse* event)
{
    cocos2d::Vec2 local;
    if (acceptMouse(event, local) && onMouseMove(local.x, local.y)) {
        event->stopPropagation();
    }
}

} // namespace NSUI
