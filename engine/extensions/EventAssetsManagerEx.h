// EventAssetsManagerEx: one step of a resource update, raised by an
// AssetsManagerEx and heard by its EventListenerAssetsManagerEx.
//
// Made on the stack by the updater and dispatched on the main thread; valid
// for the dispatch only.
#pragma once

#include "base/EventCustom.h"

#include <string>

namespace cocos2d {
namespace extension {

class AssetsManagerEx;

class EventAssetsManagerEx : public EventCustom
{
public:
    // Stored by listeners and logged: the values are fixed.
    enum class EventCode
    {
        ERROR_NO_LOCAL_MANIFEST = 0,
        ERROR_DOWNLOAD_MANIFEST = 1,
        ERROR_PARSE_MANIFEST = 2,
        NEW_VERSION_FOUND = 3,
        ALREADY_UP_TO_DATE = 4,
        UPDATE_PROGRESSION = 5,
        ASSET_UPDATED = 6,
        ERROR_UPDATING = 7,
        UPDATE_FINISHED = 8,
        UPDATE_FAILED = 9,
    };

    EventAssetsManagerEx(const std::string& eventName, AssetsManagerEx* manager, EventCode code,
                         const std::string& assetId, const std::string& message, float percent,
                         float percentByFile);

    EventCode getEventCode() const { return _code; }
    // The asset's path in the manifest; for NEW_VERSION_FOUND the manifest's
    // version; "" for events of the whole update.
    const std::string& getAssetId() const { return _assetId; }
    // What failed, on what, and why, for the error codes; "" otherwise.
    const std::string& getMessage() const { return _message; }
    // Progress of the update in bytes and in files, 0 to 100.
    float getPercent() const { return _percent; }
    float getPercentByFile() const { return _percentByFile; }
    // Not owned: the updater that raised the event.
    AssetsManagerEx* getAssetsManagerEx() const { return _manager; }

private:
    AssetsManagerEx* _manager;
    EventCode _code;
    std::string _assetId;
    std::string _message;
    float _percent;
    float _percentByFile;
};

} // namespace extension
} // namespace cocos2d
