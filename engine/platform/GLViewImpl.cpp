#include "platform/GLViewImpl.h"

#include "base/Configuration.h"
#include "base/Console.h"
#include "base/Director.h"
#include "renderer/GLProgram.h"
#include "renderer/GLRenderBackend.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"

#include <GL/glew.h>
#include <SDL2/SDL.h>

namespace cocos2d {

// SDL video stays started for the rest of the process once a window was
// opened: stopping it unloads the GL driver, and drivers do not free all
// they allocated, so each window after the first would lose memory.
struct GLViewImpl::Window
{
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;

    ~Window()
    {
        if (context != nullptr) SDL_GL_DeleteContext(context);
        if (window != nullptr) SDL_DestroyWindow(window);
    }
};

GLViewImpl::GLViewImpl() = default;

GLViewImpl::~GLViewImpl()
{
    end();
}

GLViewImpl* GLViewImpl::createWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor)
{
    auto* view = new GLViewImpl();
    if (!view->initWithRect(viewName, rect, frameZoomFactor)) {
        view->release();
        return nullptr;
    }
    view->autorelease();
    return view;
}

bool GLViewImpl::initWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor)
{
    _viewName = viewName;
    const int width = static_cast<int>(rect.size.width);
    const int height = static_cast<int>(rect.size.height);
    if (width <= 0 || height <= 0) {
        log("GLViewImpl: cannot open the window \"%s\": its size %gx%g is not positive", viewName.c_str(),
            rect.size.width, rect.size.height);
        return false;
    }
    if (frameZoomFactor != 1.0f) {
        log("GLViewImpl: the window \"%s\" ignores the zoom factor %g: one unit is one pixel", viewName.c_str(),
            frameZoomFactor);
    }
    if (GL::isContextReady()) {
        log("GLViewImpl: cannot open the window \"%s\": another window's GL context is still open",
            viewName.c_str());
        return false;
    }
    auto window = std::make_unique<Window>();
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        log("GLViewImpl: cannot start SDL video for the window \"%s\": %s", viewName.c_str(), SDL_GetError());
        return false;
    }

    const GLContextAttrs attrs = getGLContextAttrs();
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, attrs.redBits);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, attrs.greenBits);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, attrs.blueBits);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, attrs.alphaBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, attrs.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, attrs.stencilBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Line stipple, wide lines and client-side arrays need the compatibility profile.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);

    window->window = SDL_CreateWindow(viewName.c_str(), static_cast<int>(rect.origin.x),
                                      static_cast<int>(rect.origin.y), width, height,
                                      SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (window->window == nullptr) {
        log("GLViewImpl: cannot open the %dx%d window \"%s\": %s", width, height, viewName.c_str(), SDL_GetError());
        return false;
    }
    window->context = SDL_GL_CreateContext(window->window);
    if (window->context == nullptr) {
        log("GLViewImpl: cannot make an OpenGL compatibility context for the window \"%s\": %s", viewName.c_str(),
            SDL_GetError());
        return false;
    }
    if (SDL_GL_MakeCurrent(window->window, window->context) != 0) {
        log("GLViewImpl: cannot make the GL context of the window \"%s\" current: %s", viewName.c_str(),
            SDL_GetError());
        return false;
    }
    glewExperimental = GL_TRUE;
    const GLenum glewResult = glewInit();
    // Without a GLX display (EGL, offscreen) glewInit reports an error after
    // loading every entry point: the entry points decide.
    if (glewResult != GLEW_OK && glGenVertexArrays == nullptr) {
        log("GLViewImpl: cannot load the OpenGL entry points for the window \"%s\": %s", viewName.c_str(),
            reinterpret_cast<const char*>(glewGetErrorString(glewResult)));
        return false;
    }
    while (glGetError() != GL_NO_ERROR) {
    }
    // Frames are paced by the Director, not by the display.
    SDL_GL_SetSwapInterval(0);

    _window = std::move(window);
    GL::beginContext();
    Configuration::getInstance()->gatherGPUInfo();
    setFrameSize(static_cast<float>(width), static_cast<float>(height));

    Renderer* renderer = Director::getInstance()->getRenderer();
    renderer->setBackend(std::make_unique<GLRenderBackend>(renderer));
    GLProgram::setCompiler(&GLRenderBackend::compileProgram);
    log("GLViewImpl: window \"%s\" %dx%d, OpenGL %s on %s", viewName.c_str(), width, height,
        Configuration::getInstance()->getGLVersion().c_str(), Configuration::getInstance()->getGLRenderer().c_str());
    return true;
}

bool GLViewImpl::isOpenGLReady()
{
    return _window != nullptr && _window->context != nullptr;
}

void GLViewImpl::end()
{
    if (!_window) {
        return;
    }
    GLProgram::releaseBuiltInObjects();
    GLProgram::setCompiler(nullptr);
    Configuration::getInstance()->reset();
    GL::endContext();
    _window.reset();
}

void GLViewImpl::swapBuffers()
{
    if (_window) {
        SDL_GL_SwapWindow(_window->window);
    }
}

} // namespace cocos2d
