// dcmNetworkTimeouts: the waits of one network object's associations, in
// seconds. The connect timeout is DCMTK's and process-wide: it lives in
// dcmLibrary::setConnectTimeout instead.
// Threads: plain value.
#pragma once

namespace dcmSDK {

struct dcmNetworkTimeouts
{
    // Association request and answer (A-ASSOCIATE, release).
    int acseSeconds = 30;
    // Between two DIMSE messages, and for each PDU of a dataset.
    int dimseSeconds = 60;
    // One blocking read or write on the socket.
    int socketSeconds = 60;
};

} // namespace dcmSDK
