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
// Owned by the Director (setOpenGLView). Main thread only.
#pragma once

#include "platform/GLView.h"

#include <memory>
#include <string>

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

    const std::string& getViewName() const { return _viewName; }

    ~GLViewImpl() override;

protected:
    GLViewImpl();
    bool initWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor);

private:
    struct Window; // the SDL window and its context
    std::unique_ptr<Window> _window;
    std::string _viewName;
};

} // namespace cocos2d
