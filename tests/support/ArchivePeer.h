// ArchivePeer: a query/retrieve archive on a free loopback port: DCMTK's
// dcmqrscp (AE "QRSCP", which checks the called title) or Orthanc (AE
// "ORTHANC"), from the project's peer configurations (tools/peers), loaded
// with files by storescu. Test thread.
#pragma once

#include "Peer.h"
#include "TempDir.h"

#include <memory>
#include <string>
#include <vector>

namespace testing_support {

class ArchivePeer
{
public:
    enum class Kind
    {
        dcmqrscp,
        orthanc,
    };

    explicit ArchivePeer(Kind kind);

    // Stores the files (or folders) into the archive.
    bool load(const std::vector<std::string>& paths);
    std::string log() const { return process->log(); }

    TempDir dir;
    Kind kind;
    int port;
    std::string aeTitle;
    std::unique_ptr<Peer> process;
    bool ready = false;
};

} // namespace testing_support
