#include "Director.h"

#include "2d/ActionManager.h"
#include "2d/Scene.h"
#include "2d/TransitionScene.h"
#include "AutoreleasePool.h"
#include "EventDispatcher.h"
#include "platform/GLView.h"
#include "renderer/RenderBackend.h"
#include "renderer/Renderer.h"
#include "renderer/ScreenCapture.h"
#include "renderer/TextureCache.h"
#include "Clock.h"
#include "Console.h"
#include "PoolManager.h"
#include "Scheduler.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace cocos2d {

namespace {

// Worker threads read the instance to reach the scheduler's queue.
std::atomic<Director*> s_instance{nullptr};
// Guards the creation and the clearing of s_instance, and is held by other
// threads while they queue on the instance's scheduler.
std::mutex s_instanceMutex;

} // namespace

Director* Director::getInstance()
{
    Director* instance = s_instance.load(std::memory_order_acquire);
    if (instance == nullptr) {
        std::lock_guard<std::mutex> lock(s_instanceMutex);
        instance = s_instance.load(std::memory_order_acquire);
        if (instance == nullptr) {
            instance = new Director();
            s_instance.store(instance, std::memory_order_release);
        }
    }
    return instance;
}

Director* Director::getInstanceIfExists()
{
    return s_instance.load(std::memory_order_acquire);
}

bool Director::performInMainLoopIfExists(void* target, std::function<void()> function)
{
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    Director* instance = getInstanceIfExists();
    if (instance == nullptr) {
        return false;
    }
    instance->_scheduler->performFunctionInCocosThread(target, std::move(function));
    return true;
}

void Director::destroyInstance()
{
    Director* instance = getInstanceIfExists();
    if (instance == nullptr) {
        return;
    }
    // A scene's exit or cleanup that asks for the director must get this
    // one, not a new one made inside our destructor and never freed.
    instance->purgeScenes();
    {
        std::lock_guard<std::mutex> lock(s_instanceMutex);
        s_instance.store(nullptr, std::memory_order_release);
    }
    delete instance;
}

void Director::requestRedraw()
{
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    Director* instance = getInstanceIfExists();
    if (instance == nullptr) {
        return;
    }
    // Asked while the frame is drawn: one more frame follows (see runFrame).
    if (std::this_thread::get_id() == instance->_mainThread && instance->_drawing) {
        instance->_askedWhileDrawing = true;
        return;
    }
    instance->_redrawRequested.store(true);
    instance->wake();
}

void Director::requestUpdate()
{
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    Director* instance = getInstanceIfExists();
    if (instance == nullptr) {
        return;
    }
    instance->_updateRequested.store(true);
    instance->wake();
}

void Director::wake()
{
    // Sequentially consistent with rest(): either the loop sees the request
    // before it waits, or this sees it resting and ends the wait.
    if (!_resting.load()) {
        return;
    }
    std::lock_guard<std::mutex> lock(_wakeMutex);
    _wakePending = true;
    if (_platformWake) {
        _platformWake();
    }
    _wakeCondition.notify_all();
}

void Director::setPlatformWaitHooks(std::function<void(double seconds)> wait, std::function<void()> wake)
{
    _platformWait = std::move(wait);
    std::lock_guard<std::mutex> lock(_wakeMutex);
    _platformWake = std::move(wake);
}

Director::Director()
    : _scheduler(new Scheduler())
    , _actionManager(new ActionManager())
    , _eventDispatcher(new EventDispatcher())
    , _renderer(new Renderer())
    , _screenCapture(new ScreenCapture())
{
    const double now = Clock::now();
    _lastFrameTime = now;
    _nextFrameDeadline = now;
    _scheduler->scheduleUpdate(_actionManager, kActionManagerPriority, false);
    // A function queued from another thread must end a rest (it runs at the
    // next turn) or a paced wait (it runs in the wait).
    _scheduler->setFunctionQueuedHook([this] { onFunctionQueued(); });
    // The cache reaches the scheduler through getInstance() on its first
    // asynchronous load, so it is made after the scheduler exists.
    _textureCache = new TextureCache();
}

