/*
 * Turns a layer's touch and keyboard switches into event listeners that forward to virtual
 * handlers. Each setter returns early when nothing changes, then stores the flag and adds or drops
 * the listener, so flag and listener move together. A touch listener takes its type and swallow
 * setting when it is registered, so changing either while touch is on replaces the listener. The
 * callbacks capture this as a raw pointer, and the listeners are registered against the layer as
 * their scene-graph node.
 */
#include "2d/Layer.h"

#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventListenerKeyboard.h"
#include "base/EventListenerTouchAllAtOnce.h"
#include "base/EventListenerTouchOneByOne.h"

namespace cocos2d {

Layer* Layer::create()
{
    auto* layer = new Layer();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool Layer::init()
{
    if (!Node::init()) return false;
    // Position now places the bottom-left corner, while the middle anchor set next still serves as
    // the pivot for scaling and rotation.
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

Layer::~Layer()
{
    // The node's own teardown drops the listeners from the dispatcher.
    CC_SAFE_RELEASE(_touchListener);
    CC_SAFE_RELEASE(_keyboardListener);
}

void Layer::setTouchEnabled(bool enabled)
{
    // Without this check a second enable would overwrite _touchListener, leaking the retained
    // listener and leaving it registered beside the new one.
    if (enabled == _touchEnabled) return;
    _touchEnabled = enabled;
    if (enabled) {
        registerTouchListener();
    } else {
        unregisterTouchListener();
    }
}

void Layer::setTouchMode(Touch::DispatchMode mode)
{
    if (mode == _touchMode) return;
    _touchMode = mode;
    // With touch off the mode is only stored; the next setTouchEnabled(true) picks it up.
    if (_touchEnabled) {
        unregisterTouchListener();
        registerTouchListener();
    }
}

void Layer::setSwallowsTouches(bool swallowsTouches)
{
    if (swallowsTouches == _swallowsTouches) return;
    _swallowsTouches = swallowsTouches;
    if (_touchEnabled) {
        unregisterTouchListener();
        registerTouchListener();
    }
}

void Layer::registerTouchListener()
{
    if (_touchMode == Touch::DispatchMode::ONE_BY_ONE) {
        auto* listener = EventListenerTouchOneByOne::create();
        // Only this branch reads the swallow flag; in ALL_AT_ONCE mode changing it swaps in an
        // equivalent listener.
        listener->setSwallowTouches(_swallowsTouches);
        listener->onTouchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
        listener->onTouchMoved = [this](Touch* touch, Event* event) { onTouchMoved(touch, event); };
        listener->onTouchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
        listener->onTouchCancelled = [this](Touch* touch, Event* event) { onTouchCancelled(touch, event); };
        _touchListener = listener;
    } else {
        auto* listener = EventListenerTouchAllAtOnce::create();
        listener->onTouchesBegan = [this](const std::vector<Touch*>& touches, Event* event) {
            onTouchesBegan(touches, event);
        };
        listener->onTouchesMoved = [this](const std::vector<Touch*>& touches, Event* event) {
            onTouchesMoved(touches, event);
        };
        listener->onTouchesEnded = [this](const std::vector<Touch*>& touches, Event* event) {
            onTouchesEnded(touches, event);
        };
        listener->onTouchesCancelled = [this](const std::vector<Touch*>& touches, Event* event) {
            onTouchesCancelled(touches, event);
        };
        _touchListener = listener;
    }
    // create() returns an autoreleased object, so this retain keeps the member pointer valid until
    // unregisterTouchListener() or the destructor releases it.
    _touchListener->retain();
    _eventDispatcher->addEventListenerWithSceneGraphPriority(_touchListener, this);
}

void Layer::unregisterTouchListener()
{
    if (!_touchListener) return;
    // The dispatcher lets go first, while our reference still keeps the listener alive; the
    // pointer is then nulled so that a repeated call returns early.
    _eventDispatcher->removeEventListener(_touchListener);
    CC_SAFE_RELEASE_NULL(_touchListener);
}

void Layer::setKeyboardEnabled(bool enabled)
{
    if (enabled == _keyboardEnabled) return;
    _keyboardEnabled = enabled;
    if (enabled) {
        auto* listener = EventListenerKeyboard::create();
        listener->onKeyPressed = [this](EventKeyboard::KeyCode key, Event* event) { onKeyPressed(key, event); };
        listener->onKeyReleased = [this](EventKeyboard::KeyCode key, Event* event) { onKeyReleased(key, event); };
        listener->retain();
        _keyboardListener = listener;
        _eventDispatcher->addEventListenerWithSceneGraphPriority(listener, this);
    } else if (_keyboardListener) {
        _eventDispatcher->removeEventListener(_keyboardListener);
        CC_SAFE_RELEASE_NULL(_keyboardListener);
    }
}

bool Layer::onTouchBegan(Touch*, Event*)
{
    // A subclass that wants some touches to pass on must override this and return false for them.
    return true;
}

void Layer::onTouchMoved(Touch*, Event*) {}
void Layer::onTouchEnded(Touch*, Event*) {}
void Layer::onTouchCancelled(Touch*, Event*) {}
void Layer::onTouchesBegan(const std::vector<Touch*>&, Event*) {}
void Layer::onTouchesMoved(const std::vector<Touch*>&, Event*) {}
void Layer::onTouchesEnded(const std::vector<Touch*>&, Event*) {}
void Layer::onTouchesCancelled(const std::vector<Touch*>&, Event*) {}
void Layer::onKeyPressed(EventKeyboard::KeyCode, Event*) {}
void Layer::onKeyReleased(EventKeyboard::KeyCode, Event*) {}

} // namespace cocos2d
