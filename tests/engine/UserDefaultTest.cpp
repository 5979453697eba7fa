// test-labels: threads
#include "base/UserDefault.h"
#include "FileBytes.h"
#include "LogCapture.h"
#include "UserDefaultStoreTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace cocos2d;

namespace {

// Set in a forked writer only: the write into the store's temporary file
// puts the given share of its bytes on disk, tells the parent through the
// pipe and waits there to be killed.
struct StallTemporaryWrites
{
    // A negative descriptor means the stall is off.
    int pipe = -1;
    // Fraction of the bytes to write before stopping, between 0 and 1.
    double share = 0;
};
// Set after the fork, so the change stays in the child's copy of memory and the parent's writes go
// on as usual.
StallTemporaryWrites s_stallTemporaryWrites;

// Finds the path behind a descriptor through its link in /proc/self/fd and looks for the marker of
// the store's temporary files. A link that cannot be read counts as not temporary.
bool isTemporaryFile(int fd)
{
    char link[64];
    std::snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof(target) - 1);
    // readlink() adds no terminating zero, so the string is built from the returned length.
    return length > 0 && std::string(target, static_cast<size_t>(length)).find(".tmp-") != std::string::npos;
}

} // namespace

// Every write of this test program comes here first.
extern "C" ssize_t write(int fd, const void* data, size_t size)
{
    // The pipe is tested first, so ordinary writes skip the /proc lookup. The raw system call is
    // needed because this function takes the place of the library's write(), and calling that name
    // here would recurse.
    if (s_stallTemporaryWrites.pipe < 0 || !isTemporaryFile(fd)) {
        return ::syscall(SYS_write, fd, data, size);
    }
    // Rounded down: 1001 bytes at a share of 0.2 put 200 on disk.
    const auto part = static_cast<size_t>(static_cast<double>(size) * s_stallTemporaryWrites.share);
    ::syscall(SYS_write, fd, data, part);
    // The reader counts bytes and ignores their values; this is the second one it waits for.
    const char byte = 2;
    ::syscall(SYS_write, s_stallTemporaryWrites.pipe, &byte, 1);
    // pause() returns after a handled signal, so the loop keeps the flush from ever finishing.
    for (;;) {
        ::pause();
    }
}

namespace {

using testing_support::readFile;

// Names come in the order readdir() gives them, unsorted. A folder that cannot be opened gives an
// empty list.
std::vector<std::string> folderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* item = ::readdir(dir)) {
            const std::string name = item->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(dir);
    }
    return names;
}

// Waits for a child and returns its exit code, or -signal.
int waitChild(pid_t pid)
{
    // The pid must be a child that has not been waited for yet; a wait interrupted by a signal is
    // started again.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    // Exit codes are never negative, so the two outcomes cannot be confused: _exit(3) gives 3,
    // SIGKILL gives -9.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// Kills and reaps a child that a failed assertion left running.
class ChildGuard
{
public:
    explicit ChildGuard(pid_t pid) : _pid(pid) {}
    ~ChildGuard()
    {
        // kill() sets the pid to -1 once the child is reaped. The test matters, because signalling
        // pid -1 would reach every process the user may signal.
        if (_pid > 0) {
            ::kill(_pid, SIGKILL);
            waitChild(_pid);
        }
    }
    // Kills the child and returns how it ended (-SIGKILL unless it ended first).
    int kill()
    {
        ::kill(_pid, SIGKILL);
        const int result = waitChild(_pid);
        _pid = -1;
        return result;
    }

private:
    pid_t _pid;
};

class UserDefaultTest : public testing_support::UserDefaultStoreTest
{
protected:
    // As after a restart of the program: a new instance reads the file.
    UserDefault* restart()
    {
        // Destroying the instance also flushes it, and pointers obtained earlier are dead
        // afterwards, so a test that keeps one must take the returned pointer.
        UserDefault::destroyInstance();
        return UserDefault::getInstance();
    }
};

} // namespace

TEST_F(UserDefaultTest, DefaultsApplyOnlyToKeysNeverSet)
{
    UserDefault* store = UserDefault::getInstance();
    EXPECT_EQ(store->getFilePath(), storePath);
    EXPECT_EQ(store->getStringForKey("missing", "fallback"), "fallback");
    EXPECT_EQ(store->getStringForKey("missing"), "");
    // An empty string is a value like others: the key counts as set and the default is not used.
    store->setStringForKey("emptied", "");
    EXPECT_EQ(store->getStringForKey("emptied", "fallback"), "");
    store->setStringForKey("k", "v1");
    store->setStringForKey("k", "v2");
    EXPECT_EQ(store->getStringForKey("k", "fallback"), "v2");
    store->deleteValueForKey("k");
    EXPECT_EQ(store->getStringForKey("k", "fallback"), "fallback");
    // A null key is ignored on writing and gives the default on reading.
    store->setStringForKey(nullptr, "ignored");
    EXPECT_EQ(store->getStringForKey(nullptr, "fallback"), "fallback");
}

