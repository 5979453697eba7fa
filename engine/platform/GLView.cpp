/*
 * Fits a design resolution into the window frame and turns raw window input into engine events.
 * updateDesignResolution() derives the scales and the viewport from the frame size, the requested
 * design size and the policy, and convertToGL() uses them for the pointer positions that the
 * handlers receive. Touch handlers keep a table of live touches and send them in batches; the left
 * mouse button runs through the same handlers before its own mouse event goes out. Events leave
 * through the Director's dispatcher, while typed text and editing keys go to the IMEDispatcher.
 */
#include "platform/GLView.h"

#include "base/Console.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventTouch.h"
#include "base/IMEDispatcher.h"
#include "base/Touch.h"

#include <SDL2/SDL_keycode.h>

#include <cmath>
#include <cstring>

namespace cocos2d {

namespace {

// Without a dispatcher the event is dropped. The callers here pass events that live on their
// stack, so a pointer to one must not be kept after dispatchEvent returns.
void dispatchToDirector(Event* event)
{
    if (auto* dispatcher = Director::getInstance()->getEventDispatcher()) dispatcher->dispatchEvent(event);
}

void dispatchTouches(EventTouch::EventCode code, const std::vector<Touch*>& touches)
{
    // A batch in which no id matched a live touch, such as a move of an ignored touch, sends no
    // event.
    if (touches.empty()) return;
    EventTouch event;
    event.setEventCode(code);
    event.setTouches(touches);
    dispatchToDirector(&event);
}

// Main thread only, like every view call.
GLContextAttrs s_glContextAttrs{8, 8, 8, 8, 24, 8};

} // namespace

void GLView::setGLContextAttrs(const GLContextAttrs& attrs)
{
    s_glContextAttrs = attrs;
}

GLContextAttrs GLView::getGLContextAttrs()
{
    return s_glContextAttrs;
}

GLView::GLView() = default;

// Drops the references of touches still live; no ENDED or CANCELLED event is sent for them.
GLView::~GLView()
{
    for (auto& entry : _touchByPlatformId) entry.second->release();
    _touchByPlatformId.clear();
}

// The view is autoreleased, so a caller that wants to keep it must retain it.
GLView* GLView::create(const Size& frameSize)
{
    auto* view = new GLView();
    view->setFrameSize(frameSize.width, frameSize.height);
    view->autorelease();
    return view;
}

void GLView::setFrameSize(float width, float height)
{
    _frameSize = Size(width, height);
    updateDesignResolution();
}

void GLView::setDesignResolutionSize(float width, float height, ResolutionPolicy policy)
{
    // A refused size leaves the previous design size and policy in force.
    if (width <= 0 || height <= 0) {
        log("GLView: cannot set design resolution %.1fx%.1f: both sides must be positive", width, height);
        return;
    }
    _requestedDesignSize = Size(width, height);
    _resolutionPolicy = policy;
    updateDesignResolution();
}

// Works from _requestedDesignSize, not from the last result, so that repeated frame changes under
// FIXED_WIDTH or FIXED_HEIGHT do not build on an already adjusted size. The examples below use a
// 960x640 design in a 1920x1080 frame, where scaleX starts as 2 and scaleY as 1.6875.
void GLView::updateDesignResolution()
{
    const bool haveDesign = _resolutionPolicy != ResolutionPolicy::UNKNOWN && _requestedDesignSize.width > 0 &&
                            _requestedDesignSize.height > 0;
    // This also keeps zero sides out of the divisions below and in convertToGL().
    if (!haveDesign || _frameSize.width <= 0 || _frameSize.height <= 0) {
        // No design resolution yet: one design unit per pixel.
        _designResolutionSize = haveDesign ? _requestedDesignSize : _frameSize;
        _scaleX = _scaleY = 1.0f;
        _viewPortRect = Rect(0, 0, _designResolutionSize.width, _designResolutionSize.height);
        return;
    }
    Size design = _requestedDesignSize;
    float scaleX = _frameSize.width / design.width;
    float scaleY = _frameSize.height / design.height;
    switch (_resolutionPolicy) {
    // The larger scale, 2, gives a 1920x1280 viewport at y -100: 100 pixels are cut at the top and
    // at the bottom.
    case ResolutionPolicy::NO_BORDER:
        scaleX = scaleY = std::max(scaleX, scaleY);
        break;
    // The smaller scale, 1.6875, gives a 1620x1080 viewport at x 150, with a bar of 150 pixels on
    // either side.
    case ResolutionPolicy::SHOW_ALL:
        scaleX = scaleY = std::min(scaleX, scaleY);
        break;
    case ResolutionPolicy::FIXED_HEIGHT:
        scaleX = scaleY;
        // 1920 / 1.6875 is about 1137.8, rounded up to 1138 so that the design area does not fall
        // short of the frame's edge.
        design.width = std::ceil(_frameSize.width / scaleX);
        break;
    case ResolutionPolicy::FIXED_WIDTH:
        scaleY = scaleX;
        // 1080 / 2 gives a design height of 540 in place of 640.
        design.height = std::ceil(_frameSize.height / scaleY);
        break;
    // EXACT_FIT keeps the two separate scales. UNKNOWN has already returned above and is listed to
    // complete the switch.
    case ResolutionPolicy::EXACT_FIT:
    case ResolutionPolicy::UNKNOWN:
        break;
    }
    _designResolutionSize = design;
    _scaleX = scaleX;
    _scaleY = scaleY;
    const float viewPortWidth = design.width * scaleX;
    const float viewPortHeight = design.height * scaleY;
    // Centres the area in the frame; the origin is negative on an axis where the area is larger
    // than the frame.
    _viewPortRect = Rect((_frameSize.width - viewPortWidth) / 2, (_frameSize.height - viewPortHeight) / 2,
                         viewPortWidth, viewPortHeight);
}

// NO_BORDER can cut the design area, so the visible part is the frame measured in design units:
// 1920x1080 at scale 2 shows 960x540 of a 960x640 design.
Size GLView::getVisibleSize() const
{
    if (_resolutionPolicy == ResolutionPolicy::NO_BORDER) {
        return Size(_frameSize.width / _scaleX, _frameSize.height / _scaleY);
    }
    return _designResolutionSize;
}

// The cut is equal on opposite sides, so the origin is half the hidden amount: (640 - 540) / 2
// gives (0, 50) in that example.
Vec2 GLView::getVisibleOrigin() const
{
    if (_resolutionPolicy == ResolutionPolicy::NO_BORDER) {
        const Size visible = getVisibleSize();
        return Vec2((_designResolutionSize.width - visible.width) / 2,
                    (_designResolutionSize.height - visible.height) / 2);
    }
    return Vec2::ZERO;
}

Rect GLView::getVisibleRect() const
{
    return Rect(getVisibleOrigin(), getVisibleSize());
}

// With SHOW_ALL in the example above, pixel (960, 540) becomes x (960 - 150) / 1.6875 = 480 and y
// 640 - 540 / 1.6875 = 320, the centre of the design. A point on a bar is not clamped and lands
// outside the design area.
Vec2 GLView::convertToGL(const Vec2& pointInView) const
{
    // The viewport is centred, so its offset from the top equals its offset
    // from the bottom.
    const float x = (pointInView.x - _viewPortRect.origin.x) / _scaleX;
    const float yFromTop = (pointInView.y - _viewPortRect.origin.y) / _scaleY;
    return Vec2(x, _designResolutionSize.height - yFromTop);
}

// Moves the known touches to their new positions and returns them; ids without a live touch are
// skipped. The pointers are borrowed from the table, which holds the reference.
std::vector<Touch*> GLView::updateTouches(int num, const intptr_t ids[], const float xs[], const float ys[])
{
    std::vector<Touch*> touches;
    for (int i = 0; i < num; ++i) {
        auto found = _touchByPlatformId.find(ids[i]);
        if (found == _touchByPlatformId.end()) continue;
        const Vec2 inView(xs[i], ys[i]);
        const Vec2 location = convertToGL(inView);
        // Passing the current id back keeps the touch's slot unchanged while its position moves.
        found->second->setTouchInfo(found->second->getId(), location.x, location.y, inView);
        touches.push_back(found->second);
    }
    return touches;
}

void GLView::handleTouchesBegin(int num, const intptr_t ids[], const float xs[], const float ys[])
{
    Touch::stampTime();
    std::vector<Touch*> began;
    for (int i = 0; i < num; ++i) {
        if (_touchByPlatformId.count(ids[i])) continue; // a repeated press of a live touch
        // Takes the lowest free slot as the touch id: with 0 and 1 in use, ending 0 makes the next
        // new touch 0 again.
        int slot = 0;
        while (slot < kMaxTouches && _touchSlotUsed[slot]) ++slot;
        // A touch refused here is not entered in the table, so its later moves and its end are
        // ignored as well.
        if (slot == kMaxTouches) {
            log("GLView: ignored touch %ld: all %d touch slots are in use", static_cast<long>(ids[i]), kMaxTouches);
            continue;
        }
        _touchSlotUsed[slot] = true;
        auto* touch = new Touch();
        const Vec2 inView(xs[i], ys[i]);
        const Vec2 location = convertToGL(inView);
        touch->setTouchInfo(slot, location.x, location.y, inView);
        // The table takes over the reference from new; endTouches() or the destructor releases it.
        _touchByPlatformId[ids[i]] = touch;
        began.push_back(touch);
    }
    dispatchTouches(EventTouch::EventCode::BEGAN, began);
}

void GLView::handleTouchesMove(int num, const intptr_t ids[], const float xs[], const float ys[])
{
    Touch::stampTime();
    dispatchTouches(EventTouch::EventCode::MOVED, updateTouches(num, ids, xs, ys));
}

void GLView::handleTouchesEnd(int num, const intptr_t ids[], const float xs[], const float ys[])
{
    endTouches(num, ids, xs, ys, false);
}

void GLView::handleTouchesCancel(int num, const intptr_t ids[], const float xs[], const float ys[])
{
    endTouches(num, ids, xs, ys, true);
}

void GLView::endTouches(int num, const intptr_t ids[], const float xs[], const float ys[], bool cancelled)
{
    Touch::stampTime();
    // Must run before the erase below, because it finds the touches through the table.
    const std::vector<Touch*> ended = updateTouches(num, ids, xs, ys);
    // Forget them before dispatching, so a listener that starts a new touch
    // sequence sees a consistent view; our reference keeps them alive.
    for (int i = 0; i < num; ++i) _touchByPlatformId.erase(ids[i]);
    dispatchTouches(cancelled ? EventTouch::EventCode::CANCELLED : EventTouch::EventCode::ENDED, ended);
    // Slots are freed after the dispatch, so a touch begun by a listener cannot get the id of one
    // that is just ending. The id is read before release(), which may delete the touch.
    for (Touch* touch : ended) {
        _touchSlotUsed[touch->getId()] = false;
        touch->release();
    }
}

// Callers must check for BUTTON_UNSET before using the result as an index into _mouseButtonDown.
EventMouse::MouseButton GLView::mouseButtonFromSdl(int sdlButton)
{
    switch (sdlButton) {
    case 1: return EventMouse::MouseButton::BUTTON_LEFT;
    case 2: return EventMouse::MouseButton::BUTTON_MIDDLE;
    case 3: return EventMouse::MouseButton::BUTTON_RIGHT;
    case 4: return EventMouse::MouseButton::BUTTON_4;
    case 5: return EventMouse::MouseButton::BUTTON_5;
    default: return EventMouse::MouseButton::BUTTON_UNSET;
    }
}

// With several buttons down, the first in this order is reported: right and middle held together
// give right.
EventMouse::MouseButton GLView::heldMouseButton() const
{
    for (auto button : {EventMouse::MouseButton::BUTTON_LEFT, EventMouse::MouseButton::BUTTON_RIGHT,
                        EventMouse::MouseButton::BUTTON_MIDDLE, EventMouse::MouseButton::BUTTON_4,
                        EventMouse::MouseButton::BUTTON_5}) {
        if (_mouseButtonDown[static_cast<int>(button)]) return button;
    }
    return EventMouse::MouseButton::BUTTON_UNSET;
}

void GLView::dispatchMouse(EventMouse::MouseEventType type, EventMouse::MouseButton button, const Vec2& location)
{
    // The first mouse event has no earlier location, so it uses its own as the previous one and
    // shows no jump.
    const Vec2 previous = _mouseSeen ? _mouseLocation : location;
    _mouseLocation = location;
    _mouseSeen = true;
    EventMouse event(type);
    event.setCursorPosition(location.x, location.y, previous);
    event.setMouseButton(button);
    dispatchToDirector(&event);
}

void GLView::handleMouseDown(float x, float y, int sdlButton)
{
    const EventMouse::MouseButton button = mouseButtonFromSdl(sdlButton);
    if (button == EventMouse::MouseButton::BUTTON_UNSET) {
        log("GLView: ignored press of mouse button %d: not a known button", sdlButton);
        return;
    }
    // Set before any dispatch, so listeners that run during this press already find the button
    // held.
    _mouseButtonDown[static_cast<int>(button)] = true;
    if (button == EventMouse::MouseButton::BUTTON_LEFT) {
        const intptr_t id = kMouseTouchId;
        // Passes raw pixels, since the touch handlers convert them; dispatchMouse() expects design
        // units and so gets converted ones.
        handleTouchesBegin(1, &id, &x, &y);
    }
    dispatchMouse(EventMouse::MouseEventType::MOUSE_DOWN, button, convertToGL(Vec2(x, y)));
}

void GLView::handleMouseUp(float x, float y, int sdlButton)
{
    const EventMouse::MouseButton button = mouseButtonFromSdl(sdlButton);
    if (button == EventMouse::MouseButton::BUTTON_UNSET) {
        log("GLView: ignored release of mouse button %d: not a known button", sdlButton);
        return;
    }
    _mouseButtonDown[static_cast<int>(button)] = false;
    if (button == EventMouse::MouseButton::BUTTON_LEFT) {
        const intptr_t id = kMouseTouchId;
        // If the press did not start a touch, the id is unknown and no touch event is sent, but
        // MOUSE_UP still follows.
        handleTouchesEnd(1, &id, &x, &y);
    }
    dispatchMouse(EventMouse::MouseEventType::MOUSE_UP, button, convertToGL(Vec2(x, y)));
}

void GLView::handleMouseMove(float x, float y)
{
    if (_mouseButtonDown[static_cast<int>(EventMouse::MouseButton::BUTTON_LEFT)]) {
        const intptr_t id = kMouseTouchId;
        handleTouchesMove(1, &id, &x, &y);
    }
    dispatchMouse(EventMouse::MouseEventType::MOUSE_MOVE, heldMouseButton(), convertToGL(Vec2(x, y)));
}

// The wheel brings no position, so the last pointer location serves as both current and previous,
// and _mouseLocation stays as it is.
void GLView::handleMouseWheel(float sdlWheelY)
{
    EventMouse event(EventMouse::MouseEventType::MOUSE_SCROLL);
    event.setCursorPosition(_mouseLocation.x, _mouseLocation.y, _mouseLocation);
    event.setMouseButton(heldMouseButton());
    event.setScrollData(0.0f, -sdlWheelY);
    dispatchToDirector(&event);
}

// Runs of consecutive keys are mapped by offset, which relies on both enums numbering them in the
// same order without gaps: SDLK_c is 2 past SDLK_a, so it gives KEY_A + 2. Inserting a value
// inside such a run of KeyCode would shift the keys after it.
EventKeyboard::KeyCode GLView::keyCodeFromSdl(int sdlKeycode)
{
    using K = EventKeyboard::KeyCode;
    if (sdlKeycode >= SDLK_a && sdlKeycode <= SDLK_z) {
        return static_cast<K>(static_cast<int>(K::KEY_A) + (sdlKeycode - SDLK_a));
    }
    if (sdlKeycode >= SDLK_0 && sdlKeycode <= SDLK_9) {
        return static_cast<K>(static_cast<int>(K::KEY_0) + (sdlKeycode - SDLK_0));
    }
    if (sdlKeycode >= SDLK_F1 && sdlKeycode <= SDLK_F12) {
        return static_cast<K>(static_cast<int>(K::KEY_F1) + (sdlKeycode - SDLK_F1));
    }
    // Keypad digits give the same codes as the main row. SDL places keypad 0 after 9, outside this
    // run, so the switch handles it.
    if (sdlKeycode >= SDLK_KP_1 && sdlKeycode <= SDLK_KP_9) {
        return static_cast<K>(static_cast<int>(K::KEY_1) + (sdlKeycode - SDLK_KP_1));
    }
    // Left and right modifiers share one code, so listeners cannot tell them apart.
    switch (sdlKeycode) {
    case SDLK_ESCAPE: return K::KEY_ESCAPE;
    case SDLK_BACKSPACE: return K::KEY_BACKSPACE;
    case SDLK_TAB: return K::KEY_TAB;
    case SDLK_RETURN: return K::KEY_ENTER;
    case SDLK_CAPSLOCK: return K::KEY_CAPS_LOCK;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return K::KEY_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return K::KEY_CTRL;
    case SDLK_LALT:
    case SDLK_RALT: return K::KEY_ALT;
    case SDLK_MENU:
    case SDLK_APPLICATION: return K::KEY_MENU;
    case SDLK_PAUSE: return K::KEY_PAUSE;
    case SDLK_SCROLLLOCK: return K::KEY_SCROLL_LOCK;
    case SDLK_PRINTSCREEN: return K::KEY_PRINT;
    case SDLK_INSERT: return K::KEY_INSERT;
    case SDLK_HOME: return K::KEY_HOME;
    case SDLK_PAGEUP: return K::KEY_PG_UP;
    case SDLK_DELETE: return K::KEY_DELETE;
    case SDLK_END: return K::KEY_END;
    case SDLK_PAGEDOWN: return K::KEY_PG_DOWN;
    case SDLK_LEFT: return K::KEY_LEFT_ARROW;
    case SDLK_RIGHT: return K::KEY_RIGHT_ARROW;
    case SDLK_UP: return K::KEY_UP_ARROW;
    case SDLK_DOWN: return K::KEY_DOWN_ARROW;
    case SDLK_NUMLOCKCLEAR: return K::KEY_NUM_LOCK;
    case SDLK_KP_PLUS: return K::KEY_KP_PLUS;
    case SDLK_KP_MINUS: return K::KEY_KP_MINUS;
    case SDLK_KP_MULTIPLY: return K::KEY_KP_MULTIPLY;
    case SDLK_KP_DIVIDE: return K::KEY_KP_DIVIDE;
    case SDLK_KP_ENTER: return K::KEY_KP_ENTER;
    case SDLK_KP_0: return K::KEY_0;
    case SDLK_KP_PERIOD: return K::KEY_PERIOD;
    case SDLK_SPACE: return K::KEY_SPACE;
    case SDLK_QUOTE: return K::KEY_APOSTROPHE;
    case SDLK_COMMA: return K::KEY_COMMA;
    case SDLK_MINUS: return K::KEY_MINUS;
    case SDLK_PERIOD: return K::KEY_PERIOD;
    case SDLK_SLASH: return K::KEY_SLASH;
    case SDLK_SEMICOLON: return K::KEY_SEMICOLON;
    case SDLK_EQUALS: return K::KEY_EQUAL;
    case SDLK_LEFTBRACKET: return K::KEY_LEFT_BRACKET;
    case SDLK_BACKSLASH: return K::KEY_BACK_SLASH;
    case SDLK_RIGHTBRACKET: return K::KEY_RIGHT_BRACKET;
    case SDLK_BACKQUOTE: return K::KEY_GRAVE;
    default: return K::KEY_NONE;
    }
}

// The key event goes out before the text edit, and the edit happens whatever the listeners do with
// the event.
void GLView::handleKeyDown(int sdlKeycode)
{
    const EventKeyboard::KeyCode code = keyCodeFromSdl(sdlKeycode);
    if (code != EventKeyboard::KeyCode::KEY_NONE) {
        EventKeyboard event(code, true);
        dispatchToDirector(&event);
    }
    if (sdlKeycode == SDLK_BACKSPACE) {
        handleBackspace();
    } else if (sdlKeycode == SDLK_RETURN || sdlKeycode == SDLK_KP_ENTER) {
        handleEnter();
    }
}

// Releases do no text editing; Backspace and Enter act on the press.
void GLView::handleKeyUp(int sdlKeycode)
{
    const EventKeyboard::KeyCode code = keyCodeFromSdl(sdlKeycode);
    if (code == EventKeyboard::KeyCode::KEY_NONE) return;
    EventKeyboard event(code, false);
    dispatchToDirector(&event);
}

void GLView::handleTextInput(const char* utf8)
{
    if (!utf8) return;
    IMEDispatcher::sharedDispatcher()->dispatchInsertText(utf8, std::strlen(utf8));
}

void GLView::handleBackspace()
{
    IMEDispatcher::sharedDispatcher()->dispatchDeleteBackward();
}

void GLView::handleEnter()
{
    IMEDispatcher::sharedDispatcher()->dispatchInsertText("\n", 1);
}

void GLView::setIMEKeyboardState(bool open)
{
    // Stored before the hook runs, so a hook that asks isIMEKeyboardOpen() gets the new state. The
    // hook is called even when the state did not change.
    _imeKeyboardOpen = open;
    if (_imeKeyboardHook) _imeKeyboardHook(open);
}

} // namespace cocos2d
