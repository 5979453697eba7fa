#include "updateService.h"

#include "AppConfig.h"

#include "FileUtil.h"
#include "NSHttpClient.h"
#include "NSRunableThread.h"
#include "UIHttpResponse.h"

#include "base/Console.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/base64.h"
#include "extensions/AssetsManagerEx.h"
#include "extensions/EventAssetsManagerEx.h"
#include "extensions/EventListenerAssetsManagerEx.h"
#include "extensions/StorageFolder.h"
#include "platform/Device.h"
#include "platform/FileUtils.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

constexpr const char* kMarkerKey = "update_hasValidUpdate";
constexpr const char* kNowKey = "update_now";
constexpr const char* kPath1Key = "update_nowPath1";
constexpr const char* kPath2Key = "update_nowPath2";
constexpr const char* kNoticeConfigKey = "app_config_ini";
constexpr const char* kLatestVersionKey = "app_latest_version";
constexpr const char* kCheckCountKey = "app_ver_check_count";
constexpr int kNoMarker = -1;

std::string normalised(const std::string& path)
{
    std::string text = std::filesystem::path(path).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

bool isInside(const std::string& path, const std::string& folder)
{
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

// The mirror job removes the storage folder: whatever the settings say, both
// folders must lie strictly inside lh/update, apart from each other, so no
// setting can make it remove the DICOM store or anything outside.
bool areSafeUpdateFolders(const std::string& updateRoot, const std::string& path1, const std::string& path2)
{
    return isInside(path1, updateRoot) && isInside(path2, updateRoot) && path1 != path2 && !isInside(path1, path2) &&
           !isInside(path2, path1);
}

// A version as the service writes it: digits and dots, short.
bool isVersionText(const std::string& text)
{
    constexpr size_t kMaxVersionLength = 32;
    return !text.empty() && text.size() <= kMaxVersionLength &&
           text.find_first_not_of("0123456789.") == std::string::npos;
}

bool isLink(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Where the path really leads: the nearest part of it that exists, resolved,
// followed by the parts still to be made. Empty when nothing resolves.
std::string resolvedPath(const std::string& path)
{
    std::string existing = path;
    std::string rest;
    while (!existing.empty()) {
        char* real = ::realpath(existing.c_str(), nullptr);
        if (real != nullptr) {
            std::string result = real;
            std::free(real);
            return result + rest;
        }
        const size_t slash = existing.rfind('/');
        if (slash == std::string::npos) {
            return "";
        }
        rest = existing.substr(slash) + rest;
        existing = existing.substr(0, slash);
    }
    return "";
}

// The folders are written into and emptied: neither they nor the update
// root may be links, and followed to their ends they must still lie inside
// the update root, so no link can turn the mirror's removal or a fetched
// asset onto other files.
bool foldersStayInside(const std::string& updateRoot, const std::string& path1, const std::string& path2)
{
    if (isLink(updateRoot) || isLink(path1) || isLink(path2)) {
        return false;
    }
    const std::string root = resolvedPath(updateRoot);
    return !root.empty() && isInside(resolvedPath(path1), root) && isInside(resolvedPath(path2), root);
}

// The codes after which the service counts the run as over and may start
// another. ERROR_UPDATING counts: once an asset failed, the run can only end
// in UPDATE_FAILED.
bool endsTheUpdate(cocos2d::extension::EventAssetsManagerEx::EventCode code)
{
    using Code = cocos2d::extension::EventAssetsManagerEx::EventCode;
    switch (code) {
    case Code::ERROR_NO_LOCAL_MANIFEST:
    case Code::ERROR_DOWNLOAD_MANIFEST:
    case Code::ERROR_PARSE_MANIFEST:
    case Code::ALREADY_UP_TO_DATE:
    case Code::ERROR_UPDATING:
    case Code::UPDATE_FINISHED:
    case Code::UPDATE_FAILED:
        return true;
    case Code::NEW_VERSION_FOUND:
    case Code::UPDATE_PROGRESSION:
    case Code::ASSET_UPDATED:
        return false;
    }
    return false;
}

} // namespace

updateService* updateService::create()
{
    auto* service = new updateService();
    if (!service->init()) {
        delete service;
        return nullptr;
    }
    service->autorelease();
    return service;
}

updateService::~updateService()
{
    cleanup();
}

bool updateService::init()
{
    setHttpOwner(this);
    // A manifest lists every resource file: it may be larger than a reply.
    setMaxReplyBytesForTag("updater", kMaxManifestBytes);
    _busy = true;
    int marker = getIntForKey(kMarkerKey, kNoMarker);
    if (marker == 1 || marker == 2) {
        setIntForKey(kNowKey, marker);
    } else {
        marker = kNoMarker;
    }
    if (!chooseFolders()) {
        // Nothing is mirrored, removed or fetched into folders that lead
        // elsewhere; the next start checks again.
        _busy = false;
        return true;
    }

    cocos2d::FileUtils* files = cocos2d::FileUtils::getInstance();
    files->addSearchPath(_resourceFolder, true);
    if (!files->createDirectory(_resourceFolder)) {
        cocos2d::log("updateService: cannot create the resource folder %s", _resourceFolder.c_str());
    }
    if (marker == kNoMarker) {
        sendVersionCheck();
        return true;
    }
    startMirror();
    storeNoticeConfig();
    return true;
}

bool updateService::chooseFolders()
{
    const std::string systemFolder = cocos2d::FileUtils::getInstance()->getWritablePath() + kSystemFolder;
    const std::string updateRoot = normalised(systemFolder + "/" + kUpdateFolder);
    std::string path1 = normalised(systemFolder + "/" + getStringForKey(kPath1Key, kDefaultPath1));
    std::string path2 = normalised(systemFolder + "/" + getStringForKey(kPath2Key, kDefaultPath2));
    if (!areSafeUpdateFolders(updateRoot, path1, path2)) {
        cocos2d::log("updateService: update folders \"%s\" and \"%s\" are not two separate folders inside %s; "
                     "using %s and %s",
                     path1.c_str(), path2.c_str(), updateRoot.c_str(), kDefaultPath1, kDefaultPath2);
        path1 = normalised(systemFolder + "/" + kDefaultPath1);
        path2 = normalised(systemFolder + "/" + kDefaultPath2);
    }
    const bool firstIsResource = getIntForKey(kNowKey, 1) != 2;
    _resourceFolder = firstIsResource ? path1 : path2;
    _storageFolder = firstIsResource ? path2 : path1;
    _storageNumber = firstIsResource ? 2 : 1;
    if (!foldersStayInside(updateRoot, path1, path2)) {
        cocos2d::log("updateService: the update folders %s and %s are links or lead out of %s; no update runs",
                     path1.c_str(), path2.c_str(), updateRoot.c_str());
        return false;
    }
    return true;
}

void updateService::startMirror()
{
    const std::string storage = _storageFolder + "/";
    const std::string resource = _resourceFolder;
    NSUI::NSRunableThread::create(
        [this, storage, resource](void*) {
            cocos2d::FileUtils::getInstance()->removeDirectory(storage);
            _mirrorCopied.store(NSUI::copyDirectory(resource, storage));
        },
        nullptr, this, [this]() { onMirrorFinished(); });
}

void updateService::onMirrorFinished()
{
    // Settings belong to the main loop: the job only reports its copy.
    if (_mirrorCopied.load()) {
        setIntForKey(kMarkerKey, kNoMarker);
    } else {
        cocos2d::log("updateService: mirroring %s into %s failed; the next start tries again",
                     _resourceFolder.c_str(), _storageFolder.c_str());
    }
    if (getIntForKey(kMarkerKey, kNoMarker) >= 0) {
        _busy = false;
        return;
    }
    sendVersionCheck();
}

void updateService::storeNoticeConfig()
{
    const std::string path = _resourceFolder + "/" + kNoticeConfigFile;
    cocos2d::FileUtils* files = cocos2d::FileUtils::getInstance();
    if (!files->isFileExist(path)) {
        return;
    }
    setStringForKey(kNoticeConfigKey, cocos2d::safeBase64DecodeString(files->getStringFromFile(path)));
}

void updateService::sendVersionCheck()
{
    std::string json;
    setString(json, "app_version", AppConfig::getVersion());
    setString(json, "device_info", cocos2d::safeBase64EncodeString(cocos2d::Device::getDeviceInfo()));
    const std::string base = AppConfig::getServerBaseUrl();
    httpPost(base + kVersionCheckPath, cocos2d::safeBase64EncodeString(json), "verCheck", "", "");
    httpPost(base + kUpdaterPath, "", "updater", "", "");
}

void updateService::onHttpResponse(NSUI::UIHttpResponse* response)
{
    const bool answered = response->isSucceeded() && response->getResponseCode() == 200;
    if (response->getTag() == "verCheck") {
        if (answered) {
            onVersionReply(response->getText());
        }
    } else if (response->getTag() == "updater") {
        if (answered) {
            onUpdaterReply(response->getText());
        } else {
            cocos2d::log("updateService: no manifest from the service (status %d)", response->getResponseCode());
            _busy = false;
        }
    }
}

void updateService::onVersionReply(const std::string& text)
{
    const std::string reply = cocos2d::safeBase64DecodeString(text);
    int begin = 0;
    int end = 0;
    // A reply that does not name the latest version must not erase the one
    // stored, nor restart the notice's count.
    if (!findValue(reply, kLatestVersionKey, begin, end)) {
        cocos2d::log("updateService: the version reply names no latest version; settings kept");
        return;
    }
    const std::string latest = getString(reply, kLatestVersionKey);
    if (!isVersionText(latest)) {
        // Whatever else came (a page, a flood of brackets) would be kept in
        // the settings and shown to the user.
        cocos2d::log("updateService: the version reply names no valid latest version (%zu bytes); settings kept",
                     latest.size());
        return;
    }
    if (latest != getStringForKey(kLatestVersionKey, "")) {
        setStringForKey(kLatestVersionKey, latest);
        setStringForKey(kCheckCountKey, "0");
    }
}

void updateService::onUpdaterReply(const std::string& text)
{
    // Through the folder's descriptor, never following a link: a link
    // planted as the manifest would otherwise receive the reply.
    cocos2d::extension::StorageFolder folder;
    std::string error;
    if (!folder.open(_resourceFolder, error) || !folder.writeFile(kManifestFile, text, error)) {
        cocos2d::log("updateService: cannot write the manifest %s/%s: %s", _resourceFolder.c_str(), kManifestFile,
                     error.c_str());
        _busy = false;
        return;
    }
    if (_assetsManager == nullptr) {
        _assetsManager = cocos2d::extension::AssetsManagerEx::create(kManifestFile, _storageFolder, true);
        _assetsManager->retain();
        _listener = cocos2d::extension::EventListenerAssetsManagerEx::create(
            _assetsManager, [this](cocos2d::extension::EventAssetsManagerEx* event) { onUpdateEvent(event); });
        _listener->retain();
        cocos2d::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(
            _listener, kUpdaterListenerPriority);
    }
    _assetsManager->update();
}

void updateService::onUpdateEvent(cocos2d::extension::EventAssetsManagerEx* event)
{
    using Code = cocos2d::extension::EventAssetsManagerEx::EventCode;
    const Code code = event->getEventCode();
    switch (code) {
    case Code::ERROR_NO_LOCAL_MANIFEST:
        cocos2d::log("Error:can not find the local manifest file");
        cocos2d::log("updateService: %s", event->getMessage().c_str());
        break;
    case Code::ERROR_DOWNLOAD_MANIFEST:
        cocos2d::log("Error:failed to download the manifest");
        break;
    case Code::ERROR_PARSE_MANIFEST:
        cocos2d::log("Error: failed to analysis the manifest");
        cocos2d::log("updateService: %s", event->getMessage().c_str());
        break;
    case Code::NEW_VERSION_FOUND:
        cocos2d::log("Found the new verision,%s,start to update.", event->getAssetId().c_str());
        break;
    case Code::ALREADY_UP_TO_DATE:
        cocos2d::log("Already is the latest version");
        releaseUpdater();
        break;
    case Code::UPDATE_PROGRESSION: {
        const std::string& assetId = event->getAssetId();
        if (assetId == "@version") {
            cocos2d::log("download version file.");
        } else if (assetId == "@manifest") {
            cocos2d::log("download project file.");
        } else if (assetId == "@updateFileList") {
            cocos2d::log("%s", event->getMessage().c_str());
        } else {
            cocos2d::log("update process= %s %i", assetId.c_str(),
                         static_cast<int>(std::max(event->getPercent(), event->getPercentByFile())));
        }
        break;
    }
    case Code::ERROR_UPDATING:
        cocos2d::log("Error: failed to complete the update..%s", event->getMessage().c_str());
        break;
    case Code::UPDATE_FINISHED:
        cocos2d::log("update over. restart.");
        releaseUpdater();
        setIntForKey(kMarkerKey, _storageNumber);
        break;
    case Code::ASSET_UPDATED:
    case Code::UPDATE_FAILED:
        break;
    }
    if (endsTheUpdate(code)) {
        _busy = false;
    }
}

void updateService::releaseUpdater()
{
    if (_listener != nullptr) {
        cocos2d::Director::getInstance()->getEventDispatcher()->removeEventListener(_listener);
        _listener->release();
        _listener = nullptr;
    }
    CC_SAFE_RELEASE_NULL(_assetsManager);
}

void updateService::cleanup()
{
    if (!waitForOneOffThreads()) {
        // A worker left behind at quit still uses the updater: keep both;
        // the process is ending.
        retain();
        return;
    }
    releaseUpdater();
    if (NSUI::NSHttpClient* client = NSUI::NSHttpClient::getInstanceIfExists()) {
        client->cancelRequestsForOwner(getHttpOwner());
    }
}
