/*
 * Formats a message into one string, then passes it under a mutex to the installed hook, or to
 * stderr when there is none.
 */
#include "Console.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace cocos2d {

namespace {

// Guards the hook; held while it runs so a hook never sees two lines at once.
std::mutex& hookMutex()
{
    static std::mutex m;
    return m;
}
LogHook& hookSlot()
{
    // Never deleted, so that logging from static destructors at exit still finds a valid hook.
    static auto* hook = new LogHook();
    return *hook;
}

} // namespace

std::string formatLogLine(const char* format, va_list args)
{
    va_list copy;
    // The first vsnprintf, which measures the length, uses up its argument list; the second needs
    // args untouched.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line;
    if (length > 0) {
        std::vector<char> buffer(static_cast<size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        line.assign(buffer.data(), static_cast<size_t>(length));
    }
    while (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    return line;
}

void log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string line = formatLogLine(format, args);
    va_end(args);

    std::lock_guard<std::mutex> lock(hookMutex());
    if (hookSlot()) {
        // The mutex is held and not recursive, so a hook must not call log() or setLogHook().
        hookSlot()(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

LogHook setLogHook(LogHook hook)
{
    std::lock_guard<std::mutex> lock(hookMutex());
    LogHook previous = std::move(hookSlot());
    hookSlot() = std::move(hook);
    return previous;
}

} // namespace cocos2d
