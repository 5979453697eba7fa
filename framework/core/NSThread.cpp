#include "NSThread.h"

#include "NSMainLoop.h"
#include "NSThreadSafeDestroy.h"

#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"

#include <pthread.h>

namespace NSUI {

NSThread::NSThread()
    : _quitRequest(new NSThreadRequest())
{
    _quitRequest->setName("quit");
}

NSThread::~NSThread()
{
    if (_started) {
        cocos2d::PoolManager::getInstance()->removeThread(_workerId);
    }
    _quitRequest->release();
    if (_destroyWaiter != nullptr) {
        _destroyWaiter->signal();
    }
}

void NSThread::run(NSThreadRequest* request)
{
}

void NSThread::noteProgress()
{
    std::lock_guard<std::recursive_mutex> queue(_queueLock);
    if (_destroyWaiter != nullptr) {
        _destroyWaiter->progress.fetch_add(1);
    }
}

bool NSThread::addRequest(NSThreadRequest* request)
{
    if (request == nullptr) {
        return false;
    }
    {
        std::lock_guard<std::recursive_mutex> queue(_queueLock);
        if (_quitting.load()) {
            return false;
        }
        if (!start()) {
            return false;
        }
        _pending.pushBack(request);
    }
    std::lock_guard<std::mutex> wake(_wakeMutex);
    _wakeCondition.notify_one();
    return true;
}

bool NSThread::start()
{
    std::lock_guard<std::recursive_mutex> queue(_queueLock);
    if (_started) {
        return true;
    }
    if (_quitting.load()) {
        return false;
    }
    std::thread worker(&NSThread::threadLoop, this);
    _workerId = worker.get_id();
    cocos2d::PoolManager::getInstance()->addThread(_workerId);
    _started = true;
    worker.detach();
    return true;
}

void NSThread::moveRequestToFront(unsigned int requestId)
{
    std::lock_guard<std::recursive_mutex> queue(_queueLock);
    for (ssize_t i = 0; i < _pending.size(); ++i) {
        NSThreadRequest* request = _pending.at(i);
        if (request->getRequestId() != requestId) {
            continue;
        }
        if (i > 0) {
            request->retain();
            _pending.erase(i);
            _pending.insert(0, request);
            request->release();
        }
        return;
    }
}

void NSThread::cancelAllRequests()
{
    std::lock_guard<std::recursive_mutex> queue(_queueLock);
    std::lock_guard<std::recursive_mutex> finished(_finishedLock);
    std::lock_guard<std::recursive_mutex> state(_stateLock);
    dropQueuedAndFlagCurrent();
}

void NSThread::dropQueuedAndFlagCurrent()
{
    _pending.clear();
    _finished.clear();
    if (_current != nullptr) {
        _current->setCancelled(1);
    }
}

void NSThread::stop()
{
    {
        std::lock_guard<std::recursive_mutex> queue(_queueLock);
        std::lock_guard<std::recursive_mutex> finished(_finishedLock);
        std::lock_guard<std::recursive_mutex> state(_stateLock);
        // The running request is dropped anyway: its cancel flag lets a run()
        // that polls it end now rather than hold up stopThreadAndWait.
        dropQueuedAndFlagCurrent();
        _quitting.store(true);
        // Hand-backs already queued, or taken into the main loop's batch
        // running now, would reach a deleted thread.
        NSMainLoop::dropHandBacks(this);
        if (_started) {
            _pending.pushBack(_quitRequest);
            std::lock_guard<std::mutex> wake(_wakeMutex);
            _wakeCondition.notify_one();
            // From the moment queueLock is let go the worker may delete us.
            return;
        }
    }
    // Never started: nothing else knows this object, and with _quitting set
    // no addRequest can start it now.
    delete this;
}

void NSThread::stopAfterQueue()
{
    {
        std::lock_guard<std::recursive_mutex> queue(_queueLock);
        std::lock_guard<std::recursive_mutex> finished(_finishedLock);
        std::lock_guard<std::recursive_mutex> state(_stateLock);
        _finished.clear();
        _quitting.store(true);
        NSMainLoop::dropHandBacks(this);
        if (_started) {
            // Behind everything queued: the worker runs it all, then leaves.
            _pending.pushBack(_quitRequest);
            std::lock_guard<std::mutex> wake(_wakeMutex);
            _wakeCondition.notify_one();
            return;
        }
    }
    delete this;
}

void NSThread::handBackTaken(NSThreadRequest* request)
{
    {
        std::lock_guard<std::recursive_mutex> queue(_queueLock);
        std::lock_guard<std::recursive_mutex> finished(_finishedLock);
        if (!_quitting.load()) {
            _finished.pushBack(request);
            NSMainLoop::handBack(this, [this]() { dispatchFinishedRequest(); });
        }
    }
    request->release();
}

void NSThread::setDestroyWaiter(std::shared_ptr<NSThreadSafeDestroy::StopSignal> waiter)
{
    std::lock_guard<std::recursive_mutex> queue(_queueLock);
    _destroyWaiter = std::move(waiter);
}

void NSThread::threadLoop()
{
    pthread_setname_np(pthread_self(), _threadName.substr(0, 15).c_str());
    for (;;) {
        NSThreadRequest* request = nullptr;
        {
            std::unique_lock<std::recursive_mutex> queue(_queueLock);
            while (_pending.empty()) {
                // Take the wake mutex before letting the queue go: addRequest
                // signals under it, so no wake-up falls between the two.
                std::unique_lock<std::mutex> wake(_wakeMutex);
                queue.unlock();
                _wakeCondition.wait(wake);
                wake.unlock();
                queue.lock();
            }
            request = _pending.front();
            request->retain();
            _pending.erase(0);
            std::lock_guard<std::recursive_mutex> finished(_finishedLock);
            _current = request;
        }
        if (request == _quitRequest) {
            request->release();
            break;
        }
        {
            std::lock_guard<std::recursive_mutex> state(_stateLock);
            _busy.store(true);
        }
        {
            // What run() autoreleases goes at the end of each request, not
            // at the end of the thread.
            cocos2d::AutoreleasePool pool;
            run(request);
        }
        noteProgress();
        handBack(request);
    }

    {
        std::lock_guard<std::recursive_mutex> queue(_queueLock);
        std::lock_guard<std::recursive_mutex> finished(_finishedLock);
        _pending.clear();
        _finished.clear();
        _current = nullptr;
    }
    delete this;
}

void NSThread::handBack(NSThreadRequest* request)
{
    {
        std::lock_guard<std::recursive_mutex> queue(_queueLock);
        std::lock_guard<std::recursive_mutex> finished(_finishedLock);
        _current = nullptr;
        // stop() sets _quitting and clears the main loop's hand-backs under
        // the finished lock: a hand-back queued here, under the same lock,
        // is either seen and dropped by stop() or never made.
        if (!_quitting.load()) {
            _finished.pushBack(request);
            NSMainLoop::handBack(this, [this]() { dispatchFinishedRequest(); });
        }
        std::lock_guard<std::recursive_mutex> state(_stateLock);
        _busy.store(false);
    }
    request->release();
}

void NSThread::dispatchFinishedRequest()
{
    NSThreadRequest* request = nullptr;
    CompletionCallback callback;
    {
        std::lock_guard<std::recursive_mutex> finished(_finishedLock);
        if (_quitting.load() || _finished.empty()) {
            return;
        }
        request = _finished.front();
        request->retain();
        _finished.erase(0);
        // A copy: the callback may stop this thread, after which the worker
        // may delete this object, callback member included, at any moment.
        callback = _completionCallback;
    }
    if (callback) {
        callback(request);
    }
    request->release();
}

} // namespace NSUI
