/*
 * Starts child processes, waits for them with a time limit, stops them and reads back text files
 * such as their logs. The pid from spawnChild() goes to waitForChild() or stopChild(), which
 * collect the exit status.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// Keeps the '=', so "PATH=/bin" gives "PATH=" and cannot be mistaken for a longer name.
std::string variableName(const std::string& entry)
{
    return entry.substr(0, entry.find('=') + 1);
}

} // namespace

// The first argument must be a path to the program, since posix_spawn does not search PATH.
// Returns -1 on failure.
pid_t spawnChild(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment,
                 const std::string& logPath)
{
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment(extraEnvironment);
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        bool replaced = false;
        for (const std::string& extra : extraEnvironment) {
            replaced = replaced || variableName(entry) == variableName(extra);
        }
        if (!replaced) environment.push_back(entry);
    }
    std::vector<char*> envp;
    // Pointers are taken only once the list is complete, because growing it could move the
    // strings.
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!logPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Must follow the open, so that both streams share one file offset.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    pid_t pid = -1;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// Polls every 10 ms and returns -1 on timeout. Death by signal 9 gives 128 + 9 = 137.
int waitForChild(pid_t pid, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

void stopChild(pid_t pid)
{
    // kill() with 0 or -1 would signal a whole group of processes, and -1 is what a failed
    // spawnChild() returns.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (waitForChild(pid, 5000) < 0) {
        kill(pid, SIGKILL);
        // Reaps the killed child so no zombie remains.
        waitpid(pid, nullptr, 0);
    }
}

std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace testing_support
