// Director: the main loop's frame, its scheduler, and the window size.
//
// A process-wide singleton made on first use and destroyed at exit (or
// between tests) by destroyInstance(). Everything but getInstanceIfExists()
// and performInMainLoopIfExists() belongs to the main thread; other threads
// reach the scheduler's queue of main-loop functions only through the
// latter, which never makes a director: a worker that finishes while the
// program ends must not bring one back.
//
// One frame (a turn of the main loop), in this order:
//   1. platform events (the hook the platform layer sets);
//   2. while animation runs: the delta time, then the scheduler's update
//      (update callbacks, timers, then the functions queued for the main loop);
//   3. scene switch;
//   4. drawing, only when a redraw was asked for since the last one;
//   5. the frame count goes up;
//   6. the main thread's autorelease pool is drained.
// While animation is stopped, steps 2 to 5 are skipped: events still arrive,
// so the window can come back.
//
// Drawing on demand. A still screen costs nothing: a frame is drawn only
// after requestRedraw(). Nodes of the running scene call it when they change
// (transform, visibility, colour, children), and so do sprites, labels,
// draw nodes, textures, scene switches, screen captures and the window when
// it is exposed; code that draws from state of its own calls it itself.
// Between turns mainLoop() rests: with nothing asked for (no redraw, no
// requestUpdate(), no function queued for the main loop, no scene to switch
// in) it waits for a platform event, a wake-up or the scheduler's next timer,
// at most kMaxRestSeconds, instead of turning at the animation interval.
// Work that needs every turn (running actions, a notification queue
// delivered one record per turn) asks with requestUpdate() while it lasts.
// After a rest the waiting timers first catch up with the time rested, so
// that they keep their time, and the frame after the wake-up starts afresh
// (its delta counts from the wake-up).
// While the loop paces (waits for the next turn's time), a function queued
// from another thread (a worker's answer) runs at once, in the wait, instead
// of at the next turn's update: what it changes is drawn at that turn, which
// keeps its time.
//
// Time comes from Clock. mainLoop() rests or waits for the animation interval
// and measures the delta; mainLoop(fixedDt) is the test step: no waiting, the
// delta is fixedDt, and a manual Clock moves forward by fixedDt. The delta is
// 0 on the first frame and on the first frame after startAnimation().
//
// Without a GL view ("headless") the caller sets the window size; with one,
// the window size is the view's design resolution.
//
// Scenes. The director keeps a stack of scenes; the top one runs. runWithScene,
// pushScene, popScene and replaceScene take effect at the scene-switch step of
// the next frame, not during the call: the leaving scene gets
// onExitTransitionDidStart and onExit (and cleanup when it is no longer on
// the stack at that frame: popped or replaced), then the new one onEnter and
// onEnterTransitionDidFinish.
// A TransitionScene given to push or replace does the exit and entrance of
// the two scenes itself (see there); the director only switches it in and,
// when it finishes, out for the incoming scene.
// Popping the last scene ends the program (end()); the scene is exited and
// cleaned up at the end of that frame. Drawing visits the running scene once
// per camera with the renderer.
//
// Drawing with a GL view: the window is cleared to the clear colour, each
// camera pass is drawn, pending screen captures read the frame back, and the
// view swaps it onto the screen.
//
// Services: the event dispatcher, the action manager (updated every frame
// before every other update callback: priority kActionManagerPriority), the
// renderer (the null renderer until a backend is set), the texture cache and
// the screen capture.
//
// At destruction the scenes go first, then the texture cache and the
// renderer's backend (they free GL objects), and the view last: its GL
// context outlives everything that draws.
#pragma once

