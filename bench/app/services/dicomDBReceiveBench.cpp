// Receiving speed with the study database, side by side with DCMTK's
// storescp on the same files, interleaved (each repetition runs both, the
// order alternating): storescu (TCP_NODELAY=1, +sd) of 2,000 and 5,000 CT
// files of 512 x 512 over one association and over four at once (the files
// dealt round-robin into four folders), timed from the senders' start to
// their end for storescp (--fork, which writes each file before it answers
// and never syncs) and to the last row committed for the receiving server
// with the database (which answers at once and commits a batch's rows once
// a sync round begun after its files arrived has ended: the received files
// are synced on a thread of its own while more arrive; the main loop stepped every
// millisecond, the notification queues and the worker empty; tail_ms is the
// part after the senders' end).
// ratio is storescp's time over ours: our rate as a share of storescp's;
// ratio_synced the same against storescp followed by one syncfs of what it
// wrote, the cost of a durable copy on this disk. floor_s is the least any
// store that makes a file durable before its row can take on this disk: the
// same files, already in memory, written by one thread per association
// (each file's writeback started as it is closed, as the server does) and
// then one syncfs, with no network and no parsing; ratio_floor is floor_s
// over ours. Where storescp writes faster than the disk keeps (many cores),
// the floor, not storescp, bounds our time.
// The files are made once (tools/make_ct_series.py, a few minutes) and kept
// in GLENARCH_BENCH_RECEIVE_FILES, by default /tmp/glenarch-receive-bench.
// Beside them, the start's pass over an up-to-date store of 10,000 indexed
// files against one plain walk of the same tree.
// Run inside the private network namespace (both servers listen on every
// address): see the common brief's ctest command.
#include "dicomDB.h"

#include "NSDBDataModel.h"
#include "NSDBUtil.h"
#include "NSNotificationCenter.h"

#include "DCM_MESSAGE.h"
#include "dcmCallbacks.h"

#include "base/AutoreleasePool.h"
#include "base/Director.h"
#include "base/PoolManager.h"
#include "math/Size.h"

#include "BenchPaths.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kIndexedFiles = 10000;
constexpr int kIndexedSeries = 100;

// The bench's temporary folder, removed with everything in it at exit. The
// path and its removal are one object: a separate cleanup object made
// before the path's first use outlived it and removed nothing.
class BenchRoot
{
public:
    BenchRoot()
    {
        char pattern[] = "/tmp/dicomdb-receive-bench-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) {
            // Never a fallback: the runs remove their folders below this one.
            std::fprintf(stderr, "cannot make %s: %s\n", pattern, std::strerror(errno));
            std::exit(1);
        }
        _path = made;
    }
    ~BenchRoot()
    {
        std::error_code ignored;
        fs::remove_all(_path, ignored);
    }
    const std::string& path() const { return _path; }

private:
    std::string _path;
};

const std::string& benchRoot()
{
    static BenchRoot root;
    return root.path();
}

// A run's folder goes as soon as the run is counted: thousands of received
// files each, which filled the disk when a killed bench left them.
void removeRunFolder(const std::string& folder)
{
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// The series of files x size, generated once in the temporary folder.
const std::string& series(int files, int size)
{
    static std::map<std::pair<int, int>, std::string> made;
    auto& folder = made[{files, size}];
    if (folder.empty()) {
        folder = benchRoot() + "/ct" + std::to_string(files) + "x" + std::to_string(size);
        const std::string command = "/usr/bin/python3 '" + benchPaths::sourceDir() + "/tools/make_ct_series.py' '" +
                                    folder + "' " + std::to_string(files) + " " + std::to_string(size) +
                                    " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            folder = "/nonexistent";
        }
    }
    return folder;
}

constexpr int kReceiveFiles = 5000;
constexpr int kReceiveSize = 512;

size_t filesIn(const std::string& folder)
{
    std::error_code error;
    size_t count = 0;
    for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
        ++count;
    }
    return count;
}

// The kept folder of the receive runs: 5,000 CT files of 512 x 512, made
// when missing or incomplete.
std::string receiveFiles()
{
    const char* named = std::getenv("GLENARCH_BENCH_RECEIVE_FILES");
    const std::string root = named != nullptr && *named != '\0' ? named : "/tmp/glenarch-receive-bench";
    const std::string all = root + "/ct" + std::to_string(kReceiveFiles);
    if (filesIn(all) != size_t(kReceiveFiles)) {
        std::error_code ignored;
        fs::remove_all(all, ignored);
        const std::string command = "/usr/bin/python3 '" + benchPaths::sourceDir() + "/tools/make_ct_series.py' '" +
                                    all + "' " + std::to_string(kReceiveFiles) + " " + std::to_string(kReceiveSize) +
                                    " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0 || filesIn(all) != size_t(kReceiveFiles)) {
            return std::string();
        }
    }
    return root;
}

