// TcpCutProxy: a loopback TCP proxy for network failure tests. It forwards
// each connection to a target port in both directions and, once the client
// has sent cutAfterBytes bytes, closes both sides, as a cable pulled in the
// middle of a transfer would. Without a cut it forwards everything.
//
// Owner: one test. Its thread runs from the constructor to the destructor.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>

namespace testing_support {

class TcpCutProxy
{
public:
    static constexpr size_t noCut = size_t(-1);

    TcpCutProxy(int targetPort, size_t cutAfterBytes);
    ~TcpCutProxy();
    TcpCutProxy(const TcpCutProxy&) = delete;
    TcpCutProxy& operator=(const TcpCutProxy&) = delete;

    // The port the proxy listens on (127.0.0.1); 0 when it could not listen.
    int getPort() const { return _port; }
    // Connections cut so far.
    int getCutCount() const { return _cuts; }

private:
    void run();
    void forward(int client);

    const int _targetPort;
    const size_t _cutAfterBytes;
    int _listener = -1;
    int _port = 0;
    std::atomic<bool> _stop{false};
    std::atomic<int> _cuts{0};
    std::thread _thread;
};

} // namespace testing_support
