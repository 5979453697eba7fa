// GLViewImpl: the desktop window: an SDL2 window with an OpenGL
// compatibility context (GLSL 1.20, fixed-function line stipple and width,
// client-side arrays), entry points through GLEW. Making it installs the
// renderer's GL backend and the program compiler; from then on the Director
// draws real frames and swaps them onto the window.
//
// A window of a fixed size; one unit is one pixel. The context lives until
// the view is destroyed (the Director releases it last), so exit code can
// still draw and free GL objects. One window at a time.
//
// Under SDL_VIDEODRIVER=offscreen (EGL, no display) the same code draws into
// an offscreen surface that tests read back.
//
// Events: the window installs pollEvents as the Director's platform event
// hook, so SDL's queue is emptied at the start of every frame, in window
// pixels, into GLView's entry points:
//   mouse button down / up        -> handleMouseDown / handleMouseUp (SDL button)
//   mouse motion                  -> handleMouseMove
//   wheel                         -> handleMouseWheel(y), sign of a flipped wheel undone
//   mouse events made from touch  -> dropped (the finger events carry them)
//   finger down / motion / up     -> handleTouchesBegin / Move / End (finger id,
//                                    normalised position x window size)
//   focus lost or minimised       -> handleTouchesCancel of every finger down
//   key down / up                 -> handleKeyDown / handleKeyUp only (GLView turns
//                                    Backspace and Enter into editing itself)
//   text input                    -> handleTextInput; pre-edit text is shown nowhere
//   minimised                     -> applicationDidEnterBackground, once
//   restored after minimised      -> applicationWillEnterForeground, once
//   file dropped                  -> onAppMessage(path)
//   window shown, exposed, resized,
//   restored or maximised         -> Director::requestRedraw()
//   window closed, SDL_QUIT       -> Director::end()
//   SDL_USEREVENT                 -> dropped: it only ends the Director's rest
// Between frames with nothing to do, the Director rests in SDL_WaitEventTimeout.
// The platform's text input starts off; the view's input-method keyboard
// state (setIMEKeyboardState, from text fields) switches it.
//
// Owned by the Director (setOpenGLView). Main thread only.
#pragma once

#include "platform/GLView.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cocos2d {

class GLViewImpl : public GLView
{
public:
    // A window at the rectangle's position (screen pixels from the top-left)
    // and of its size, titled viewName. frameZoomFactor is kept for callers
    // and must be 1. Null (logged with SDL's or GLEW's reason) when no window
    // or context can be made.
    static GLViewImpl* createWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor = 1.0f);

    bool isOpenGLReady() override;
    // Frees the built-in programs, then the context and the window.
    void end() override;
    void swapBuffers() override;
    void pollEvents() override;

    const std::string& getViewName() const { return _viewName; }

    ~GLViewImpl() override;

protected:
    GLViewImpl();
    bool initWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor);

private:
    struct Window; // the SDL window and its context
    struct Event;  // one SDL event
    void handleEvent(const Event& event);
    void handleWindowEvent(int windowEvent);
    void cancelFingers();

    std::unique_ptr<Window> _window;
    std::string _viewName;
    bool _minimized = false;
    struct Finger
    {
        intptr_t id; // SDL's finger id
        float x;     // last position, window pixels
        float y;
    };
    std::vector<Finger> _fingersDown; // in order of arrival
};

} // namespace cocos2d
