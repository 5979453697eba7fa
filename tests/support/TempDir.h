// TempDir: a fresh folder under /tmp for one test's files, removed with
// everything in it on destruction. In memory (/dev/shm, where there is one)
// for trees of tens of thousands of folders, which a loaded disk takes
// minutes to remove, however they are removed. Test thread.
#pragma once

#include <string>

namespace testing_support {

class TempDir
{
public:
    enum class Place
    {
        DISK,
        MEMORY,
    };
    explicit TempDir(Place place = Place::DISK);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Empty when the folder could not be made.
    const std::string& path() const { return _path; }
    std::string file(const std::string& name) const { return _path + "/" + name; }

private:
    std::string _path;
};

} // namespace testing_support