// The first files of the kept series (by name) dealt round-robin into one
// folder per association, as hard links: the senders' folders.
std::vector<std::string> senderFolders(int files, int associations)
{
    const std::string root = receiveFiles();
    if (root.empty()) {
        return {};
    }
    const std::string set = root + "/" + std::to_string(files) + "-by-" + std::to_string(associations);
    std::vector<std::string> folders;
    for (int i = 0; i < associations; ++i) {
        folders.push_back(set + "/part" + std::to_string(i));
    }
    size_t ready = 0;
    for (const std::string& folder : folders) {
        ready += filesIn(folder);
    }
    if (ready != size_t(files)) {
        std::error_code ignored;
        fs::remove_all(set, ignored);
        std::vector<fs::path> all;
        for (const auto& entry : fs::directory_iterator(root + "/ct" + std::to_string(kReceiveFiles))) {
            all.push_back(entry.path());
        }
        std::sort(all.begin(), all.end());
        for (const std::string& folder : folders) {
            fs::create_directories(folder);
        }
        for (int i = 0; i < files; ++i) {
            fs::create_hard_link(all[size_t(i)], folders[size_t(i % associations)] + "/" + all[size_t(i)].filename().string());
        }
    }
    return folders;
}

int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

bool answers(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return ok;
}