TEST_F(UserDefaultTest, ValuesSurviveARestartWhateverTheirText)
{
    // Many of these would not come back from plain XML text: parsers turn \r\n into \n, and XML
    // 1.0 has no way to write characters such as 0x01. The entry with a zero byte passes its
    // length, since the literal alone would end after the first letter.
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"ZGljb21TZXJ2ZXJJUA==", "MTI3LjAuMC4x"}, // the base64 texts the settings store keeps
        {"plain", "4587"},
        {"markup", "<a href=\"x\">&amp;</a> 'q'"},
        {"lines", "first\nsecond\r\nthird\ttab"},
        {" spaced key ", "  padded value  "},
        {"key\nwith\nbreaks", "x"},
        {"unicode", "Größe 肺 ☢"},
        {"nul", std::string("a\0b", 3)},
        {"control", "\x01\x02\x1f"},
        {"empty", ""},
    };
    UserDefault* store = UserDefault::getInstance();
    for (const auto& [key, value] : entries) {
        store->setStringForKey(key.c_str(), value);
    }
    // Checked here because the flush made by restart() has no result to look at.
    ASSERT_TRUE(store->flush());

    store = restart();
    for (const auto& [key, value] : entries) {
        // The default differs from every value, so the entry holding an empty string cannot pass
        // as a missing key.
        EXPECT_EQ(store->getStringForKey(key.c_str(), "absent"), value) << "key " << key;
    }
}

TEST_F(UserDefaultTest, DestroyingTheInstanceFlushes)
{
    UserDefault::getInstance()->setStringForKey("unflushed", "kept");
    EXPECT_EQ(restart()->getStringForKey("unflushed"), "kept");
}

TEST_F(UserDefaultTest, TheStoreIsFlushedAtExit)
{
    // Buffered output would otherwise be copied into the child and printed a second time when its
    // exit() flushes.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Drops the instance inherited from the parent, so the child works on one it made itself.
        UserDefault::destroyInstance();
        UserDefault::getInstance()->setStringForKey("atExit", "written");
        std::exit(0); // runs the exit handlers, not _exit
    }
    ASSERT_EQ(waitChild(child), 0);
    // The parent has its own memory and sees the child's value only by reading the file again.
    EXPECT_EQ(restart()->getStringForKey("atExit"), "written");
}

TEST_F(UserDefaultTest, AFlushWithoutChangesLeavesTheFileAlone)
{
    UserDefault* store = UserDefault::getInstance();
    store->setStringForKey("a", "1");
    ASSERT_TRUE(store->flush());
    struct stat before;
    ASSERT_EQ(::stat(storePath.c_str(), &before), 0);
    store->setStringForKey("a", "1"); // same value: no change
    ASSERT_TRUE(store->flush());
    struct stat after;
    ASSERT_EQ(::stat(storePath.c_str(), &after), 0);
    // A flush goes through a temporary file, and a file moved into place would have another inode.
    // An equal number shows that nothing was replaced.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>({"UserDefault.xml"}));
}

TEST_F(UserDefaultTest, AnUnreadableStoreIsKeptAsideAndTheStoreStartsEmpty)
{
    {
        // The scope closes the stream, so the cut-off text is on disk before the store reads it.
        std::ofstream out(storePath);
        out << "<userDefault><entry key=\"a\">1</entry><entry key=";
    }
    // Started before the store is obtained, so that lines logged while loading are caught.
    testing_support::LogCapture capture;
    UserDefault* store = UserDefault::getInstance();
    // The complete first entry is not rescued either: a file that fails to parse gives no values
    // at all.
    EXPECT_EQ(store->getStringForKey("a", "none"), "none");
    bool named = false;
    for (const auto& line : capture.lines()) {
        // Path and error have to stand in the same line.
        named = named || (line.find(storePath) != std::string::npos && line.find("XML_ERROR") != std::string::npos);
    }
    EXPECT_TRUE(named) << "expected a line naming the store and the parser's error";
    EXPECT_EQ(readFile(storePath + ".bad"), "<userDefault><entry key=\"a\">1</entry><entry key=");

    store->setStringForKey("b", "2");
    ASSERT_TRUE(store->flush());
    EXPECT_EQ(restart()->getStringForKey("b"), "2");
}

TEST_F(UserDefaultTest, AnUnwritableFolderFailsTheFlushButKeepsTheValues)
{
    // A regular file used as a folder makes opening the path fail even for root, whom permission
    // bits would not stop.
    const std::string blocker = folder + "/file";
    { std::ofstream(blocker) << "x"; }
    // The path is changed while no instance exists, so the next one starts with the new path.
    UserDefault::destroyInstance();
    UserDefault::setXMLFilePath(blocker + "/UserDefault.xml");
    UserDefault* store = UserDefault::getInstance();
    store->setStringForKey("a", "1");
    testing_support::LogCapture capture;
    EXPECT_FALSE(store->flush());
    EXPECT_TRUE(capture.contains(blocker));
    EXPECT_EQ(store->getStringForKey("a"), "1");
    UserDefault::destroyInstance(); // flushes again, fails again, logs
}

