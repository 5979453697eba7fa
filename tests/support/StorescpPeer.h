// StorescpPeer: DCMTK's storescp (AE "STORESCP") on a free loopback port,
// writing what it receives into a folder of its own. Test thread.
#pragma once

#include "Peer.h"
#include "TempDir.h"

#include <memory>
#include <string>
#include <vector>

namespace testing_support {

class StorescpPeer
{
public:
    // options go before the port; port 0 takes a free one.
    explicit StorescpPeer(const std::vector<std::string>& options = {}, int port = 0);
    // The files received so far, full paths, sorted.
    std::vector<std::string> received() const;

    TempDir dir;
    TempDir logs;
    int port;
    std::unique_ptr<Peer> process;
    bool ready = false;
};

} // namespace testing_support
