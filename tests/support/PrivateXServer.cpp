/*
 * Starts an Xvfb process that picks its own display and reports the number through a pipe. The
 * constructor blocks until that number has arrived, the pipe has closed or kStartMs has passed;
 * the destructor ends the process.
 */
#include "PrivateXServer.h"

#include "ChildProcess.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>

namespace testing_support {

namespace {

constexpr int kStartMs = 15000;

} // namespace

PrivateXServer::PrivateXServer(const std::string& screen)
{
    int fds[2];
    if (pipe(fds) != 0) return;
    _pid = spawnChild({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten",
                       "tcp"},
                      {});
    // With this end closed, an Xvfb that exits early causes end of file, which stops the loop
    // before the deadline.
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMs);
    while (_pid > 0 && std::chrono::steady_clock::now() < deadline && number.find('\n') == std::string::npos) {
        if (poll(&p, 1, 100) > 0) {
            char c = 0;
            if (read(fds[0], &c, 1) != 1) break;
            number.push_back(c);
        }
    }
    close(fds[0]);
    // Only a number ended by its newline counts: "99\n" gives ":99", a lone "9" leaves the display
    // empty.
    if (!number.empty() && number.back() == '\n') {
        number.pop_back();
        _display = ":" + number;
    }
}

PrivateXServer::~PrivateXServer()
{
    stopChild(_pid);
}

} // namespace testing_support