#include "base/Vector.h"
#include "math/Color.h"
#include "math/Size.h"
#include "math/Vec2.h"

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace cocos2d {

class ActionManager;
class EventDispatcher;
class GLView;
class Renderer;
class Scene;
class Scheduler;
class ScreenCapture;
class TextureCache;

class Director
{
public:
    // Main thread: the director, made on first use.
    static Director* getInstance();
    // The director, or null when none exists (before the first getInstance()
    // and after destroyInstance()); never makes one. Another thread may look
    // but must not keep the pointer: only the call below is safe there.
    static Director* getInstanceIfExists();
    // Any thread: queues the function on the director's scheduler for the
    // main loop. False, with nothing queued, when no director exists. The
    // director cannot be destroyed during the call.
    static bool performInMainLoopIfExists(void* target, std::function<void()> function);
    // Main thread. The scenes leave first, while getInstance() still gives
    // this director; then the instance is cleared, so nothing can queue on
    // it any more, and the director is freed.
    static void destroyInstance();

    Scheduler* getScheduler() const { return _scheduler; }
    EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }
    ActionManager* getActionManager() const { return _actionManager; }
    Renderer* getRenderer() const { return _renderer.get(); }
    TextureCache* getTextureCache() const { return _textureCache; }
    ScreenCapture* getScreenCapture() const { return _screenCapture.get(); }

    // Actions move before any node's update callback sees the frame.
    static constexpr int kActionManagerPriority = INT_MIN + 1;
    // The longest rest between turns, even with nothing scheduled: a quit
    // request set by a signal handler is seen within it.
    static constexpr double kMaxRestSeconds = 0.5;

    // ---- Drawing on demand -------------------------------------------------
    // Any thread. Something on screen changed: the next turn draws a frame,
    // and a main loop resting in wait for events wakes for it. Called from
    // the main loop while a frame is being drawn, it asks for one frame
    // after it, and no more: a scene that changes itself whenever it is drawn
    // still comes to rest. Nothing happens when no director exists.
    static void requestRedraw();
    // Any thread. Work runs on the coming turn: the main loop turns at the
    // animation interval instead of resting, without drawing unless a
    // redraw is asked for. Each request covers one turn; work that lasts
    // asks again at every turn.
    static void requestUpdate();
    // Turns that drew a frame, since this director was made.
    unsigned int getDrawnFrames() const { return _drawnFrames; }
    bool isRedrawRequested() const { return _redrawRequested.load(); }
    // Main thread. True when mainLoop() would rest before the next turn:
    // no redraw or update asked for, no function queued, no scene to switch.
    bool isIdle() const { return !hasWorkForNextTurn(); }

    // The platform's wait for input: `wait` returns once an event is
    // queued, `wake` is called (from any thread) or the seconds have passed.
    // Without them a rest waits on a condition that only wakes can end.
    void setPlatformWaitHooks(std::function<void(double seconds)> wait, std::function<void()> wake);

    // ---- Scenes ------------------------------------------------------------
    // The first scene; later calls while scenes exist act as replaceScene.
    void runWithScene(Scene* scene);
    // The current scene stays on the stack, paused (exited, not cleaned up).
    void pushScene(Scene* scene);
    // The top scene leaves with cleanup; the one below runs again. With no
    // scene below, the program ends.
    void popScene();
    // The top scene leaves with cleanup; the new one takes its place.
    void replaceScene(Scene* scene);
    // Null until the first scene has been switched in.
    Scene* getRunningScene() const { return _runningScene; }
    ssize_t getSceneCount() const { return _scenesStack.size(); }
    bool isSceneInStack(const Scene* scene) const;

    void mainLoop();
    void mainLoop(float fixedDt);

    // Ends the loop: the frame being run completes, later mainLoop() calls
    // do nothing, and Application::run returns.
    void end();
    bool isEnded() const { return _ended; }
    // Exits and cleans up every scene: the end of the program. The
    // application runs it before its exit clean-up, so screens leave while
    // the services they use still live.
    void purgeScenes();

    unsigned int getTotalFrames() const { return _totalFrames; }
    float getDeltaTime() const { return _deltaTime; }

    void setAnimationInterval(float interval);
    float getAnimationInterval() const { return static_cast<float>(_animationInterval); }
    void startAnimation();
    void stopAnimation();
    bool isAnimationPaused() const { return _animationStopped; }

    // The colour each frame starts from (opaque black until set).
    void setClearColor(const Color4F& clearColor)
    {
        _clearColor = clearColor;
        requestRedraw();
    }
    const Color4F& getClearColor() const { return _clearColor; }
    // Kept for callers: points are pixels whatever the factor.
    void setContentScaleFactor(float scaleFactor);
    float getContentScaleFactor() const { return _contentScaleFactor; }

    // Kept for callers; there is no statistics display.
    void setDisplayStats(bool displayStats) { _displayStats = displayStats; }
    bool isDisplayStats() const { return _displayStats; }

    // The view's design resolution with a view, else the headless size.
    const Size& getWinSize() const;
    // The part of the design resolution that the window shows.
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    // No GL view: the window size is the caller's.
    void setWinSizeHeadless(const Size& size);
    bool isHeadless() const { return _headless; }

    // Retained; null removes the view.
    void setOpenGLView(GLView* view);
    GLView* getOpenGLView() const { return _openGLView; }

    // The platform layer's event pump, run at the start of every frame.
    void setPlatformEventHook(std::function<void()> hook) { _platformEventHook = std::move(hook); }

private:
    Director();
    ~Director();
    Director(const Director&) = delete;
    Director& operator=(const Director&) = delete;

    void runFrame(bool fixedStep, float fixedDt);
    void setNextScene(Scene* scene);
    void processPlatformEvents();
    // Where the running scene is replaced by the next one, once scenes exist.
    void switchSceneIfNeeded();
    // Where the scene graph is visited and drawn, once it exists. False when
    // there was nothing to draw.
    bool drawScene();
    void waitForNextFrame();
    // Sleeps until the deadline, running the functions queued meanwhile.
    void paceUntil(double deadline);
    // Any thread, from the scheduler's hook: ends a rest or a paced wait.
    void onFunctionQueued();
    // True when the next turn has work: the loop paces instead of resting.
    bool hasWorkForNextTurn() const;
    void rest(double seconds);
    // Any thread, under s_instanceMutex or on the main thread: ends a rest.
    void wake();

    Scheduler* _scheduler = nullptr; // owned (one reference)
    ActionManager* _actionManager = nullptr;     // owned (one reference)
    EventDispatcher* _eventDispatcher = nullptr; // owned (one reference)
    TextureCache* _textureCache = nullptr;       // owned (one reference)
    std::unique_ptr<Renderer> _renderer;
    std::unique_ptr<ScreenCapture> _screenCapture;
    GLView* _openGLView = nullptr;               // retained

    Vector<Scene*> _scenesStack;  // bottom first; the top is running or about to
    Scene* _runningScene = nullptr; // retained
    Scene* _nextScene = nullptr;    // retained; switched in at the next frame
    std::function<void()> _platformEventHook;

    unsigned int _totalFrames = 0;
    unsigned int _drawnFrames = 0;
    std::thread::id _mainThread = std::this_thread::get_id();
    std::atomic<bool> _redrawRequested{true}; // the first turn draws
    std::atomic<bool> _updateRequested{false};
    std::atomic<bool> _resting{false}; // the main loop waits in rest()
    bool _drawing = false;              // main thread only, with the two below
    bool _askedWhileDrawing = false;
    bool _followUpFrame = false; // the frame being drawn follows one that asked while drawing
    std::function<void(double)> _platformWait; // main thread only
    std::mutex _wakeMutex; // guards _platformWake and _wakePending
    std::function<void()> _platformWake;
    bool _wakePending = false;
    std::condition_variable _wakeCondition; // with _wakeMutex, for rests without a platform wait
    std::atomic<bool> _pacing{false}; // the main loop waits in paceUntil()
    // Functions queued by other threads, counted; only they end a paced
    // wait: one the main loop queues for itself waits for the next turn, so
    // a function that queues itself again cannot spin the wait.
    std::atomic<uint64_t> _handedBack{0};
    uint64_t _handedBackTaken = 0; // main thread only: _handedBack at the last run in a wait
    std::mutex _paceMutex; // pairs with _paceCondition only
    std::condition_variable _paceCondition;
    float _deltaTime = 0;
    bool _nextDeltaTimeZero = true;
    double _lastFrameTime = 0;     // Clock seconds at the last delta measurement
    double _nextFrameDeadline = 0; // Clock seconds before which mainLoop() waits
    double _animationInterval = 1.0 / 60.0;
    bool _animationStopped = false;
    bool _ended = false;
    bool _displayStats = false;
    Color4F _clearColor{0.0f, 0.0f, 0.0f, 1.0f};
    float _contentScaleFactor = 1.0f;

    Size _winSize;
    bool _headless = false;
};

} // namespace cocos2d
