// dcmEcho: DICOM echoes (C-ECHO) of many nodes at once, each answer reported
// as message 4: {"ok","appid","ip","port","name"} with appid = host + ":" + port,
// so that a swept node and its later echoes are one neighbour.
// Known nodes ("name,ip,port"; the name may hold commas) report ok 1 or 0; a
// sweep ("ip,port", name = ip) reports only the hosts that answer, and a sweep
// asked for while another runs is dropped. Calling AE "glenarch"; called:
// the title of an ip written "TITLE@host" (dcmNodeAddress), else "ANY-SCP",
// and the answer's ip keeps what was written while its appid is host:port.
// A bounded pool of threads works the queue.
// Owner: the data service. Threads: echo() and stop() from one thread (the
// main loop); messages come from the pool's threads.
#pragma once

#include "dcmNetworkTimeouts.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dcmSDK {

class dcmAbortSwitch;

class dcmEcho
{
public:
    static constexpr int poolSize = 16;

    dcmEcho();
    // Stops and joins the pool.
    virtual ~dcmEcho();
    dcmEcho(const dcmEcho&) = delete;
    dcmEcho& operator=(const dcmEcho&) = delete;

    // Copies the entries before returning; malformed ones are logged and skipped.
    void echo(const char** entries, int count, bool sweep);
    void setTimeouts(const dcmNetworkTimeouts& timeouts);
    // Drops the queue, cuts running echoes; nothing is reported afterwards
    // and later calls do nothing.
    void stop();

private:
    struct Job
    {
        std::string name;
        std::string ip;
        std::string port;
        bool sweep;
    };

    void work();
    void run(const Job& job);

    std::shared_ptr<dcmAbortSwitch> _abortSwitch;
    std::mutex _mutex; // guards _queue, _sweepLeft, _stopped, _workers, _timeouts
    std::condition_variable _wake;
    std::deque<Job> _queue;
    int _sweepLeft = 0;
    bool _stopped = false;
    std::vector<std::thread> _workers;
    dcmNetworkTimeouts _timeouts;
};

} // namespace dcmSDK
