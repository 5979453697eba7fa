// EventListenerAssetsManagerEx: hears the events of one AssetsManagerEx. It
// is a custom listener under the updater's own event name, so listeners of
// two updaters never hear each other; register it with a fixed priority.
//
// Made with create() on the main thread; the event dispatcher retains it
// while it is registered. It does not keep the updater alive.
#pragma once

#include "base/EventListenerCustom.h"

#include <functional>

namespace cocos2d {
namespace extension {

class AssetsManagerEx;
class EventAssetsManagerEx;

class EventListenerAssetsManagerEx : public EventListenerCustom
{
public:
    using Callback = std::function<void(EventAssetsManagerEx*)>;

    // Autoreleased; null when manager or callback is missing.
    static EventListenerAssetsManagerEx* create(AssetsManagerEx* manager, const Callback& callback);

    bool checkAvailable() override;

protected:
    EventListenerAssetsManagerEx(AssetsManagerEx* manager, const Callback& callback);

private:
    Callback _callback;
};

} // namespace extension
} // namespace cocos2d
