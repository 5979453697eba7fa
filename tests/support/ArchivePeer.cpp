/*
 * Writes a server's configuration into a temporary directory with its port numbers replaced,
 * starts the server on it, then waits on the port. load() later sends files to that same port and
 * title by running storescu through the shell.
 */
#include "ArchivePeer.h"

#include "FileBytes.h"
#include "LoopbackPort.h"
#include "TestPaths.h"

#include <cstdlib>
#include <filesystem>

namespace testing_support {

namespace {

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text is not replaced again. The searched text must not be empty.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

} // namespace

ArchivePeer::ArchivePeer(Kind kind) : kind(kind), port(freePort())
{
    const std::string peers = sourceDir() + "/tools/peers/";
    if (kind == Kind::dcmqrscp) {
        aeTitle = "QRSCP";
        std::filesystem::create_directories(dir.file("qrdb"));
        writeFile(dir.file("dcmqrscp.cfg"),
                  replaceAll(readFile(peers + "dcmqrscp.cfg"), "11113", std::to_string(port)));
        process = std::make_unique<Peer>(std::vector<std::string>{"dcmqrscp", "-c", "dcmqrscp.cfg"},
                                         dir.file("peer.log"), dir.path());
    } else {
        aeTitle = "ORTHANC";
        std::string config = readFile(peers + "orthanc.json");
        config = replaceAll(config, "14242", std::to_string(port));
        // This second port is not kept; port holds only the one load() uses.
        config = replaceAll(config, "18042", std::to_string(freePort()));
        writeFile(dir.file("orthanc.json"), config);
        process = std::make_unique<Peer>(std::vector<std::string>{"Orthanc", "orthanc.json"}, dir.file("peer.log"),
                                         dir.path());
    }
    // A failed start does not throw; callers read ready.
    ready = waitForPort(port, aeTitle);
}

bool ArchivePeer::load(const std::vector<std::string>& paths)
{
    std::string command = "storescu +sd -aec " + aeTitle + " 127.0.0.1 " + std::to_string(port);
    for (const std::string& path : paths) {
        command += " " + path;
    }
    // Zero means storescu itself succeeded; a shell that cannot find it returns nonzero.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace testing_support
