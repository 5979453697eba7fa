// test-labels: gl
#include "2d/Scene.h"
#include "base/Director.h"
#include "base/IMEDelegate.h"
#include "HeadlessDirector.h"
#include "InputRecorder.h"
#include "OffscreenDirector.h"
#include "platform/Application.h"
#include "platform/GLViewImpl.h"
#include "renderer/GLStateCache.h"
#include "renderer/Texture2D.h"

#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace cocos2d;
using testing_support::OffscreenDirector;

namespace {

// Takes the window from the GL context current on this thread, so a view must already exist when
// an event is built. The id is looked up at each call because a test makes its own window.
Uint32 windowId()
{
    return SDL_GetWindowID(SDL_GL_GetCurrentWindow());
}

// The button state follows from type, so type has to be one of the two mouse button events.
// Passing SDL_TOUCH_MOUSEID as which marks the event as one SDL made up from a finger.
SDL_Event mouseButton(Uint32 type, int x, int y, Uint8 button, Uint32 which = 0)
{
    SDL_Event e{};
    e.type = type;
    e.button.windowID = windowId();
    e.button.which = which;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// motion.state stays zero, so the event does not say which button is held. The drag that reports
// button 0 in the first row gets it from the press before it.
SDL_Event mouseMotion(int x, int y, Uint32 which = 0)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = windowId();
    e.motion.which = which;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// SDL reports a flipped wheel with its sign reversed, so y = -1 with SDL_MOUSEWHEEL_FLIPPED is the
// same turn as y = 1 with SDL_MOUSEWHEEL_NORMAL.
SDL_Event wheel(int y, Uint32 direction)
{
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = windowId();
    e.wheel.y = y;
    e.wheel.direction = direction;
    return e;
}

// x and y are fractions of the window from 0 to 1, not pixels: (0.5, 0.25) in a 320x240 window is
// pixel (160, 60), which is scene (160, 180).
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y)
{
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

SDL_Event key(Uint32 type, SDL_Keycode sym)
{
    SDL_Event e{};
    e.type = type;
    e.key.windowID = windowId();
    e.key.keysym.sym = sym;
    return e;
}

SDL_Event windowEvent(Uint8 which)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = windowId();
    e.window.event = which;
    return e;
}

// A failed ASSERT_EQ leaves only this function, and the calling test goes on. The loop copies each
// event because SDL_PushEvent takes a non-const pointer; it returns 1 when the event was queued, 0
// when a filter dropped it and a negative value on error.
void push(const std::vector<SDL_Event>& events)
{
    for (SDL_Event e : events) {
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
}

// Records the text a focused field would get.
class Field : public IMEDelegate
{
public:
    bool canAttachWithIME() override { return true; }
    bool canDetachWithIME() override { return true; }
    void insertText(const char* text, size_t length) override { content.append(text, length); }
    // Removes one byte, not one character, which lets a test count the calls. The check is needed
    // because pop_back on an empty string is undefined.
    void deleteBackward() override
    {
        if (!content.empty()) content.pop_back();
    }
    std::string content;
};

// Gives each test an offscreen window with a running scene and a fresh input log. input is
// declared after frames, so it is destroyed before it.
class GLViewImplEventsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(frames.isReady()) << "no offscreen GL window";
        frames.startScene();
        // Pumping first moves what the system has waiting into SDL's queue, so that the flush
        // removes it too. Otherwise events from opening the window could turn up in the first log.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        input = std::make_unique<testing_support::InputRecorder>();
    }

    OffscreenDirector frames{Size(320, 240)};
    std::unique_ptr<testing_support::InputRecorder> input;
};

// events is a function so that the window id is read when the row runs, not when the table is
// built.
struct EventRow
{
    const char* name;
    std::function<std::vector<SDL_Event>()> events;
    std::vector<std::string> expected;
};

} // namespace

