// test-labels: threads
// The store's syncer with a sync of the test's own that can be held: which
// sync a wait takes as covering its files, failures, and a stop; then the
// real rounds over the files of a store in a temporary folder.
#include "storeSyncer.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <vector>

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

namespace {

namespace fs = std::filesystem;

void writeFile(const std::string& path)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "slice";
}

// A path that can never be opened while it stays: a link to itself.
void makeLinkLoop(const std::string& path)
{
    fs::create_directories(fs::path(path).parent_path());
    fs::create_symlink(fs::path(path).filename(), path);
}

// A path that opens but whose data cannot be synced: a link to a device
// that keeps nothing.
void makeUnsyncable(const std::string& path)
{
    fs::create_directories(fs::path(path).parent_path());
    fs::create_symlink("/dev/null", path);
}

} // namespace

// The noted files of a real store, each case with what happened to them
// between the note and the sync.
TEST(storeSyncerTest, TheNotedFilesAreSyncedWhereverTheyAre)
{
    struct Case
    {
        const char* name;
        int files;          // written into two new series folders
        int badAt;          // the file at this index cannot be synced (-1: none)
        bool badOpen;       // it cannot be opened; else its sync fails
        const char* gone;   // removed after the note, relative to the root ("": nothing)
        bool synced;
    };
    const Case cases[] = {
        {"files in new folders", 3, -1, false, "", true},
        {"a file deleted since its note", 3, -1, false, "P/S/B/f1", true},
        {"a series deleted since", 3, -1, false, "P/S/B", true},
        {"a file that cannot be opened", 3, 1, true, "", false},
        // More files than a round opens at once: the later ones are synced too.
        {"a file past the first that are opened together", 300, 290, true, "", false},
        // A file that opens but whose wait fails, alone and among many.
        {"a file whose sync fails", 3, 1, false, "", false},
        {"a file whose sync fails among many", 300, 157, false, "", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        testing_support::TempDir temp;
        const std::string root = temp.path() + "/";
        std::vector<std::string> paths;
        for (int i = 0; i < test.files; ++i) {
            paths.push_back(root + "P/S/" + (i % 2 == 0 ? "A" : "B") + "/f" + std::to_string(i));
            if (i != test.badAt) {
                writeFile(paths.back());
            } else if (test.badOpen) {
                makeLinkLoop(paths.back());
            } else {
                makeUnsyncable(paths.back());
            }
        }
        if (*test.gone != '\0') {
            fs::remove_all(root + test.gone);
        }
        std::string failure;
        EXPECT_EQ(storeSyncer::syncFiles(paths, root, failure), test.synced) << failure;
        if (!test.synced) {
            EXPECT_NE(failure.find(paths[size_t(test.badAt)]), std::string::npos) << failure;
            const char* reason = test.badOpen ? "Too many levels of symbolic links" : "Invalid argument";
            EXPECT_NE(failure.find(reason), std::string::npos) << failure;
        }
    }
}

// A round that fails keeps its files: the next one tries them again with
// the files noted since, and a mark past them waits until they are synced.
TEST(storeSyncerTest, AFailedRoundKeepsItsFilesForTheNext)
{
    testing_support::TempDir temp;
    const std::string root = temp.path() + "/";
    const std::string bad = root + "P/S/A/bad";
    const std::string good = root + "P/S/A/good";
    makeLinkLoop(bad);
    writeFile(good);
    storeSyncer syncer;
    syncer.start(root);
    syncer.noteWritten(bad);
    std::string failure;
    EXPECT_FALSE(syncer.waitFor(syncer.getMark(), failure));
    EXPECT_NE(failure.find(bad), std::string::npos) << failure;

    const uint64_t mark = syncer.noteWritten(good);
    failure.clear();
    EXPECT_FALSE(syncer.waitFor(mark, failure)) << "the failed file was dropped";
    EXPECT_NE(failure.find(bad), std::string::npos) << failure;

    fs::remove(bad);
    failure.clear();
    EXPECT_TRUE(syncer.waitFor(mark, failure)) << failure;
}

// A round of many files is one sync of the store's file system; a file that
// sync does not cover (one on another file system, or one that cannot be
// looked at) is still synced by itself, and fails the round with its path.
TEST(storeSyncerTest, AManyFileRoundSyncsTheFileSystemAndStillNamesWhatItDoesNotCover)
{
    struct Case
    {
        const char* name;
        int badAt;    // -1: none
        bool badOpen; // a link loop; else a link to a device
    };
    const Case cases[] = {
        {"all in the store", -1, false},
        {"one that cannot be looked at", 150, true},
        {"one on another file system", 150, false},
        {"the last on another file system", 299, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        testing_support::TempDir temp;
        const std::string root = temp.path() + "/";
        storeSyncer syncer;
        // Noted before the thread starts: its first round holds them all.
        uint64_t mark = 0;
        std::string bad;
        for (int i = 0; i < 300; ++i) {
            const std::string path = root + "P/S/" + (i % 2 == 0 ? "A" : "B") + "/f" + std::to_string(i);
            if (i == test.badAt) {
                bad = path;
            }
            if (i != test.badAt) {
                writeFile(path);
            } else if (test.badOpen) {
                makeLinkLoop(path);
            } else {
                makeUnsyncable(path);
            }
            mark = syncer.noteWritten(path);
        }
        syncer.start(root);
        std::string failure;
        EXPECT_EQ(syncer.waitFor(mark, failure), test.badAt < 0) << failure;
        if (!bad.empty()) {
            EXPECT_NE(failure.find(bad + ": "), std::string::npos) << failure;
        }
    }
}
