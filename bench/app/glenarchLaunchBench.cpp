// The first frame of the program as a user starts it: the built glenarch on
// an Xvfb of its own (1600x900x24, as scripts/run starts it), timed from the
// exec to the line "lifecycle: first frame drawn" on its stderr; beside it
// the floor, a bare SDL2 program that opens a window of the same size with
// the same GL context and presents one cleared frame (bareGlWindow).
//
// "launch:0" starts with an empty writable folder (the first launch creates
// the databases and unpacks the example study); "launch:1" with a folder an
// earlier launch left (every later launch). The counters say when the launch
// steps began: the window made (step 4), the first scene made (step 14) and
// the last step (18), in ms from the exec; and the main thread's processor
// time to the first frame (main_cpu_ms) and the first frame's time less the
// main thread's waits for a processor (less_wait_ms).
//
// glenarch's marker is logged by the scheduler of the frame after the first
// one, so it trails the first frame's swap by what is left of a 1/60 s frame
// interval; the bare program writes its marker right after the swap.
//
// Every repetition starts a new X server and a new process, so run it with
// repetitions and interleaving, inside a private network namespace (the
// program sweeps its subnets at launch):
//   unshare -n -- env GLENARCH_PRIVATE_NETNS=1 sh -c 'ip link set lo up && exec
//     build/bench/bench_app_glenarchLaunchBench --benchmark_repetitions=10
//     --benchmark_enable_random_interleaving=true'
// (one command line).
// SDL_AUDIODRIVER is passed on as it is set (unset: SDL probes the sound
// devices, as on a user's machine).
//
// BM_FirstRowsGlenarch: from the exec to the line "lifecycle: first rows
// drawn" (the frame after the patient list first holds rows). "library:0"
// starts with the folder an earlier launch left (the example study alone:
// one patient, 24 images); "library:1" with the writable folder that
// GLENARCH_BENCH_LIBRARY names (skipped when it is unset or holds no store),
// a large library kept between runs. To make one of 100,000 images (2,000
// patients, 10,000 series of 10 files): write the files with any generator of
// small DICOM files into a source folder, start the program once with the
// library as its writable folder (GLENARCH_WRITABLE_PATH) and send them to it
// with four storescu +sd +r at once (TCP_NODELAY=1 set); the next launches
// find them indexed.
//
// At rest: the same programs left showing their first screen (glenarch: the
// patient list of a later launch, with the example study) for kSettleSeconds,
// then the share of one core the whole process uses over kRestSeconds, from
// /proc/PID/stat (user + system ticks); the bare program waits for events.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWaitMs = 30000;
constexpr int kSettleSeconds = 30;
constexpr int kRestSeconds = 30;
constexpr const char* kScreen = "1600x900x24";

double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The environment, less the names in `drop`, plus `extra`.
std::vector<std::string> environmentWith(const std::vector<std::string>& extra, const std::vector<std::string>& drop)
{
    std::vector<std::string> out;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool dropped = false;
        for (const std::string& d : drop) dropped = dropped || d == name;
        for (const std::string& x : extra) dropped = dropped || x.compare(0, name.size() + 1, name + "=") == 0;
        if (!dropped) out.push_back(entry);
    }
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

// fork + exec with the given environment; the child's stderr (and stdout)
// into outFd's write end when outFd is given, else /dev/null. -1 on failure.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int* outFd,
            const std::vector<int>& keepFds = {})
{
    int fds[2] = {-1, -1};
    if (outFd != nullptr && pipe2(fds, O_CLOEXEC) != 0) return -1;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int sink = outFd != nullptr ? fds[1] : open("/dev/null", O_WRONLY);
        dup2(sink, STDOUT_FILENO);
        dup2(sink, STDERR_FILENO);
        for (int fd : keepFds) fcntl(fd, F_SETFD, 0);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    if (outFd != nullptr) {
        close(fds[1]);
        if (pid < 0) {
            close(fds[0]);
            return -1;
        }
        *outFd = fds[0];
    }
    return pid;
}

void stop(pid_t pid)
{
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        usleep(2000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// An Xvfb of its own on the first free display; stopped by the destructor.
class XServer
{
public:
    XServer()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        _pid = spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", kScreen, "-nolisten",
                      "tcp", "-noreset"},
                     environmentWith({}, {}), nullptr, {fds[1]});
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
        while (_pid > 0 && Clock::now() < deadline && number.find('\n') == std::string::npos) {
            if (poll(&p, 1, 100) > 0) {
                char c = 0;
                if (read(fds[0], &c, 1) != 1) break;
                number.push_back(c);
            }
        }
        close(fds[0]);
        if (!number.empty() && number.back() == '\n') {
            number.pop_back();
            display = ":" + number;
        }
    }
    ~XServer() { stop(_pid); }
    std::string display;

