// DicomTestFolder: a temporary folder for the reader and scanner tests, with
// the writable path pointed into it, and the tools that fill it with DICOM
// files: tools/make_ct_series.py, tools/make_multiframe.py, DCMTK's dcmodify
// and small cases written by a Python script given as text. Main test thread.
#pragma once

#include "ScopedEnvironment.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace dicomtest {

inline std::string pydicomFile(const std::string& name)
{
    return "/usr/lib/python3/dist-packages/pydicom/data/test_files/" + name;
}

// Runs a shell command quietly; true when it exited with 0.
inline bool run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

class DicomTestFolder
{
public:
    DicomTestFolder()
    {
        char pattern[] = "/tmp/glenarch-i2-XXXXXX";
        const char* made = mkdtemp(pattern);
        _root = made != nullptr ? made : "";
        _writable = _root + "/writable/";
        std::filesystem::create_directories(_writable);
        _environment.set("GLENARCH_WRITABLE_PATH", _writable.c_str());
    }
    ~DicomTestFolder()
    {
        std::error_code ignored;
        if (!_root.empty()) {
            std::filesystem::remove_all(_root, ignored);
        }
    }
    DicomTestFolder(const DicomTestFolder&) = delete;
    DicomTestFolder& operator=(const DicomTestFolder&) = delete;

    const std::string& root() const { return _root; }
    // Ends with "/"; the engine's writable path for the test's life.
    const std::string& writable() const { return _writable; }
    std::string path(const std::string& name) const { return _root + "/" + name; }

    bool makeCtSeries(const std::string& dir, int slices, int size, const std::string& orient = "axial") const
    {
        return run("/usr/bin/python3 " + quote(testing_support::sourceDir() + "/tools/make_ct_series.py") + " " +
                   quote(dir) + " " + std::to_string(slices) + " " + std::to_string(size) + " Scout^Phantom SCOUT001 " +
                   orient);
    }
    bool makeMultiframe(const std::string& file, int frames, int size) const
    {
        return run("/usr/bin/python3 " + quote(testing_support::sourceDir() + "/tools/make_multiframe.py") + " " +
                   quote(file) + " " + std::to_string(frames) + " " + std::to_string(size));
    }
    // Runs a Python script (pydicom and numpy available) with OUT set to dir.
    bool runPython(const std::string& script, const std::string& dir) const
    {
        const std::string file = _root + "/script.py";
        std::ofstream(file) << "OUT = " << quote(dir) << "\n" << script;
        return run("/usr/bin/python3 " + quote(file));
    }
    // dcmodify -nb -m "(gggg,eeee)=value" on one file.
    static bool modify(const std::string& file, const std::string& tag, const std::string& value)
    {
        return run("dcmodify -nb -m " + quote(tag + "=" + value) + " " + quote(file));
    }

private:
    std::string _root;
    std::string _writable;
    testing_support::ScopedEnvironment _environment;
};

} // namespace dicomtest
