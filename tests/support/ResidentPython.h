// ResidentPython: runs the tests' Python scripts (tools/*.py and the tests'
// own) in one /usr/bin/python3 kept for the whole test program, instead of a
// new interpreter a script. A start with numpy and pydicom costs about 0.4 s
// of a core, most of it in the kernel; a program that makes thirty series
// paid that thirty times.
//
// A run behaves as "/usr/bin/python3 SCRIPT ARGS..." started in the test's
// current folder would: its own argv, the script's folder first on sys.path,
// a fresh module namespace (runpy), sys.exit() giving the exit code. What the
// script prints (stdout and stderr together) comes back with the code.
// Modules a script imported stay imported for the next one: a script that
// changes a module's settings must put them back. A script that ends the
// interpreter itself (os._exit, a crash) fails its run; the next run starts a
// new interpreter.
//
// Any thread; one script runs at a time.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>
#include <vector>

namespace testing_support {

struct ScriptRun
{
    int exitCode = -1; // -1: the interpreter could not run it (output says why)
    std::string output;

    bool succeeded() const { return exitCode == 0; }
};

class ResidentPython
{
public:
    // The program's interpreter, started at its first run and ended with the
    // program.
    static ResidentPython& getInstance();

    ScriptRun run(const std::string& script, const std::vector<std::string>& arguments);

    ResidentPython(const ResidentPython&) = delete;
    ResidentPython& operator=(const ResidentPython&) = delete;

private:
    ResidentPython() = default;
    ~ResidentPython();

    bool start(std::string& error);
    void stop();

    std::mutex _mutex; // guards _child and _channel: one script at a time
    pid_t _child = -1;
    int _channel = -1; // our end of the socket pair: requests out, replies in
};

} // namespace testing_support
