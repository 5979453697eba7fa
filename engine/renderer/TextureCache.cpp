/*
 * Maps full paths to retained textures and fills the map either directly or through a loader
 * thread. An asynchronous load is created on the main thread, listed in _pending and pushed to
 * _queue; loaderMain() decodes it and posts finishAsync() to the scheduler, which makes the
 * texture and calls back on the main thread. Both routes end in textureFromImage(), where a path
 * that is already cached wins. The mutex covers just the queue and the stop flag, since the map
 * and _pending stay on the main thread.
 */
#include "renderer/TextureCache.h"

#include "base/Console.h"
#include "base/Director.h"
#include "base/Scheduler.h"
#include "platform/FileUtils.h"
#include "renderer/Image.h"
#include "renderer/Texture2D.h"

#include <algorithm>
#include <pthread.h>

namespace cocos2d {

TextureCache::TextureCache() = default;

TextureCache::~TextureCache()
{
    // The loader must be joined before its posted functions are removed; while still running it
    // could post another one that points at this object. _scheduler is null when no asynchronous
    // load was ever made.
    stopLoader();
    // A hand-back still queued on the scheduler must not reach this object.
    if (_scheduler != nullptr) {
        _scheduler->removeFunctionInCocosThread(this);
    }
    _pending.clear();
    for (auto& entry : _textures) {
        entry.second->release();
    }
    _textures.clear();
}

// The returned pointer is the cache's own reference: a caller that keeps it must retain it, or
// removeUnusedTextures() may free it. Different spellings that resolve to the same full path share
// one texture.
Texture2D* TextureCache::addImage(const std::string& path)
{
    if (path.empty()) {
        log("TextureCache: cannot load a texture: the file name is empty");
        return nullptr;
    }
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
    if (fullPath.empty()) {
        log("TextureCache: cannot load \"%s\": the file was not found on the search paths", path.c_str());
        return nullptr;
    }
    auto found = _textures.find(fullPath);
    if (found != _textures.end()) {
        return found->second;
    }
    Image image;
    if (!image.initWithImageFile(fullPath)) {
        log("TextureCache: cannot load \"%s\"", path.c_str());
        return nullptr;
    }
    return textureFromImage(image, fullPath);
}

Texture2D* TextureCache::textureFromImage(const Image& image, const std::string& fullPath)
{
    // Looked up again because the path may have been cached since the load was requested. Two
    // asynchronous requests for one uncached file both decode it, and the second gets the texture
    // of the first.
    auto found = _textures.find(fullPath);
    if (found != _textures.end()) {
        return found->second;
    }
    auto* texture = new Texture2D();
    if (!texture->initWithImage(&image)) {
        texture->release();
        return nullptr;
    }
    texture->setPath(fullPath);
    _textures.emplace(fullPath, texture); // the cache keeps the creation reference
    return texture;
}

// For a cached file the callback runs before this returns. A file that is not found still travels
// through the loader with an empty full path, so its null answer arrives later from the main loop,
// in order with the other loads.
void TextureCache::addImageAsync(const std::string& path, const std::function<void(Texture2D*)>& callback,
                                 void* target)
{
    const std::string fullPath = path.empty() ? std::string() : FileUtils::getInstance()->fullPathForFilename(path);
    if (!fullPath.empty()) {
        auto found = _textures.find(fullPath);
        if (found != _textures.end()) {
            if (callback) {
                callback(found->second);
            }
            return;
        }
    }
    auto load = std::make_shared<AsyncLoad>();
    load->fullPath = fullPath;
    load->displayPath = path;
    load->callback = callback;
    load->target = target;
    _pending.push_back(load);
    startLoader();
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        _queue.push_back(load);
    }
    _queueWake.notify_one();
}

// The load itself stays in _pending and the loader may still read its file; finishAsync() then
// drops the result. Clearing the callback at once frees what it captured.
void TextureCache::unbindImageAsyncForTarget(void* target)
{
    for (auto& load : _pending) {
        if (load->target == target) {
            load->cancelled = true;
            load->callback = nullptr;
        }
    }
}

void TextureCache::unbindAllImageAsync()
{
    for (auto& load : _pending) {
        load->cancelled = true;
        load->callback = nullptr;
    }
}

