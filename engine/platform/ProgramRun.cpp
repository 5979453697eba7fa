/*
 * Starts a program with its standard output on a pipe, reads that pipe to its end and only then
 * waits for the exit, since a program blocked on a full pipe would never finish.
 */
#include "ProgramRun.h"

#include "base/Console.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace cocos2d {

int runProgram(const std::vector<std::string>& arguments, std::string& output, std::atomic<pid_t>* child)
{
    output.clear();
    if (arguments.empty()) {
        return -1;
    }
    // posix_spawnp takes writable char pointers. argv points into these copies, so they must stay
    // unchanged until the program has started.
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (auto& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const char* program = copies.front().c_str();

    int pipeFds[2];
    // O_CLOEXEC keeps the pipe's own descriptors out of the started program; the dup2 copy on
    // standard output stays open.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        log("runProgram: cannot create a pipe for %s: %s", program, std::strerror(errno));
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    pid_t pid = 0;
    const int spawnError = ::posix_spawnp(&pid, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawnError != 0) {
        ::close(pipeFds[0]);
        log("runProgram: cannot start %s: %s", program, std::strerror(spawnError));
        return -1;
    }
    if (child != nullptr) {
        child->store(pid);
    }
    char buffer[4096];
    for (;;) {
        // This returns 0 only once every write end is closed, which is why the parent closed its
        // own above.
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof(buffer));
        if (got > 0) {
            output.append(buffer, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (child != nullptr) {
        child->store(0);
    }
    // A program killed by a signal has no exit code and gives -1.
    if (!WIFEXITED(status)) {
        log("runProgram: %s ended abnormally (status %d)", program, status);
        return -1;
    }
    return WEXITSTATUS(status);
}

} // namespace cocos2d