Director::~Director()
{
    _screenCapture->failAll();
    // Scenes first: their exit and cleanup still use the services below.
    purgeScenes();
    // A node that never joined a scene keeps its actions paused for ever, and
    // it holds the action manager that holds it: part the two.
    _actionManager->removeAllActions();
    CC_SAFE_RELEASE_NULL(_textureCache);
    // What draws frees its GL objects while the view's context still lives.
    _renderer->setBackend(nullptr);
    CC_SAFE_RELEASE_NULL(_openGLView);
    _scheduler->unscheduleUpdate(_actionManager);
    _scheduler->setFunctionQueuedHook(nullptr);
    CC_SAFE_RELEASE_NULL(_eventDispatcher);
    CC_SAFE_RELEASE_NULL(_actionManager);
    _renderer.reset();
    CC_SAFE_RELEASE(_scheduler);
}

void Director::mainLoop()
{
    if (_ended) {
        purgeScenes(); // ended between frames: the scenes still leave properly
        return;
    }
    waitForNextFrame();
    if (_ended) {
        purgeScenes(); // a function run in the wait ended the loop
        return;
    }
    runFrame(false, 0);
}

void Director::mainLoop(float fixedDt)
{
    if (_ended) {
        purgeScenes();
        return;
    }
    if (fixedDt < 0) {
        log("Director::mainLoop(%g): a negative frame time is taken as 0", fixedDt);
        fixedDt = 0;
    }
    if (Clock::isManual()) {
        Clock::advance(fixedDt);
    }
    runFrame(true, fixedDt);
}

bool Director::hasWorkForNextTurn() const
{
    return _redrawRequested.load() || _updateRequested.load() || _nextScene != nullptr ||
           _scheduler->getPendingFunctionCount() > 0;
}

void Director::waitForNextFrame()
{
    // Manual time stands still while we wait: never wait on it.
    if (Clock::isManual()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(_wakeMutex);
        _wakePending = false;
    }
    _resting.store(true);
    if (_animationStopped || !hasWorkForNextTurn()) {
        double seconds = kMaxRestSeconds;
        if (!_animationStopped) {
            seconds = std::min(seconds, _scheduler->getSecondsUntilNextTimer());
        }
        if (seconds > 0) {
            rest(seconds);
        }
        _resting.store(false);
        const double now = Clock::now();
        if (!_animationStopped && !_nextDeltaTimeZero) {
            // The waiting timers see the time rested; the frame the wake-up
            // starts measures its delta from here, so a touch that ends a
            // rest does not take the rest for its own time.
            const float rested = static_cast<float>(now - _lastFrameTime);
            _lastFrameTime = now;
            _scheduler->advanceWaitingTimers(rested > 0 ? rested : 0);
        }
        _nextFrameDeadline = now + _animationInterval;
        return;
    }
    _resting.store(false);
    double now = Clock::now();
    if (now < _nextFrameDeadline) {
        paceUntil(_nextFrameDeadline);
        now = Clock::now();
    }
    double next = _nextFrameDeadline + _animationInterval;
    if (next < now) {
        // Late by more than a frame: start counting again from now rather
        // than run a burst of frames to catch up.
        next = now + _animationInterval;
    }
    _nextFrameDeadline = next;
}

void Director::paceUntil(double deadline)
{
    // Set before the count is looked at: a function counted after the look
    // sees it set and signals (see onFunctionQueued).
    _pacing.store(true);
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(_paceMutex);
            const double now = Clock::now();
            if (now >= deadline) {
                break;
            }
            if (!_paceCondition.wait_for(lock, std::chrono::duration<double>(deadline - now),
                                         [this] { return _handedBack.load() != _handedBackTaken; })) {
                break;
            }
            _handedBackTaken = _handedBack.load();
        }
        _scheduler->runQueuedFunctionsNow();
    }
    _pacing.store(false);
}