private:
    pid_t _pid = -1;
};

// ms from the exec to each marker's first line; -1 for one not seen. At the
// last marker, the main thread's time on a processor and its time waiting
// for one (the run queue, from the kernel's schedstat): on a shared machine
// the wall time less that wait is what an idle machine would show.
struct Launch
{
    std::vector<double> at;
    double mainCpuMs = 0;
    double mainRunQueueMs = 0;
    double restCoreShare = 0; // filled by measureRest
    bool ok = false;
};

void readSchedstat(pid_t pid, Launch& result)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat";
    if (FILE* file = std::fopen(path.c_str(), "r")) {
        unsigned long long cpu = 0, wait = 0;
        if (std::fscanf(file, "%llu %llu", &cpu, &wait) == 2) {
            result.mainCpuMs = double(cpu) / 1e6;
            result.mainRunQueueMs = double(wait) / 1e6;
        }
        std::fclose(file);
    }
}

// User plus system ticks of the whole process; -1 when unreadable.
long long processTicks(pid_t pid)
{
    const std::string text = [&pid] {
        std::string all;
        if (FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r")) {
            char buffer[1024];
            const size_t n = std::fread(buffer, 1, sizeof(buffer) - 1, file);
            all.assign(buffer, n);
            std::fclose(file);
        }
        return all;
    }();
    // Fields 14 and 15, counted after the command name's closing parenthesis.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    unsigned long long utime = 0, stime = 0;
    if (std::sscanf(text.c_str() + close + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime,
                    &stime) != 2) {
        return -1;
    }
    return static_cast<long long>(utime + stime);
}

// Leaves the program alone for kSettleSeconds, then measures its share of a
// core over kRestSeconds.
void measureRest(pid_t pid, Launch& result)
{
    std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
    const long long before = processTicks(pid);
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(kRestSeconds));
    const long long after = processTicks(pid);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (before < 0 || after < 0) {
        result.ok = false;
        return;
    }
    result.restCoreShare = double(after - before) / double(sysconf(_SC_CLK_TCK)) / seconds;
}

// Starts argv, reads its output until the last marker (or the time-out),
// runs whileRunning when given, then stops it.
Launch launch(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              const std::vector<std::string>& markers,
              const std::function<void(pid_t, Launch&)>& whileRunning = nullptr)
{
    Launch result;
    result.at.assign(markers.size(), -1.0);
    int out = -1;
    const Clock::time_point start = Clock::now();
    const pid_t pid = spawn(argv, env, &out);
    if (pid <= 0) return result;
    std::string pending;
    pollfd p{out, POLLIN, 0};
    const auto deadline = start + std::chrono::milliseconds(kWaitMs);
    while (result.at.back() < 0 && Clock::now() < deadline) {
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(out, buffer, sizeof(buffer));
        const Clock::time_point now = Clock::now();
        if (n <= 0) break;
        pending.append(buffer, size_t(n));
        size_t newline;
        while ((newline = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, newline);
            pending.erase(0, newline + 1);
            for (size_t m = 0; m < markers.size(); ++m) {
                if (result.at[m] < 0 && line.find(markers[m]) != std::string::npos) result.at[m] = msBetween(start, now);
            }
        }
    }
    result.ok = result.at.back() >= 0;
    if (result.ok) readSchedstat(pid, result);
    if (result.ok && whileRunning) whileRunning(pid, result);
    stop(pid);
    close(out);
    return result;
}

