// NSRunableThread: one function run once on a detached thread (series
// loading, zip work, ray-casting slices). It posts an optional completion to
// the main loop and deletes itself, so the caller keeps no use of the
// pointer. An owner (NSThreadSafeDestroy) counts it as running from start()
// until its destructor, and the completion is aimed at the owner, so an owner
// that goes away drops a completion not yet run.
//
// Threads: made on any thread; work(arg) runs on the new thread; the
// completion runs on the main loop.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace NSUI {

class NSThreadSafeDestroy;

class NSRunableThread
{
public:
    using Work = std::function<void(void*)>;

    static NSRunableThread* create(const Work& work, void* arg);
    static NSRunableThread* create(const Work& work, void* arg, NSThreadSafeDestroy* owner,
                                   const std::function<void()>& onFinished);

    // Both start the thread at once.
    NSRunableThread(const Work& work, void* arg);
    NSRunableThread(const Work& work, void* arg, NSThreadSafeDestroy* owner, const std::function<void()>& onFinished);
    NSRunableThread(const NSRunableThread&) = delete;
    NSRunableThread& operator=(const NSRunableThread&) = delete;

    // Stores the work, launches the thread and counts it with the owner;
    // with auto start the thread is released at once, else launch() does it.
    virtual void start(const Work& work, void* arg, NSThreadSafeDestroy* owner);

protected:
    // For subclasses that fill their own fields before the body may run:
    // call start(), then launch().
    NSRunableThread();
    virtual ~NSRunableThread();

    void launch();

private:
    void body(void* arg);

    Work _work;
    void* _arg = nullptr;
    std::thread::id _threadId;
    std::thread _thread;
    bool _autoStart = true;
    NSThreadSafeDestroy* _owner = nullptr; // not owned; outlives us by polling isDone()
    std::function<void()> _onFinished;
    bool _hasOnFinished = false;

    std::mutex _goMutex; // guards _go
    std::condition_variable _goCondition;
    bool _go = false;
};

} // namespace NSUI
