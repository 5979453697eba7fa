/*
 * Writes files beneath one folder by resolving names against the descriptor in _fd, so a folder
 * path changed later on disk does not redirect them. open() has to succeed first, since the other
 * methods hand _fd to the system calls. A caller fills a file from createTemporary() and then
 * gives its name to place(), which walks or makes the folders and renames; writeFile() runs that
 * same pair itself. After open(), _path only serves the error messages.
 */
#include "extensions/StorageFolder.h"

#include "platform/FileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

namespace cocos2d {
namespace extension {

namespace {

constexpr int kTemporaryAttempts = 100;

// Splits at "/" and drops empty pieces: "a//b/" gives "a" and "b", while "" and "/" give nothing.
// "." and ".." come through as ordinary parts, so the path must have been checked beforehand, as
// Manifest::isSafeAssetPath() is meant to do.
std::vector<std::string> componentsOf(const std::string& path)
{
    std::vector<std::string> parts;
    size_t begin = 0;
    while (begin <= path.size()) {
        size_t end = path.find('/', begin);
        if (end == std::string::npos) {
            end = path.size();
        }
        if (end > begin) {
            parts.push_back(path.substr(begin, end - begin));
        }
        begin = end + 1;
    }
    return parts;
}

// The folder name inside parent, made when missing, opened without following
// a link; -1 with errno set otherwise.
int openOrMakeFolder(int parent, const std::string& name)
{
    int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        // EEXIST means that someone else made the name after the first openat(); the second one
        // then decides whether it is a real folder.
        if (::mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) {
            return -1;
        }
        fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    return fd;
}

std::string reasonOf(int error)
{
    // O_NOFOLLOW on a link gives ELOOP, O_DIRECTORY on one ENOTDIR.
    return error == ELOOP || error == ENOTDIR ? "it is a link or not a folder" : std::strerror(error);
}

} // namespace

StorageFolder::~StorageFolder()
{
    if (_fd >= 0) {
        ::close(_fd);
    }
}

bool StorageFolder::open(const std::string& path, std::string& error)
{
    _path = path;
    // With a trailing "/", lstat() would follow a link and describe its target. The size test
    // keeps the root "/" whole.
    while (_path.size() > 1 && _path.back() == '/') {
        _path.pop_back();
    }
    struct stat info {};
    if (::lstat(_path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        error = "the storage folder " + _path + " is a link";
        return false;
    }
    if (!FileUtils::getInstance()->createDirectory(_path)) {
        error = "cannot create the storage folder " + _path;
        return false;
    }
    // O_NOFOLLOW repeats the link test at the moment of opening, as the name may have changed
    // since lstat().
    _fd = ::open(_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (_fd < 0) {
        error = "cannot open the storage folder " + _path + ": " + reasonOf(errno);
        return false;
    }
    return true;
}

int StorageFolder::createTemporary(std::string& name, std::string& error)
{
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        char text[32];
        std::snprintf(text, sizeof(text), ".asset-%012llx",
                      static_cast<unsigned long long>(random() & 0xffffffffffffULL));
        // O_EXCL makes the test for an existing name and the creation a single step; a link of
        // that name also counts as existing.
        const int fd = ::openat(_fd, text, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            name = text;
            return fd;
        }
        // Only a name clash is worth another random name; other errors would just repeat.
        if (errno != EEXIST) {
            error = "cannot make a temporary file in " + _path + ": " + std::strerror(errno);
            return -1;
        }
    }
    error = "cannot make a temporary file in " + _path + ": every name tried exists";
    return -1;
}

// For "a/b/c.png", opens a from _fd, then b from a, and renames the temporary file to c.png inside
// b. On failure the temporary file stays, for the caller to remove, and so do folders already
// made.
bool StorageFolder::place(const std::string& temporaryName, const std::string& relativePath, std::string& error)
{
    const std::vector<std::string> parts = componentsOf(relativePath);
    if (parts.empty()) {
        error = "no path to put the file at";
        return false;
    }
    int folder = _fd;
    std::string walked = _path;
    bool ok = true;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const int next = openOrMakeFolder(folder, parts[i]);
        walked += "/" + parts[i];
        if (next < 0) {
            error = "cannot use the folder " + walked + ": " + reasonOf(errno);
            ok = false;
            break;
        }
        // Closes the folder just left, but not _fd, which belongs to the object.
        if (folder != _fd) {
            ::close(folder);
        }
        folder = next;
    }
    if (ok) {
        // A link at the last component is replaced, never followed.
        if (::renameat(_fd, temporaryName.c_str(), folder, parts.back().c_str()) != 0) {
            error = "cannot put " + _path + "/" + relativePath + " in place: " + std::strerror(errno);
            ok = false;
        }
    }
    if (folder != _fd) {
        ::close(folder);
    }
    return ok;
}

bool StorageFolder::writeFile(const std::string& name, const std::string& bytes, std::string& error)
{
    const std::string path = _path + "/" + name;
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        error = "\"" + name + "\" is not a file name";
        return false;
    }
    struct stat info {};
    // The rename in place() would replace a link, so this test is what leaves one untouched. A
    // missing file makes fstatat() fail and goes on to be created.
    if (::fstatat(_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(info.st_mode)) {
        error = path + (S_ISLNK(info.st_mode) ? " is a link" : " is not a plain file");
        return false;
    }
    std::string temporary;
    const int fd = createTemporary(temporary, error);
    if (fd < 0) {
        return false;
    }
    size_t written = 0;
    while (written < bytes.size()) {
        // write() may take fewer bytes than asked, so the next round resumes at written. Empty
        // bytes skip the loop and give an empty file.
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error = "cannot write " + _path + "/" + temporary + ": " + std::strerror(n < 0 ? errno : EIO);
            break;
        }
        written += static_cast<size_t>(n);
    }
    // Closed before the rename, because close() can still report a failed write.
    const bool closed = ::close(fd) == 0;
    if (written == bytes.size() && !closed) {
        error = "cannot write " + _path + "/" + temporary + ": " + std::strerror(errno);
    }
    if (written != bytes.size() || !closed || !place(temporary, name, error)) {
        removeTemporary(temporary);
        return false;
    }
    return true;
}

void StorageFolder::removeTemporary(const std::string& temporaryName)
{
    ::unlinkat(_fd, temporaryName.c_str(), 0);
}

bool StorageFolder::freeBytes(uint64_t& bytes) const
{
    struct statvfs info {};
    if (::fstatvfs(_fd, &info) != 0) {
        return false;
    }
    // Widened before multiplying: 2,000,000 blocks of 4096 bytes already exceed 32 bits.
    bytes = static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
    return true;
}

} // namespace extension
} // namespace cocos2d