// A DCMTK tool, its output dropped, with TCP_NODELAY=1.
pid_t spawn(std::vector<std::string> argv)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.push_back(*entry);
    }
    environment.push_back("TCP_NODELAY=1");
    std::vector<char*> args;
    std::vector<char*> env;
    for (std::string& arg : argv) {
        args.push_back(arg.data());
    }
    args.push_back(nullptr);
    for (std::string& value : environment) {
        env.push_back(value.data());
    }
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data()) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The child's exit code; with step, the main loop runs while it waits.
int finish(pid_t pid, const std::function<void()>& step = nullptr)
{
    int status = 0;
    for (;;) {
        if (::waitpid(pid, &status, step ? WNOHANG : 0) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (step) {
            step();
        }
    }
}

void postReceived(unsigned int id, const char* text)
{
    if (id == 3) {
        dicomDB::postStoredInstance(reinterpret_cast<dcmSDK::DCM_MESSAGE*>(const_cast<char*>(text)));
    }
}

void step()
{
    cocos2d::Director::getInstance()->mainLoop(1.0f / 60.0f);
    cocos2d::PoolManager::getInstance()->getCurrentPool()->clear();
}

// A main loop that runs often but does not spin: a frame, then 1 ms.
void pacedStep()
{
    step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void freshLoop()
{
    cocos2d::Director::destroyInstance();
    NSUI::NSNotificationCenter::destroyInstance();
    cocos2d::Director::getInstance()->setWinSizeHeadless(cocos2d::Size(1024, 768));
    NSUI::NSNotificationCenter::getInstance();
    for (int i = 0; i < 40; ++i) {
        step(); // past the centre's first-delivery delay
    }
}

void endLoop()
{
    NSUI::NSNotificationCenter::destroyInstance();
    cocos2d::Director::destroyInstance();
    cocos2d::PoolManager::getInstance()->getCurrentPool()->clear();
}

// A fresh writable folder for one run.
std::string freshWritable(const std::string& name)
{
    const std::string writable = benchRoot() + "/" + name + "/";
    std::error_code ignored;
    fs::remove_all(writable, ignored);
    fs::create_directories(writable + "lh/dicom");
    setenv("GLENARCH_WRITABLE_PATH", writable.c_str(), 1);
    return writable;
}

int imageRows(const std::string& writable)
{
    NSUI::NSDBUtil db;
    NSUI::NSDBDataModel rows;
    if (!db.open((writable + "lh/dicom/dicomDB").c_str()) || !db.select("select count(*) from image", rows)) {
        return -1;
    }
    return std::atoi(rows.getValue(0, 0).c_str());
}

void report(benchmark::State& state, int files)
{
    state.SetItemsProcessed(state.iterations() * files);
    state.counters["files/s"] = benchmark::Counter(double(files), benchmark::Counter::kIsIterationInvariantRate);
}

// Starts one storescu per folder at once and waits for all of them, the
// main loop stepped meanwhile when step is set; false when one failed.
bool sendAll(const std::vector<std::string>& folders, const std::string& aeTitle, int port,
             const std::function<void()>& step)
{
    std::vector<pid_t> senders;
    for (const std::string& folder : folders) {
        senders.push_back(spawn({"storescu", "+sd", "-aec", aeTitle, "127.0.0.1", std::to_string(port), folder}));
    }
    bool ok = true;
    for (const pid_t sender : senders) {
        ok = sender > 0 && finish(sender, step) == 0 && ok;
    }
    return ok;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// storescp from the senders' start to their end; syncedSeconds gets the
// same with one syncfs of its output after it: what a durable copy costs it.
double storescpSeconds(const std::vector<std::string>& folders, double& syncedSeconds, bool& ok)
{
    const std::string out = freshWritable("storescp") + "out";
    fs::create_directories(out);
    const int port = freePort();
    const pid_t server = spawn({"storescp", "--fork", "-od", out, std::to_string(port)});
    while (!answers(port)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto start = std::chrono::steady_clock::now();
    ok = sendAll(folders, "STORESCP", port, nullptr) && ok;
    const double seconds = secondsSince(start);
    const int fd = ::open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = fd >= 0 && ::syncfs(fd) == 0 && ok;
    if (fd >= 0) {
        ::close(fd);
    }
    syncedSeconds = secondsSince(start);
    ::kill(server, SIGTERM);
    finish(server);
    removeRunFolder(benchRoot() + "/storescp");
    return seconds;
}

// The senders' files, read once: what floorSeconds writes.
using FolderContents = std::vector<std::vector<std::string>>;

FolderContents contentsOf(const std::vector<std::string>& folders)
{
    FolderContents contents;
    for (const std::string& folder : folders) {
        contents.emplace_back();
        for (const auto& entry : fs::directory_iterator(folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            contents.back().emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return contents;
}

// The files written from memory, a thread per folder, each file's writeback
// started at its close, then one syncfs: the disk's own floor.
double floorSeconds(const FolderContents& contents, bool& ok)
{
    const std::string out = freshWritable("floor") + "out/";
    fs::create_directories(out);
    std::vector<int> failed(contents.size(), 0);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> writers;
    for (size_t t = 0; t < contents.size(); ++t) {
        writers.emplace_back([&, t]() {
            for (size_t i = 0; i < contents[t].size(); ++i) {
                const std::string path = out + std::to_string(t) + "-" + std::to_string(i) + ".dcm";
                const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                const std::string& data = contents[t][i];
                if (fd < 0 || ::write(fd, data.data(), data.size()) != ssize_t(data.size())) {
                    failed[t] = 1;
                }
                if (fd >= 0) {
                    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
                    ::close(fd);
                }
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    const int fd = ::open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = fd >= 0 && ::syncfs(fd) == 0 && std::count(failed.begin(), failed.end(), 1) == 0 && ok;
    if (fd >= 0) {
        ::close(fd);
    }
    const double seconds = secondsSince(start);
    removeRunFolder(benchRoot() + "/floor");
    return seconds;
}

// The receiving server with the database, from the senders' start to the
// last row; tailMs gets the part after the senders' end.
double receiveSeconds(const std::vector<std::string>& folders, int files, double& tailMs, bool& ok)
{
    const std::string writable = freshWritable("receive");
    freshLoop();
    dicomDB* db = dicomDB::create();
    db->retain();
    // The start's pass over the empty store runs before the clock.
    while (db->hasPendingRequests()) {
        step();
    }
    const int port = db->getServerListeningPort();
    const auto start = std::chrono::steady_clock::now();
    ok = sendAll(folders, "glenarch", port, pacedStep) && ok;
    const auto sent = std::chrono::steady_clock::now();
    int quiet = 0;
    while (quiet < 2) {
        pacedStep();
        const bool idle = !db->hasPendingRequests() && NSUI::NSNotificationCenter::getInstance()->getPendingCount() == 0;
        quiet = idle ? quiet + 1 : 0;
    }
    const double seconds = secondsSince(start);
    tailMs += secondsSince(sent) * 1000.0;
    db->stop();
    db->release();
    endLoop();
    ok = imageRows(writable) == files && ok;
    removeRunFolder(writable);
    return seconds;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void BM_ReceiveBesideStorescp(benchmark::State& state)
{
    const int files = int(state.range(0));
    const int associations = int(state.range(1));
    const std::vector<std::string> folders = senderFolders(files, associations);
    if (folders.empty()) {
        state.SkipWithError("the CT files could not be made");
        return;
    }
    dcmSDK::setMsgCallback(&postReceived);
    dicomDB::setServerPort("0");
    std::vector<double> ours;
    std::vector<double> theirs;
    std::vector<double> theirsSynced;
    std::vector<double> floors;
    const FolderContents contents = contentsOf(folders);
    double synced = 0;
    double tailMs = 0;
    bool ok = true;
    for (auto _ : state) {
        // Interleaved, the order alternating, so that neither side always
        // meets the other's page cache and writeback.
        if (ours.size() % 2 == 0) {
            theirs.push_back(storescpSeconds(folders, synced, ok));
            theirsSynced.push_back(synced);
            ours.push_back(receiveSeconds(folders, files, tailMs, ok));
        } else {
            ours.push_back(receiveSeconds(folders, files, tailMs, ok));
            theirs.push_back(storescpSeconds(folders, synced, ok));
            theirsSynced.push_back(synced);
        }
        floors.push_back(floorSeconds(contents, ok));
        state.SetIterationTime(ours.back());
    }
    dcmSDK::setMsgCallback(nullptr);
    if (!ok) {
        state.SkipWithError("a send failed, or not every file was received and indexed");
    }
    state.counters["ours_s"] = median(ours);
    state.counters["storescp_s"] = median(theirs);
    // Our rate as a share of storescp's.
    state.counters["ratio"] = median(theirs) / median(ours);
    state.counters["storescp_synced_s"] = median(theirsSynced);
    state.counters["ratio_synced"] = median(theirsSynced) / median(ours);
    state.counters["tail_ms"] = tailMs / double(ours.size());
    state.counters["floor_s"] = median(floors);
    state.counters["ratio_floor"] = median(floors) / median(ours);
    report(state, files);
}

// 10,000 files in 100 series, indexed: the store the start's pass walks.
const std::string& indexedStore()
{
    static std::string store;
    if (!store.empty()) {
        return store;
    }
    const std::string writable = freshWritable("indexed");
    const std::string& folder = series(1, 64);
    std::string sample;
    for (const auto& entry : fs::directory_iterator(folder)) {
        sample = entry.path();
    }
    NSUI::NSDBUtil db;
    {
        freshLoop();
        dicomDB* service = dicomDB::create();
        service->retain();
        service->stop();
        service->release();
        endLoop();
    }
    db.open((writable + "lh/dicom/dicomDB").c_str());
    db.execute("begin");
    for (int s = 0; s < kIndexedSeries; ++s) {
        const std::string path = "P" + std::to_string(s) + "_x/1.9." + std::to_string(s) + "/1.9." +
                                 std::to_string(s) + ".1/";
        fs::create_directories(writable + "lh/dicom/" + path);
        db.execute("insert into patient(ID,name,patientIDHospital) values (?,?,?)", {s + 1, "P" + std::to_string(s), "ID"});
        db.execute("insert into study(ID,patientID,studyUID) values (?,?,?)", {s + 1, s + 1, "1.9." + std::to_string(s)});
        db.execute("insert into series(ID,studyID,seriesUID,path) values (?,?,?,?)",
                   {s + 1, s + 1, "1.9." + std::to_string(s) + ".1", path});
        for (int i = 0; i < kIndexedFiles / kIndexedSeries; ++i) {
            const std::string file = "1.9.9." + std::to_string(s) + "." + std::to_string(i);
            fs::create_hard_link(sample, writable + "lh/dicom/" + path + file);
            db.execute("insert into image(seriesID,imageUID,instanceID,file) values (?,?,?,?)",
                       {s + 1, file, std::to_string(i), file});
        }
    }
    db.execute("commit");
    db.close();
    store = writable;
    return store;
}

void BM_StartPassOverAnIndexedStore(benchmark::State& state)
{
    const std::string& writable = indexedStore();
    for (auto _ : state) {
        state.PauseTiming();
        setenv("GLENARCH_WRITABLE_PATH", writable.c_str(), 1);
        freshLoop();
        state.ResumeTiming();
        dicomDB* db = dicomDB::create();
        db->retain();
        while (db->hasPendingRequests()) {
            step();
        }
        state.PauseTiming();
        db->stop();
        db->release();
        endLoop();
        state.ResumeTiming();
    }
    report(state, kIndexedFiles);
}

// The baseline: one walk of the same tree, every entry looked at.
void BM_PlainWalkOfTheStore(benchmark::State& state)
{
    const std::string& writable = indexedStore();
    for (auto _ : state) {
        size_t entries = 0;
        for (const auto& entry : fs::recursive_directory_iterator(writable + "lh/dicom")) {
            entries += entry.is_regular_file() ? 1 : 0;
        }
        benchmark::DoNotOptimize(entries);
    }
    report(state, kIndexedFiles);
}

} // namespace

BENCHMARK(BM_ReceiveBesideStorescp)
    ->Args({2000, 1})
    ->Args({2000, 4})
    ->Args({5000, 1})
    ->Args({5000, 4})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();
BENCHMARK(BM_StartPassOverAnIndexedStore)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_PlainWalkOfTheStore)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
