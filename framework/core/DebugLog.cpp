#include "DebugLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace NSUI {

namespace {

// Guards the hook; held while it runs so a hook never sees two lines at once.
std::mutex& hookMutex()
{
    static std::mutex m;
    return m;
}

// Leaked on purpose: detached threads may still report after static destruction.
DebugLogHook& hookSlot()
{
    static auto* hook = new DebugLogHook();
    return *hook;
}

} // namespace

void debugLog(const char* format, ...)
{
    {
        std::lock_guard<std::mutex> lock(hookMutex());
        if (!hookSlot()) {
            return; // silent by default: skip the formatting work too
        }
    }
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line;
    if (length > 0) {
        std::vector<char> buffer(static_cast<size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        line.assign(buffer.data(), static_cast<size_t>(length));
    }
    va_end(args);
    while (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }

    std::lock_guard<std::mutex> lock(hookMutex());
    if (hookSlot()) {
        hookSlot()(line);
    }
}

DebugLogHook setDebugLogHook(DebugLogHook hook)
{
    std::lock_guard<std::mutex> lock(hookMutex());
    DebugLogHook previous = std::move(hookSlot());
    hookSlot() = std::move(hook);
    return previous;
}

} // namespace NSUI
