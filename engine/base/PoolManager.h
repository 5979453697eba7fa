// PoolManager: the per-thread stacks of autorelease pools.
//
// A thread's base pool is made the first time the thread needs a pool. The
// main loop clears the main thread's base pool once per frame after drawing;
// any other thread's pools are drained when the thread ends, or earlier by
// removeThread(). addThread()/removeThread() are the explicit hooks a worker
// thread calls at start and end. Any thread may call any member.
#pragma once

#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace cocos2d {

class AutoreleasePool;
class Ref;

class PoolManager
{
public:
    static PoolManager* getInstance();
    static void destroyInstance();

    // The calling thread's innermost pool; its base pool is made on first use.
    AutoreleasePool* getCurrentPool();
    // Whether an object sits in one of the calling thread's pools.
    bool isObjectInPools(Ref* object);

    void addThread(std::thread::id id);
    // Drains and forgets every pool of that thread. Called by that thread
    // itself, or by another one once that thread no longer autoreleases:
    // a pool's contents belong to its thread and are not locked.
    void removeThread(std::thread::id id);
    size_t getThreadCount() const;

private:
    friend class AutoreleasePool;
    PoolManager() = default;
    ~PoolManager();

    struct ThreadPools
    {
        std::unique_ptr<AutoreleasePool> base;
        std::vector<AutoreleasePool*> stack; // base first, innermost last
    };

    void push(AutoreleasePool* pool);
    void pop(AutoreleasePool* pool);
    ThreadPools& poolsOf(std::thread::id id); // needs _mutex

    mutable std::mutex _mutex; // guards _threads (not the pools' contents)
    std::unordered_map<std::thread::id, ThreadPools> _threads;
};

} // namespace cocos2d
