// test-labels: threads
// The store's syncer with a sync of the test's own that can be held: which
// sync a wait takes as covering its files, failures, and a stop.
#include "storeSyncer.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>

namespace {

constexpr auto kWait = std::chrono::seconds(20);

// Counts the syncs begun; while the gate is closed each one waits for a pass
// (let), and each fails while failing is set.
class HeldSync
{
public:
    storeSyncer::SyncFunction function()
    {
        return [this](const std::string&, std::string& failure) {
            std::unique_lock<std::mutex> lock(_mutex);
            ++_begun;
            _changed.notify_all();
            _changed.wait_for(lock, kWait, [this]() { return _open || _passes > 0; });
            _passes = _open ? _passes : _passes - 1;
            if (_failing) {
                failure = "the disk said no";
                return false;
            }
            ++_ended;
            return true;
        };
    }
    void close() { set(false); }
    void open() { set(true); }
    // One held sync goes on.
    void let()
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            ++_passes;
        }
        _changed.notify_all();
    }
    void setFailing(bool failing)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _failing = failing;
    }
    bool waitForBegun(int count)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        return _changed.wait_for(lock, kWait, [&]() { return _begun >= count; });
    }
    int begun()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _begun;
    }

private:
    void set(bool open)
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _open = open;
        }
        _changed.notify_all();
    }

    std::mutex _mutex; // guards the fields below
    std::condition_variable _changed;
    bool _open = true;
    bool _failing = false;
    int _passes = 0;
    int _begun = 0;
    int _ended = 0;
};

bool waitDone(std::future<bool>& result)
{
    return result.wait_for(kWait) == std::future_status::ready;
}

} // namespace

TEST(storeSyncerTest, NothingNotedNeedsNoSync)
{
    HeldSync sync;
    storeSyncer syncer;
    syncer.start("/unused/", sync.function());
    std::string failure;
    EXPECT_TRUE(syncer.waitFor(syncer.getMark(), failure));
    EXPECT_EQ(sync.begun(), 0);
}

// A file noted while a sync runs was perhaps written after that sync looked:
// only a sync begun after the note covers it.
TEST(storeSyncerTest, AFileNotedDuringASyncWaitsForTheNextOne)
{
    HeldSync sync;
    storeSyncer syncer;
    sync.close();
    syncer.start("/unused/", sync.function());
    syncer.noteWritten();
    ASSERT_TRUE(sync.waitForBegun(1)) << "the first note starts a sync";
    std::string failure;
    const uint64_t early = syncer.getMark();
    syncer.noteWritten(); // during the held sync
    const uint64_t late = syncer.getMark();
    auto first = std::async(std::launch::async, [&]() {
        std::string why;
        return syncer.waitFor(early, why);
    });
    auto second = std::async(std::launch::async, [&]() {
        std::string why;
        return syncer.waitFor(late, why);
    });
    EXPECT_EQ(first.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout) << "answered by a held sync";
    sync.let();
    ASSERT_TRUE(waitDone(first));
    EXPECT_TRUE(first.get());
    ASSERT_TRUE(sync.waitForBegun(2)) << "the late file asks for a second sync";
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
        << "the late file was taken as covered by the sync running when it came";
    sync.let();
    ASSERT_TRUE(waitDone(second));
    EXPECT_TRUE(second.get());
}

TEST(storeSyncerTest, AFailedSyncIsToldAndTheNextWaitSyncsAgain)
{
    HeldSync sync;
    storeSyncer syncer;
    sync.setFailing(true);
    syncer.start("/unused/", sync.function());
    syncer.noteWritten();
    std::string failure;
    EXPECT_FALSE(syncer.waitFor(syncer.getMark(), failure));
    EXPECT_EQ(failure, "the disk said no");
    const int failed = sync.begun();
    sync.setFailing(false);
    failure.clear();
    EXPECT_TRUE(syncer.waitFor(syncer.getMark(), failure)) << failure;
    EXPECT_EQ(sync.begun(), failed + 1) << "one more sync for the retry, and no syncs in a loop";
}

// Without its thread the syncer syncs on the caller's thread: the real
// file system's sync, and its failure with the path and the reason.
TEST(storeSyncerTest, WithoutItsThreadTheCallerSyncsTheFileSystem)
{
    testing_support::TempDir temp;
    ASSERT_FALSE(temp.path().empty());
    storeSyncer syncer;
    syncer.start(temp.path() + "/");
    syncer.stop();
    syncer.noteWritten();
    std::string failure;
    EXPECT_TRUE(syncer.waitFor(syncer.getMark(), failure)) << failure;

    storeSyncer missing;
    missing.start(temp.path() + "/none/");
    missing.noteWritten();
    EXPECT_FALSE(missing.waitFor(missing.getMark(), failure));
    EXPECT_NE(failure.find(temp.path() + "/none/"), std::string::npos) << failure;
    EXPECT_NE(failure.find("No such file or directory"), std::string::npos) << failure;
}

TEST(storeSyncerTest, AStopWhileOneWaitsLetsItSyncItself)
{
    HeldSync sync;
    storeSyncer syncer;
    sync.close();
    syncer.start("/unused/", sync.function());
    syncer.noteWritten();
    ASSERT_TRUE(sync.waitForBegun(1));
    syncer.noteWritten();
    const uint64_t mark = syncer.getMark();
    auto waiting = std::async(std::launch::async, [&]() {
        std::string why;
        return syncer.waitFor(mark, why);
    });
    auto stopping = std::async(std::launch::async, [&]() { syncer.stop(); });
    sync.open();
    ASSERT_TRUE(waitDone(waiting)) << "the wait outlived the stop";
    EXPECT_TRUE(waiting.get());
    stopping.get();
}
