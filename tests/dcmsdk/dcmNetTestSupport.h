// Support for the network tests of dcmSDK: free loopback ports, DICOM peers
// (DCMTK's tools, Orthanc) started as child processes and stopped with the
// test, and a collector for the library's message hook. Every test runs in a
// private network namespace: peers listen on its loopback only.
#pragma once

#include "dcmDumpFiles.h"
#include "ArchivePeer.h"
#include "FileBytes.h"
#include "LoopbackPort.h"
#include "Peer.h"
#include "StorescpPeer.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace dcmtest {

using testing_support::connectTo;
using testing_support::freePort;
using testing_support::portAnswers;
using testing_support::waitForPort;

using testing_support::Peer;

// Everything the library reported through its message hook, records of
// message 3 copied (and freed, as their receiver must).
class MessageCollector
{
public:
    struct Message
    {
        unsigned id;
        std::string text;
    };

    MessageCollector()
    {
        clear();
        dcmSDK::setMsgCallback(&MessageCollector::hook);
    }
    ~MessageCollector() { dcmSDK::setMsgCallback(nullptr); }

    static std::vector<Message> all()
    {
        std::lock_guard<std::mutex> lock(mutex());
        return messages();
    }
    static std::vector<std::string> texts(unsigned id)
    {
        std::vector<std::string> out;
        for (const Message& message : all())
            if (message.id == id)
                out.push_back(message.text);
        return out;
    }
    static std::vector<dcmSDK::DCM_MESSAGE> records()
    {
        std::lock_guard<std::mutex> lock(mutex());
        return stored();
    }
    static size_t count(unsigned id) { return texts(id).size(); }
    static void clear()
    {
        std::lock_guard<std::mutex> lock(mutex());
        messages().clear();
        stored().clear();
    }
    // The ids in arrival order, as one text ("9 7 7 8 10").
    static std::string idSequence()
    {
        std::string out;
        for (const Message& message : all())
            out += (out.empty() ? "" : " ") + std::to_string(message.id);
        return out;
    }

private:
    static void hook(unsigned id, const char* text)
    {
        std::lock_guard<std::mutex> lock(mutex());
        if (id == 3) {
            auto* record = reinterpret_cast<dcmSDK::DCM_MESSAGE*>(const_cast<char*>(text));
            stored().push_back(*record);
            messages().push_back({id, std::string(record->folder) + record->fileName});
            delete record;
            return;
        }
        messages().push_back({id, text != nullptr ? text : ""});
    }
    static std::mutex& mutex()
    {
        static std::mutex m; // guards messages() and stored()
        return m;
    }
    static std::vector<Message>& messages()
    {
        static std::vector<Message> list;
        return list;
    }
    static std::vector<dcmSDK::DCM_MESSAGE>& stored()
    {
        static std::vector<dcmSDK::DCM_MESSAGE> list;
        return list;
    }
};

// Short waits, so failure tests take seconds.
inline dcmSDK::dcmNetworkTimeouts quickTimeouts()
{
    dcmSDK::dcmNetworkTimeouts timeouts;
    timeouts.acseSeconds = 3;
    timeouts.dimseSeconds = 5;
    timeouts.socketSeconds = 10;
    return timeouts;
}

inline std::vector<std::string> filesBelow(const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file())
            files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace dcmtest

namespace dcmtest {

// A TCP port that accepts connections (the kernel completes them) and never
// answers: a hung peer.
class SilentListener
{
public:
    SilentListener()
    {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ::bind(_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(_fd, 64);
        ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length);
        _port = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(_fd); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int port() const { return _port; }

private:
    int _fd = -1;
    int _port = 0;
};

// Our own server on a free port, storing into a temporary root.
class LiveServer
{
public:
    LiveServer()
    {
        server.setPort("peer", "0", "LIVE");
        server.setRoot(root.path().c_str());
        server.setTimeouts(quickTimeouts());
        server.BeginDicomServer();
    }
    int port() const { return server.getListeningPort(); }

    TempDir root;
    dcmSDK::dcmServer server;
};

} // namespace dcmtest

namespace dcmtest {

inline std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

using testing_support::ArchivePeer;
using testing_support::StorescpPeer;

} // namespace dcmtest

namespace dcmtest {

// One archive of each kind per test program, loaded with archiveContent()
// once: starting Orthanc takes seconds, and the tests only read from it.
class ArchiveSuite
{
public:
    static ArchivePeer* get(ArchivePeer::Kind kind)
    {
        auto& archive = archives()[int(kind)];
        if (!archive) {
            if (!files())
                files() = std::make_unique<TempDir>();
            std::vector<std::string> dicom;
            for (const ArchiveInstance& item : archiveContent())
                dicom.push_back(archiveFile(*files(), item));
            archive = std::make_unique<ArchivePeer>(kind);
            if (!archive->ready || !archive->load(dicom))
                return nullptr;
        }
        return archive.get();
    }
    static void release()
    {
        for (auto& archive : archives())
            archive.reset();
        files().reset();
    }

private:
    static std::array<std::unique_ptr<ArchivePeer>, 2>& archives()
    {
        static std::array<std::unique_ptr<ArchivePeer>, 2> list;
        return list;
    }
    static std::unique_ptr<TempDir>& files()
    {
        static std::unique_ptr<TempDir> folder;
        return folder;
    }
};

} // namespace dcmtest
