// GLView: the window's non-drawing half: its frame size, the design
// resolution the scene is laid out in, the conversion from window pixels to
// scene (GL) coordinates, and the entry points through which the platform
// window feeds raw input in. It turns that input into engine events for the
// Director's EventDispatcher and the IMEDispatcher.
//
// Owned by the Director (setOpenGLView); the SDL window derives from it and
// adds the GL context. Used as is, it is a headless view whose input tests
// inject. Main thread only.
//
// Coordinates: the platform reports window pixels, origin top-left, y down.
// Scene coordinates are design units, origin bottom-left, y up; touches and
// mouse events carry those.
//
// Raw input -> events:
//   left button down   -> touch BEGAN (touch id 0), then MOUSE_DOWN button 0
//   left button up     -> touch ENDED, then MOUSE_UP button 0
//   move, left held    -> touch MOVED, then MOUSE_MOVE button 0
//   right/middle down  -> MOUSE_DOWN button 1 (right) / 2 (middle) only
//   move, no left      -> MOUSE_MOVE (button held, or unset)
//   wheel y            -> MOUSE_SCROLL with scrollY = -y at the last pointer
//                         location (towards the user gives a positive scrollY)
//   key down/up        -> EventKeyboard pressed/released; Backspace also
//                         deletes backward and Enter also inserts "\n" in the
//                         attached text delegate
//   text input         -> inserted in the attached text delegate
// SDL numbers buttons left 1, middle 2, right 3 (then 4, 5): they are
// renumbered to 0, 2, 1 (then 3, 4).
#pragma once

#include "base/EventKeyboard.h"
#include "base/EventMouse.h"
#include "base/Ref.h"
#include "math/Rect.h"
#include "math/Size.h"
#include "math/Vec2.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace cocos2d {

class Touch;

enum class ResolutionPolicy
{
    // The design size fills the frame, each axis scaled on its own.
    EXACT_FIT = 0,
    // Uniform scale that covers the frame; the edges may be cut.
    NO_BORDER = 1,
    // Uniform scale that fits the frame; bars may appear.
    SHOW_ALL = 2,
    // The design height fills the frame; the design width follows the frame.
    FIXED_HEIGHT = 3,
    // The design width fills the frame; the design height follows the frame.
    FIXED_WIDTH = 4,
    UNKNOWN = 5,
};

// Bits per channel of the window's framebuffer, asked for before the GL
// context is made.
struct GLContextAttrs
{
    int redBits;
    int greenBits;
    int blueBits;
    int alphaBits;
    int depthBits;
    int stencilBits;
};

class GLView : public Ref
{
public:
    // Read by the window when it makes its context; set by the application
    // in initGLContextAttrs.
    static void setGLContextAttrs(const GLContextAttrs& attrs);
    static GLContextAttrs getGLContextAttrs();

    // A view without a window, for headless runs and tests.
    static GLView* create(const Size& frameSize);

    ~GLView() override;

    virtual bool isOpenGLReady() { return false; }
    virtual void end() {}
    virtual void swapBuffers() {}
    virtual void pollEvents() {}

    // Window pixels. The design resolution's policy is applied again.
    virtual void setFrameSize(float width, float height);
    const Size& getFrameSize() const { return _frameSize; }

    virtual void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    // After the policy: FIXED_HEIGHT widens or narrows it to the frame.
    const Size& getDesignResolutionSize() const { return _designResolutionSize; }
    ResolutionPolicy getResolutionPolicy() const { return _resolutionPolicy; }
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    Rect getVisibleRect() const;
    // Where the design area lies in the frame, in window pixels.
    const Rect& getViewPortRect() const { return _viewPortRect; }
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }

    // Window pixels (top-left origin) to design units (bottom-left origin).
    Vec2 convertToGL(const Vec2& pointInView) const;

    // Touches by platform id, locations in window pixels.
    void handleTouchesBegin(int num, const intptr_t ids[], const float xs[], const float ys[]);
    void handleTouchesMove(int num, const intptr_t ids[], const float xs[], const float ys[]);
    void handleTouchesEnd(int num, const intptr_t ids[], const float xs[], const float ys[]);
    void handleTouchesCancel(int num, const intptr_t ids[], const float xs[], const float ys[]);

    // Window pixels and SDL button numbers.
    void handleMouseDown(float x, float y, int sdlButton);
    void handleMouseUp(float x, float y, int sdlButton);
    void handleMouseMove(float x, float y);
    void handleMouseWheel(float sdlWheelY);

    // SDL key codes (SDL_Keycode). Unknown keys are ignored.
    void handleKeyDown(int sdlKeycode);
    void handleKeyUp(int sdlKeycode);
    // UTF-8 text as the platform's text input delivered it.
    void handleTextInput(const char* utf8);
    // Called by handleKeyDown; public for platforms whose editing keys come
    // another way. A window that calls handleKeyDown must not call these too.
    void handleBackspace();
    void handleEnter();

    static EventKeyboard::KeyCode keyCodeFromSdl(int sdlKeycode);
    static EventMouse::MouseButton mouseButtonFromSdl(int sdlButton);

    // Text fields switch the platform's text input on while they have focus.
    virtual void setIMEKeyboardState(bool open);
    bool isIMEKeyboardOpen() const { return _imeKeyboardOpen; }
    // Where the window starts and stops the platform's text input.
    void setIMEKeyboardHook(std::function<void(bool open)> hook) { _imeKeyboardHook = std::move(hook); }

    // Live touches (tests and diagnostics).
    size_t getActiveTouchCount() const { return _touchByPlatformId.size(); }

protected:
    GLView();

private:
    static constexpr int kMaxTouches = 15;
    static constexpr intptr_t kMouseTouchId = 0;

    void updateDesignResolution();
    std::vector<Touch*> updateTouches(int num, const intptr_t ids[], const float xs[], const float ys[]);
    void endTouches(int num, const intptr_t ids[], const float xs[], const float ys[], bool cancelled);
    void dispatchMouse(EventMouse::MouseEventType type, EventMouse::MouseButton button, const Vec2& location);
    EventMouse::MouseButton heldMouseButton() const;

    Size _frameSize;
    Size _requestedDesignSize;
    Size _designResolutionSize;
    ResolutionPolicy _resolutionPolicy = ResolutionPolicy::UNKNOWN;
    Rect _viewPortRect;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;

    // Each live touch holds one reference, under its platform id; its touch
    // id is the lowest slot free when it began.
    std::map<intptr_t, Touch*> _touchByPlatformId;
    bool _touchSlotUsed[kMaxTouches] = {};

    bool _mouseButtonDown[5] = {}; // by engine button number
    Vec2 _mouseLocation;           // design units, last pointer location
    bool _mouseSeen = false;

    bool _imeKeyboardOpen = false;
    std::function<void(bool)> _imeKeyboardHook;
};

} // namespace cocos2d
