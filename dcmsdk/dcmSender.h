// dcmSender: sends a folder (recursively) or one file to a DICOM node as one
// task. Progress is message 0 {"taskID":id,"value":percent} per instance, then
// exactly one of message 1 (every instance stored) or message 2 (anything
// else: no DICOM file, an unreachable, rejecting or silent peer, a refused or
// failed instance, a stop, a send while busy) with "reason" in plain words.
// Files that are not DICOM (the series folders' thumbnails) are skipped, not
// failed; a file in a syntax the peer does not take is sent decompressed.
// Calling AE "glenarch"; called: the title of an ip written "TITLE@host"
// (dcmNodeAddress), else "ANY-SCP".
// Owner: the data service. Threads: the operations from one thread (the main
// loop); the task runs on a thread of its own, which reports the messages.
#pragma once

#include "dcmNetworkTimeouts.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace dcmSDK {

class dcmAbortSwitch;

class dcmSender
{
public:
    dcmSender();
    // Stops a running task and joins its thread.
    virtual ~dcmSender();
    dcmSender(const dcmSender&) = delete;
    dcmSender& operator=(const dcmSender&) = delete;

    // True from inside send() until after the task's last message.
    bool isSending() const { return _sending; }
    void setIP(const char* ip, const char* port);
    void setTimeouts(const dcmNetworkTimeouts& timeouts);
    void send(unsigned int taskId, const char* path);
    // Ends the running task within about a second (association aborted) with
    // no further message; later sends do nothing.
    void stop();

    // The sending task; used by dcmSender's own thread only.
    class Task;

private:
    void run(unsigned int taskId, const std::string& path, const std::string& ip, int port,
             const dcmNetworkTimeouts& timeouts);
    // why goes to the log, words (why when empty) to the final message.
    void finish(unsigned int taskId, bool stored, const std::string& why, const std::string& words);
    std::string rejectionWords(const std::string& host, int port, const std::string& calledAe,
                               const dcmNetworkTimeouts& timeouts);

    std::shared_ptr<dcmAbortSwitch> _abortSwitch;
    std::atomic<bool> _sending{false};
    std::atomic<bool> _stopped{false};
    std::mutex _mutex; // guards _ip, _port, _timeouts, _thread
    std::string _ip;
    std::string _port = "4587";
    dcmNetworkTimeouts _timeouts;
    std::thread _thread;
};

} // namespace dcmSDK
