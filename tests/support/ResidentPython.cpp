/*
 * Keeps one Python interpreter running and hands it scripts over a socket pair. run() holds the
 * mutex for the whole exchange: it starts the interpreter if there is none, writes the request,
 * and reads the exit code, the output's length and then the output. The loop in kServer does the
 * reverse at the other end. A broken exchange goes through stop(), which clears the channel and
 * the child so that the next run() starts afresh.
 */
#include "ResidentPython.h"
#include "SocketSend.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace testing_support {

namespace {

constexpr const char* kInterpreter = "/usr/bin/python3";
// The interpreter's end of the socket pair. Its stdin is /dev/null and its
// stdout goes to the test's stderr, so that programs a script starts can
// neither read the requests nor write into the replies.
constexpr int kChannelFd = 3;

// A request is NUL-terminated fields: their count, the folder to run in, the
// script, its arguments. A reply is "CODE\0LENGTH\0" and LENGTH bytes of
// output.
constexpr const char* kServer = R"PY(
import io, os, runpy, sys, traceback
os.set_inheritable(3, False)
channel = os.fdopen(3, 'r+b', buffering=0)
pending = bytearray()
def field():
    global pending
    while True:
        end = pending.find(b'\0')
        if end >= 0:
            value = bytes(pending[:end])
            del pending[:end + 1]
            return value.decode('utf-8', 'surrogateescape')
        chunk = channel.read(65536)
        if not chunk:
            sys.exit(0)
        pending += chunk
base_path = list(sys.path)
while True:
    count = int(field())
    folder, script, *args = [field() for _ in range(count)]
    out = io.BytesIO()
    text = io.TextIOWrapper(out, encoding='utf-8', errors='surrogateescape', write_through=True)
    saved = sys.argv, sys.stdout, sys.stderr
    sys.argv = [script] + args
    sys.path[:] = [os.path.dirname(os.path.abspath(script))] + base_path
    sys.stdout = sys.stderr = text
    code = 0
    try:
        os.chdir(folder)
        runpy.run_path(script, run_name='__main__')
    except SystemExit as e:
        if e.code is None:
            code = 0
        elif isinstance(e.code, int):
            code = e.code
        else:
            print(e.code, file=text)
            code = 1
    except BaseException:
        traceback.print_exc(file=text)
        code = 1
    finally:
        sys.argv, sys.stdout, sys.stderr = saved
        text.flush()
    reply = memoryview(b'%d\0%d\0' % (code, len(out.getvalue())) + out.getvalue())
    while reply:
        reply = reply[channel.write(reply):]
)PY";

// Reads up to and without the next NUL.
bool readField(int fd, std::string& field)
{
    field.clear();
    for (;;) {
        // One byte at a time, so nothing beyond the NUL is consumed: the next field or the output
        // starts right there.
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        if (c == '\0') {
            return true;
        }
        field.push_back(c);
    }
}

// Used for the output, which may itself contain NULs and so is delimited by its length; a length
// of 0 succeeds at once.
bool readExactly(int fd, std::string& data, size_t length)
{
    data.resize(length);
    size_t got = 0;
    while (got < length) {
        const ssize_t n = ::read(fd, &data[got], length - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

ResidentPython& ResidentPython::getInstance()
{
    static ResidentPython instance;
    return instance;
}

ResidentPython::~ResidentPython()
{
    stop();
}

// Called by run() with _mutex held. The members are set only on success, so after a failure the
// next run() tries again.
bool ResidentPython::start(std::string& error)
{
    int pair[2] = {-1, -1};
    // Close-on-exec keeps our end out of child processes; a copy held there would keep the channel
    // open after stop() and the interpreter would never see its end.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        error = std::string("socketpair for ") + kInterpreter + ": " + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    // The duplicate on kChannelFd lacks close-on-exec and so survives into the interpreter.
    posix_spawn_file_actions_adddup2(&actions, pair[1], kChannelFd);
    const char* argv[] = {kInterpreter, "-c", kServer, nullptr};
    pid_t pid = -1;
    // posix_spawn returns the error number itself, so the message is made from failed and not from
    // errno.
    const int failed =
        posix_spawn(&pid, kInterpreter, &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    if (failed != 0) {
        ::close(pair[0]);
        error = std::string("cannot start ") + kInterpreter + ": " + std::strerror(failed);
        return false;
    }
    _child = pid;
    _channel = pair[0];
    return true;
}

// The channel must close before the wait: an interpreter still waiting for a request would not
// exit, and waitpid would block forever.
void ResidentPython::stop()
{
    if (_channel >= 0) {
        // End of the requests: the interpreter leaves its loop.
        ::close(_channel);
        _channel = -1;
    }
    if (_child > 0) {
        ::waitpid(_child, nullptr, 0);
        _child = -1;
    }
}

ScriptRun ResidentPython::run(const std::string& script, const std::vector<std::string>& arguments)
{
    std::lock_guard<std::mutex> lock(_mutex);
    ScriptRun result;
    // On failure the reason is already in result.output and exitCode stays -1.
    if (_channel < 0 && !start(result.output)) {
        return result;
    }
    std::error_code ignored;
    // The count covers the folder and the script too: one argument "a" gives "3", the folder, the
    // script and "a", each ended by a NUL. No field may contain a NUL itself. The folder is sent
    // with each request because the test may have changed it since the last.
    std::string request = std::to_string(arguments.size() + 2) + '\0' +
                          std::filesystem::current_path(ignored).string() + '\0' + script + '\0';
    for (const std::string& argument : arguments) {
        request += argument + '\0';
    }
    std::string code;
    std::string length;
    // The order matters: length is converted only once its field has been read in full.
    if (!sendAll(_channel, request) || !readField(_channel, code) || !readField(_channel, length) ||
        !readExactly(_channel, result.output, std::stoul(length))) {
        // Replaces any partial output that readExactly left there.
        result.output = std::string(kInterpreter) + " ended while it ran " + script;
        stop();
        return result;
    }
    result.exitCode = std::stoi(code);
    return result;
}

} // namespace testing_support
