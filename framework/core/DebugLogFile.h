// DebugLogFile: the program's debug log on disk. Installed as debugLog's
// hook, it appends each line with the local time and the calling thread's
// name to one file, flushed at once (a crash loses nothing written), and
// rotates it once it passes a size: the full file becomes "<name>.1", the
// one before that goes, so two files are kept.
//
// Owner: the application, from launch (install) to the end of its exit
// (uninstall); tests keep their own hooks and install it only to test it.
// Threads: install and uninstall on the main loop; the hook runs on any
// thread, one line at a time (debugLog serialises its hook).
#pragma once

#include <cstddef>
#include <string>

namespace NSUI {

class DebugLogFile
{
public:
    static constexpr size_t kRotateBytes = 10 * 1024 * 1024;

    // Opens (appending to) path, making its folder, and sets the hook.
    // False, with the hook left as it was, when the file cannot be opened.
    static bool install(const std::string& path, size_t rotateBytes = kRotateBytes);
    // Clears the hook and closes the file.
    static void uninstall();

    // One line as written: "YYYY-MM-DD hh:mm:ss.mmm [thread] text".
    static std::string formatLine(const std::string& text);
};

} // namespace NSUI
