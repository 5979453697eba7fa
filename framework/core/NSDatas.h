// NSDatas: a data object, a non-visual service that talks HTTP and may do
// periodic work. It is its own HTTP owner, so destroying it cancels its
// requests. A subclass overrides init() (calling this one first), update()
// and onHttpResponse(), and registers itself with NSDataManager from its
// init() when it wants the manager to keep it and drive update().
//
// Threads: the main loop only.
#pragma once

#include "UIHttpPhisical.h"
#include "UIJson.h"

#include "base/Ref.h"

#include <functional>

namespace NSUI {

class NSDatas : public cocos2d::Ref, public UIJson, public UIHttpPhisical
{
public:
    // Two hooks a subclass may offer its users; the data object calls them,
    // on the main loop, when it has something to report.
    using Callback = std::function<void(NSDatas* sender)>;

    static NSDatas* create();

    ~NSDatas() override;

    // Owner = this object, update interval 1, both callbacks empty.
    virtual bool init();
    // Cancels every request this object has sent.
    virtual void cancelRequests();
    // Called by the data manager's tick, about once a second.
    virtual void update(float seconds);

    // Manager ticks between two runs of a subclass's periodic work; the
    // subclass's update() counts them in the update counter.
    int getUpdateInterval() const { return _updateInterval; }
    void setUpdateInterval(int ticks) { _updateInterval = ticks; }
    int getUpdateCounter() const { return _updateCounter; }
    void setUpdateCounter(int ticks) { _updateCounter = ticks; }

    virtual void setCallbackA(const Callback& callback) { _callbackA = callback; }
    virtual void setCallbackB(const Callback& callback) { _callbackB = callback; }

protected:
    NSDatas() = default;

    int _updateInterval = 1;
    int _updateCounter = 0;
    Callback _callbackA;
    Callback _callbackB;
};

} // namespace NSUI
