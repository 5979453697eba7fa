// test-labels: threads
#include "isSharedObjects.h"

#include "isObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using isImageSDK::isObject;
using isImageSDK::isSharedObjects;

namespace {

// Counts constructions minus destructions, so a test can see that an object is gone without
// touching its pointer. It is atomic because the loader threads create and destroy objects at the
// same time.
std::atomic<int> liveObjects{0};

class Named : public isObject
{
public:
    // The one way to get a Named, since the constructor is private. The caller owns the first
    // reference and must release it, whether or not the registry takes one of its own.
    static Named* make(const std::string& name)
    {
        auto* object = new Named();
        object->init();
        object->setName(name);
        return object;
    }
    ~Named() override { --liveObjects; }

private:
    Named() { ++liveObjects; }
};

// Each test gets a new fixture, and with it a registry pointer fetched anew. The destructor drops
// the registry's references, so an object still alive after that is one the test body didn't
// release. A test that destroys the singleton itself must fetch the pointer again.
class isSharedObjectsTest : public ::testing::Test
{
protected:
    ~isSharedObjectsTest() override
    {
        isSharedObjects::destroyInstance();
        EXPECT_EQ(liveObjects.load(), 0) << "every object is released with the registry";
    }
    isSharedObjects* registry = isSharedObjects::getInstance();
};

} // namespace

TEST_F(isSharedObjectsTest, LookupByNameFindsTheFirstExactMatch)
{
    EXPECT_EQ(registry->getObjectByName("series/1"), nullptr) << "empty registry";
    Named* a = Named::make("series/1");
    Named* b = Named::make("series/1");
    Named* c = Named::make("series/10");
    registry->addObject(a);
    registry->addObject(b);
    registry->addObject(c);
    EXPECT_EQ(registry->getObjectByName("series/1"), a);
    EXPECT_EQ(registry->getObjectByName("series/10"), c);
    EXPECT_EQ(registry->getObjectByName("series/"), nullptr) << "no prefix match";
    EXPECT_EQ(registry->getObjectByName(""), nullptr);
    EXPECT_EQ(std::string("series/1\0x", 10).size(), 10u);
    // The name has a zero after its eighth character; a comparison that stopped there would
    // wrongly find a.
    EXPECT_EQ(registry->getObjectByName(std::string("series/1\0x", 10)), nullptr) << "the whole length compares";

    registry->removeObjectByName("series/1");
    EXPECT_EQ(registry->getObjectByName("series/1"), b) << "only the first of two with one name goes";
    EXPECT_EQ(registry->getObjectCount(), 2u);
    // Gives back the references from make. b and c live on in the registry until the fixture's
    // destructor destroys it.
    a->release();
    b->release();
    c->release();
}

TEST_F(isSharedObjectsTest, TheRegistryHoldsOneReferencePerObject)
{
    Named* a = Named::make("a");
    registry->addObject(a);
    registry->addObject(a);
    // One reference is the test's own from make, the other the registry's; the second addObject
    // must not add a third.
    EXPECT_EQ(a->getReferenceCount(), 2u) << "the same object is held once";
    EXPECT_EQ(registry->getObjectCount(), 1u);

    registry->removeObject(a);
    EXPECT_EQ(a->getReferenceCount(), 1u);
    registry->removeObject(a); // absent: nothing
    // The object is no longer registered, so neither removal may release it: one release too many
    // would take the test's own reference and destroy it.
    registry->removeObjectByName("a");
    EXPECT_EQ(a->getReferenceCount(), 1u);
    registry->addObject(nullptr);
    EXPECT_EQ(registry->getObjectCount(), 0u);

    // The registry may hold the last reference: removal destroys the object.
    registry->addObject(a);
    // From here the registry holds the sole reference, so a must not be used after the removal
    // below.
    a->release();
    EXPECT_EQ(liveObjects.load(), 1);
    registry->removeObjectByName("a");
    EXPECT_EQ(liveObjects.load(), 0);
}

