// EventListenerTouchOneByOne: receives touches one at a time. A true answer
// from onTouchBegan claims the touch: only a claiming listener gets its
// moved, ended and cancelled events. A claiming listener that swallows hides
// the touch from every listener after it, all-at-once listeners included.
//
// Made with create(); main thread only.
#pragma once

#include "base/EventListener.h"

#include <functional>
#include <vector>

namespace cocos2d {

class Touch;

class EventListenerTouchOneByOne : public EventListener
{
public:
    static const ListenerID LISTENER_ID;

    static EventListenerTouchOneByOne* create();

    // Swallowing is off by default.
    void setSwallowTouches(bool needSwallow) { _needSwallow = needSwallow; }
    bool isSwallowTouches() const { return _needSwallow; }

    // Required.
    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

    bool checkAvailable() override;

protected:
    EventListenerTouchOneByOne();

private:
    friend class EventDispatcher;

    bool _needSwallow = false;
    std::vector<Touch*> _claimedTouches; // not owned; compared only, never dereferenced
};

} // namespace cocos2d
