/*
 * Fills the event that carries one update step to the listeners; the strings are copied, but the
 * updater is a plain pointer, which the event does not keep alive.
 */
#include "extensions/EventAssetsManagerEx.h"

namespace cocos2d {
namespace extension {

EventAssetsManagerEx::EventAssetsManagerEx(const std::string& eventName, AssetsManagerEx* manager, EventCode code,
                                           const std::string& assetId, const std::string& message, float percent,
                                           float percentByFile)
    : EventCustom(eventName)
    , _manager(manager)
    , _code(code)
    , _assetId(assetId)
    , _message(message)
    , _percent(percent)
    , _percentByFile(percentByFile)
{
}

} // namespace extension
} // namespace cocos2d
