// updateService: the version check and the resource update. Made, it asks the
// online service for the latest version ("verCheck", "/ud/cv2.php") and for a
// resource manifest ("updater", "/ud/u.php"), and hands the manifest to the
// engine's resource updater, which fetches what changed into the storage
// folder.
//
// Two update folders below the system folder ("lh" under the writable path)
// take turns: the resource folder holds the newest complete update and comes
// first on the search paths; the next update lands in the storage folder.
// A finished update sets the marker "update_hasValidUpdate" to the storage
// folder's number, and the next start swaps the roles, mirrors the new
// resource folder into the old one on a one-off thread and checks again.
// Updates take effect at a start, never during a run.
//
// Owner: ADS::adsApplication holds the live one; the application delegate
// replaces it on return to the foreground when it is not busy. Released, it
// waits for its mirror job, drops the updater and cancels its requests.
// Threads: the main loop; the mirror job touches only the two folders.
#pragma once

#include "NSThreadSafeDestroy.h"
#include "UIHttpPhisical.h"
#include "UIJson.h"
#include "UILocalConfig.h"

#include "base/Ref.h"

#include <atomic>
#include <string>

namespace cocos2d {
namespace extension {
class AssetsManagerEx;
class EventAssetsManagerEx;
class EventListenerAssetsManagerEx;
} // namespace extension
} // namespace cocos2d

class updateService : public cocos2d::Ref,
                      public NSUI::UILocalConfig,
                      public NSUI::NSThreadSafeDestroy,
                      public NSUI::UIHttpPhisical,
                      public NSUI::UIJson
{
public:
    static constexpr const char* kSystemFolder = "lh";
    static constexpr const char* kUpdateFolder = "update";
    static constexpr const char* kDefaultPath1 = "update/temp1";
    static constexpr const char* kDefaultPath2 = "update/temp2";
    static constexpr const char* kManifestFile = "project.manifest";
    static constexpr uint64_t kMaxManifestBytes = 8 * 1024 * 1024;
    static constexpr const char* kNoticeConfigFile = "c.i";
    static constexpr const char* kVersionCheckPath = "/ud/cv2.php";
    static constexpr const char* kUpdaterPath = "/ud/u.php";
    static constexpr int kUpdaterListenerPriority = 1;

    // Autoreleased; starts the check (or the mirror job) at once.
    static updateService* create();

    virtual bool init();
    // Waits (1 ms sleeps) for the mirror job, releases the updater and
    // cancels this owner's requests. The destructor calls it.
    virtual void cleanup();

    // Sends "verCheck" and "updater" together.
    void sendVersionCheck();
    void onHttpResponse(NSUI::UIHttpResponse* response) override;
    void onUpdateEvent(cocos2d::extension::EventAssetsManagerEx* event);
    // Removes the listener from the dispatcher and releases the updater.
    void releaseUpdater();

    // From init until the check and update have come to an end.
    bool isBusy() const { return _busy; }
    const std::string& getStorageFolder() const { return _storageFolder; }
    const std::string& getResourceFolder() const { return _resourceFolder; }

protected:
    updateService() = default;
    ~updateService() override;

private:
    // Sets the two folders from "update_now" and the folder settings.
    // False when the folders chosen are links or lead out of the update root.
    bool chooseFolders();
    void startMirror();
    void onMirrorFinished();
    void storeNoticeConfig();
    void onVersionReply(const std::string& text);
    void onUpdaterReply(const std::string& text);

    cocos2d::extension::EventListenerAssetsManagerEx* _listener = nullptr; // retained
    cocos2d::extension::AssetsManagerEx* _assetsManager = nullptr;         // retained
    std::string _storageFolder;
    std::string _resourceFolder;
    bool _busy = false;
    // The marker value that names the storage folder: 1 or 2.
    int _storageNumber = 2;
    // Written by the mirror job before it ends, read by its completion.
    std::atomic<bool> _mirrorCopied{false};
};
