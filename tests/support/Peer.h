// Peer: one child process (a DICOM tool or server started by a test), its
// output in a log file; terminated and reaped on destruction (or by
// finish()). Test thread.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace testing_support {

class Peer
{
public:
    // Starts argv[0] from the PATH, in workDir when one is given.
    Peer(const std::vector<std::string>& argv, const std::string& logPath, const std::string& workDir = "");
    ~Peer() { stop(); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool started() const { return _pid > 0; }
    void stop();
    // Waits for the process to end on its own; its exit code, -1 when killed.
    int finish();
    bool hasEnded();
    std::string log() const;

private:
    pid_t _pid = -1;
    int _exit = -1;
    std::string _log;
};

} // namespace testing_support
