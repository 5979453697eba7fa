/*
 * Creates a uniquely named folder with mkdtemp and deletes its tree on destruction, ignoring
 * errors in both the /dev/shm check and the removal.
 */
#include "TempDir.h"

#include <cstdlib>
#include <filesystem>

namespace testing_support {

TempDir::TempDir(Place place)
{
    std::error_code ignored;
    const bool inMemory = place == Place::MEMORY && std::filesystem::is_directory("/dev/shm", ignored);
    // mkdtemp fills in the X's in place, so the templates are writable arrays.
    char onDisk[] = "/tmp/glenarch-test-XXXXXX";
    char inRam[] = "/dev/shm/glenarch-test-XXXXXX";
    const char* made = mkdtemp(inMemory ? inRam : onDisk);
    _path = made != nullptr ? made : "";
}

TempDir::~TempDir()
{
    std::error_code ignored;
    if (!_path.empty()) {
        std::filesystem::remove_all(_path, ignored);
    }
}

} // namespace testing_support
