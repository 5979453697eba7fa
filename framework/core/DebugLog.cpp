#include "DebugLog.h"

#include "base/Console.h"

#include <cstdarg>
#include <mutex>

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
    const std::string line = cocos2d::formatLogLine(format, args);
    va_end(args);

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
