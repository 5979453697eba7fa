#include "PoolManager.h"

#include "AutoreleasePool.h"
#include "Console.h"

#include <atomic>

namespace cocos2d {

namespace {

std::atomic<PoolManager*> s_instance{nullptr};
std::mutex s_instanceMutex;

// Drains the owning thread's pools when a thread ends, so that plain detached
// threads that autorelease do not leak.
struct ThreadExitDrain
{
    bool armed = false;
    ~ThreadExitDrain()
    {
        if (armed) {
            if (PoolManager* manager = s_instance.load()) {
                manager->removeThread(std::this_thread::get_id());
            }
        }
    }
};
thread_local ThreadExitDrain t_exitDrain;

} // namespace

PoolManager* PoolManager::getInstance()
{
    PoolManager* instance = s_instance.load(std::memory_order_acquire);
    if (instance == nullptr) {
        std::lock_guard<std::mutex> lock(s_instanceMutex);
        instance = s_instance.load();
        if (instance == nullptr) {
            instance = new PoolManager();
            s_instance.store(instance, std::memory_order_release);
        }
    }
    return instance;
}

void PoolManager::destroyInstance()
{
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    delete s_instance.exchange(nullptr);
}

PoolManager::~PoolManager()
{
    std::vector<std::thread::id> ids;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (auto& entry : _threads) {
            ids.push_back(entry.first);
        }
    }
    for (auto id : ids) {
        removeThread(id);
    }
}

PoolManager::ThreadPools& PoolManager::poolsOf(std::thread::id id)
{
    ThreadPools& pools = _threads[id];
    if (!pools.base) {
        pools.base.reset(new AutoreleasePool(AutoreleasePool::BasePoolTag{}, "base pool"));
        pools.stack.insert(pools.stack.begin(), pools.base.get());
    }
    return pools;
}

AutoreleasePool* PoolManager::getCurrentPool()
{
    const auto id = std::this_thread::get_id();
    t_exitDrain.armed = true;
    std::lock_guard<std::mutex> lock(_mutex);
    return poolsOf(id).stack.back();
}

bool PoolManager::isObjectInPools(Ref* object)
{
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _threads.find(std::this_thread::get_id());
    if (it == _threads.end()) {
        return false;
    }
    for (AutoreleasePool* pool : it->second.stack) {
        if (pool->contains(object)) {
            return true;
        }
    }
    return false;
}

void PoolManager::addThread(std::thread::id id)
{
    std::lock_guard<std::mutex> lock(_mutex);
    poolsOf(id);
}

void PoolManager::removeThread(std::thread::id id)
{
    // Releasing may run destructors that autorelease again on this thread and
    // so bring a base pool back: repeat until the thread has none.
    constexpr int kMaxRounds = 8;
    for (int round = 0; round < kMaxRounds; ++round) {
        ThreadPools pools;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            auto it = _threads.find(id);
            if (it == _threads.end()) {
                return;
            }
            pools = std::move(it->second);
            _threads.erase(it);
        }
        // Scoped pools still on the stack are cleared but stay owned by
        // their scope; only the base pool is deleted here.
        for (auto it = pools.stack.rbegin(); it != pools.stack.rend(); ++it) {
            (*it)->clear();
        }
    }
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _threads.find(id);
    if (it != _threads.end()) {
        size_t left = 0;
        for (AutoreleasePool* pool : it->second.stack) {
            left += pool->getObjectCount();
        }
        log("PoolManager::removeThread: %zu objects still autoreleased after %d drains (destructors keep "
            "autoreleasing); they stay in the thread's pool",
            left, kMaxRounds);
    }
}

size_t PoolManager::getThreadCount() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _threads.size();
}

void PoolManager::push(AutoreleasePool* pool)
{
    t_exitDrain.armed = true;
    std::lock_guard<std::mutex> lock(_mutex);
    poolsOf(std::this_thread::get_id()).stack.push_back(pool);
}

void PoolManager::pop(AutoreleasePool* pool)
{
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _threads.find(std::this_thread::get_id());
    if (it == _threads.end()) {
        return;
    }
    auto& stack = it->second.stack;
    for (auto s = stack.rbegin(); s != stack.rend(); ++s) {
        if (*s == pool) {
            stack.erase(std::next(s).base());
            return;
        }
    }
}

} // namespace cocos2d
