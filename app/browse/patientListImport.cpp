// The patient list's import road: paths from the file dialog and from the
// platform (2026), archives unpacked on one-off threads, the example study of
// a new installation and the web pages' scripts.
#include "patientList.h"

#include "AppConfig.h"

#include "importDcm.h"
#include "importSummary.h"

#include "DebugLog.h"
#include "FileUtil.h"
#include "NSActivity.h"
#include "NSNotificationCenter.h"
#include "NSRunableThread.h"
#include "StartStep.h"
#include "NotificationIds.h"
#include "UILocalConfig.h"
#include "ZipArchive.h"

#include "base/Console.h"
#include "platform/FileUtils.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kStorageUrl = "file:///storage";
constexpr size_t kFileSchemeLength = 7; // "file://"
const cocos2d::Color3B kCancelColor(21, 170, 254);
constexpr float kIndicatorOpacity = 0.85f;
constexpr const char* kExampleCopy = "1.tmp";

std::string unzipRoot()
{
    return cocos2d::FileUtils::getInstance()->getWritablePath() + patientList::kUnzipFolder;
}

// A folder below root that did not exist, made now: each archive unpacks
// into its own, so that a second archive never clears files the importer
// has yet to read.
std::string makeUnpackFolder(unsigned serial)
{
    auto* files = cocos2d::FileUtils::getInstance();
    const std::string root = unzipRoot();
    files->createDirectory(root);
    for (unsigned attempt = 0;; ++attempt) {
        const std::string folder =
            root + std::to_string(::getpid()) + "-" + std::to_string(serial) + "-" + std::to_string(attempt) + "/";
        if (!files->isDirectoryExist(folder) && !files->isFileExist(folder.substr(0, folder.size() - 1))) {
            return files->createDirectory(folder) ? folder : std::string();
        }
    }
}

// Runs on the unzip thread with its own copies of the paths; the answer goes
// to the main loop as 2025 with the result and the folder.
void unpackArchive(const std::string& archive, const std::string& folder)
{
    // One archive at a time: they share the disk, and the entry times go
    // through the C library's time-zone state, which is not meant to be
    // read by two unpackings at once.
    static std::mutex oneAtATime;
    bool unpacked = false;
    {
        std::lock_guard<std::mutex> lock(oneAtATime);
        unpacked = NSUI::unzipFile(archive, folder, "");
    }
    if (!unpacked) {
        NSUI::debugLog("unzip failed: %s", archive.c_str());
    }
    NSUI::NSNotificationCenter* centre = NSUI::NSNotificationCenter::getInstanceIfExists();
    if (centre == nullptr) {
        return;
    }
    auto* data = new NSUI::NSNotificationData();
    data->setIntValue(unpacked ? 1 : 0);
    data->setStringValue(folder);
    centre->postNotification(nullptr, NSUI::NOTIFY_FILE_PICKED, data, nullptr, NSUI::kFrameQueue);
    data->release();
}

} // namespace

std::string patientList::trimFileUrl(const std::string& path)
{
    if (path.compare(0, std::char_traits<char>::length(kStorageUrl), kStorageUrl) == 0) {
        return path.substr(kFileSchemeLength);
    }
    return path;
}

bool patientList::isZipName(const std::string& path)
{
    return importDcm::isZipName(path);
}

void patientList::chooseImport()
{
    // Off the main loop: the list keeps drawing and hearing the network
    // while the chooser is open. The answer travels the road of every other
    // path given to import (2026); nothing of this screen is touched there.
    cocos2d::FileUtils::getInstance()->openFileDialogAsync(
        "", cocos2d::FileUtils::FileDialogKind::FILE, [](const std::string& chosen) {
            if (chosen.size() <= 1) {
                return;
            }
            // An archive is what the user chose; anything else stands for its folder.
            const std::string path = isZipName(chosen) ? chosen : NSUI::getParentPath(chosen);
            if (NSUI::NSNotificationCenter* centre = NSUI::NSNotificationCenter::getInstanceIfExists()) {
                centre->postStringNotification(nullptr, NSUI::NOTIFY_APP_MESSAGE, path, nullptr, NSUI::kFrameQueue);
            }
        });
}

void patientList::importPath(const std::string& given)
{
    const std::string path = trimFileUrl(given);
    auto* files = cocos2d::FileUtils::getInstance();
    if (path.empty() || _importer == nullptr) {
        return;
    }
    if (files->isDirectoryExist(path)) {
        startImport(path, false);
        return;
    }
    if (!files->isFileExist(path)) {
        return;
    }
    if (!isZipName(path)) {
        startImport(path, false);
        return;
    }
    unzipArchive(path);
}

void patientList::startImport(const std::string& path, bool fromArchive)
{
    ++_importJobs;
    // The importer is destroyed before this screen goes, and never calls
    // back after that.
    _importer->import(path, [this, path, fromArchive](const importResult& result) {
        if (fromArchive) {
            cocos2d::FileUtils::getInstance()->removeDirectory(path);
        }
        onImportDone(result, fromArchive);
    });
}

