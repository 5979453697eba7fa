/*
 * Loops over ::send until nothing is left; an empty buffer succeeds without a call, and a false
 * return may follow a partly sent one.
 */
#include "SocketSend.h"

#include <sys/socket.h>

#include <cerrno>

namespace testing_support {

bool sendAll(int socket, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

} // namespace testing_support