void Director::onFunctionQueued()
{
    wake();
    if (std::this_thread::get_id() == _mainThread) {
        return;
    }
    _handedBack.fetch_add(1);
    if (_pacing.load()) {
        // Under the wait's mutex: the waiter is either before its look at the
        // count (and sees it) or waiting (and gets the signal).
        std::lock_guard<std::mutex> lock(_paceMutex);
        _paceCondition.notify_all();
    }
}

void Director::rest(double seconds)
{
    if (_platformWait) {
        _platformWait(seconds);
        return;
    }
    std::unique_lock<std::mutex> lock(_wakeMutex);
    _wakeCondition.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return _wakePending; });
}

void Director::runFrame(bool fixedStep, float fixedDt)
{
    processPlatformEvents();
    if (!_animationStopped) {
        const double now = Clock::now();
        const float measured = static_cast<float>(now - _lastFrameTime);
        _lastFrameTime = now;
        if (_nextDeltaTimeZero) {
            _deltaTime = 0;
            _nextDeltaTimeZero = false;
        } else {
            _deltaTime = fixedStep ? fixedDt : (measured > 0 ? measured : 0);
        }
        // Whoever still has work asks again during this update.
        _updateRequested.store(false);
        _scheduler->update(_deltaTime);
        switchSceneIfNeeded();
        if (_redrawRequested.exchange(false)) {
            _drawing = true;
            _askedWhileDrawing = false;
            if (drawScene()) {
                ++_drawnFrames;
            }
            _drawing = false;
            // What a visit changes after its part was drawn (an overlay
            // rebuilt, a texture made lazily) shows in one more frame; a
            // scene that changes itself at every drawing gets no more than
            // that one, or it would never rest.
            if (_askedWhileDrawing && !_followUpFrame) {
                _followUpFrame = true;
                _redrawRequested.store(true);
            } else {
                _followUpFrame = false;
            }
        }
        ++_totalFrames;
    }
    if (_ended) {
        purgeScenes();
    }
    PoolManager::getInstance()->getCurrentPool()->clear();
}

void Director::processPlatformEvents()
{
    if (_platformEventHook) {
        _platformEventHook();
    }
}

void Director::switchSceneIfNeeded()
{
    if (_nextScene == nullptr || _ended) {
        return;
    }
    Scene* next = _nextScene;
    _nextScene = nullptr; // our reference moves to `next`
    requestRedraw();
    if (next == _runningScene) {
        // Pushed and popped within one frame: nothing changes.
        next->release();
        return;
    }
    // A transition exits the scene it covers and enters the one it brings.
    const bool nextIsTransition = dynamic_cast<TransitionScene*>(next) != nullptr;
    const bool leavingIsTransition = dynamic_cast<TransitionScene*>(_runningScene) != nullptr;
    if (_runningScene != nullptr) {
        Scene* leaving = _runningScene;
        _runningScene = nullptr;
        if (!nextIsTransition || leavingIsTransition) {
            leaving->onExitTransitionDidStart();
            leaving->onExit();
            // Decided by the stack as it is now, not by the last call: a pop
            // followed by a push must still clean the popped scene, and a
            // push followed by a replace must not clean the scene left below.
            if (!_scenesStack.contains(leaving)) {
                leaving->cleanup();
            }
        }
        leaving->release();
    }
    _runningScene = next;
    if (!leavingIsTransition || !_runningScene->isRunning()) {
        _runningScene->onEnter();
        _runningScene->onEnterTransitionDidFinish();
    }
}

bool Director::drawScene()
{
    const bool drawsPixels = _openGLView != nullptr && _openGLView->isOpenGLReady() && !_renderer->isNull();
    if ((_runningScene == nullptr && !drawsPixels) || _ended) {
        return false;
    }
    _renderer->beginFrame();
    if (drawsPixels) {
        _renderer->clear(_clearColor);
    }
    if (_runningScene != nullptr) {
        _runningScene->render(_renderer.get());
    }
    if (drawsPixels) {
        _screenCapture->onFrameDrawn();
        _openGLView->swapBuffers();
    }
    return true;
}

void Director::setNextScene(Scene* scene)
{
    scene->retain();
    CC_SAFE_RELEASE(_nextScene);
    _nextScene = scene;
}

