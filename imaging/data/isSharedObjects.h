// isSharedObjects: the process-wide registry of shared imaging objects, found
// by their isObject name. The viewer screen keeps the series reader here
// under the series folder, so that other screens find the loaded image data.
//
// Owner: the singleton, made on first getInstance() and kept until
// destroyInstance() at application exit, which releases every object held.
// Objects held are retained once each, in insertion order.
// Threads: any thread. The viewer's loading thread registers a reader while
// the main loop looks objects up and removes them: the list is locked, and
// objects are released outside the lock (a release may run a destructor that
// stops a worker and waits for it). Lock order: the registry's lock, then an
// object's name lock.
#pragma once

#include "isObject.h"

#include "base/Ref.h"

#include <mutex>
#include <string>
#include <vector>

namespace isImageSDK {

class isSharedObjects : public cocos2d::Ref
{
public:
    static isSharedObjects* getInstance();
    // Exit (and tests): removes every object and releases the singleton; a
    // later getInstance() makes a new one.
    static void destroyInstance();

    virtual bool init();
    // Releases every object and empties the registry.
    virtual void removeAllObjects();

    // Appends and retains, unless the very same object is held already.
    void addObject(isObject* object);
    // Removes the first element that is object and releases it.
    void removeObject(isObject* object);
    // Removes and releases the first object with exactly that name.
    void removeObjectByName(const std::string& name);
    // The first object with exactly that name, or null. Not retained: the
    // pointer stays valid while the object is registered, so the thread that
    // removes objects (the main loop) is the one that may use it freely;
    // another thread retains it at once under its own protocol.
    isObject* getObjectByName(const std::string& name) const;
    size_t getObjectCount() const;

protected:
    isSharedObjects() = default;
    ~isSharedObjects() override;

private:
    mutable std::mutex _lock;       // guards _objects
    std::vector<isObject*> _objects; // one reference each
};

} // namespace isImageSDK
