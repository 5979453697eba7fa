/*
 * Holds one process-wide list of retained objects that can be looked up by name. The list owns one
 * reference to each object, taken by addObject and given back by a removal or the destructor. One
 * mutex guards the singleton pointer and another the list. Removals take the pointer out under the
 * lock and release it afterwards, so a destructor run by that release can call the registry again
 * without deadlock.
 */
#include "isSharedObjects.h"

#include <algorithm>

namespace isImageSDK {

namespace {

std::mutex instanceLock;                // guards instance
isSharedObjects* instance = nullptr;    // one reference, the singleton's

} // namespace

isSharedObjects* isSharedObjects::getInstance()
{
    std::lock_guard<std::mutex> guard(instanceLock);
    // Test and creation share one lock, so two threads making the first call cannot create two
    // registries.
    if (instance == nullptr) {
        instance = new isSharedObjects();
        instance->init();
    }
    return instance;
}

void isSharedObjects::destroyInstance()
{
    isSharedObjects* last = nullptr;
    {
        std::lock_guard<std::mutex> guard(instanceLock);
        last = instance;
        instance = nullptr;
    }
    if (last != nullptr) {
        // Emptied explicitly, because a reference held elsewhere could keep the registry alive
        // after the release, and its objects with it.
        last->removeAllObjects();
        last->release();
    }
}

isSharedObjects::~isSharedObjects()
{
    for (isObject* object : _objects) {
        object->release();
    }
}

bool isSharedObjects::init()
{
    return true;
}

void isSharedObjects::removeAllObjects()
{
    std::vector<isObject*> released;
    {
        std::lock_guard<std::mutex> guard(_lock);
        // The swap leaves the list empty at once, so the lock is held only briefly however many
        // objects are released.
        released.swap(_objects);
    }
    for (isObject* object : released) {
        object->release();
    }
}

void isSharedObjects::addObject(isObject* object)
{
    if (object == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> guard(_lock);
    auto held = std::find_if(_objects.begin(), _objects.end(),
                             [object](const isObject* o) { return o->equal(object); });
    // An object already held gets no second reference, so a single removal undoes repeated adds.
    if (held != _objects.end()) {
        return;
    }
    object->retain();
    _objects.push_back(object);
}

void isSharedObjects::removeObject(isObject* object)
{
    isObject* released = nullptr;
    {
        std::lock_guard<std::mutex> guard(_lock);
        auto it = std::find(_objects.begin(), _objects.end(), object);
        if (it == _objects.end()) {
            return;
        }
        // The list's reference passes to this pointer, which keeps the object valid between the
        // erase and the release.
        released = *it;
        _objects.erase(it);
    }
    released->release();
}

void isSharedObjects::removeObjectByName(const std::string& name)
{
    isObject* released = nullptr;
    {
        std::lock_guard<std::mutex> guard(_lock);
        auto it = std::find_if(_objects.begin(), _objects.end(),
                               [&name](const isObject* o) { return o->hasName(name); });
        // Of several objects with the same name only the earliest added is removed; an unknown
        // name changes nothing.
        if (it == _objects.end()) {
            return;
        }
        released = *it;
        _objects.erase(it);
    }
    released->release();
}

isObject* isSharedObjects::getObjectByName(const std::string& name) const
{
    std::lock_guard<std::mutex> guard(_lock);
    auto it = std::find_if(_objects.begin(), _objects.end(),
                           [&name](const isObject* o) { return o->hasName(name); });
    return it == _objects.end() ? nullptr : *it;
}

size_t isSharedObjects::getObjectCount() const
{
    std::lock_guard<std::mutex> guard(_lock);
    return _objects.size();
}

} // namespace isImageSDK