// Parent and child keep in step through a pipe. The child sends one byte after its first flush;
// the replaced write() sends the second from inside the next flush and then hangs. Two bytes read
// therefore mean that the first store is complete and the second is stuck part-way.
TEST_F(UserDefaultTest, AKillDuringAFlushLeavesTheOldStoreOrTheNewOneWhole)
{
    // The child writes a first store whole, then rewrites it with every value
    // set to the next generation number; that write stops part-way into the
    // temporary file (a different point each round) and the child is killed
    // there. The store must then hold one generation throughout.
    constexpr int keyCount = 64;
    constexpr size_t valueSize = 4 * 1024;
    // The shares written are 0.2, 0.4, 0.6 and 0.8.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int signals[2];
        ASSERT_EQ(::pipe(signals), 0);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(signals[0]);
            UserDefault::destroyInstance();
            UserDefault* store = UserDefault::getInstance();
            for (int generation = 0; generation < 2; ++generation) {
                // Generation 0 is "0:" and 4096 times 'a', generation 1 is "1:" and 4096 times
                // 'b', so a mixed store shows up in any key.
                const std::string value =
                    std::to_string(generation) + ":" + std::string(valueSize, 'a' + generation);
                for (int k = 0; k < keyCount; ++k) {
                    store->setStringForKey(("key" + std::to_string(k)).c_str(), value);
                }
                if (generation == 1) {
                    // Armed only for the second flush; the first must go through whole.
                    s_stallTemporaryWrites = {signals[1], (round + 1) * 0.2};
                }
                // Each way of ending has its own code, and _exit() skips the exit handlers, which
                // would flush the store once more.
                if (!store->flush()) {
                    ::_exit(3);
                }
                const char byte = 1; // generation 0 is on disk
                if (::write(signals[1], &byte, 1) != 1) {
                    ::_exit(4);
                }
            }
            ::_exit(5); // the second flush was not stopped
        }
        // Takes charge of the child at once, since any failing assertion below returns from the
        // test.
        ChildGuard writer(child);
        ::close(signals[1]);
        char byte = 0;
        // The parent has closed its own writing end, so if the child dies read() returns 0 instead
        // of blocking for ever.
        ASSERT_EQ(::read(signals[0], &byte, 1), 1) << "the writer ended before its first flush";
        ASSERT_EQ(::read(signals[0], &byte, 1), 1) << "the writer ended before its second flush stopped";
        ::close(signals[0]);
        bool temporaryOpen = false;
        for (const auto& name : folderEntries(folder)) {
            temporaryOpen = temporaryOpen || name.find(".tmp-") != std::string::npos;
        }
        EXPECT_TRUE(temporaryOpen) << "the second flush stopped with no temporary file";
        // The writer has to be dead and reaped before the parent opens the store.
        ASSERT_EQ(writer.kill(), -SIGKILL) << "the writer ended before it was killed";

        testing_support::LogCapture capture;
        // In later rounds this destroys the instance of the round before. The parent has only read
        // from it, so it has no change to flush over the child's file.
        UserDefault* store = restart();
        // The message after << is evaluated only on failure, when there is a first line to show.
        EXPECT_TRUE(capture.lines().empty()) << capture.lines().front();
        const std::string first = store->getStringForKey("key0", "absent");
        // The second flush never finished, so the earlier generation must be the one in place.
        EXPECT_EQ(first, "0:" + std::string(valueSize, 'a'));
        for (int k = 1; k < keyCount; ++k) {
            ASSERT_EQ(store->getStringForKey(("key" + std::to_string(k)).c_str(), "absent"), first) << "key" << k;
        }
        // The killed writer's temporary file was cleared away by the load.
        for (const auto& name : folderEntries(folder)) {
            EXPECT_TRUE(name == "UserDefault.xml") << "left behind: " << name;
        }
    }
}

TEST_F(UserDefaultTest, ThreadsSetReadAndFlushConcurrently)
{
    constexpr int threads = 4;
    constexpr int perThread = 200;
    UserDefault* store = UserDefault::getInstance();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([store, t] {
            for (int i = 0; i < perThread; ++i) {
                const std::string key = "t" + std::to_string(t) + "-" + std::to_string(i);
                // The thread number is the last digit, so no two keys share a value: i 7 in thread
                // 2 stores 72.
                store->setStringForKey(key.c_str(), std::to_string(i * 10 + t));
                if (store->getStringForKey(key.c_str()) != std::to_string(i * 10 + t)) {
                    ADD_FAILURE() << "lost " << key;
                }
                // Happens at i 0, 50, 100 and 150: 16 flushes in all, made while other threads may
                // be setting values.
                if (i % 50 == 0) {
                    store->flush();
                }
            }
        });
    }
    for (auto& worker : workers) {
        // The workers use the store pointer, which restart() makes invalid, so they must finish
        // first.
        worker.join();
    }
    store = restart();
    for (int t = 0; t < threads; ++t) {
        for (int i = 0; i < perThread; ++i) {
            const std::string key = "t" + std::to_string(t) + "-" + std::to_string(i);
            EXPECT_EQ(store->getStringForKey(key.c_str()), std::to_string(i * 10 + t)) << key;
        }
    }
}