bool inPrivateNamespace()
{
    const char* value = std::getenv("GLENARCH_PRIVATE_NETNS");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// A writable folder that one launch has already used, for the later launches.
struct LaterFolder
{
    std::string root;
    bool ok = false;
    LaterFolder()
    {
        char pattern[] = "/tmp/glenarch-launch-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        root = pattern;
    }
    ~LaterFolder()
    {
        std::error_code ignored;
        if (!root.empty()) fs::remove_all(root, ignored);
    }
};

std::vector<std::string> glenarchEnvironment(const std::string& display, const std::string& writable)
{
    // Nothing listens on port 1: the online service's requests fail at once.
    return environmentWith({"DISPLAY=" + display, "GLENARCH_WRITABLE_PATH=" + writable,
                            "GLENARCH_SERVICE_URL=http://127.0.0.1:1/", "GLENARCH_TRACE_LIFECYCLE=1"},
                           {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY"});
}

const std::vector<std::string> kGlenarchMarkers = {"lifecycle: launch step 4", "lifecycle: launch step 14",
                                                   "lifecycle: launch step 18", "lifecycle: first frame drawn"};

void firstFrame(benchmark::State& state, const std::string& program, LaterFolder& kept)
{
    if (!inPrivateNamespace()) {
        return state.SkipWithError("run inside a private network namespace (GLENARCH_PRIVATE_NETNS=1)");
    }
    const bool later = state.range(0) != 0;
    if (later && !kept.ok) {
        XServer x;
        kept.ok = !x.display.empty() &&
                  launch({program}, glenarchEnvironment(x.display, kept.root + "/"), kGlenarchMarkers).ok;
        if (!kept.ok) return state.SkipWithError("the launch that prepares the writable folder drew no frame");
    }
    std::vector<double> sums(kGlenarchMarkers.size() + 2, 0.0);
    for (auto _ : state) {
        XServer x;
        if (x.display.empty()) return state.SkipWithError("Xvfb did not start");
        std::string folder = kept.root + "/";
        std::string fresh;
        if (!later) {
            char pattern[] = "/tmp/glenarch-launch-bench-XXXXXX";
            if (mkdtemp(pattern) == nullptr) return state.SkipWithError("no temporary folder");
            fresh = pattern;
            folder = fresh + "/";
        }
        const Launch run = launch({program}, glenarchEnvironment(x.display, folder), kGlenarchMarkers);
        if (!fresh.empty()) {
            std::error_code ignored;
            fs::remove_all(fresh, ignored);
        }
        if (!run.ok) return state.SkipWithError("glenarch drew no first frame");
        state.SetIterationTime(run.at.back() / 1e3);
        for (size_t m = 0; m < run.at.size(); ++m) sums[m] += run.at[m];
        sums[run.at.size()] += run.mainCpuMs;
        sums[run.at.size() + 1] += run.at.back() - run.mainRunQueueMs;
    }
    const double n = double(state.iterations());
    state.counters["window_ms"] = sums[0] / n;
    state.counters["scene_ms"] = sums[1] / n;
    state.counters["step18_ms"] = sums[2] / n;
    state.counters["main_cpu_ms"] = sums[4] / n;
    state.counters["less_wait_ms"] = sums[5] / n;
}

void BM_FirstFrameGlenarch(benchmark::State& state)
{
    static LaterFolder kept;
    firstFrame(state, GLENARCH_PROGRAM, kept);
}

// Another build of the program beside this one (a before and an after in one
// interleaved run): GLENARCH_BENCH_OTHER_PROGRAM names it. It must lie in a
// build's app folder, where its resources are.
[[maybe_unused]] const bool kOtherRegistered = [] {
    const char* other = std::getenv("GLENARCH_BENCH_OTHER_PROGRAM");
    if (other == nullptr || *other == '\0') return false;
    const std::string program = other;
    benchmark::RegisterBenchmark("BM_FirstFrameOtherBuild",
                                 [program](benchmark::State& state) {
                                     static LaterFolder kept;
                                     firstFrame(state, program, kept);
                                 })
        ->ArgName("launch")
        ->Arg(0)
        ->Arg(1)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    return true;
}();

const std::vector<std::string> kRowsMarkers = {"lifecycle: first frame drawn", "lifecycle: first rows drawn"};

void BM_FirstRowsGlenarch(benchmark::State& state)
{
    if (!inPrivateNamespace()) {
        return state.SkipWithError("run inside a private network namespace (GLENARCH_PRIVATE_NETNS=1)");
    }
    static LaterFolder kept;
    std::string folder;
    if (state.range(0) == 0) {
        if (!kept.ok) {
            XServer x;
            kept.ok = !x.display.empty() &&
                      launch({GLENARCH_PROGRAM}, glenarchEnvironment(x.display, kept.root + "/"), kRowsMarkers).ok;
            if (!kept.ok) return state.SkipWithError("the launch that prepares the small library drew no rows");
        }
        folder = kept.root + "/";
    } else {
        const char* library = std::getenv("GLENARCH_BENCH_LIBRARY");
        if (library == nullptr || !fs::exists(std::string(library) + "/lh/dicom/dicomDB")) {
            return state.SkipWithError("GLENARCH_BENCH_LIBRARY names no library (a writable folder with a store)");
        }
        folder = std::string(library) + "/";
    }
    double firstFrame = 0;
    double cpu = 0;
    for (auto _ : state) {
        XServer x;
        if (x.display.empty()) return state.SkipWithError("Xvfb did not start");
        const Launch run = launch({GLENARCH_PROGRAM}, glenarchEnvironment(x.display, folder), kRowsMarkers);
        if (!run.ok) return state.SkipWithError("glenarch drew no rows");
        state.SetIterationTime(run.at.back() / 1e3);
        firstFrame += run.at[0];
        cpu += run.mainCpuMs;
    }
    state.counters["first_frame_ms"] = firstFrame / double(state.iterations());
    state.counters["main_cpu_ms"] = cpu / double(state.iterations());
}

void BM_FirstFrameBaselineBareSdlGl(benchmark::State& state)
{
    if (!inPrivateNamespace()) {
        return state.SkipWithError("run inside a private network namespace (GLENARCH_PRIVATE_NETNS=1)");
    }
    double cpu = 0;
    double lessWait = 0;
    for (auto _ : state) {
        XServer x;
        if (x.display.empty()) return state.SkipWithError("Xvfb did not start");
        const Launch run = launch({BARE_GL_WINDOW_PROGRAM},
                                  environmentWith({"DISPLAY=" + x.display}, {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY"}),
                                  {"first frame drawn"});
        if (!run.ok) return state.SkipWithError("the bare SDL program drew no frame");
        state.SetIterationTime(run.at.back() / 1e3);
        cpu += run.mainCpuMs;
        lessWait += run.at.back() - run.mainRunQueueMs;
    }
    state.counters["main_cpu_ms"] = cpu / double(state.iterations());
    state.counters["less_wait_ms"] = lessWait / double(state.iterations());
}

void restOf(benchmark::State& state, const std::string& program, LaterFolder& kept)
{
    if (!inPrivateNamespace()) {
        return state.SkipWithError("run inside a private network namespace (GLENARCH_PRIVATE_NETNS=1)");
    }
    if (!kept.ok) {
        XServer x;
        kept.ok = !x.display.empty() &&
                  launch({program}, glenarchEnvironment(x.display, kept.root + "/"), kGlenarchMarkers).ok;
        if (!kept.ok) return state.SkipWithError("the launch that prepares the writable folder drew no frame");
    }
    double share = 0;
    for (auto _ : state) {
        XServer x;
        if (x.display.empty()) return state.SkipWithError("Xvfb did not start");
        const Launch run =
            launch({program}, glenarchEnvironment(x.display, kept.root + "/"), kGlenarchMarkers, measureRest);
        if (!run.ok) return state.SkipWithError("glenarch drew no first frame, or its ticks could not be read");
        state.SetIterationTime(kRestSeconds);
        share += run.restCoreShare;
    }
    state.counters["core_percent"] = 100.0 * share / double(state.iterations());
}

void BM_RestGlenarch(benchmark::State& state)
{
    static LaterFolder kept;
    restOf(state, GLENARCH_PROGRAM, kept);
}

[[maybe_unused]] const bool kOtherRestRegistered = [] {
    const char* other = std::getenv("GLENARCH_BENCH_OTHER_PROGRAM");
    if (other == nullptr || *other == '\0') return false;
    const std::string program = other;
    benchmark::RegisterBenchmark("BM_RestOtherBuild",
                                 [program](benchmark::State& state) {
                                     static LaterFolder kept;
                                     restOf(state, program, kept);
                                 })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    return true;
}();

void BM_RestBaselineBareSdlGl(benchmark::State& state)
{
    if (!inPrivateNamespace()) {
        return state.SkipWithError("run inside a private network namespace (GLENARCH_PRIVATE_NETNS=1)");
    }
    double share = 0;
    for (auto _ : state) {
        XServer x;
        if (x.display.empty()) return state.SkipWithError("Xvfb did not start");
        const Launch run = launch({BARE_GL_WINDOW_PROGRAM},
                                  environmentWith({"DISPLAY=" + x.display}, {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY"}),
                                  {"first frame drawn"}, measureRest);
        if (!run.ok) return state.SkipWithError("the bare SDL program drew no frame");
        state.SetIterationTime(kRestSeconds);
        share += run.restCoreShare;
    }
    state.counters["core_percent"] = 100.0 * share / double(state.iterations());
}

BENCHMARK(BM_FirstFrameGlenarch)
    ->ArgName("launch")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstRowsGlenarch)
    ->ArgName("library")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstFrameBaselineBareSdlGl)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestGlenarch)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RestBaselineBareSdlGl)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
