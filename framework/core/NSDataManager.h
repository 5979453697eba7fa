// NSDataManager: keeps the registered data objects alive, updates them once a
// second from the main loop's scheduler (key "_nsDataManager") and, when
// cleared at exit, cancels their requests and lets them go.
//
// Owner: the singleton, made by the first getInstance() and released by
// destroyInstance() after clear() at exit. Threads: the main loop only.
#pragma once

#include "NSDatas.h"

#include "base/Ref.h"
#include "base/Vector.h"

namespace NSUI {

class NSDataManager : public cocos2d::Ref
{
public:
    static constexpr const char* kTickKey = "_nsDataManager";
    static constexpr float kTickIntervalSeconds = 1.0f;
    static constexpr float kFirstTickDelaySeconds = 0.5f;

    static NSDataManager* getInstance();
    // Null before the first getInstance() and after destroyInstance().
    static NSDataManager* getInstanceIfExists();
    // Releases the singleton (its destructor releases what is still
    // registered and unschedules the tick) and forgets it.
    static void destroyInstance();

    ~NSDataManager() override;
    virtual bool init();

    // Appends the object (retained). An object added twice is updated and
    // released twice; there is no removal of one object.
    void addObject(NSDatas* object);
    ssize_t getObjectCount() const { return _objects.size(); }

    // Schedules or unschedules the tick; nothing when already in that state.
    void setScheduled(bool on);
    bool isScheduled() const { return _scheduled; }

    // Updates every registered object, in registration order.
    void tick(float seconds);
    // Cancels every object's requests, then releases them all, then
    // unschedules the tick.
    virtual void clear();

protected:
    NSDataManager() = default;

private:
    cocos2d::Vector<NSDatas*> _objects;
    bool _scheduled = false;
};

} // namespace NSUI
