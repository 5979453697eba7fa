/*
 * A single worker thread accepts a connection and stays in a relay loop until that connection
 * ends, so a second client waits in the listen backlog meanwhile. The constructor sets up the
 * listener before starting the thread, and the destructor raises a stop flag that both loops read.
 * Polls of at most 50 ms let the thread notice the flag on idle sockets.
 */
#include "TcpCutProxy.h"
#include "SocketSend.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace testing_support {

namespace {

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    return address;
}

} // namespace

TcpCutProxy::TcpCutProxy(int targetPort, size_t cutAfterBytes)
    : _targetPort(targetPort)
    , _cutAfterBytes(cutAfterBytes)
{
    _listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof(address);
    // Binding to port 0 lets the system choose a free port, which getsockname then reads back. On
    // failure the port stays 0 and no thread starts.
    if (_listener < 0 || ::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(_listener, 16) != 0 || ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    _port = ntohs(address.sin_port);
    _thread = std::thread([this] { run(); });
}

TcpCutProxy::~TcpCutProxy()
{
    _stop = true;
    // The join comes before the close because run() still polls the listener until it sees the
    // flag.
    if (_thread.joinable())
        _thread.join();
    if (_listener >= 0)
        ::close(_listener);
}

void TcpCutProxy::run()
{
    // One connection at a time: the tests drive one sender through it.
    while (!_stop) {
        pollfd waiting = {_listener, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const int client = ::accept(_listener, nullptr, nullptr);
        if (client >= 0)
            forward(client);
    }
}

void TcpCutProxy::forward(int client)
{
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in target = loopback(_targetPort);
    if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&target), sizeof(target)) != 0) {
        ::close(client);
        if (server >= 0)
            ::close(server);
        return;
    }
    size_t fromClient = 0;
    char buffer[4096];
    bool open = true;
    while (open && !_stop) {
        pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(ends, 2, 50) <= 0)
            continue;
        // Any event counts, not just POLLIN: a hangup or error also has to reach recv, whose 0 or
        // -1 ends the loop.
        if (ends[0].revents != 0) {
            size_t room = sizeof(buffer);
            // Reading no further than the limit makes the cut exact. With a limit of 5000, a full
            // first read takes 4096 bytes and the next at most 904. The subtraction can't wrap,
            // since reaching the limit ends the loop.
            if (_cutAfterBytes != noCut)
                room = std::min(room, _cutAfterBytes - fromClient);
            const ssize_t got = ::recv(client, buffer, room, 0);
            open = got > 0 && sendAll(server, buffer, size_t(got));
            fromClient += got > 0 ? size_t(got) : 0;
            // The bytes up to the limit have already been passed to sendAll here. A limit of 0
            // cuts at the client's first event.
            if (_cutAfterBytes != noCut && fromClient >= _cutAfterBytes) {
                ++_cuts;
                open = false;
            }
        }
        if (open && ends[1].revents != 0) {
            const ssize_t got = ::recv(server, buffer, sizeof(buffer), 0);
            open = got > 0 && sendAll(client, buffer, size_t(got));
        }
    }
    ::close(client);
    ::close(server);
}

} // namespace testing_support
