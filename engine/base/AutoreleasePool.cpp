#include "AutoreleasePool.h"

#include "PoolManager.h"
#include "Ref.h"

#include <algorithm>

namespace cocos2d {

AutoreleasePool::AutoreleasePool()
    : AutoreleasePool(std::string())
{
}

AutoreleasePool::AutoreleasePool(const std::string& name)
    : _name(name)
{
    _managedObjects.reserve(64);
    PoolManager::getInstance()->push(this);
}

AutoreleasePool::AutoreleasePool(BasePoolTag, const std::string& name)
    : _name(name)
    , _isBasePool(true)
{
    _managedObjects.reserve(150);
}

AutoreleasePool::~AutoreleasePool()
{
    // Leave the stack before the last clear: what the released objects'
    // destructors autorelease then goes to the enclosing pool instead of
    // into this one, which has no next clear.
    if (!_isBasePool) {
        PoolManager::getInstance()->pop(this);
    }
    clear();
}

void AutoreleasePool::addObject(Ref* object)
{
    _managedObjects.push_back(object);
}

void AutoreleasePool::clear()
{
    // Swap first: a destructor that autoreleases adds to the fresh vector.
    std::vector<Ref*> releasing;
    releasing.swap(_managedObjects);
    for (Ref* object : releasing) {
        object->release();
    }
}

bool AutoreleasePool::contains(Ref* object) const
{
    return std::find(_managedObjects.begin(), _managedObjects.end(), object) != _managedObjects.end();
}

} // namespace cocos2d
