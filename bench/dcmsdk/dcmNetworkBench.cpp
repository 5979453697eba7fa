// DICOM network speed on loopback, side by side with DCMTK's own tools:
// storescu +sd of 500 synthetic 512x512 CT files to our receiving server and
// to storescp -od, and our sender beside storescu, both to one storescp.
// Debian's DCMTK leaves Nagle's algorithm on unless TCP_NODELAY=1 is in the
// environment, so the tools run both as installed and with it set; our
// library switches it off itself. Files/s and MB/s of DICOM files moved.
// Run inside a private network namespace (unshare -n) with lo up.
#include "dcmSDK.h"

#include "BenchPaths.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Times transfers of one generated DICOM series over loopback TCP. The series is built on first
// use and shared by the three benchmarks, which bring their receiver up before the timed loop and
// shut it down after it. Where storescu sends, each iteration waits for that child's exit status;
// where our library sends or receives, it also or instead polls an atomic counter that the message
// callback raises. The counter has to be zeroed before each transfer starts, or the wait would
// work on old counts.
extern char** environ;

namespace {

constexpr int seriesFiles = 500;

std::atomic<int> storedMessages{0};
std::atomic<int> finalMessages{0};

// For id 3 the text argument is really a pointer to a DCM_MESSAGE that this callback owns and must
// delete, once per stored file. Ids 1 and 2 both count as the end of a send, so the sender
// benchmark stops waiting on either; other ids are ignored.
void countMessages(unsigned id, const char* text)
{
    if (id == 3) {
        delete reinterpret_cast<dcmSDK::DCM_MESSAGE*>(const_cast<char*>(text));
        ++storedMessages;
    }
    if (id == 1 || id == 2)
        ++finalMessages;
}

// Binding with port 0 lets the kernel choose a port, which getsockname then reads back. The socket
// is closed so that storescp can bind the same number.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A bare TCP connect that is closed again without sending any DICOM data, used to hold back the
// timed loop until storescp listens.
bool answers(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return ok;
}

// A DCMTK tool as a child process, its output dropped; noDelay puts
// TCP_NODELAY=1 into its environment.
pid_t spawn(std::vector<std::string> argv, bool noDelay)
{
    // An inherited TCP_NODELAY is dropped first, so noDelay false means unset even when the
    // calling shell exports it. The rfind at position 0 matches only a prefix: TCP_NODELAY=0 is
    // removed, MY_TCP_NODELAY=1 stays.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::string(*entry).rfind("TCP_NODELAY=", 0) != 0)
            environment.push_back(*entry);
    if (noDelay)
        environment.push_back("TCP_NODELAY=1");
    // These pointers lead into the strings of argv and environment, so neither vector may change
    // between here and the spawn call. Both arrays need a closing null pointer.
    std::vector<char*> args;
    std::vector<char*> env;
    for (std::string& arg : argv)
        args.push_back(arg.data());
    args.push_back(nullptr);
    for (std::string& value : environment)
        env.push_back(value.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Order matters: stdout is opened on /dev/null first, then stderr is made a copy of it. The
    // other way round, stderr would keep the parent's stdout.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Blocks until the child ends and reaps it. Gives the exit code, or -1 when a signal killed the
// child.
int finish(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void terminate(pid_t pid)
{
    // The guard matters because kill with pid -1, the value spawn returns on failure, would signal
    // every process the user may signal.
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        finish(pid);
    }
}

// Owns the temporary directory: the input series and all scratch folders lie under root and go
// with it in the destructor.
struct Series
{
    std::string root;
    std::string folder;
    double bytes = 0;
    bool ok = false;

    Series()
    {
        // mkdtemp writes the final name into this buffer, so it must be a writable array.
        char pattern[] = "/tmp/dcmsdk-netbench-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr)
            return;
        root = made;
        folder = root + "/series";
        const std::string command = "/usr/bin/python3 " + benchPaths::sourceDir() + "/tools/make_ct_series.py " +
                                    folder + " " + std::to_string(seriesFiles) + " 512 >/dev/null 2>&1";
        ok = std::system(command.c_str()) == 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            bytes += double(entry.file_size());
    }
    ~Series()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    // Returns an emptied folder. A benchmark runs once per Arg under the same name, so the second
    // run doesn't find the first one's files.
    std::string scratch(const std::string& name) const
    {
        const std::string path = root + "/" + name;
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
        std::filesystem::create_directories(path, ignored);
        return path;
    }
};

Series& series()
{
    // Built at the first call, which each benchmark makes before its timed loop, so generating the
    // files is never timed.
    static Series made;
    return made;
}

void report(benchmark::State& state)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * seriesFiles);
    state.SetBytesProcessed(int64_t(state.iterations() * series().bytes));
    // kIsRate divides by the elapsed time: 2 iterations make 1000 files, so 10 seconds would show
    // 100 files/s.
    state.counters["files/s"] = benchmark::Counter(double(state.iterations()) * seriesFiles, benchmark::Counter::kIsRate);
}

// storescu +sd to our server; arg 1 runs storescu with TCP_NODELAY=1.
void BM_storescuToOurServer(benchmark::State& state)
{
    if (!series().ok) {
        state.SkipWithError("make_ct_series.py failed");
        return;
    }
    dcmSDK::setMsgCallback(&countMessages);
    dcmSDK::dcmServer server;
    // Port 0 leaves the choice open; the number actually in use is read back through
    // getListeningPort.
    server.setPort("bench", "0", "glenarch");
    const std::string root = series().scratch("ours");
    server.setRoot(root.c_str());
    if (!server.BeginDicomServer()) {
        state.SkipWithError("our server did not start");
        return;
    }
    const std::string port = std::to_string(server.getListeningPort());
    for (auto _ : state) {
        storedMessages = 0;
        const pid_t sender = spawn({"storescu", "+sd", "127.0.0.1", port, series().folder}, state.range(0) == 1);
        if (finish(sender) != 0)
            state.SkipWithError("storescu failed");
        // The sender's exit doesn't end the iteration; the time runs until all 500 files have been
        // reported as stored.
        while (storedMessages < seriesFiles)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The server stops before the callback is removed, so messages up to then still reach the code
    // that frees them.
    server.StopDicomServer();
    dcmSDK::setMsgCallback(nullptr);
    report(state);
}

// storescu +sd to storescp -od; arg 1 runs both with TCP_NODELAY=1.
void BM_storescuToStorescp(benchmark::State& state)
{
    if (!series().ok) {
        state.SkipWithError("make_ct_series.py failed");
        return;
    }
    const bool noDelay = state.range(0) == 1;
    const int port = freePort();
    const std::string out = series().scratch("storescp");
    const pid_t receiver = spawn({"storescp", "-od", out, std::to_string(port)}, noDelay);
    while (!answers(port))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (auto _ : state) {
        const pid_t sender = spawn({"storescu", "+sd", "127.0.0.1", std::to_string(port), series().folder}, noDelay);
        if (finish(sender) != 0)
            state.SkipWithError("storescu failed");
    }
    terminate(receiver);
    report(state);
}

// Our sender to storescp -od; arg 1 runs storescp with TCP_NODELAY=1.
void BM_ourSenderToStorescp(benchmark::State& state)
{
    if (!series().ok) {
        state.SkipWithError("make_ct_series.py failed");
        return;
    }
    dcmSDK::setMsgCallback(&countMessages);
    const int port = freePort();
    const std::string out = series().scratch("storescp-ours");
    const pid_t receiver = spawn({"storescp", "-od", out, std::to_string(port)}, state.range(0) == 1);
    while (!answers(port))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    dcmSDK::dcmSender sender;
    sender.setIP("127.0.0.1", std::to_string(port).c_str());
    unsigned task = 0;
    for (auto _ : state) {
        // Reset before send, since an end message arriving ahead of the reset would be wiped out
        // and the wait would never finish.
        finalMessages = 0;
        sender.send(++task, series().folder.c_str());
        while (finalMessages == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    sender.stop();
    terminate(receiver);
    dcmSDK::setMsgCallback(nullptr);
    report(state);
}

// Real time is needed because much of the work happens in child processes, whose CPU time the
// benchmark thread's clock doesn't include.
BENCHMARK(BM_storescuToStorescp)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_storescuToOurServer)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ourSenderToStorescp)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
