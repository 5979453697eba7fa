// NSThread: a long-lived worker with a first-in-first-out queue of
// NSThreadRequests. A subclass does the work of one request in run(), on the
// worker; each finished request goes back to the main loop, one per main-loop
// call, to the completion callback, oldest first.
//
// Owner: the object that made it with new (the study database, the importer,
// the pixel loader, the render threads). The owner never deletes it: stop()
// ends it, or NSThreadSafeDestroy::stopThreadAndWait() when the owner must
// block until it has gone. The thread object deletes itself, on the worker
// once started (so a subclass destructor runs there), at once otherwise.
//
// Threads: addRequest, moveRequestToFront and cancelAllRequests from any
// thread; stop() and the completion callback on the main loop; run() on the
// worker, with none of the locks below held.
//
// Lock order, always: _queueLock, then _finishedLock, then _stateLock, then
// _wakeMutex (held only around the wait and the signal). Owners that walk
// _pending, _finished or _current (to reorder, drop or re-target requests)
// take the locks in that order too.
//
// References: a request in _pending or _finished is held by that vector's one
// reference; whoever takes it out releases that one (Vector::erase and clear
// do). The worker holds its own reference while it runs a request. Once
// stopping, _pending holds the quit sentinel: an owner that empties _pending
// does so only while isQuitting() is false (under _queueLock).
#pragma once

#include "NSThreadRequest.h"
#include "NSThreadSafeDestroy.h"

#include "base/Vector.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace NSUI {

class NSThread
{
public:
    using CompletionCallback = std::function<void(NSThreadRequest*)>;

    NSThread();
    NSThread(const NSThread&) = delete;
    NSThread& operator=(const NSThread&) = delete;

    // False when stopping or given null (no reference taken); otherwise
    // starts the worker on first use, queues the request (retained) and
    // wakes the worker.
    virtual bool addRequest(NSThreadRequest* request);
    // Launches the worker once; later calls return true at once.
    bool start();

    // The first pending request with that id becomes the next one run;
    // nothing when none has it.
    void moveRequestToFront(unsigned int requestId);
    // Drops every pending and finished request (they never reach the
    // callback) and sets the cancel flag of the one running.
    void cancelAllRequests();
    // Main loop. Drops what is queued and finished and sets the cancel flag
    // of the running request, which ends its run() and is dropped too; then
    // the worker deletes this object. The caller must not touch the thread
    // afterwards.
    void stop();
    // Main loop. Like stop(), except that what is queued is still run, in
    // order, before the worker leaves (their completions are not delivered):
    // for work that must not be lost at exit. No request is accepted after.
    void stopAfterQueue();

    // Main loop: called with each finished request; the thread releases the
    // request after the call.
    void setCompletionCallback(const CompletionCallback& callback) { _completionCallback = callback; }

    bool isBusy() const { return _busy.load(std::memory_order_acquire); }
    bool isQuitting() const { return _quitting.load(std::memory_order_acquire); }

protected:
    virtual ~NSThread();

    // The work of one request, on the worker. Long work polls
    // request->isCancelled() and returns early.
    virtual void run(NSThreadRequest* request);
    // Tells an owner waiting for this thread to stop that it still gets on
    // (see NSThreadSafeDestroy): a long run() calls it as it goes. Each
    // finished request counts too.
    void noteProgress();

    // The worker's name as the system shows it (at most 15 characters);
    // set before the first request.
    void setThreadName(const std::string& name) { _threadName = name; }

    // With all three locks held (by cancelAllRequests and stop): releases
    // what is pending and finished and flags the running request as
    // cancelled. A subclass with workers of its own flags theirs too.
    virtual void dropQueuedAndFlagCurrent();

    // For a run() that takes further requests from the front of _pending to
    // do them together with its own (under _queueLock, retaining each and
    // erasing it): hands one of them back like a finished request, then
    // releases the reference the taker holds. The run's own request goes
    // back after the run, so after every request it took along.
    void handBackTaken(NSThreadRequest* request);

    // Lock order: _queueLock, _finishedLock, _stateLock, then the main loop's
    // hand-back lock (handBack, stop).
    // _queueLock is taken again by start() inside addRequest, and by
    // NSThread::addRequest inside isVRThreadRT::addRequest.
    std::recursive_mutex _queueLock;    // guards _pending, _started, _destroyWaiter; with _finishedLock, _current
    // No call takes _finishedLock twice today; it is recursive like its
    // neighbours so that an override of dropQueuedAndFlagCurrent, which runs
    // with all three held, may call helpers that lock it.
    std::recursive_mutex _finishedLock; // guards _finished; with _queueLock, _current
    // No call takes _stateLock twice today; only the main loop's hand-back
    // lock follows it (stop).
    std::recursive_mutex _stateLock;    // taken around writes of _busy and _quitting
    std::mutex _wakeMutex;              // pairs with _wakeCondition only
    std::condition_variable _wakeCondition;

    cocos2d::Vector<NSThreadRequest*> _pending;
    cocos2d::Vector<NSThreadRequest*> _finished;
    NSThreadRequest* _quitRequest;      // the sentinel that tells the worker to leave; owned
    NSThreadRequest* _current = nullptr; // the request being run, or null; written holding both locks above

    std::atomic<bool> _quitting{false};
    std::atomic<bool> _busy{false};     // true while run() executes

private:
    friend class NSThreadSafeDestroy;

    void threadLoop();
    void dispatchFinishedRequest(); // main loop
    // Finishes or drops the request the worker has just run.
    void handBack(NSThreadRequest* request);
    void setDestroyWaiter(std::shared_ptr<NSThreadSafeDestroy::StopSignal> waiter);

    CompletionCallback _completionCallback; // main loop only
    // Shared with the owner blocked in stopThreadAndWait until our destructor;
    // shared, so that a wait given up at quit leaves us nothing freed to signal.
    std::shared_ptr<NSThreadSafeDestroy::StopSignal> _destroyWaiter;
    bool _started = false;
    std::thread::id _workerId;
    std::string _threadName = "NSThread";
};

} // namespace NSUI
