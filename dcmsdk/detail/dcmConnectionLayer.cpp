#include "dcmConnectionLayer.h"

#include "dcmAbortSwitch.h"
#include "dcmAssociateRequestCheck.h"
#include "dcmCallbacks.h"
#include "dcmWatchedConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>

namespace dcmSDK {

namespace {

// The connection is closed and its number left to a stream that is already
// at its end: DCMTK, which owns the number, reads nothing of what the peer
// sent (a shut-down socket would still hand over what arrived before).
void closeUnread(int socket)
{
    int ended[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ended) == 0) {
        ::close(ended[1]);
        ::dup2(ended[0], socket);
        ::close(ended[0]);
        return;
    }
    ::shutdown(socket, SHUT_RDWR);
}

std::string peerOf(int socket)
{
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    char host[INET6_ADDRSTRLEN] = "?";
    int port = 0;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        if (address.ss_family == AF_INET) {
            const auto* in4 = reinterpret_cast<const sockaddr_in*>(&address);
            ::inet_ntop(AF_INET, &in4->sin_addr, host, sizeof(host));
            port = ntohs(in4->sin_port);
        } else if (address.ss_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address);
            ::inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof(host));
            port = ntohs(in6->sin6_port);
        }
    }
    return std::string(host) + ":" + std::to_string(port);
}

} // namespace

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
    const auto deadline = dcmWatchedConnection::Clock::now() + std::chrono::seconds(_requestSeconds);
    if (_requestSeconds > 0)
        connection->setReadDeadline(deadline);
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
    std::string reason;
    if (_requestSeconds > 0 && !dcmAssociateRequestCheck::check(socket, deadline, reason)) {
        dcmCallbacks::log("DICOM association request from %s closed unread: %s", peerOf(socket).c_str(),
                          reason.c_str());
        closeUnread(socket);
    }
    return connection;
}

} // namespace dcmSDK
