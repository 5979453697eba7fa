// dcmConnectionLayer: the transport layer of every association the library
// opens or accepts. It switches Nagle's algorithm off (Debian's DCMTK leaves it
// on unless the user's environment says otherwise, which costs a round-trip
// delay per PDU), sets the socket timeouts, registers each connection with
// its owner's abort switch and, for an acceptor, gives it the deadline of its
// association request.
// Owner: one network object (sender, echo, find, get, server), outliving
// every association it made. Threads: DCMTK calls it on the association's thread.
#pragma once

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmnet/dcmlayer.h"

#include <memory>

namespace dcmSDK {

class dcmAbortSwitch;

class dcmConnectionLayer : public DcmTransportLayer
{
public:
    // requestSeconds > 0 (an acceptor's layer): each connection must deliver
    // its whole association request within that time of being accepted; the
    // acceptor lifts the deadline once it has the request. A request that is
    // not all there by then, or that dcmAssociateRequestCheck finds
    // malformed, is closed before DCMTK parses it.
    dcmConnectionLayer(std::shared_ptr<dcmAbortSwitch> abortSwitch, int socketSeconds, int requestSeconds = 0);

    // useSecureLayer is ignored: the library speaks plain TCP only, and DCMTK
    // asks for a "secure" connection whenever a layer of ours is installed.
    DcmTransportConnection* createConnection(DcmNativeSocketType openSocket, OFBool useSecureLayer) override;

private:
    std::shared_ptr<dcmAbortSwitch> _abortSwitch;
    int _socketSeconds;
    int _requestSeconds;
};

} // namespace dcmSDK