TEST_F(isSharedObjectsTest, RemoveAllReleasesEverythingAndTheSingletonComesBackEmpty)
{
    for (const char* name : {"x", "y", "z"}) {
        Named* object = Named::make(name);
        registry->addObject(object);
        object->release();
    }
    EXPECT_EQ(liveObjects.load(), 3);
    registry->removeAllObjects();
    EXPECT_EQ(liveObjects.load(), 0);
    EXPECT_EQ(registry->getObjectCount(), 0u);

    Named* kept = Named::make("kept");
    registry->addObject(kept);
    kept->release();
    isSharedObjects::destroyInstance();
    EXPECT_EQ(liveObjects.load(), 0);
    // The old pointer refers to the destroyed registry, so it has to be fetched again before the
    // next call.
    registry = isSharedObjects::getInstance();
    EXPECT_EQ(registry->getObjectCount(), 0u);
}

// The loading thread's road: register a new reader, then name it, while the
// main loop polls for it by name and finally removes it; meanwhile other
// threads churn their own objects. Run under ThreadSanitizer as well.
TEST_F(isSharedObjectsTest, LoadersAndTheMainLoopShareTheRegistry)
{
    constexpr int kLoaders = 4;
    constexpr int kRounds = 200;
    std::vector<std::thread> loaders;
    for (int t = 0; t < kLoaders; ++t) {
        loaders.emplace_back([this, t] {
            for (int round = 0; round < kRounds; ++round) {
                const std::string name = "loader" + std::to_string(t) + "/" + std::to_string(round);
                Named* object = Named::make("");
                registry->addObject(object);
                // The name is set after registration, so a lookup has to go by the object's
                // present name and not by one noted when it was added. Lookups in other threads
                // can run at this very moment.
                object->setName(name);
                object->release();
                // Some are removed by their own thread, by name or by pointer.
                if (round % 3 == 0) {
                    registry->removeObjectByName(name);
                } else if (round % 3 == 1) {
                    // The name is unique to this thread and round, so no other thread removes the
                    // object, and the registry's reference keeps found alive up to removeObject.
                    isObject* found = registry->getObjectByName(name);
                    if (found != nullptr) {
                        registry->removeObject(found);
                    }
                }
            }
        });
    }

    // The main loop waits for one named series to appear, then takes it away.
    std::thread series([this] {
        Named* reader = Named::make("");
        registry->addObject(reader);
        reader->setName("study/series-42");
        reader->release();
    });
    // Limits the wait, so that a lookup that never succeeds fails the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    isObject* found = nullptr;
    while (found == nullptr && std::chrono::steady_clock::now() < deadline) {
        found = registry->getObjectByName("study/series-42");
        std::this_thread::yield();
    }
    series.join();
    ASSERT_NE(found, nullptr) << "the series registered by the loading thread was never found by its name";
    // Reading the name relies on the registry's reference, as the series thread has released its
    // own; the removal below ends that.
    EXPECT_EQ(found->getName(), "study/series-42");
    registry->removeObjectByName("study/series-42");
    EXPECT_EQ(registry->getObjectByName("study/series-42"), nullptr);

    for (auto& thread : loaders) {
        thread.join();
    }
    // Rounds 2, 5, 8, ... stay registered: a third of each loader's work.
    size_t expected = 0;
    // Of the 200 rounds 66 leave their object behind, 2 to 197 in steps of 3, so the four loaders
    // together leave 264.
    for (int round = 0; round < kRounds; ++round) {
        expected += round % 3 == 2 ? 1 : 0;
    }
    EXPECT_EQ(registry->getObjectCount(), expected * kLoaders);
    for (int t = 0; t < kLoaders; ++t) {
        EXPECT_NE(registry->getObjectByName("loader" + std::to_string(t) + "/2"), nullptr);
        EXPECT_EQ(registry->getObjectByName("loader" + std::to_string(t) + "/3"), nullptr);
    }
}

TEST_F(isSharedObjectsTest, TheFirstUseFromTwoThreadsMakesOneRegistry)
{
    // The fixture has already made a registry, so it must go first, or neither thread would be the
    // one to create it.
    isSharedObjects::destroyInstance();
    isSharedObjects* seen[2] = {nullptr, nullptr};
    std::thread a([&seen] { seen[0] = isSharedObjects::getInstance(); });
    std::thread b([&seen] { seen[1] = isSharedObjects::getInstance(); });
    a.join();
    b.join();
    // Each thread wrote its own element and both are joined, so the plain array can be read here
    // without a lock.
    EXPECT_EQ(seen[0], seen[1]);
    registry = seen[0];
}