// Does nothing once the thread runs. _scheduler is set before the thread is created, so the loader
// can read it without a lock.
void TextureCache::startLoader()
{
    if (_loader.joinable()) {
        return;
    }
    _scheduler = Director::getInstance()->getScheduler();
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        _stopping = false;
    }
    _loader = std::thread([this] { loaderMain(); });
}

// Files not yet started are dropped, but one being decoded is finished first, so the join can take
// as long as that decode.
void TextureCache::stopLoader()
{
    if (!_loader.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        _stopping = true;
        _queue.clear();
    }
    _queueWake.notify_all();
    _loader.join();
}

void TextureCache::loaderMain()
{
    // Linux limits a thread name to 15 characters plus the terminator; this one has 14, and a
    // longer one would be refused.
    pthread_setname_np(pthread_self(), "texture-loader");
    for (;;) {
        std::shared_ptr<AsyncLoad> load;
        {
            std::unique_lock<std::mutex> lock(_queueMutex);
            // The condition is tested before sleeping and after each wake, so a load queued before
            // the thread got here is not missed and a spurious wake does no harm.
            _queueWake.wait(lock, [this] { return _stopping || !_queue.empty(); });
            if (_stopping) {
                return;
            }
            load = _queue.front();
            _queue.pop_front();
        }
        // Decoding runs outside the lock, so addImageAsync() on the main thread does not wait for
        // a file to be read.
        if (!load->fullPath.empty()) {
            auto image = std::make_unique<Image>();
            load->readOk = image->initWithImageFile(load->fullPath);
            load->image = std::move(image);
        }
        // The scheduler's queue hands the result over to the main thread.
        _scheduler->performFunctionInCocosThread(this, [this, load] { finishAsync(load); });
    }
}

// Runs on the main thread. The load leaves _pending before anything else, so a cancelled one is
// removed as well and a callback that asks for the pending count no longer sees its own load.
void TextureCache::finishAsync(const std::shared_ptr<AsyncLoad>& load)
{
    auto it = std::find(_pending.begin(), _pending.end(), load);
    if (it != _pending.end()) {
        _pending.erase(it);
    }
    if (load->cancelled) {
        return;
    }
    Texture2D* texture = nullptr;
    if (load->fullPath.empty()) {
        log("TextureCache: cannot load \"%s\" in the background: the file was not found on the search paths",
            load->displayPath.c_str());
    } else if (load->readOk && load->image) {
        texture = textureFromImage(*load->image, load->fullPath);
    } else {
        log("TextureCache: cannot load \"%s\" in the background", load->displayPath.c_str());
    }
    if (load->callback) {
        auto callback = std::move(load->callback);
        callback(texture);
    }
}

// The key is tried as a full path first, which avoids a file lookup; only then is it resolved
// through the search paths.
Texture2D* TextureCache::getTextureForKey(const std::string& key) const
{
    auto found = _textures.find(key);
    if (found != _textures.end()) {
        return found->second;
    }
    if (key.empty()) {
        return nullptr;
    }
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(key);
    found = _textures.find(fullPath);
    return found != _textures.end() ? found->second : nullptr;
}

// Searches by value because the map is keyed by path. Stopping at the first match is enough, as
// each entry gets a texture of its own. A texture retained elsewhere lives on, but the next
// addImage() of its file makes a new one.
void TextureCache::removeTexture(Texture2D* texture)
{
    for (auto it = _textures.begin(); it != _textures.end(); ++it) {
        if (it->second == texture) {
            it->second->release();
            _textures.erase(it);
            return;
        }
    }
}

void TextureCache::removeTextureForKey(const std::string& key)
{
    Texture2D* texture = getTextureForKey(key);
    if (texture != nullptr) {
        removeTexture(texture);
    }
}

void TextureCache::removeAllTextures()
{
    for (auto& entry : _textures) {
        entry.second->release();
    }
    _textures.clear();
}

void TextureCache::removeUnusedTextures()
{
    for (auto it = _textures.begin(); it != _textures.end();) {
        // A count of 1 is the cache's own reference. erase() returns the next entry, so the loop
        // advances by itself only when it keeps one.
        if (it->second->getReferenceCount() == 1) {
            it->second->release();
            it = _textures.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace cocos2d
