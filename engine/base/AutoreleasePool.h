// AutoreleasePool: objects whose last release is deferred to the pool's next
// clear. Each thread has its own stack of pools (see PoolManager). A pool made
// on the stack of a function becomes the calling thread's current pool until
// it goes out of scope, when it releases what it holds: a worker makes one
// around each request so that what a request autoreleases does not pile up.
// A pool belongs to the thread that made it; only that thread may use it.
#pragma once

#include <string>
#include <vector>

namespace cocos2d {

class Ref;

class AutoreleasePool
{
public:
    AutoreleasePool();
    explicit AutoreleasePool(const std::string& name);
    ~AutoreleasePool();

    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;

    void addObject(Ref* object);
    // Releases every object once. Objects autoreleased while clearing go into
    // the pool again and are released by the next clear.
    void clear();
    bool contains(Ref* object) const;
    size_t getObjectCount() const { return _managedObjects.size(); }
    const std::string& getName() const { return _name; }

private:
    friend class PoolManager;
    struct BasePoolTag {};
    AutoreleasePool(BasePoolTag, const std::string& name);

    std::vector<Ref*> _managedObjects;
    std::string _name;
    bool _isBasePool = false;
};

} // namespace cocos2d
