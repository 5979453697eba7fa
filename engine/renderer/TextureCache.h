// TextureCache: the textures of image files, one per file, keyed by full
// path, so a file used by many sprites is read once.
//
// addImage reads synchronously. addImageAsync reads and decodes the file on
// the cache's loader thread (one thread, files in request order); the texture
// is uploaded and the callback called on the main loop, at a scheduler update
// after the read; a file already cached calls back at once. A load registered for a target can be dropped with
// unbindImageAsyncForTarget(target): its callback never runs, which is how an
// object that dies before its load finishes stays safe.
//
// Owned by the Director. Every member is for the main thread; the loader
// thread is internal, started on the first asynchronous load and stopped (and
// joined) by the destructor.
#pragma once

#include "base/Ref.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace cocos2d {

class Image;
class Scheduler;
class Texture2D;

class TextureCache : public Ref
{
public:
    TextureCache();
    ~TextureCache() override;

    // Null (and a log line naming the file) for a missing or unreadable file.
    Texture2D* addImage(const std::string& path);
    // The callback gets the texture, or null when the file could not be read.
    void addImageAsync(const std::string& path, const std::function<void(Texture2D*)>& callback,
                       void* target = nullptr);
    // Drops the pending asynchronous loads of the target; their callbacks never run.
    void unbindImageAsyncForTarget(void* target);
    void unbindAllImageAsync();
    size_t getPendingAsyncCount() const { return _pending.size(); }

    // By the path given to addImage or by its full path.
    Texture2D* getTextureForKey(const std::string& key) const;
    void removeTexture(Texture2D* texture);
    void removeTextureForKey(const std::string& key);
    void removeAllTextures();
    // Drops the textures nothing else holds.
    void removeUnusedTextures();
    size_t getTextureCount() const { return _textures.size(); }

private:
    struct AsyncLoad
    {
        std::string fullPath;
        std::string displayPath;
        std::function<void(Texture2D*)> callback;
        void* target = nullptr;
        bool cancelled = false;         // main thread only
        std::unique_ptr<Image> image;   // written by the loader, read on the main thread after hand-over
        bool readOk = false;
    };

    void startLoader();
    void stopLoader();
    void loaderMain();
    void finishAsync(const std::shared_ptr<AsyncLoad>& load);
    Texture2D* textureFromImage(const Image& image, const std::string& fullPath);

    std::unordered_map<std::string, Texture2D*> _textures; // retained; key = full path
    std::vector<std::shared_ptr<AsyncLoad>> _pending;       // main thread; in request order

    // Set on the main thread before the loader starts; the loader hands its
    // results to the main loop through it.
    Scheduler* _scheduler = nullptr;
    std::thread _loader;
    std::mutex _queueMutex; // guards _queue and _stopping
    std::condition_variable _queueWake;
    std::deque<std::shared_ptr<AsyncLoad>> _queue;
    bool _stopping = false;
};

} // namespace cocos2d
