/*
 * Opens one SDL window with an OpenGL context, ties it to the Director and the renderer, and turns
 * SDL events into GLView's input calls. createWithRect goes through initWithRect, which fills a
 * local Window and stores it in _window only after the last step that can fail. Hooks left with
 * the Director then drive the view: one reaches pollEvents, which feeds handleEvent, and two
 * others put the main loop to sleep and wake it. _window tells whether the view is live, and end()
 * frees the GL objects before it drops the window. _fingersDown carries touches from handleEvent
 * to cancelFingers.
 */
#include "platform/GLViewImpl.h"

#include "base/Configuration.h"
#include "base/Console.h"
#include "base/Director.h"
#include "platform/Application.h"
#include "platform/SdlVideo.h"
#include "renderer/GLProgram.h"
#include "renderer/GLRenderBackend.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"

#include <GL/glew.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace cocos2d {

// Owns the SDL window and its context. Either may still be null on destruction, because
// initWithRect fills them one after the other and a failure in between destroys what exists so
// far.
struct GLViewImpl::Window
{
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;

    ~Window()
    {
        // The context was made for this window, so it goes first.
        if (context != nullptr) SDL_GL_DeleteContext(context);
        if (window != nullptr) SDL_DestroyWindow(window);
    }
};

// Wraps SDL_Event so that the header can declare handleEvent without including SDL.
struct GLViewImpl::Event
{
    SDL_Event sdl;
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
        // This drops the only reference. The destructor's end() then returns at once, because a
        // failed initWithRect has not set _window.
        view->release();
        return nullptr;
    }
    view->autorelease();
    return view;
}

bool GLViewImpl::initWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor)
{
    _viewName = viewName;
    // The casts cut toward zero before the test: a width of 800.9 opens 800 pixels, and 0.5
    // becomes 0 and is refused.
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
    // The program compiler and the Configuration are shared by the whole process and end() clears
    // them, so with two windows open, closing one would take them from the other.
    if (GL::isContextReady()) {
        log("GLViewImpl: cannot open the window \"%s\": another window's GL context is still open",
            viewName.c_str());
        return false;
    }
    auto window = std::make_unique<Window>();
    std::string why;
    if (!SdlVideo::start(why)) {
        log("GLViewImpl: cannot start SDL video for the window \"%s\": %s", viewName.c_str(), why.c_str());
        return false;
    }

    const GLContextAttrs attrs = getGLContextAttrs();
    // SDL reads these attributes when it makes the window and the context, so they must be set
    // before SDL_CreateWindow. The reset first drops values left by an earlier request.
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
    // glewInit looks up entry points through the current context, so it has to follow
    // SDL_GL_MakeCurrent. glewExperimental makes it load them even where the driver does not list
    // the extension.
    glewExperimental = GL_TRUE;
    const GLenum glewResult = glewInit();
    // Without a GLX display (EGL, offscreen) glewInit reports an error after
    // loading every entry point: the entry points decide.
    if (glewResult != GLEW_OK && glGenVertexArrays == nullptr) {
        log("GLViewImpl: cannot load the OpenGL entry points for the window \"%s\": %s", viewName.c_str(),
            reinterpret_cast<const char*>(glewGetErrorString(glewResult)));
        return false;
    }
    // Reads away errors that glewInit can leave behind, so that a later glGetError does not blame
    // an unrelated call.
    while (glGetError() != GL_NO_ERROR) {
    }
    // Frames are paced by the Director, not by the display.
    SDL_GL_SetSwapInterval(0);

    // Nothing below returns false. From here on isOpenGLReady() is true and end() has work to do.
    _window = std::move(window);
    GL::beginContext();
    Configuration::getInstance()->gatherGPUInfo();
    setFrameSize(static_cast<float>(width), static_cast<float>(height));

    Director* director = Director::getInstance();
    Renderer* renderer = director->getRenderer();
    renderer->setBackend(std::make_unique<GLRenderBackend>(renderer));
    GLProgram::setCompiler(&GLRenderBackend::compileProgram);
    // Through the director's current view, so the hook never outlives a window.
    director->setPlatformEventHook([] {
        if (GLView* view = Director::getInstance()->getOpenGLView()) view->pollEvents();
    });
    // A resting main loop sleeps in SDL's wait; another thread ends it by
    // queuing an event that pollEvents then drops.
    director->setPlatformWaitHooks(
        [](double seconds) { SDL_WaitEventTimeout(nullptr, static_cast<int>(std::ceil(seconds * 1000.0))); },
        [] {
            SDL_Event wake;
            std::memset(&wake, 0, sizeof(wake));
            wake.type = SDL_USEREVENT;
            // SDL copies the event into its queue, so the local may go out of scope.
            SDL_PushEvent(&wake);
        });
    // Text input runs only while a text field has focus.
    SDL_StopTextInput();
    setIMEKeyboardHook([](bool open) {
        if (open) {
            SDL_StartTextInput();
        } else {
            SDL_StopTextInput();
        }
    });
    log("GLViewImpl: window \"%s\" %dx%d, OpenGL %s on %s", viewName.c_str(), width, height,
        Configuration::getInstance()->getGLVersion().c_str(), Configuration::getInstance()->getGLRenderer().c_str());
    return true;
}

bool GLViewImpl::isOpenGLReady()
{
    return _window != nullptr && _window->context != nullptr;
}

