// dcmTaskQueue: one worker thread that runs queued jobs in order, for the
// objects that work one task at a time (query, retrieve). stop() drops what
// is queued and joins the worker; the running job sees isStopped() and ends.
// Owner: one network object. Threads: add() and stop() from the owner's
// thread; jobs run on the worker.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace dcmSDK {

class dcmTaskQueue
{
public:
    // key: what removeQueued() matches a job by; label: what visit() shows.
    struct Job
    {
        std::string key;
        std::string label;
        std::function<void()> run;
    };

    explicit dcmTaskQueue(const char* threadName);
    ~dcmTaskQueue();
    dcmTaskQueue(const dcmTaskQueue&) = delete;
    dcmTaskQueue& operator=(const dcmTaskQueue&) = delete;

    // False (and the job dropped) once stopped.
    bool add(Job job);
    // Drops queued jobs with this key; true when the running job has it.
    bool removeQueued(const std::string& key);
    // The labels of the running job (first) and the queued ones.
    template <typename Visit>
    void visit(Visit visitor)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_running)
            visitor(_runningLabel);
        for (const Job& job : _queue)
            visitor(job.label);
    }
    size_t size();
    void stop();
    bool isStopped();

private:
    void work();

    const std::string _threadName;
    std::mutex _mutex; // guards _queue, _running, _runningKey, _runningLabel, _stopped, _thread
    std::condition_variable _wake;
    std::deque<Job> _queue;
    bool _running = false;
    std::string _runningKey;
    std::string _runningLabel;
    bool _stopped = false;
    std::thread _thread;
};

} // namespace dcmSDK
