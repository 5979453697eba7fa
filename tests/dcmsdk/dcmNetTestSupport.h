// Support for the network tests of dcmSDK: free loopback ports, DICOM peers
// (DCMTK's tools, Orthanc) started as child processes and stopped with the
// test, and a collector for the library's message hook. Every test runs in a
// private network namespace: peers listen on its loopback only.
#pragma once

#include "dcmDumpFiles.h"
#include "FileBytes.h"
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

inline int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A connected socket to 127.0.0.1:port, -1 when nothing listens.
inline int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline bool portAnswers(int port)
{
    const int fd = connectTo(port);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

// One child process, its output in a log file; terminated and reaped on
// destruction (or by finish()).
class Peer
{
public:
    Peer(const std::vector<std::string>& argv, const std::string& logPath, const std::string& workDir = "")
        : _log(logPath)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<std::string> args = argv;
        if (!workDir.empty()) {
            args = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", workDir};
            args.insert(args.end(), argv.begin(), argv.end());
        }
        std::vector<char*> raw;
        for (std::string& arg : args)
            raw.push_back(arg.data());
        raw.push_back(nullptr);
        if (posix_spawnp(&_pid, raw[0], &actions, nullptr, raw.data(), environ) != 0)
            _pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Peer() { stop(); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool started() const { return _pid > 0; }
    void stop()
    {
        if (_pid <= 0)
            return;
        ::kill(_pid, SIGTERM);
        finish();
    }
    // Waits for the process to end on its own; its exit code, -1 when killed.
    int finish()
    {
        if (_pid <= 0)
            return _exit;
        int status = 0;
        ::waitpid(_pid, &status, 0);
        _pid = -1;
        _exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return _exit;
    }
    bool hasEnded()
    {
        if (_pid <= 0)
            return true;
        int status = 0;
        if (::waitpid(_pid, &status, WNOHANG) == _pid) {
            _pid = -1;
            _exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return true;
        }
        return false;
    }
    std::string log() const { return testing_support::readFile(_log); }

private:
    pid_t _pid = -1;
    int _exit = -1;
    std::string _log;
};

inline ::testing::AssertionResult waitForPort(int port, const std::string& what, int timeoutMs = 20000)
{
    return testing_support::eventually([port] { return portAnswers(port); }, what + " listens on port " +
                                       std::to_string(port), timeoutMs);
}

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

// DCMTK's storescp writing into its own folder.
class StorescpPeer
{
public:
    explicit StorescpPeer(const std::vector<std::string>& options = {})
        : port(freePort())
    {
        std::vector<std::string> argv = {"storescp", "-aet", "STORESCP", "-od", dir.path()};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(std::to_string(port));
        process = std::make_unique<Peer>(argv, logs.file("storescp.log"));
        ready = waitForPort(port, "storescp");
    }
    std::vector<std::string> received() const { return filesBelow(dir.path()); }

    TempDir dir;
    TempDir logs;
    int port;
    std::unique_ptr<Peer> process;
    bool ready = false;
};

// A query/retrieve archive: DCMTK's dcmqrscp (AE "QRSCP", checks the called
// title) or Orthanc (AE "ORTHANC"), from the project's peer configurations
// with free ports, loaded with files by storescu.
class ArchivePeer
{
public:
    enum class Kind
    {
        dcmqrscp,
        orthanc,
    };

    explicit ArchivePeer(Kind kind)
        : kind(kind)
        , port(freePort())
    {
        const std::string peers = testing_support::sourceDir() + "/tools/peers/";
        if (kind == Kind::dcmqrscp) {
            aeTitle = "QRSCP";
            std::filesystem::create_directories(dir.file("qrdb"));
            writeFile(dir.file("dcmqrscp.cfg"),
                      replaceAll(testing_support::readFile(peers + "dcmqrscp.cfg"), "11113", std::to_string(port)));
            process = std::make_unique<Peer>(std::vector<std::string>{"dcmqrscp", "-c", "dcmqrscp.cfg"},
                                             dir.file("peer.log"), dir.path());
        } else {
            aeTitle = "ORTHANC";
            std::string config = testing_support::readFile(peers + "orthanc.json");
            config = replaceAll(config, "14242", std::to_string(port));
            config = replaceAll(config, "18042", std::to_string(freePort()));
            writeFile(dir.file("orthanc.json"), config);
            process = std::make_unique<Peer>(std::vector<std::string>{"Orthanc", "orthanc.json"}, dir.file("peer.log"),
                                             dir.path());
        }
        ready = waitForPort(port, aeTitle);
    }

    // Stores the files (or folders) into the archive.
    bool load(const std::vector<std::string>& paths)
    {
        std::string command = "storescu +sd -aec " + aeTitle + " 127.0.0.1 " + std::to_string(port);
        for (const std::string& path : paths)
            command += " " + path;
        return run(command) == 0;
    }
    std::string log() const { return process->log(); }

    TempDir dir;
    Kind kind;
    int port;
    std::string aeTitle;
    std::unique_ptr<Peer> process;
    bool ready = false;
};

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
