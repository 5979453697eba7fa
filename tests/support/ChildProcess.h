// ChildProcess: starting a program for a process test and waiting for it,
// with bounded waits. The child gets the test's environment plus the given
// NAME=value entries (which replace the test's own of the same name), and
// optionally its stdout and stderr in one file.
//
// The test's thread.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testing_support {

// The child's pid, or -1 when it cannot be started.
pid_t spawnChild(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment,
                 const std::string& logPath = std::string());
// The child's exit code (128 + the signal when a signal ended it), or -1 when
// it did not end within timeoutMs.
int waitForChild(pid_t pid, int timeoutMs);
// SIGTERM, then SIGKILL when it has not ended after 5 s. Nothing for pid <= 0.
void stopChild(pid_t pid);
// The whole file; "" when it cannot be read.
std::string readWholeFile(const std::string& path);

} // namespace testing_support
