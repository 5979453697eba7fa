/*
 * Keeps the debug log in a file that rotates by size. install opens the file and hands debugLog a
 * hook that shares ownership of the state; each reported line then passes through write, which
 * formats it, rotates if needed and flushes. The state lives until both the hook and installed()
 * have let go of it.
 */
#include "DebugLogFile.h"

#include "DebugLog.h"

#include <pthread.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>

namespace NSUI {

namespace {

// debugLog holds its mutex while the hook runs, so no member reached from write may call debugLog:
// the same thread would lock that mutex twice.
struct LogFileState
{
    std::string path;
    size_t rotateBytes = DebugLogFile::kRotateBytes;
    FILE* file = nullptr;
    size_t size = 0;

    ~LogFileState()
    {
        if (file != nullptr) {
            std::fclose(file);
        }
    }

    bool open()
    {
        file = std::fopen(path.c_str(), "ae");
        if (file == nullptr) {
            return false;
        }
        struct stat info {};
        // An existing log counts towards the limit from the start; afterwards write keeps the
        // count itself.
        size = ::fstat(fileno(file), &info) == 0 ? static_cast<size_t>(info.st_size) : 0;
        return true;
    }

    // Called by debugLog under its own lock: one line at a time.
    void write(const std::string& text)
    {
        const std::string line = DebugLogFile::formatLine(text) + "\n";
        // With a limit of 100, a file of 90 bytes rotates before a 20-byte line. An empty file
        // never rotates, so a line longer than the limit is still written whole.
        if (file != nullptr && size > 0 && size + line.size() > rotateBytes) {
            std::fclose(file);
            file = nullptr;
            std::rename(path.c_str(), (path + ".1").c_str());
            open();
        }
        if (file == nullptr) {
            return;
        }
        std::fwrite(line.data(), 1, line.size(), file);
        std::fflush(file);
        size += line.size();
    }
};

// Main loop only: the state the installed hook holds.
std::shared_ptr<LogFileState>& installed()
{
    static std::shared_ptr<LogFileState> state;
    return state;
}

} // namespace

std::string DebugLogFile::formatLine(const std::string& text)
{
    timeval now {};
    ::gettimeofday(&now, nullptr);
    std::tm local {};
    const time_t seconds = now.tv_sec;
    ::localtime_r(&seconds, &local);
    char stamp[40];
    // Microseconds are cut, not rounded: 45678 gives ".045".
    std::snprintf(stamp, sizeof(stamp), "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_usec / 1000));
    char thread[32] = {};
    if (::pthread_getname_np(::pthread_self(), thread, sizeof(thread)) != 0 || thread[0] == '\0') {
        std::snprintf(thread, sizeof(thread), "?");
    }
    return std::string(stamp) + " [" + thread + "] " + text;
}

bool DebugLogFile::install(const std::string& path, size_t rotateBytes)
{
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    auto state = std::make_shared<LogFileState>();
    state->path = path;
    state->rotateBytes = rotateBytes > 0 ? rotateBytes : kRotateBytes;
    if (!state->open()) {
        return false;
    }
    // Reached only once the file is open, so a failed install leaves an earlier log running.
    installed() = state;
    setDebugLogHook([state](const std::string& line) { state->write(line); });
    return true;
}

void DebugLogFile::uninstall()
{
    // Without this return, a hook set by someone else would be cleared although no log file was
    // installed.
    if (!installed()) {
        return;
    }
    // The hook holds the state too: it closes when the last line is out.
    setDebugLogHook(nullptr);
    installed().reset();
}

} // namespace NSUI
