/*
 * Finds and probes loopback TCP ports with plain sockets; waitForPort polls portAnswers, which
 * opens and drops a real connection on each try.
 */
#include "LoopbackPort.h"

#include "Waits.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose, and getsockname then reads the number back into address.
    // Nothing reserves it once the socket is closed.
    address.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// The caller owns the returned descriptor and must close it.
int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool portAnswers(int port)
{
    const int fd = connectTo(port);
    if (fd >= 0) {
        ::close(fd);
    }
    // Only the number is looked at here, so the earlier close does not matter.
    return fd >= 0;
}

::testing::AssertionResult waitForPort(int port, const std::string& what, int timeoutMs)
{
    return eventually([port] { return portAnswers(port); }, what + " listens on port " + std::to_string(port),
                      timeoutMs);
}

} // namespace testing_support
