// dcmWatchedConnection: DCMTK's plain TCP connection, registered with an
// abort switch for its whole life so that a stop can cut it.
// Owner: DCMTK's association (created by dcmConnectionLayer).
// Threads: the association's; the switch may shut the socket from any thread.
#pragma once

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmnet/dcmtrans.h"

#include <memory>

namespace dcmSDK {

class dcmAbortSwitch;

class dcmWatchedConnection : public DcmTCPConnection
{
public:
    dcmWatchedConnection(DcmNativeSocketType socket, std::shared_ptr<dcmAbortSwitch> abortSwitch);
    ~dcmWatchedConnection() override;

    void close() override;
    void closeTransportConnection() override;

private:
    void forget();

    DcmNativeSocketType _socket;
    std::shared_ptr<dcmAbortSwitch> _abortSwitch;
};

} // namespace dcmSDK
