// log(): the engine's diagnostic output. Lines go to stderr unless a hook is
// set; tests set a hook to read what was logged. Any thread may call it.
#pragma once

#include <functional>
#include <string>

namespace cocos2d {

void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The hook receives each line without its trailing newline. An empty function
// restores stderr. Returns the previous hook.
using LogHook = std::function<void(const std::string&)>;
LogHook setLogHook(LogHook hook);

} // namespace cocos2d
