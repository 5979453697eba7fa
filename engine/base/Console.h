// log(): the engine's diagnostic output. Lines go to stderr unless a hook is
// set; tests set a hook to read what was logged. Any thread may call it.
#pragma once

#include <cstdarg>
#include <functional>
#include <string>

namespace cocos2d {

void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One printf-style line, whole (no length limit), without trailing newlines:
// the formatting shared by log() and the other diagnostic sinks.
std::string formatLogLine(const char* format, va_list args);

// The hook receives each line without its trailing newline. An empty function
// restores stderr. Returns the previous hook.
using LogHook = std::function<void(const std::string&)>;
LogHook setLogHook(LogHook hook);

} // namespace cocos2d
