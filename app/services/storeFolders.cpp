#include "storeFolders.h"

#include "DebugLog.h"
#include "FileUtil.h"
#include "StringUtil.h"

#include "isDcmScan.h"

#include "platform/FileUtils.h"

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

std::string withSlash(const std::string& folder)
{
    return (!folder.empty() && folder.back() == '/') ? folder : folder + "/";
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
        if (leadsThroughALink(withSlash(root), path)) {
            NSUI::debugLog("dicomDB: series path \"%s\" leads through a link; left in place", path.c_str());
            continue;
        }
        const std::string folder = withSlash(root + path);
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

} // namespace storeFolders
