/*
 * Runs a child process with stdout and stderr in one log file and keeps its exit code once reaped.
 * A positive _pid means a child still to be reaped; stop, finish and hasEnded all test it first,
 * so each may be called again after the end.
 */
#include "Peer.h"

#include "FileBytes.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace testing_support {

Peer::Peer(const std::vector<std::string>& argv, const std::string& logPath, const std::string& workDir)
    : _log(logPath)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Comes after the open, so that stderr joins stdout in the log.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> args = argv;
    if (!workDir.empty()) {
        // The shell gets workDir as $0 and argv as $@; exec keeps the pid, so signals reach the
        // program itself.
        args = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", workDir};
        args.insert(args.end(), argv.begin(), argv.end());
    }
    // These pointers lead into args, which must not change before the spawn.
    std::vector<char*> raw;
    for (std::string& arg : args) {
        raw.push_back(arg.data());
    }
    raw.push_back(nullptr);
    if (posix_spawnp(&_pid, raw[0], &actions, nullptr, raw.data(), environ) != 0) {
        _pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
}

void Peer::stop()
{
    if (_pid <= 0) {
        return;
    }
    ::kill(_pid, SIGTERM);
    finish();
}

int Peer::finish()
{
    if (_pid <= 0) {
        return _exit;
    }
    int status = 0;
    ::waitpid(_pid, &status, 0);
    // Once reaped, the pid may be given to another process.
    _pid = -1;
    _exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return _exit;
}

bool Peer::hasEnded()
{
    if (_pid <= 0) {
        return true;
    }
    int status = 0;
    if (::waitpid(_pid, &status, WNOHANG) == _pid) {
        _pid = -1;
        _exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    }
    return false;
}

std::string Peer::log() const
{
    return readFile(_log);
}

} // namespace testing_support
