#include "storeFolders.h"

#include "DebugLog.h"
#include "FileUtil.h"
#include "StringUtil.h"

#include "isDcmScan.h"

#include "base/PathText.h"
#include "platform/FileUtils.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace storeFolders {

namespace {

// The folder above, with its trailing "/".
std::string parentFolder(const std::string& folder)
{
    return NSUI::getParentPath(folder) + "/";
}

// Whether the patient or study folder on the way to a series is a link:
// removing through it would delete files outside the store.
bool leadsThroughALink(const std::string& root, const std::string& path)
{
    const size_t first = path.find('/');
    const size_t second = path.find('/', first + 1);
    for (const std::string& part : {path.substr(0, first), path.substr(0, second)}) {
        struct stat info {};
        if (::lstat((root + part).c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool isStoreSeriesPath(const std::string& path)
{
    std::string trimmed = path;
    if (!trimmed.empty() && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    std::vector<std::string> parts;
    NSUI::splitString(trimmed, "/", parts);
    if (parts.size() != 3) {
        return false;
    }
    for (const std::string& part : parts) {
        if (part.empty() || part == "." || part == ".." || part.find('\\') != std::string::npos) {
            return false;
        }
    }
    return true;
}

void removeSeriesFolders(const std::string& root, const std::vector<std::string>& paths)
{
    auto* files = cocos2d::FileUtils::getInstance();
    std::vector<std::string> studies;
    for (const std::string& path : paths) {
        if (!isStoreSeriesPath(path)) {
            NSUI::debugLog("dicomDB: series path \"%s\" is not a store folder; left in place", path.c_str());
            continue;
        }
        if (leadsThroughALink(cocos2d::PathText::withSlash(root), path)) {
            NSUI::debugLog("dicomDB: series path \"%s\" leads through a link; left in place", path.c_str());
            continue;
        }
        const std::string folder = cocos2d::PathText::withSlash(root + path);
        isImageSDK::isDcmScan::deleteFolderBuffer(folder);
        if (files->isDirectoryExist(folder) && !files->removeDirectory(folder)) {
            NSUI::debugLog("dicomDB: cannot remove series folder %s", folder.c_str());
        }
        studies.push_back(parentFolder(folder));
    }
    // rmdir removes only an empty folder.
    std::vector<std::string> patients;
    for (const std::string& study : studies) {
        if (::rmdir(study.c_str()) == 0) {
            patients.push_back(parentFolder(study));
        }
    }
    for (const std::string& patient : patients) {
        ::rmdir(patient.c_str());
    }
}

bool isRegularFile(const std::string& path, std::string& why)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        why = S_ISDIR(info.st_mode) ? "a folder" : "not a regular file (a FIFO, device or socket)";
        return false;
    }
    // What was a file at the stat may be something else by the open: the
    // open must not wait either.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // Told apart from "not DICOM": the user can mend the permission.
        why = std::string("unreadable: ") + std::strerror(errno);
        return false;
    }
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    if (!regular) {
        why = "not a regular file (a FIFO, device or socket)";
    }
    return regular;
}

namespace {

// The pid in front of "<pid>-...", 0 when the name has none.
pid_t ownerPid(const std::string& name)
{
    const size_t dash = name.find('-');
    if (dash == 0 || dash == std::string::npos || dash > 9 ||
        name.find_first_not_of("0123456789") != dash) {
        return 0;
    }
    return static_cast<pid_t>(std::atol(name.substr(0, dash).c_str()));
}

bool isRunning(pid_t pid)
{
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

} // namespace

int removeLeftoverTemporaries(const std::string& root)
{
    int removed = 0;
    for (const char* name : {".incoming/", ".import/"}) {
        const std::string folder = cocos2d::PathText::withSlash(root) + name;
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) {
            continue;
        }
        std::vector<std::string> gone;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string file = entry->d_name;
            if (file == "." || file == "..") {
                continue;
            }
            // A name without a pid is an earlier version's: no process of
            // this one writes it any more.
            if (!isRunning(ownerPid(file))) {
                gone.push_back(file);
            }
        }
        ::closedir(dir);
        for (const std::string& file : gone) {
            const std::string path = folder + file;
            struct stat info {};
            if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::unlink(path.c_str()) == 0) {
                ++removed;
                NSUI::debugLog("dicomDB: removed %s, left by a process that is gone", path.c_str());
            }
        }
    }
    return removed;
}

} // namespace storeFolders
