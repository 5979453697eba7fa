// test-labels: threads
#include "AddressFamilyCheck.h"

#include "NetworkInfo.h"

#include "Waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace NSUI;

namespace {

using testing_support::eventually;

constexpr int kWaitMs = 5000;

// An adapter source that counts its queries and holds each one until released.
struct GatedSource
{
    std::mutex mutex; // guards released
    std::condition_variable changed;
    bool released = false;
    std::atomic<int> queries{0};

    LocalNetworkSnapshot query()
    {
        ++queries;
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(10), [this]() { return released; });
        LocalNetworkSnapshot snapshot;
        snapshot.adaptersFound = true;
        // An address with ":" is what the check looks for.
        snapshot.adapters = {{"eth0", "fe80::1", "ffff:ffff:ffff:ffff::"}};
        return snapshot;
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
};

} // namespace

// The check runs once per run, so this one test follows it from start to end.
TEST(AddressFamilyCheckTest, FirstCallStartsTheOnlyCheckAndAnswersFromTheCache)
{
    static GatedSource source; // outlives a check thread that a failure might leave waiting
    const LocalNetworkSource previous = setLocalNetworkSource([]() { return source.query(); });

    EXPECT_FALSE(hasIPv6Address()) << "the first call answers before any check has finished";
    EXPECT_TRUE(isAddressFamilyCheckRunning());
    ASSERT_TRUE(eventually([]() { return source.queries.load() == 1; }, "the check thread's query of the adapters",
                           kWaitMs));

    EXPECT_FALSE(isNetworkAvailable()) << "a running check has not changed the cached result";
    EXPECT_FALSE(hasIPv6Address());

    source.release();
    ASSERT_TRUE(eventually([]() { return !isAddressFamilyCheckRunning(); },
                           "the end of the check thread once its query was answered", kWaitMs));
    EXPECT_TRUE(hasIPv6Address()) << "the finished check's result is the cached answer";
    EXPECT_TRUE(isNetworkAvailable());
    EXPECT_FALSE(isAddressFamilyCheckRunning()) << "a call after the finished check started another";
    EXPECT_EQ(source.queries.load(), 1);

    setLocalNetworkSource(previous);
}

TEST(AddressFamilyCheckTest, ConcurrentFirstCallsStartAtMostOneCheck)
{
    // Whatever the order of the tests, no call may start a second check in this
    // run: at most the one of the test above (or of the first call here).
    std::atomic<int> queries{0};
    const LocalNetworkSource previous = setLocalNetworkSource([&queries]() {
        ++queries;
        return LocalNetworkSnapshot{};
    });
    std::vector<std::thread> callers;
    for (int i = 0; i < 8; ++i) {
        callers.emplace_back([]() {
            for (int k = 0; k < 50; ++k) {
                hasIPv6Address();
            }
        });
    }
    for (std::thread& caller : callers) {
        caller.join();
    }
    ASSERT_TRUE(eventually([]() { return !isAddressFamilyCheckRunning(); },
                           "the end of the check started by the callers", kWaitMs));
    EXPECT_LE(queries.load(), 1);
    setLocalNetworkSource(previous);
}
