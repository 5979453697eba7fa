/*
 * Brings the assets of a local manifest up to date on a worker thread and reports the steps as
 * events on the main thread. update() starts run(), which parses the manifest and hands it to
 * fetchAssets(); that picks the outdated assets through isCurrent(), then downloads, checks and
 * places them one after another. The worker never dispatches an event itself: post() queues a
 * closure with the scheduler, which calls dispatch() on the main thread. The atomics _updating and
 * _stopRequested are shared by both threads.
 */
#include "extensions/AssetsManagerEx.h"

#include "extensions/AssetDownloader.h"
#include "extensions/FileDigest.h"
#include "extensions/Manifest.h"
#include "extensions/StorageFolder.h"

#include "base/Director.h"
#include "base/PathText.h"
#include "base/EventDispatcher.h"
#include "base/Scheduler.h"
#include "platform/FileUtils.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace cocos2d {
namespace extension {

namespace {

// An empty whole counts as done, which happens when the outdated assets are all zero bytes long,
// and avoids a division by zero.
float percentOf(uint64_t part, uint64_t whole)
{
    return whole > 0 ? static_cast<float>(100.0 * static_cast<double>(part) / static_cast<double>(whole)) : 100.0f;
}

} // namespace

AssetsManagerEx* AssetsManagerEx::create(const std::string& manifestUrl, const std::string& storagePath, bool)
{
    auto* manager = new AssetsManagerEx(manifestUrl, storagePath);
    manager->autorelease();
    return manager;
}

AssetsManagerEx::AssetsManagerEx(const std::string& manifestUrl, const std::string& storagePath)
    : _manifestUrl(manifestUrl)
    , _storagePath(PathText::withSlash(storagePath))
    , _eventName("AssetsManagerEx#" + std::to_string(getRefID()))
{
}

// The order matters: the stop flag lets the join return soon, and only after the join can no new
// event be queued, so removing the pending ones then leaves no closure holding a dead this.
AssetsManagerEx::~AssetsManagerEx()
{
    _stopRequested.store(true);
    if (_worker.joinable()) {
        _worker.join();
    }
    if (_scheduler != nullptr) {
        _scheduler->removeFunctionInCocosThread(this);
        _scheduler->release();
    }
}

void AssetsManagerEx::update()
{
    if (_updating.load()) {
        return;
    }
    // A finished worker stays joinable, and assigning a new std::thread over a joinable one calls
    // std::terminate().
    if (_worker.joinable()) {
        _worker.join();
    }
    if (_scheduler == nullptr) {
        _scheduler = Director::getInstance()->getScheduler();
        _scheduler->retain();
    }
    // Set before the thread starts, or a worker that ends quickly could clear the flag first and
    // leave it stuck at true.
    _updating.store(true);
    _worker = std::thread(&AssetsManagerEx::run, this);
}

void AssetsManagerEx::run()
{
    // Linux allows 15 characters for a thread name and refuses longer ones; this one has 13.
    pthread_setname_np(pthread_self(), "AssetsManager");
    FileUtils* files = FileUtils::getInstance();
    if (!files->isFileExist(_manifestUrl)) {
        // The flag is cleared before the closing event is posted, here and below, so a listener
        // can call update() again from its handler.
        _updating.store(false);
        post(EventCode::ERROR_NO_LOCAL_MANIFEST, "", "no manifest \"" + _manifestUrl + "\" on the search paths");
        return;
    }
    const std::string path = files->fullPathForFilename(_manifestUrl);
    Manifest manifest;
    std::string error;
    if (!manifest.parse(files->getStringFromFile(path), error)) {
        _updating.store(false);
        post(EventCode::ERROR_PARSE_MANIFEST, "", "manifest " + path + " refused: " + error);
        return;
    }
    fetchAssets(manifest);
}

void AssetsManagerEx::fetchAssets(const Manifest& manifest)
{
    std::vector<const Manifest::Asset*> stale;
    uint64_t totalBytes = 0;
    for (const Manifest::Asset& asset : manifest.getAssets()) {
        // Stopping ends without a closing event: only the destructor raises the flag, and it drops
        // queued events anyway.
        if (_stopRequested.load()) {
            _updating.store(false);
            return;
        }
        // Sizes come from the server: one past the bound is refused before
        // anything is summed, so the sum cannot overflow.
        if (asset.size < 0 || static_cast<uint64_t>(asset.size) > kMaxUpdateBytes) {
            _updating.store(false);
            post(EventCode::ERROR_PARSE_MANIFEST, "",
                 "manifest refused: asset \"" + asset.path + "\" claims " + std::to_string(asset.size) +
                     " bytes, more than an update may bring (" + std::to_string(kMaxUpdateBytes) + ")");
            return;
        }
        if (!isCurrent(asset.path, asset.size, asset.sha256)) {
            stale.push_back(&asset);
            totalBytes += static_cast<uint64_t>(asset.size);
            if (totalBytes > kMaxUpdateBytes) {
                _updating.store(false);
                post(EventCode::ERROR_PARSE_MANIFEST, "",
                     "manifest refused: its assets claim more than an update may bring (" +
                         std::to_string(kMaxUpdateBytes) + " bytes)");
                return;
            }
        }
    }
    if (stale.empty()) {
        _updating.store(false);
        post(EventCode::ALREADY_UP_TO_DATE, "", "");
        return;
    }
    post(EventCode::NEW_VERSION_FOUND, manifest.getVersion(), "");

    StorageFolder storage;
    std::string storageError;
    uint64_t freeBytes = 0;
    // If the free space cannot be read, that check is skipped and the update goes on.
    if (!storage.open(_storagePath, storageError)) {
        // A folder that is a link would send every asset elsewhere.
    } else if (storage.freeBytes(freeBytes) && totalBytes > freeBytes) {
        storageError = "the assets need " + std::to_string(totalBytes) + " bytes, " + _storagePath + " has " +
                       std::to_string(freeBytes) + " free";
    }
    if (!storageError.empty()) {
        _updating.store(false);
        post(EventCode::ERROR_UPDATING, "", storageError, 0, 0);
        post(EventCode::UPDATE_FAILED, "", "no asset was fetched");
        return;
    }
    AssetDownloader downloader(_stopRequested);
    uint64_t doneBytes = 0;
    size_t doneFiles = 0;
    size_t failed = 0;
    for (const Manifest::Asset* asset : stale) {
        if (_stopRequested.load()) {
            _updating.store(false);
            return;
        }
        const std::string url = manifest.getPackageUrl() + "/" + downloader.escapePath(asset->path);
        std::string name;
        std::string error;
        bool ok = false;
        const int fd = storage.createTemporary(name, error);
        if (fd >= 0) {
            const std::string temporary = _storagePath + name;
            // On success the stream owns fd and fclose() closes it; if fdopen() fails, fd is still
            // ours and is closed by hand.
            FILE* out = ::fdopen(fd, "wb");
            if (out == nullptr) {
                error = "cannot write " + temporary + ": " + std::strerror(errno);
                ::close(fd);
            } else {
                ok = downloader.fetch(url, out, asset->size, error);
                // fclose() runs whatever fetch() returned, and its result counts because it
                // flushes buffered bytes: a full disk may show only here. An earlier error from
                // fetch() is kept.
                if (std::fclose(out) != 0 && ok) {
                    error = "cannot write " + temporary + ": " + std::strerror(errno);
                    ok = false;
                }
            }
            if (ok) {
                // fetch() stops a body that is too long, but one that is too short can pass it.
                // The size is compared before the digest, which has to read the whole file.
                const long size = FileUtils::getInstance()->getFileSize(temporary);
                if (size != asset->size) {
                    error = "fetch " + url + ": the body has " + std::to_string(size) + " bytes, the manifest says " +
                            std::to_string(asset->size);
                    ok = false;
                }
            }
            std::string digest;
            if (ok && !FileDigest::sha256OfFile(temporary, digest, error)) {
                ok = false;
            }
            if (ok && digest != asset->sha256) {
                error = "fetch " + url + ": the body's SHA-256 is " + digest + ", the manifest says " + asset->sha256;
                ok = false;
            }
            if (ok && !storage.place(name, asset->path, error)) {
                ok = false;
            }
            if (!ok) {
                storage.removeTemporary(name);
            }
        }
        // Failed assets count as well, so both figures reach 100 at the end. With outdated assets
        // of 300 and 100 bytes, the first one brings 75 percent by bytes and 50 by files.
        doneBytes += static_cast<uint64_t>(asset->size);
        ++doneFiles;
        const float percent = percentOf(doneBytes, totalBytes);
        const float percentByFile = percentOf(doneFiles, stale.size());
        if (ok) {
            post(EventCode::UPDATE_PROGRESSION, asset->path, "", percent, percentByFile);
            post(EventCode::ASSET_UPDATED, asset->path, "", percent, percentByFile);
        } else {
            ++failed;
            post(EventCode::ERROR_UPDATING, asset->path, error, percent, percentByFile);
        }
    }
    _updating.store(false);
    if (failed == 0) {
        post(EventCode::UPDATE_FINISHED, "", "", 100, 100);
    } else {
        post(EventCode::UPDATE_FAILED, "",
             std::to_string(failed) + " of " + std::to_string(stale.size()) + " assets could not be updated", 100,
             100);
    }
}

// Any doubt, such as an unreadable file, means not current, so the asset is fetched again. The
// size goes first because a mismatch spares computing the digest.
bool AssetsManagerEx::isCurrent(const std::string& path, int64_t size, const std::string& sha256) const
{
    FileUtils* files = FileUtils::getInstance();
    if (!files->isFileExist(path)) {
        return false;
    }
    const std::string fullPath = files->fullPathForFilename(path);
    if (files->getFileSize(fullPath) != size) {
        return false;
    }
    std::string digest;
    std::string error;
    // Plain comparison works because both sides are lower-case hex: Manifest::parse() lowers the
    // manifest's digest.
    return FileDigest::sha256OfFile(fullPath, digest, error) && digest == sha256;
}

void AssetsManagerEx::post(EventCode code, const std::string& assetId, const std::string& message, float percent,
                           float percentByFile)
{
    // The strings are captured by value, as the worker's own may be gone when the closure runs.
    // The first argument is the key by which the destructor removes pending closures.
    _scheduler->performFunctionInCocosThread(this, [this, code, assetId, message, percent, percentByFile]() {
        dispatch(code, assetId, message, percent, percentByFile);
    });
}

void AssetsManagerEx::dispatch(EventCode code, const std::string& assetId, const std::string& message, float percent,
                               float percentByFile)
{
    // A listener may release us (the update is over): stay alive until the
    // dispatch has returned.
    retain();
    EventAssetsManagerEx event(_eventName, this, code, assetId, message, percent, percentByFile);
    Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
    // This may delete the updater, so no member may be touched after it.
    release();
}

} // namespace extension
} // namespace cocos2d
