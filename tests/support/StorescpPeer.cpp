/*
 * Runs storescp as a child process that stores into this object's folder, and lists what it finds
 * there. The constructor waits for the port and keeps the result in ready.
 */
#include "StorescpPeer.h"

#include "FileBytes.h"
#include "LoopbackPort.h"

namespace testing_support {

StorescpPeer::StorescpPeer(const std::vector<std::string>& options, int chosenPort)
    : port(chosenPort != 0 ? chosenPort : freePort())
{
    std::vector<std::string> argv = {"storescp", "-aet", "STORESCP", "-od", dir.path()};
    argv.insert(argv.end(), options.begin(), options.end());
    // The port is storescp's positional argument, so it follows the options.
    argv.push_back(std::to_string(port));
    process = std::make_unique<Peer>(argv, logs.file("storescp.log"));
    ready = waitForPort(port, "storescp");
}

std::vector<std::string> StorescpPeer::received() const
{
    std::vector<std::string> files;
    for (const std::string& name : filesBelow(dir.path())) {
        files.push_back(dir.path() + "/" + name);
    }
    return files;
}

} // namespace testing_support
