// AssetsManagerEx: the engine's resource updater. update() reads the local
// manifest (found through the search paths), keeps the assets that are
// current (the file the search paths give for the path has the manifest's
// size and SHA-256) and fetches the others into the storage folder, each to
// a temporary name first and renamed to its path only once its size and
// digest are right, so no resource is ever replaced by a partial or
// unverified file. Nothing is written through a link: a storage folder that
// is one, or a link inside it, fails the asset (7) and the update (9). The update takes effect when the storage folder is put
// on the search paths, which is its user's business.
//
// Events (EventAssetsManagerEx), in this order, all on the main thread:
//   no local manifest                      -> 0
//   manifest not readable, unsafe paths or
//   sizes past kMaxUpdateBytes             -> 2, nothing fetched
//   every asset current                    -> 4
//   otherwise                              -> 3, then per asset 5 and 6 when
//                                             it is in place, or 7 when it
//                                             failed; at the end 8 when every
//                                             asset is in place, else 9
//
// Owner: whoever created it (autoreleased by create()); listeners hear it
// through EventListenerAssetsManagerEx. The updater retains itself while it
// dispatches, so a listener may release it from its handler. Released, it
// stops its worker (a transfer in flight is aborted), joins it and drops the
// events not yet dispatched.
//
// Threads: create, update, release and the events on the main thread; the
// manifest check and the transfers on the updater's own worker.
#pragma once

#include "base/Ref.h"
#include "extensions/EventAssetsManagerEx.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace cocos2d {

class Scheduler;

namespace extension {

class Manifest;

class AssetsManagerEx : public Ref
{
public:
    // manifestUrl: the manifest's name on the search paths (or a full path);
    // storagePath: the folder the fetched assets go to. The flag is kept for
    // callers written for other updaters and has no effect. Autoreleased.
    // The most bytes one update may bring, all assets together; a manifest
    // claiming more is refused (2), as is one claiming more than the storage
    // folder's file system has free (7).
    static constexpr uint64_t kMaxUpdateBytes = uint64_t(2) * 1024 * 1024 * 1024;

    static AssetsManagerEx* create(const std::string& manifestUrl, const std::string& storagePath, bool flag = true);

    // Starts the update on the worker; does nothing while one runs.
    void update();
    bool isUpdating() const { return _updating.load(); }

    const std::string& getStoragePath() const { return _storagePath; }
    // The custom event name under which this updater's events travel.
    const std::string& getEventName() const { return _eventName; }

protected:
    AssetsManagerEx(const std::string& manifestUrl, const std::string& storagePath);
    ~AssetsManagerEx() override;

private:
    using EventCode = EventAssetsManagerEx::EventCode;

    void run(); // the worker
    void fetchAssets(const Manifest& manifest);
    // Worker: queues the event for the main thread.
    void post(EventCode code, const std::string& assetId, const std::string& message, float percent = 0,
              float percentByFile = 0);
    void dispatch(EventCode code, const std::string& assetId, const std::string& message, float percent,
                  float percentByFile);
    bool isCurrent(const std::string& path, int64_t size, const std::string& sha256) const;

    const std::string _manifestUrl;
    const std::string _storagePath; // ends with "/"
    const std::string _eventName;
    Scheduler* _scheduler = nullptr; // retained while a worker may post to it

    std::thread _worker;                 // main thread only: started by update, joined by the destructor
    std::atomic<bool> _updating{false};  // set by update, cleared by the worker at its end
    std::atomic<bool> _stopRequested{false};
};

} // namespace extension
} // namespace cocos2d
