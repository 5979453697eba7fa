/*
 * Turns input events into text lines through two fixed-priority listeners whose callbacks hold a
 * pointer to the recorder and append to its public vectors. The constructor registers both with
 * the Director's dispatcher, and the destructor takes them off before the vectors go. Mouse down,
 * up and move also store positions and button, while scroll leaves only a line.
 */
#include "InputRecorder.h"

#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventListenerMouse.h"
#include "base/EventListenerTouchOneByOne.h"
#include "base/Touch.h"

#include <cstdio>

using namespace cocos2d;

namespace testing_support {

std::string InputRecorder::at(const Vec2& point)
{
    // %g drops trailing zeros: 10.0 gives "10" and 10.5 gives "10.5".
    char text[64];
    std::snprintf(text, sizeof(text), "(%g,%g)", point.x, point.y);
    return text;
}

InputRecorder::InputRecorder()
{
    auto* touches = EventListenerTouchOneByOne::create();
    auto note = [this](const char* what, Touch* t) {
        log.push_back(std::string("touch ") + what + " " + std::to_string(t->getId()) + " " + at(t->getLocation()));
    };
    touches->onTouchBegan = [note](Touch* t, Event*) {
        note("began", t);
        // Without this claim the dispatcher would not send the touch's later events here.
        return true;
    };
    touches->onTouchMoved = [note](Touch* t, Event*) { note("moved", t); };
    touches->onTouchEnded = [note](Touch* t, Event*) { note("ended", t); };
    touches->onTouchCancelled = [note](Touch* t, Event*) { note("cancelled", t); };
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    dispatcher->addEventListenerWithFixedPriority(touches, -1);

    auto* mouseListener = EventListenerMouse::create();
    auto noteMouse = [this](const char* what, EventMouse* e) {
        log.push_back(std::string("mouse ") + what + " " + std::to_string(static_cast<int>(e->getMouseButton())) +
                      " " + at(e->getLocationInView()));
        mouse.push_back({e->getLocationInView(), e->getPreviousLocationInView(), e->getMouseButton()});
    };
    mouseListener->onMouseDown = [noteMouse](EventMouse* e) { noteMouse("down", e); };
    mouseListener->onMouseUp = [noteMouse](EventMouse* e) { noteMouse("up", e); };
    mouseListener->onMouseMove = [noteMouse](EventMouse* e) { noteMouse("move", e); };
    mouseListener->onMouseScroll = [this](EventMouse* e) {
        // The cast cuts toward zero, so -1.5 is written as -1.
        log.push_back("scroll " + std::to_string(static_cast<int>(e->getScrollY())) + " " + at(e->getLocationInView()));
    };
    // A positive priority runs after the scene graph listeners, so an event one of them stops is
    // not recorded.
    dispatcher->addEventListenerWithFixedPriority(mouseListener, 1);
    _touches = touches;
    _mouse = mouseListener;
    // create() returns autoreleased objects; these references keep both pointers valid for the
    // destructor even if the dispatcher drops the listeners first.
    _touches->retain();
    _mouse->retain();
}

InputRecorder::~InputRecorder()
{
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    dispatcher->removeEventListener(_touches);
    dispatcher->removeEventListener(_mouse);
    _touches->release();
    _mouse->release();
}

} // namespace testing_support
