// dcmPeerAddress: the address, port and AE titles of a remote node as the
// application hands them in (texts), checked once for every network object.
// Threads: any; a value type.
#pragma once

#include <string>

namespace dcmSDK {

struct dcmPeerAddress
{
    std::string ip;
    int port = 0;
    std::string callingAe;
    std::string calledAe;

    // Empty titles become "glenarch" and the title written in ip
    // ("TITLE@host", dcmNodeAddress), else "ANY-SCP"; a port that is not
    // 1-65535 stays 0 (isValid false).
    static dcmPeerAddress from(const char* ip, const char* port, const char* callingAe, const char* calledAe);
    bool isValid() const { return !ip.empty() && port > 0; }
    // "CALLED@ip:port", for failure texts.
    std::string describe() const;
};

} // namespace dcmSDK
