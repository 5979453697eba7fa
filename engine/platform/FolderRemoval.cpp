/*
 * Empties a folder bottom up with a loop in place of recursion, then removes the folder itself.
 * run() holds the current folder's descriptor and calls clearFolder(), which deletes what it can
 * and names the first subfolder that still has contents. run() then steps into that subfolder, or
 * back up through ".." once nothing is left, with _depth counting the steps so that it knows when
 * it is back at the top.
 */
#include "FolderRemoval.h"

#include "base/Console.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cocos2d {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Some file systems report DT_UNKNOWN, so the type then comes from a stat that does not follow
// links. A failed stat counts as "not a folder".
bool isFolderEntry(int folder, const dirent& entry)
{
    if (entry.d_type != DT_UNKNOWN) {
        return entry.d_type == DT_DIR;
    }
    struct stat info {};
    return ::fstatat(folder, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

FolderRemoval::FolderRemoval(int parent, const std::string& name, const std::string& shown)
    : _parent(parent)
    , _name(name)
    , _shown(shown)
{
}

void FolderRemoval::logFailure(const std::string& entry, int error) const
{
    log("removeDirectory: cannot remove %s in %s (%zu levels below it): %s", entry.c_str(), _shown.c_str(), _depth,
        std::strerror(error));
}

bool FolderRemoval::clearFolder(int folder, std::string& busy)
{
    // A descriptor of its own: the listing's position is not the walk's.
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (dir == nullptr) {
        logFailure(".", errno);
        if (listed >= 0) {
            ::close(listed);
        }
        return false;
    }
    bool ok = true;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        const bool isFolder = isFolderEntry(folder, *entry);
        // An entry that vanished since it was listed (ENOENT) counts as removed.
        if (::unlinkat(folder, name, isFolder ? AT_REMOVEDIR : 0) == 0 || errno == ENOENT) {
            continue;
        }
        // POSIX allows either error for a folder with contents. The listing stops here; the rest
        // of the entries are met when the walk returns and lists this folder afresh.
        if (isFolder && (errno == ENOTEMPTY || errno == EEXIST)) {
            busy = name;
            break;
        }
        logFailure(name, errno);
        ok = false;
        break;
    }
    ::closedir(dir);
    return ok;
}

bool FolderRemoval::run()
{
    int folder = ::openat(_parent, _name.c_str(), kFolderFlags);
    struct stat top {};
    if (folder < 0 || ::fstat(folder, &top) != 0) {
        log("removeDirectory: cannot open %s: %s", _shown.c_str(), std::strerror(errno));
        if (folder >= 0) {
            ::close(folder);
        }
        return false;
    }
    // Down into the first folder that still holds something; back up through
    // "..", where that folder, empty now, goes with the parent's next listing.
    bool ok = true;
    // For a/b/f, the first pass on a finds b busy and opens it (_depth 1), the second removes f
    // and goes up (_depth 0), and the third removes the now empty b and leaves the loop.
    for (;;) {
        std::string busy;
        if (!clearFolder(folder, busy)) {
            ok = false;
            break;
        }
        if (!busy.empty()) {
            const int child = ::openat(folder, busy.c_str(), kFolderFlags);
            if (child < 0) {
                logFailure(busy, errno);
                ok = false;
                break;
            }
            ::close(folder);
            folder = child;
            ++_depth;
            continue;
        }
        if (_depth == 0) {
            break;
        }
        const int up = ::openat(folder, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (up < 0) {
            logFailure("..", errno);
            ok = false;
            break;
        }
        ::close(folder);
        folder = up;
        --_depth;
        struct stat here {};
        // Device and inode together identify a folder, so this proves that the climb ended in the
        // folder it started from.
        if (_depth == 0 && (::fstat(folder, &here) != 0 || here.st_dev != top.st_dev || here.st_ino != top.st_ino)) {
            // A folder was moved out from under the walk: stop rather than
            // remove what its ".." now leads to.
            log("removeDirectory: %s changed while it was being removed; stopped", _shown.c_str());
            ok = false;
            break;
        }
    }
    ::close(folder);
    // The top folder goes by name from _parent, after a complete walk, since rmdir needs it empty.
    if (ok && ::unlinkat(_parent, _name.c_str(), AT_REMOVEDIR) != 0) {
        log("removeDirectory: cannot remove %s: %s", _shown.c_str(), std::strerror(errno));
        ok = false;
    }
    return ok;
}

} // namespace cocos2d
