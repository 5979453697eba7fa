// debugLog(): the framework's own diagnostic sink for failure texts that are
// not meant for the engine's log. It writes nothing unless a hook is set; tests
// set one to read what was reported. Any thread may call both functions.
#pragma once

#include <functional>
#include <string>

namespace NSUI {

void debugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The hook receives each line without a trailing newline. An empty function
// silences the sink again. Returns the previous hook.
using DebugLogHook = std::function<void(const std::string&)>;
DebugLogHook setDebugLogHook(DebugLogHook hook);

} // namespace NSUI
