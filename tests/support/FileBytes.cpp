/*
 * Reads, writes and lists whole files for tests, and builds a folder chain too deep to name by one
 * path.
 */
#include "FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace testing_support {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeFile(const std::string& path, const std::string& bytes)
{
    std::error_code error;
    // A failure here is ignored, since a bare file name has no parent to make; the stream below
    // tells whether the file could be written.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Flushing first brings a late write error, such as a full disk, into the result.
    return static_cast<bool>(out.flush());
}

std::vector<std::string> filesBelow(const std::string& root)
{
    std::vector<std::string> out;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file()) {
            out.push_back(std::filesystem::relative(it->path(), root).string());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool makeDeepTree(const std::string& folder, int levels)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; fd >= 0 && level < levels; ++level) {
        // The parent is closed once the child is open, so at most two of these descriptors are
        // open together. mkdirat() fails when d exists, so a repeated call with levels above 0
        // returns false.
        const int next = ::mkdirat(fd, "d", 0755) == 0 ? ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        ::close(fd);
        fd = next;
    }
    if (fd < 0) {
        return false;
    }
    const int file = ::openat(fd, "f", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::close(fd);
    if (file < 0) {
        return false;
    }
    ::close(file);
    return true;
}

} // namespace testing_support
