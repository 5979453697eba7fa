#include "dcmWatchedConnection.h"

#include "dcmAbortSwitch.h"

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
    if (_abortSwitch)
        _abortSwitch->remove(static_cast<int>(_socket));
}

} // namespace dcmSDK
