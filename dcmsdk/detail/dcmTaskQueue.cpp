/*
 * Runs jobs one at a time on a thread that the first add() starts. The worker takes the front job
 * under the mutex, notes its key and label, and releases the lock while the job runs, so that
 * others can add, remove or stop meanwhile. Stopping is final: later jobs are refused.
 */
#include "dcmTaskQueue.h"

#include "dcmCallbacks.h"
#include "dcmThreadName.h"

#include <algorithm>

namespace dcmSDK {

dcmTaskQueue::dcmTaskQueue(const char* threadName)
    : _threadName(threadName)
{
}

dcmTaskQueue::~dcmTaskQueue()
{
    stop();
}

bool dcmTaskQueue::add(Job job)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_stopped)
        return false;
    _queue.push_back(std::move(job));
    if (!_thread.joinable())
        _thread = std::thread([this] { work(); });
    _wake.notify_one();
    return true;
}

bool dcmTaskQueue::removeQueued(const std::string& key)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _queue.erase(std::remove_if(_queue.begin(), _queue.end(), [&key](const Job& job) { return job.key == key; }),
                 _queue.end());
    // A running job is only reported, not interrupted; ending it is up to the caller.
    return _running && _runningKey == key;
}

size_t dcmTaskQueue::size()
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _queue.size() + (_running ? 1 : 0);
}

void dcmTaskQueue::stop()
{
    std::thread worker;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopped = true;
        _queue.clear();
        // Taken out under the lock but joined outside it, since the worker needs the lock to
        // finish. A second stop() finds no thread to join. A job must not call this: the worker
        // would join itself.
        worker.swap(_thread);
    }
    _wake.notify_all();
    if (worker.joinable())
        worker.join();
}

bool dcmTaskQueue::isStopped()
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _stopped;
}

void dcmTaskQueue::work()
{
    dcmThreadName::set(_threadName.c_str());
    std::unique_lock<std::mutex> lock(_mutex);
    while (true) {
        _wake.wait(lock, [this] { return _stopped || !_queue.empty(); });
        if (_stopped)
            return;
        Job job = std::move(_queue.front());
        _queue.pop_front();
        _running = true;
        _runningKey = job.key;
        _runningLabel = job.label;
        lock.unlock();
        // An exception leaving the thread's function would terminate the process.
        try {
            job.run();
        } catch (const std::exception& error) {
            dcmCallbacks::log("%s: task %s ended by an exception: %s", _threadName.c_str(), job.key.c_str(), error.what());
        } catch (...) {
            dcmCallbacks::log("%s: task %s ended by an unknown exception", _threadName.c_str(), job.key.c_str());
        }
        lock.lock();
        _running = false;
        _runningKey.clear();
        _runningLabel.clear();
    }
}

} // namespace dcmSDK
