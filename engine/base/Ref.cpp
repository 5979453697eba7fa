#include "Ref.h"

#include "AutoreleasePool.h"
#include "Console.h"
#include "PoolManager.h"

#include <cassert>
#include <cstdlib>
#include <mutex>
#include <typeinfo>
#include <unordered_set>

namespace cocos2d {

namespace {

std::atomic<unsigned int> s_nextRefID{1};

// Ids are 32-bit because callers store them as request ids. After 2^32
// objects the counter wraps; 0 stays reserved for "no object".
unsigned int takeRefID()
{
    unsigned int id = s_nextRefID.fetch_add(1, std::memory_order_relaxed);
    while (id == 0) {
        id = s_nextRefID.fetch_add(1, std::memory_order_relaxed);
    }
    return id;
}
std::atomic<bool> s_checkMemory{false};

// Live objects while memory checking is on; guarded by liveMutex().
std::mutex& liveMutex()
{
    static std::mutex m;
    return m;
}
std::unordered_set<const Ref*>& liveObjects()
{
    static auto* set = new std::unordered_set<const Ref*>();
    return *set;
}

} // namespace

Ref::Ref()
    : _referenceCount(1)
    , _refID(takeRefID())
    , _tracked(s_checkMemory.load(std::memory_order_relaxed))
{
    if (_tracked) {
        std::lock_guard<std::mutex> lock(liveMutex());
        liveObjects().insert(this);
    }
}

Ref::~Ref()
{
    if (_tracked) {
        std::lock_guard<std::mutex> lock(liveMutex());
        liveObjects().erase(this);
    }
}

void Ref::retain()
{
    assert(_referenceCount.load() > 0 && "retain of a released object");
    _referenceCount.fetch_add(1, std::memory_order_relaxed);
}

void Ref::release()
{
    const unsigned int before = _referenceCount.fetch_sub(1, std::memory_order_acq_rel);
    assert(before > 0 && "release of an object whose count is already 0");
    if (before == 1) {
        delete this;
    }
}

Ref* Ref::autorelease()
{
    PoolManager::getInstance()->getCurrentPool()->addObject(this);
    return this;
}

unsigned int Ref::getReferenceCount() const
{
    return _referenceCount.load(std::memory_order_relaxed);
}

void Ref::enableCheckMemory()
{
    if (!s_checkMemory.exchange(true)) {
        std::atexit([] { printLeaks(); });
    }
}

bool Ref::isCheckMemoryEnabled()
{
    return s_checkMemory.load();
}

size_t Ref::getLiveObjectCount()
{
    std::lock_guard<std::mutex> lock(liveMutex());
    return liveObjects().size();
}

void Ref::printLeaks()
{
    std::lock_guard<std::mutex> lock(liveMutex());
    if (liveObjects().empty()) {
        return;
    }
    log("Ref: %zu objects still alive", liveObjects().size());
    for (const Ref* ref : liveObjects()) {
        log("  Ref %p id %u count %u %s", static_cast<const void*>(ref), ref->_refID,
            ref->_referenceCount.load(), typeid(*ref).name());
    }
}

} // namespace cocos2d
