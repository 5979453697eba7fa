/*
 * Ties a callback to one updater by listening under that updater's event name and casting each
 * event to its real type.
 */
#include "extensions/EventListenerAssetsManagerEx.h"

#include "extensions/AssetsManagerEx.h"
#include "extensions/EventAssetsManagerEx.h"

namespace cocos2d {
namespace extension {

EventListenerAssetsManagerEx* EventListenerAssetsManagerEx::create(AssetsManagerEx* manager,
                                                                   const Callback& callback)
{
    // The constructor reads the event name from manager, so null must be refused before it.
    if (manager == nullptr || !callback) {
        return nullptr;
    }
    auto* listener = new EventListenerAssetsManagerEx(manager, callback);
    listener->autorelease();
    return listener;
}

// The cast is unchecked: only EventAssetsManagerEx objects may be dispatched under this name.
EventListenerAssetsManagerEx::EventListenerAssetsManagerEx(AssetsManagerEx* manager, const Callback& callback)
    : EventListenerCustom(manager->getEventName(),
                          [callback](EventCustom* event) { callback(static_cast<EventAssetsManagerEx*>(event)); })
    , _callback(callback)
{
}

bool EventListenerAssetsManagerEx::checkAvailable()
{
    return static_cast<bool>(_callback) && EventListenerCustom::checkAvailable();
}

} // namespace extension
} // namespace cocos2d
