// dcmWatchedConnection: DCMTK's plain TCP connection, registered with an
// abort switch for its whole life so that a stop can cut it. A connection may
// carry a read deadline: an acceptor gives the whole association request the
// ACSE wait, which DCMTK does not (it reads the body of a request blocking).
// Owner: DCMTK's association (created by dcmConnectionLayer).
// Threads: the association's; the switch may shut the socket from any thread.
#pragma once

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmnet/dcmtrans.h"

#include <chrono>
#include <memory>
#include <optional>

namespace dcmSDK {

class dcmAbortSwitch;

class dcmWatchedConnection : public DcmTCPConnection
{
public:
    using Clock = std::chrono::steady_clock;

    dcmWatchedConnection(DcmNativeSocketType socket, std::shared_ptr<dcmAbortSwitch> abortSwitch);
    ~dcmWatchedConnection() override;

    // Reads after the deadline fail (ETIMEDOUT) instead of waiting for data.
    void setReadDeadline(Clock::time_point deadline) { _readDeadline = deadline; }
    void clearReadDeadline() { _readDeadline.reset(); }

    ssize_t read(void* buffer, size_t length) override;
    void close() override;
    void closeTransportConnection() override;

private:
    void forget();

    DcmNativeSocketType _socket;
    std::shared_ptr<dcmAbortSwitch> _abortSwitch;
    std::optional<Clock::time_point> _readDeadline;
};

} // namespace dcmSDK
