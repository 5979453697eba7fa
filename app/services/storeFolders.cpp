#include "storeFolders.h"

#include "DebugLog.h"
#include "FileUtil.h"
#include "StringUtil.h"

#include "isDcmScan.h"

#include "platform/FileUtils.h"

#include <unistd.h>

namespace storeFolders {

namespace {

// The folder above, with its trailing "/".
std::string parentFolder(const std::string& folder)
{
    return NSUI::getParentPath(folder) + "/";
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