void Director::runWithScene(Scene* scene)
{
    if (scene == nullptr) {
        log("Director::runWithScene: no scene given; nothing runs");
        return;
    }
    if (_runningScene != nullptr || !_scenesStack.empty()) {
        log("Director::runWithScene: a scene already runs; replacing it");
        replaceScene(scene);
        return;
    }
    pushScene(scene);
    startAnimation();
}

void Director::pushScene(Scene* scene)
{
    if (scene == nullptr) {
        log("Director::pushScene: no scene given; the stack is unchanged");
        return;
    }
    _scenesStack.pushBack(scene);
    setNextScene(scene);
}

void Director::popScene()
{
    if (_scenesStack.empty()) {
        log("Director::popScene: no scene to pop");
        return;
    }
    _scenesStack.popBack();
    if (_scenesStack.empty()) {
        log("Director::popScene: the last scene was popped; the program ends");
        end();
        return;
    }
    setNextScene(_scenesStack.back());
}

void Director::replaceScene(Scene* scene)
{
    if (scene == nullptr) {
        log("Director::replaceScene: no scene given; the stack is unchanged");
        return;
    }
    if (_scenesStack.empty()) {
        runWithScene(scene);
        return;
    }
    _scenesStack.replace(_scenesStack.size() - 1, scene);
    setNextScene(scene);
}

bool Director::isSceneInStack(const Scene* scene) const
{
    for (const Scene* stacked : _scenesStack) {
        if (stacked == scene) {
            return true;
        }
    }
    return false;
}

void Director::purgeScenes()
{
    CC_SAFE_RELEASE_NULL(_nextScene);
    Scene* leaving = _runningScene; // our reference, dropped below
    _runningScene = nullptr;
    if (leaving != nullptr) {
        if (leaving->isRunning()) {
            leaving->onExitTransitionDidStart();
            leaving->onExit();
        }
        leaving->cleanup();
    }
    // The scenes below were exited when they were covered; their observers
    // still go only with their cleanup.
    const Vector<Scene*> stacked = _scenesStack;
    _scenesStack.clear();
    for (Scene* scene : stacked) {
        if (scene != leaving) {
            scene->cleanup();
        }
    }
    CC_SAFE_RELEASE(leaving);
}

const Size& Director::getWinSize() const
{
    return _openGLView != nullptr ? _openGLView->getDesignResolutionSize() : _winSize;
}

Size Director::getVisibleSize() const
{
    return _openGLView != nullptr ? _openGLView->getVisibleSize() : _winSize;
}

Vec2 Director::getVisibleOrigin() const
{
    return _openGLView != nullptr ? _openGLView->getVisibleOrigin() : Vec2::ZERO;
}

void Director::setOpenGLView(GLView* view)
{
    if (view == _openGLView) {
        return;
    }
    CC_SAFE_RETAIN(view);
    CC_SAFE_RELEASE(_openGLView);
    _openGLView = view;
    if (view != nullptr) {
        _headless = false;
    }
    requestRedraw();
}

void Director::end()
{
    _ended = true;
}

void Director::setAnimationInterval(float interval)
{
    if (!(interval > 0)) {
        log("Director::setAnimationInterval(%g): not a positive interval; keeping %g", interval, _animationInterval);
        return;
    }
    _animationInterval = interval;
}

void Director::startAnimation()
{
    _animationStopped = false;
    _nextDeltaTimeZero = true;
    _lastFrameTime = Clock::now();
    _nextFrameDeadline = _lastFrameTime;
    requestRedraw();
}

void Director::stopAnimation()
{
    _animationStopped = true;
}

void Director::setContentScaleFactor(float scaleFactor)
{
    if (!(scaleFactor > 0)) {
        log("Director::setContentScaleFactor(%g): not a positive factor; keeping %g", scaleFactor,
            _contentScaleFactor);
        return;
    }
    _contentScaleFactor = scaleFactor;
}

void Director::setWinSizeHeadless(const Size& size)
{
    _headless = true;
    _winSize = size;
}

} // namespace cocos2d