// A second call, such as the destructor's after an explicit end(), finds _window null and does
// nothing.
void GLViewImpl::end()
{
    if (!_window) {
        return;
    }
    if (Director* director = Director::getInstanceIfExists()) {
        if (director->getOpenGLView() == this) {
            // Unlike the event hook, the wait hooks call SDL without asking for a view, so they
            // are taken out here. Only the Director's current view does so, which leaves the hooks
            // alone when another view is in use.
            director->setPlatformWaitHooks(nullptr, nullptr);
        }
    }
    // GL objects can be freed only while their context lives, so this must come before
    // _window.reset() deletes it.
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

void GLViewImpl::pollEvents()
{
    if (!_window) {
        return;
    }
    Event event;
    while (SDL_PollEvent(&event.sdl) != 0) {
        handleEvent(event);
    }
}

void GLViewImpl::handleEvent(const Event& event)
{
    const SDL_Event& e = event.sdl;
    const float width = getFrameSize().width;
    const float height = getFrameSize().height;
    switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // SDL also makes mouse events out of touches. Without this test one tap would arrive both
        // as a touch and as a click.
        if (e.button.which == SDL_TOUCH_MOUSEID) break;
        if (e.type == SDL_MOUSEBUTTONDOWN) {
            handleMouseDown(static_cast<float>(e.button.x), static_cast<float>(e.button.y), e.button.button);
        } else {
            handleMouseUp(static_cast<float>(e.button.x), static_cast<float>(e.button.y), e.button.button);
        }
        break;
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        handleMouseMove(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
        break;
    case SDL_MOUSEWHEEL: {
        if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
        // A flipped wheel reports the opposite sign, so -2 becomes 2. A purely sideways scroll has
        // y 0 and is not passed on.
        const int y = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        if (y != 0) handleMouseWheel(static_cast<float>(y));
        break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        const intptr_t id = static_cast<intptr_t>(e.tfinger.fingerId);
        // SDL gives finger positions as fractions of the window: 0.5 in a window 800 wide is 400.
        const float x = e.tfinger.x * width;
        const float y = e.tfinger.y * height;
        auto finger = std::find_if(_fingersDown.begin(), _fingersDown.end(),
                                   [id](const Finger& f) { return f.id == id; });
        if (e.type == SDL_FINGERUP) {
            // The finger leaves the list before the handler runs, so a cancel started from there
            // does not report it again.
            if (finger != _fingersDown.end()) _fingersDown.erase(finger);
            handleTouchesEnd(1, &id, &x, &y);
            break;
        }
        // A motion can also add a finger, for instance one still down after cancelFingers emptied
        // the list, so that the next cancel covers it.
        if (finger == _fingersDown.end()) {
            _fingersDown.push_back(Finger{id, x, y});
        } else {
            finger->x = x;
            finger->y = y;
        }
        if (e.type == SDL_FINGERDOWN) {
            handleTouchesBegin(1, &id, &x, &y);
        } else {
            handleTouchesMove(1, &id, &x, &y);
        }
        break;
    }
    case SDL_KEYDOWN:
        // SDL repeats this event while a key is held, and the repeats are passed on too.
        handleKeyDown(e.key.keysym.sym);
        break;
    case SDL_KEYUP:
        handleKeyUp(e.key.keysym.sym);
        break;
    case SDL_TEXTINPUT:
        handleTextInput(e.text.text);
        break;
    case SDL_WINDOWEVENT:
        handleWindowEvent(e.window.event);
        break;
    case SDL_DROPFILE:
        if (e.drop.file != nullptr) {
            if (Application* application = Application::getInstance()) {
                application->onAppMessage(e.drop.file);
            } else {
                log("GLViewImpl: dropped \"%s\" with no application to take it", e.drop.file);
            }
            // SDL2 hands the string to the receiver, which must free it. That waits until
            // onAppMessage and the log have used it.
            SDL_free(e.drop.file);
        }
        break;
    case SDL_QUIT:
        Director::getInstance()->end();
        break;
    default:
        break;
    }
}

void GLViewImpl::handleWindowEvent(int windowEvent)
{
    Application* application = Application::getInstance();
    switch (windowEvent) {
    case SDL_WINDOWEVENT_MINIMIZED:
        cancelFingers();
        if (!_minimized) {
            _minimized = true;
            if (application != nullptr) application->applicationDidEnterBackground();
        }
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        Director::requestRedraw();
        // SDL also sends these events when a window that was not minimised changes size. The flag
        // keeps the foreground call paired with an earlier background call.
        if (_minimized) {
            _minimized = false;
            if (application != nullptr) application->applicationWillEnterForeground();
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // If the window was minimised just before, the list is already empty and this does
        // nothing.
        cancelFingers();
        break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // What the window showed is gone or stale: draw it again.
        Director::requestRedraw();
        break;
    case SDL_WINDOWEVENT_CLOSE:
        Director::getInstance()->end();
        break;
    default:
        break;
    }
}

// Builds three parallel arrays, the form handleTouchesCancel takes. With fingers 7 and 9 down it
// passes a count of 2, and index 1 of each array belongs to finger 9.
void GLViewImpl::cancelFingers()
{
    if (_fingersDown.empty()) {
        return;
    }
    std::vector<intptr_t> ids;
    std::vector<float> xs;
    std::vector<float> ys;
    for (const Finger& f : _fingersDown) {
        ids.push_back(f.id);
        xs.push_back(f.x);
        ys.push_back(f.y);
    }
    // Cleared before the call, so that a handler that leads back here finds no fingers and does
    // not cancel them twice.
    _fingersDown.clear();
    handleTouchesCancel(static_cast<int>(ids.size()), ids.data(), xs.data(), ys.data());
}

} // namespace cocos2d
