// test-labels: threads
#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "base/Ref.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

using namespace cocos2d;

namespace {

// Atomic because worker threads destroy objects too. It is shared by the tests, so a test that
// reads it sets it to 0 first.
std::atomic<int> s_destroyed{0};

// Counts its own destruction in s_destroyed. An object from create() belongs to the current
// autorelease pool and needs no release by the caller, while one made with plain new starts with a
// reference that the test must release itself.
class Counted : public Ref
{
public:
    static Counted* create()
    {
        auto* object = new Counted();
        object->autorelease();
        return object;
    }
    ~Counted() override { ++s_destroyed; }
};

// Autoreleases a fresh Counted as it dies, as destructors that hand a last
// message to the main loop do.
class AutoreleasesWhileDying : public Counted
{
public:
    static AutoreleasesWhileDying* create()
    {
        auto* object = new AutoreleasesWhileDying();
        object->autorelease();
        return object;
    }
    // This body runs before the base destructor, so the new object is autoreleased while the pool
    // is still releasing this one and before this one has been counted.
    ~AutoreleasesWhileDying() override { Counted::create(); }
};

} // namespace

TEST(RefTest, IdsAreUniqueAcrossThreads)
{
    constexpr int threads = 8;
    constexpr int perThread = 2000;
    std::vector<std::vector<unsigned int>> ids(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // Each worker appends only to ids[t], and the outer vector has its full size before the
        // first thread starts, so no lock is needed.
        workers.emplace_back([&ids, t] {
            for (int i = 0; i < perThread; ++i) {
                auto* object = new Counted();
                ids[t].push_back(object->getRefID());
                // The object dies at once and its memory may be reused by the next one, so the ids
                // cannot be unique merely because the objects coexist.
                object->release();
            }
        });
    }
    for (auto& w : workers) {
        w.join();
    }
    std::set<unsigned int> all;
    for (auto& list : ids) {
        all.insert(list.begin(), list.end());
    }
    // The set drops duplicates, so it reaches 8 * 2000 = 16000 entries only if no id was handed
    // out twice.
    EXPECT_EQ(all.size(), size_t(threads * perThread));
    EXPECT_EQ(all.count(0u), 0u);
}

TEST(RefTest, RetainAndReleaseFromManyThreadsKeepTheCount)
{
    auto* object = new Counted();
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t) {
        workers.emplace_back([object] {
            for (int i = 0; i < 10000; ++i) {
                object->retain();
                object->release();
            }
        });
    }
    for (auto& w : workers) {
        w.join();
    }
    // Every worker retains before it releases, so the initial reference keeps the object alive
    // throughout, and 80000 balanced pairs must leave the count at exactly 1. A lost update would
    // show up here.
    EXPECT_EQ(object->getReferenceCount(), 1u);
    object->release();
}

TEST(RefTest, ScopedPoolReleasesWhatWasAutoreleasedInsideIt)
{
    s_destroyed = 0;
    Counted* kept = nullptr;
    {
        AutoreleasePool pool("request");
        kept = Counted::create();
        // Raises the count to 2, so the release by the pool at the end of the scope leaves 1 and
        // the object survives.
        kept->retain();
        Counted::create();
        EXPECT_EQ(PoolManager::getInstance()->getCurrentPool(), &pool);
        EXPECT_TRUE(PoolManager::getInstance()->isObjectInPools(kept));
    }
    // Only the second object, which nobody retained, died with the pool.
    EXPECT_EQ(s_destroyed.load(), 1);
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    kept->release();
    EXPECT_EQ(s_destroyed.load(), 2);
}

TEST(RefTest, WhatAScopedPoolsObjectsAutoreleaseWhileDyingGoesToTheEnclosingPool)
{
    s_destroyed = 0;
    {
        AutoreleasePool outer("frame");
        {
            AutoreleasePool inner("request");
            AutoreleasesWhileDying::create();
        }
        // One so far: the inner object is gone, and the one its destructor made now waits in the
        // outer pool until that scope ends.
        EXPECT_EQ(s_destroyed.load(), 1);
        EXPECT_EQ(PoolManager::getInstance()->getCurrentPool(), &outer);
        EXPECT_EQ(outer.getObjectCount(), 1u) << "the object made while dying was lost with the inner pool";
    }
    EXPECT_EQ(s_destroyed.load(), 2);
}

TEST(RefTest, PlainThreadsDrainTheirPoolsWhenTheyEnd)
{
    s_destroyed = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([] {
            for (int i = 0; i < 100; ++i) {
                // The thread sets up no pool of its own; the objects must still be destroyed by
                // the time join() returns.
                Counted::create();
            }
        });
    }
    for (auto& w : workers) {
        w.join();
    }
    EXPECT_EQ(s_destroyed.load(), 400);
}

TEST(RefTest, RemoveThreadDrainsThatThreadsPools)
{
    s_destroyed = 0;
    // Registers the test's own thread, so that the removal below can drain its pools without the
    // thread having to end.
    PoolManager::getInstance()->addThread(std::this_thread::get_id());
    Counted::create();
    Counted::create();
    EXPECT_EQ(s_destroyed.load(), 0);
    PoolManager::getInstance()->removeThread(std::this_thread::get_id());
    EXPECT_EQ(s_destroyed.load(), 2);
}

TEST(RefTest, CheckMemoryListsLiveObjects)
{
    Ref::enableCheckMemory();
    // Compared against a baseline, since objects from elsewhere may already be alive.
    const size_t before = Ref::getLiveObjectCount();
    auto* object = new Counted();
    EXPECT_EQ(Ref::getLiveObjectCount(), before + 1);
    testing_support::LogCapture capture;
    Ref::printLeaks();
    EXPECT_TRUE(capture.contains("still alive"));
    object->release();
    EXPECT_EQ(Ref::getLiveObjectCount(), before);
}
