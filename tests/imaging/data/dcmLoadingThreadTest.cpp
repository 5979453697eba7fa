// test-labels: threads
// The pixel loader's queue order: a requested file first, then its
// neighbours nearest first, lower before higher; colliding file keys are told
// apart by path. The worker is held at its first file so the queue can be
// read while it waits.
#include "LoaderFixture.h"

#include "loadingRequest.h"

#include "NSThreadSafeDestroy.h"

#include "HeadlessDirector.h"

#include <gtest/gtest.h>

using namespace loadertest;
using isImageSDK::loadingRequest;

namespace {

std::string pathOf(int index)
{
    return "/nowhere/series/IMG" + std::to_string(index);
}

class dcmLoadingThreadTest : public ::testing::Test
{
protected:
    dcmLoadingThreadTest() : loader(new GatedLoader(&gate)) {}
    ~dcmLoadingThreadTest() override
    {
        gate.open();
        stopper.stopThreadAndWait(loader);
    }

    // Slices first..last, in the order given; slice first is taken by the
    // worker, which then waits at the gate.
    void queue(const std::vector<int>& indices, const std::function<uint32_t(int)>& keyOf = {})
    {
        for (int index : indices) {
            const uint32_t key = keyOf ? keyOf(index) : isImageSDK::foldedKey(pathOf(index));
            // No owner: the worker never hands a file on.
            auto* request = new loadingRequest(pathOf(index), key, index, 100, nullptr);
            EXPECT_TRUE(loader->addRequest(request));
            request->release();
            if (index == indices.front()) {
                ASSERT_TRUE(gate.waitForArrivals(1));
            }
        }
    }

    std::vector<int32_t> range(int from, int to)
    {
        std::vector<int32_t> out;
        for (int i = from; i <= to; ++i) {
            out.push_back(i);
        }
        return out;
    }

    testing_support::HeadlessDirector loop;
    Gate gate;
    GatedLoader* loader;
    NSUI::NSThreadSafeDestroy stopper;
};

} // namespace

TEST_F(dcmLoadingThreadTest, RequestsRunInTheOrderAdded)
{
    queue({0, 1, 2, 3});
    EXPECT_EQ(loader->getPendingSliceIndices(), range(1, 3));
}

TEST_F(dcmLoadingThreadTest, SliceTenOfTwentyComesFirstThenItsNeighboursAlternating)
{
    queue([] {
        std::vector<int> all;
        for (int i = 0; i < 20; ++i) {
            all.push_back(i);
        }
        return all;
    }());
    loader->prioritise(isImageSDK::foldedKey(pathOf(10)), pathOf(10));
    EXPECT_EQ(loader->getPendingSliceIndices(),
              (std::vector<int32_t>{10, 9, 11, 8, 12, 7, 13, 6, 14, 5, 15, 4, 16, 3, 17, 2, 18, 1, 19}));
}

TEST_F(dcmLoadingThreadTest, OrderAtTheEndsAndWithoutTheFile)
{
    struct Case
    {
        const char* name;
        int target; // -1: a file no request has
        std::vector<int32_t> expected;
    };
    const std::vector<Case> cases = {
        {"the lowest pending", 1, {1, 2, 3, 4, 5}},
        {"the highest pending", 5, {5, 4, 3, 2, 1}},
        {"second lowest", 2, {2, 1, 3, 4, 5}},
        {"no such file", -1, {5, 4, 3, 2, 1}},
    };
    // Added out of order: the reordering sorts by slice index first.
    queue({0, 4, 2, 5, 1, 3});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.target >= 0 ? pathOf(c.target) : pathOf(99);
        loader->prioritise(isImageSDK::foldedKey(path), path);
        EXPECT_EQ(loader->getPendingSliceIndices(), c.expected);
    }
}

TEST_F(dcmLoadingThreadTest, CollidingKeysAreToldApartByPath)
{
    // Every request shares one key.
    queue({0, 1, 2, 3, 4}, [](int) { return 42u; });
    loader->prioritise(42u, pathOf(3));
    EXPECT_EQ(loader->getPendingSliceIndices(), (std::vector<int32_t>{3, 2, 4, 1}));
    loader->prioritise(42u, pathOf(77));
    EXPECT_EQ(loader->getPendingSliceIndices(), (std::vector<int32_t>{4, 3, 2, 1}));
}

TEST_F(dcmLoadingThreadTest, CancelledQueueHasNothingToReorder)
{
    queue({0, 1, 2});
    loader->cancelAllRequests();
    loader->prioritise(isImageSDK::foldedKey(pathOf(1)), pathOf(1));
    EXPECT_TRUE(loader->getPendingSliceIndices().empty());
}
