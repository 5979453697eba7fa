#include "dcmConnectionLayer.h"

#include "dcmAbortSwitch.h"
#include "dcmWatchedConnection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace dcmSDK {

dcmConnectionLayer::dcmConnectionLayer(std::shared_ptr<dcmAbortSwitch> abortSwitch, int socketSeconds,
                                       int requestSeconds)
    : _abortSwitch(std::move(abortSwitch))
    , _socketSeconds(socketSeconds)
    , _requestSeconds(requestSeconds)
{
}

DcmTransportConnection* dcmConnectionLayer::createConnection(DcmNativeSocketType openSocket, OFBool)
{
    auto* connection = new dcmWatchedConnection(openSocket, _abortSwitch);
    if (_requestSeconds > 0)
        connection->setReadDeadline(dcmWatchedConnection::Clock::now() + std::chrono::seconds(_requestSeconds));
    const int socket = static_cast<int>(openSocket);
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    // After the connection is made: DCMTK's constructor sets its own
    // process-wide timeouts (60 s), which would replace ours.
    if (_socketSeconds > 0) {
        timeval wait{};
        wait.tv_sec = _socketSeconds;
        ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
        ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof(wait));
    }
    return connection;
}

} // namespace dcmSDK