// The rows share one view and run in order, so pointer state carries over. The wheel row expects
// (30,200) only because the row before it left the pointer at window (30, 40); moving or removing
// that row changes the result.
TEST_F(GLViewImplEventsTest, SdlEventsReachTheListenersInWindowPixels)
{
    // Window 320x240: scene y = 240 - window y.
    const EventRow rows[] = {
        {"left press, drag, release = touch 0 and mouse button 0",
         [] {
             return std::vector<SDL_Event>{mouseButton(SDL_MOUSEBUTTONDOWN, 10, 20, SDL_BUTTON_LEFT),
                                           mouseMotion(15, 25),
                                           mouseButton(SDL_MOUSEBUTTONUP, 15, 25, SDL_BUTTON_LEFT)};
         },
         {"touch began 0 (10,220)", "mouse down 0 (10,220)", "touch moved 0 (15,215)", "mouse move 0 (15,215)",
          "touch ended 0 (15,215)", "mouse up 0 (15,215)"}},
        {"right and middle buttons are mouse only",
         [] {
             // SDL numbers the middle button 2 and the right button 3, while the log shows the
             // engine's numbers: right is 1 and middle is 2. Neither may start a touch.
             return std::vector<SDL_Event>{mouseButton(SDL_MOUSEBUTTONDOWN, 30, 40, SDL_BUTTON_RIGHT),
                                           mouseButton(SDL_MOUSEBUTTONUP, 30, 40, SDL_BUTTON_RIGHT),
                                           mouseButton(SDL_MOUSEBUTTONDOWN, 30, 40, SDL_BUTTON_MIDDLE),
                                           mouseButton(SDL_MOUSEBUTTONUP, 30, 40, SDL_BUTTON_MIDDLE)};
         },
         {"mouse down 1 (30,200)", "mouse up 1 (30,200)", "mouse down 2 (30,200)", "mouse up 2 (30,200)"}},
        {"wheel away from the user scrolls negative; a flipped wheel the same",
         [] {
             return std::vector<SDL_Event>{wheel(1, SDL_MOUSEWHEEL_NORMAL), wheel(-1, SDL_MOUSEWHEEL_FLIPPED)};
         },
         {"scroll -1 (30,200)", "scroll -1 (30,200)"}},
        {"fingers by id at their normalised positions",
         [] {
             // Fingers 77 and 78 become touches 0 and 1, and 78 keeps id 1 after 77 has lifted.
             return std::vector<SDL_Event>{finger(SDL_FINGERDOWN, 77, 0.5f, 0.25f),
                                           finger(SDL_FINGERDOWN, 78, 0.25f, 0.5f),
                                           finger(SDL_FINGERMOTION, 77, 0.5f, 0.5f),
                                           finger(SDL_FINGERUP, 77, 0.5f, 0.5f),
                                           finger(SDL_FINGERUP, 78, 0.25f, 0.5f)};
         },
         {"touch began 0 (160,180)", "touch began 1 (80,120)", "touch moved 0 (160,120)", "touch ended 0 (160,120)",
          "touch ended 1 (80,120)"}},
        {"a finger's synthetic mouse events are dropped",
         [] {
             return std::vector<SDL_Event>{mouseButton(SDL_MOUSEBUTTONDOWN, 50, 50, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID),
                                           mouseMotion(60, 60, SDL_TOUCH_MOUSEID),
                                           mouseButton(SDL_MOUSEBUTTONUP, 60, 60, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID)};
         },
         {}},
        {"a finger down when the window is minimised is cancelled where it was",
         [] {
             // The window event carries no position, so the cancel must use the last motion: 0.25
             // * 320 = 80.
             return std::vector<SDL_Event>{finger(SDL_FINGERDOWN, 5, 0.5f, 0.5f),
                                           finger(SDL_FINGERMOTION, 5, 0.25f, 0.5f),
                                           windowEvent(SDL_WINDOWEVENT_FOCUS_LOST)};
         },
         {"touch began 0 (160,120)", "touch moved 0 (80,120)", "touch cancelled 0 (80,120)"}},
    };
    // A single step has to deliver all of a row's events. EXPECT_EQ lets the later rows run after
    // a mismatch.
    for (const EventRow& row : rows) {
        input->log.clear();
        push(row.events());
        frames.step();
        EXPECT_EQ(input->log, row.expected) << row.name;
    }
}

// The text is four bytes, as the last letter takes two in UTF-8. Field drops one byte per call, so
// "ab\xc3" proves exactly one delete; a second one, say from the key release, would leave "ab".
TEST_F(GLViewImplEventsTest, BackspaceDeletesOnceAndEnterInsertsOneNewLine)
{
    Field field;
    ASSERT_TRUE(field.attachWithIME());
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = windowId();
    std::snprintf(text.text.text, sizeof(text.text.text), "%s", "ab\xc3\xa9");
    push({text, key(SDL_KEYDOWN, SDLK_BACKSPACE), key(SDL_KEYUP, SDLK_BACKSPACE)});
    frames.step();
    EXPECT_EQ(field.content, "ab\xc3");
    push({key(SDL_KEYDOWN, SDLK_RETURN), key(SDL_KEYUP, SDLK_RETURN)});
    frames.step();
    EXPECT_EQ(field.content, "ab\xc3\n");
    field.detachWithIME();
}

