// EventListenerCustom: receives the custom events of one name.
//
// Made with create(); main thread only.
#pragma once

#include "base/EventListener.h"

#include <functional>
#include <string>

namespace cocos2d {

class EventCustom;

class EventListenerCustom : public EventListener
{
public:
    static EventListenerCustom* create(const std::string& eventName,
                                       const std::function<void(EventCustom*)>& callback);

    bool checkAvailable() override;

protected:
    EventListenerCustom(const std::string& eventName, const std::function<void(EventCustom*)>& callback);
    void handleEvent(Event* event) override;

private:
    std::function<void(EventCustom*)> _onCustomEvent;
};

} // namespace cocos2d