void patientList::onImportDone(const importResult& result, bool fromArchive)
{
    importResult done = result;
    done.archives.clear();
    _importTotals.add(done);
    if (fromArchive) {
        // One level: an archive inside an archive is not opened.
        if (!result.archives.empty()) {
            _importTotals.skipped["a zip inside a zip"] += static_cast<int>(result.archives.size());
        }
    } else if (_importTotals.diskFull) {
        _importTotals.notTried += static_cast<int>(result.archives.size());
    } else {
        for (const std::string& archive : result.archives) {
            unzipArchive(archive);
        }
    }
    finishImportJob();
}

void patientList::finishImportJob()
{
    if (_importJobs > 0 && --_importJobs > 0) {
        return;
    }
    importSummary::show(this, _importTotals);
    _importTotals = importResult();
}

void patientList::unzipArchive(const std::string& archive)
{
    const std::string folder = makeUnpackFolder(++_archiveSerial);
    if (folder.empty()) {
        cocos2d::log("patientList: no unpack folder below %s", unzipRoot().c_str());
        return;
    }
    ++_pendingArchives;
    ++_importJobs;
    if (NSUI::NSActivity* activity = NSUI::NSActivity::getInstance(this)) {
        activity->enableBKColor(cocos2d::Color3B::BLACK, kIndicatorOpacity);
        activity->setTextColor(cocos2d::Color4B::WHITE);
        if (AppConfig* config = AppConfig::getInstanceIfExists()) {
            activity->setText(config->getString("decompressData"));
            activity->addButton(config->getString("cancelButton"), kCancelColor);
        }
    }
    NSUI::NSRunableThread::create([archive, folder](void*) { unpackArchive(archive, folder); }, nullptr, this,
                                  nullptr);
}

void patientList::onArchiveUnpacked(int result, const std::string& folder)
{
    // Only folders this screen made below the unpack root are imported or
    // removed; a 2025 from elsewhere carries none.
    const std::string root = unzipRoot();
    const bool ours = folder.size() > root.size() && folder.compare(0, root.size(), root) == 0 &&
                      folder.find("/../") == std::string::npos;
    if (!ours) {
        return;
    }
    if (_pendingArchives > 0) {
        --_pendingArchives;
    }
    if (_pendingArchives == 0) {
        NSUI::NSActivity::hideIfShown();
    }
    if (result < 1 || _importer == nullptr) {
        cocos2d::FileUtils::getInstance()->removeDirectory(folder);
        ++_importTotals.skipped["a zip that could not be unpacked"];
    } else {
        startImport(folder, true);
    }
    finishImportJob();
}

void patientList::removeUnzipLeftovers()
{
    NSUI::StartStep step("removeLeftovers", unzipRoot());
    if (!step.begin()) {
        return;
    }
    const std::string ownPrefix = std::to_string(::getpid()) + "-";
    std::vector<std::string> folders;
    NSUI::getSubDirectories(unzipRoot(), folders);
    for (const std::string& folder : folders) {
        const std::string name = folder.substr(folder.find_last_of('/') + 1);
        if (name.compare(0, ownPrefix.size(), ownPrefix) != 0) {
            cocos2d::FileUtils::getInstance()->removeDirectory(folder);
        }
    }
}

void patientList::importExample()
{
    auto* files = cocos2d::FileUtils::getInstance();
    const std::string folder = files->getWritablePath() + kExampleFolder;
    if (getIntForKey(kInitDbKey, 0) <= 0) {
        // What the previous run unpacked is in the store by now.
        if (files->isDirectoryExist(folder)) {
            NSUI::StartStep step("remove", folder);
            if (step.begin()) {
                files->removeDirectory(folder);
            }
        }
        return;
    }
    // Before anything can fail: the example is offered once.
    NSUI::setLocalString(kInitDbKey, "0");
    const std::string source = files->fullPathForFilename(kExampleArchive);
    NSUI::debugLog("Copy Example:%s", source.c_str());
    const std::string copy = folder + kExampleCopy;
    if (source.empty() || !NSUI::copyFile(source, copy)) {
        return;
    }
    if (NSUI::unzipFile(copy, folder, "") && _importer != nullptr) {
        _importer->import(folder);
    }
}

void patientList::unpackScripts()
{
    auto* files = cocos2d::FileUtils::getInstance();
    const std::string resources = _resourceFolder;
    if (files->isDirectoryExist(resources + "js/")) {
        return;
    }
    const std::string source = files->fullPathForFilename(kScriptArchive);
    NSUI::NSRunableThread::create(
        [resources, source](void*) {
            std::error_code error;
            std::filesystem::create_directories(resources, error);
            const std::string copy = resources + kScriptArchive;
            const bool copied = !source.empty() && NSUI::copyFile(source, copy);
            if (!copied || !NSUI::unzipFile(copy, resources + "js", "")) {
                // The next run tries again.
                std::filesystem::remove_all(resources, error);
            }
        },
        nullptr, this, nullptr);
}