// The flag is read from SDL rather than from the view, so this proves that the call got through.
// SDL keeps it for the whole process, and the test leaves it off.
TEST_F(GLViewImplEventsTest, TheInputMethodStateSwitchesSdlTextInput)
{
    EXPECT_FALSE(SDL_IsTextInputActive()) << "text input starts off";
    frames.view()->setIMEKeyboardState(true);
    EXPECT_TRUE(SDL_IsTextInputActive());
    frames.view()->setIMEKeyboardState(false);
    EXPECT_FALSE(SDL_IsTextInputActive());
}

namespace {

// Logs the application callbacks in the order they come, so one comparison checks both their order
// and their number.
class WindowApplication : public Application
{
public:
    bool applicationDidFinishLaunching() override
    {
        GLViewImpl* view = GLViewImpl::createWithRect("glenarch events", Rect(0, 0, 160, 120));
        if (view == nullptr) return false;
        Director::getInstance()->setOpenGLView(view);
        Director::getInstance()->runWithScene(Scene::create());
        // Asks for one frame per millisecond, so that the test's scheduled frames pass quickly.
        Director::getInstance()->setAnimationInterval(1.0f / 1000.0f);
        // Runs last, when the view and scene are in place, so the hook can use the director
        // freely.
        if (onLaunch) onLaunch();
        return true;
    }
    void applicationDidEnterBackground() override { log.push_back("background"); }
    void applicationWillEnterForeground() override { log.push_back("foreground"); }
    void onAppMessage(const char* message) override { log.push_back(std::string("message ") + message); }
    void applicationWillExit() override
    {
        log.push_back("exit");
        // The window and its context are still there: exit code can draw.
        contextAtExit = GL::isContextReady() && glGetString(GL_VERSION) != nullptr;
        const unsigned char white[4] = {255, 255, 255, 255};
        auto* texture = new Texture2D();
        // The name is asked for only if the upload of the single 4-byte pixel worked; a non-zero
        // name means GL made a texture.
        textureAtExit = texture->initWithData(white, 4, Texture2D::PixelFormat::RGBA8888, 1, 1, Size(1, 1)) &&
                        texture->getName() != 0;
        texture->release();
    }

    std::function<void()> onLaunch;
    std::vector<std::string> log;
    bool contextAtExit = false;
    bool textureAtExit = false;
};

} // namespace

TEST(GLViewImplApplication, WindowEventsBecomeApplicationEventsAndClosingEndsTheRun)
{
    // The last argument 0 keeps a driver already set in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    testing_support::HeadlessDirector::reset();
    WindowApplication application;
    int frame = 0;
    application.onLaunch = [&] {
        // Interval 0 calls this on every frame. Events are pushed on frames 2, 4 and 6, which
        // leaves a frame between them for each batch to be handled before the next.
        Director::getInstance()->getScheduler()->schedule(
            [&](float) {
                ++frame;
                if (frame == 2) {
                    // Each event is sent twice, yet the expected log holds one "background" and
                    // one "foreground": a repeat must not notify the application again.
                    push({windowEvent(SDL_WINDOWEVENT_MINIMIZED), windowEvent(SDL_WINDOWEVENT_MINIMIZED),
                          windowEvent(SDL_WINDOWEVENT_RESTORED), windowEvent(SDL_WINDOWEVENT_RESTORED)});
                } else if (frame == 4) {
                    SDL_Event drop{};
                    drop.type = SDL_DROPFILE;
                    // SDL2 expects the receiver of a drop event to free the name with SDL_free, so
                    // it has to be allocated by SDL and cannot be a literal.
                    drop.drop.file = SDL_strdup("/tmp/dropped study.zip");
                    drop.drop.windowID = windowId();
                    push({drop});
                } else if (frame == 6) {
                    push({windowEvent(SDL_WINDOWEVENT_CLOSE)});
                }
            },
            &application, 0.0f, false, "frames");
    };
    // run returns only after the close event from frame 6, so the log is complete when it is
    // compared.
    EXPECT_EQ(application.run(), 0);
    EXPECT_EQ(application.log, (std::vector<std::string>{"background", "foreground", "message /tmp/dropped study.zip",
                                                          "exit"}));
    EXPECT_TRUE(application.contextAtExit);
    EXPECT_TRUE(application.textureAtExit);
    EXPECT_FALSE(GL::isContextReady()) << "the view ended after applicationWillExit";
    testing_support::HeadlessDirector::reset();
}
