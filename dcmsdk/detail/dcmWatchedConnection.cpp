#include "dcmWatchedConnection.h"

#include "dcmAbortSwitch.h"

#include <cerrno>
#include <poll.h>

namespace dcmSDK {

dcmWatchedConnection::dcmWatchedConnection(DcmNativeSocketType socket, std::shared_ptr<dcmAbortSwitch> abortSwitch)
    : DcmTCPConnection(socket)
    , _socket(socket)
    , _abortSwitch(std::move(abortSwitch))
{
    _abortSwitch->add(static_cast<int>(_socket));
}

dcmWatchedConnection::~dcmWatchedConnection()
{
    // The base destructor closes the socket; it must have left the switch first.
    forget();
}

ssize_t dcmWatchedConnection::read(void* buffer, size_t length)
{
    if (_readDeadline) {
        pollfd wanted{static_cast<int>(_socket), POLLIN, 0};
        int ready = 0;
        do {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*_readDeadline - Clock::now()).count();
            ready = ::poll(&wanted, 1, left > 0 ? int(left) : 0);
        } while (ready < 0 && errno == EINTR);
        if (ready == 0) {
            errno = ETIMEDOUT;
            return -1;
        }
    }
    return DcmTCPConnection::read(buffer, length);
}

void dcmWatchedConnection::close()
{
    forget();
    DcmTCPConnection::close();
}

void dcmWatchedConnection::closeTransportConnection()
{
    forget();
    DcmTCPConnection::closeTransportConnection();
}

void dcmWatchedConnection::forget()
{
    // Once only: DCMTK closes a connection and deletes it later, and in
    // between another thread may accept a socket with the same number; a
    // second removal would take that socket out of the switch, and a stop
    // would then wait for its peer.
    if (_abortSwitch) {
        _abortSwitch->remove(static_cast<int>(_socket));
        _abortSwitch.reset();
    }
}

} // namespace dcmSDK
