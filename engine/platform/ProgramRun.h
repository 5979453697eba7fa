// ProgramRun: runs a desktop helper program (zenity, xdg-email, xdg-mime)
// without a shell, reads what it prints and waits for it. Free functions
// without shared state: any thread; the calling thread waits.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include <sys/types.h>

namespace cocos2d {

// Runs argv[0] (looked up on PATH) with argv, its standard output read into
// output. Returns its exit code, or -1 (and a log line naming the program
// and the reason) when it cannot start or does not end normally. child, when
// given, holds the program's pid while it runs and 0 after, so that another
// thread can end it.
int runProgram(const std::vector<std::string>& argv, std::string& output, std::atomic<pid_t>* child = nullptr);

} // namespace cocos2d
