/*
 * Runs one function on a detached thread that waits at a gate until its object is set up, then
 * works, posts the completion and deletes the object. start() prepares the thread, and launch()
 * opens the gate, either at once or when a subclass calls it. The owner's count goes up before the
 * thread exists and comes down in the destructor, after the completion has been posted.
 */
#include "NSRunableThread.h"

#include "NSMainLoop.h"
#include "NSThreadSafeDestroy.h"

#include "base/PoolManager.h"

#include <pthread.h>

namespace NSUI {

NSRunableThread* NSRunableThread::create(const Work& work, void* arg)
{
    return new NSRunableThread(work, arg);
}

NSRunableThread* NSRunableThread::create(const Work& work, void* arg, NSThreadSafeDestroy* owner,
                                         const std::function<void()>& onFinished)
{
    return new NSRunableThread(work, arg, owner, onFinished);
}

NSRunableThread::NSRunableThread()
    : _autoStart(false)
{
}

NSRunableThread::NSRunableThread(const Work& work, void* arg)
{
    start(work, arg, nullptr);
}

NSRunableThread::NSRunableThread(const Work& work, void* arg, NSThreadSafeDestroy* owner,
                                 const std::function<void()>& onFinished)
    : _onFinished(onFinished)
    , _hasOnFinished(static_cast<bool>(onFinished))
{
    // The completion is in place before start() lets the body go.
    start(work, arg, owner);
}

NSRunableThread::~NSRunableThread()
{
    if (_owner != nullptr) {
        _owner->oneOffThreadEnded();
    }
}

void NSRunableThread::start(const Work& work, void* arg, NSThreadSafeDestroy* owner)
{
    _work = work;
    _arg = arg;
    if (owner != nullptr) {
        _owner = owner;
        _owner->oneOffThreadStarted();
    }
    // The new thread blocks on _go, so the assignments and addThread() below are finished before
    // body() can call removeThread() or delete the object.
    _thread = std::thread(&NSRunableThread::body, this, arg);
    _threadId = _thread.get_id();
    cocos2d::PoolManager::getInstance()->addThread(_threadId);
    if (_autoStart) {
        launch();
    }
}

void NSRunableThread::launch()
{
    // Detach before the body may run: once released it can delete us.
    _thread.detach();
    std::lock_guard<std::mutex> guard(_goMutex);
    _go = true;
    // Notified under the lock: body() cannot leave its wait, and so delete the condition variable,
    // while this call still uses it.
    _goCondition.notify_one();
}

void NSRunableThread::body(void* arg)
{
    pthread_setname_np(pthread_self(), "NSRunable");
    {
        std::unique_lock<std::mutex> lock(_goMutex);
        _goCondition.wait(lock, [this]() { return _go; });
    }
    if (_work) {
        _work(arg);
    }
    cocos2d::PoolManager::getInstance()->removeThread(std::this_thread::get_id());
    if (_hasOnFinished) {
        void* target = this;
        if (_owner != nullptr) {
            // Marked before the destructor lowers the count, so an owner destroyed as soon as
            // isDone() turns true still knows to drop this completion.
            _owner->completionPosted();
            target = _owner;
        }
        NSMainLoop::handBack(target, _onFinished);
    }
    delete this;
}

} // namespace NSUI
