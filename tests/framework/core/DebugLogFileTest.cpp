// The debug log on disk: one line per message with time and thread name,
// kept after the process is gone, rotated at its size with two files kept.
#include "DebugLog.h"
#include "DebugLogFile.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace NSUI;

namespace {

// Opens the file anew on each call, so it sees what has reached the file so far. A missing file
// gives an empty list.
std::vector<std::string> linesOf(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

class DebugLogFileTest : public ::testing::Test
{
protected:
    DebugLogFileTest()
    {
        // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
        // array. The folders lh/log do not exist yet; install has to create them.
        char pattern[] = "/tmp/glenarch-logfile-XXXXXX";
        folder = mkdtemp(pattern);
        path = folder + "/lh/log/glenarch.log";
    }
    ~DebugLogFileTest() override
    {
        // Runs before the folder is removed, also when an ASSERT ended the test early, so no later
        // test logs into a deleted folder.
        DebugLogFile::uninstall();
        std::filesystem::remove_all(folder);
    }
    std::string folder;
    std::string path;
};

} // namespace

TEST_F(DebugLogFileTest, EachLineCarriesTimeAndThreadAndReachesTheFileAtOnce)
{
    ASSERT_TRUE(DebugLogFile::install(path));
    debugLog("failed to save new dicom record to DB: %d instances", 3);
    std::thread worker([] {
        pthread_setname_np(pthread_self(), "dicomDB");
        debugLog("from the worker");
    });
    // Joining fixes the order: the main thread's line is first, the worker's second, and both are
    // written before the file is read.
    worker.join();
    // Flushed per line: read while the file is still open.
    const std::vector<std::string> lines = linesOf(path);
    ASSERT_EQ(lines.size(), 2u);
    const std::regex stamp(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \[[^\]]+\] .*)");
    EXPECT_TRUE(std::regex_match(lines[0], stamp)) << lines[0];
    EXPECT_NE(lines[0].find("] failed to save new dicom record to DB: 3 instances"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(" [dicomDB] from the worker"), std::string::npos) << lines[1];

    DebugLogFile::uninstall();
    debugLog("after uninstall");
    EXPECT_EQ(linesOf(path).size(), 2u);
}

TEST_F(DebugLogFileTest, RotatesAtItsSizeAndKeepsTwoFiles)
{
    // A line takes at least 57 bytes: 23 for the time, 5 for the bracketed name and spaces, 28 for
    // the message, 1 for the newline. At most five fit in 300 bytes, so 30 messages force several
    // rotations and older files must have been dropped.
    ASSERT_TRUE(DebugLogFile::install(path, 300));
    for (int i = 0; i < 30; ++i) {
        debugLog("line %02d of the rotation test", i);
    }
    DebugLogFile::uninstall();
    const std::vector<std::string> current = linesOf(path);
    const std::vector<std::string> previous = linesOf(path + ".1");
    ASSERT_FALSE(current.empty());
    ASSERT_FALSE(previous.empty());
    EXPECT_FALSE(std::filesystem::exists(path + ".2"));
    // The limit holds for the finished files, so rotation has to happen before a line that would
    // exceed it.
    EXPECT_LE(std::filesystem::file_size(path), 300u);
    EXPECT_LE(std::filesystem::file_size(path + ".1"), 300u);
    EXPECT_NE(current.back().find("line 29 "), std::string::npos) << current.back();
    // The two files hold the newest lines, in order, without a gap.
    const std::string lastOfPrevious = previous.back().substr(previous.back().find("line "), 7);
    const std::string firstOfCurrent = current.front().substr(current.front().find("line "), 7);
    // The seven characters cut out are "line " and two digits; from position 5 on, "08" reads as
    // 8.
    EXPECT_EQ(std::atoi(firstOfCurrent.substr(5).c_str()), std::atoi(lastOfPrevious.substr(5).c_str()) + 1);

    // A new run appends to what the last one left.
    ASSERT_TRUE(DebugLogFile::install(path, 300));
    debugLog("next run");
    DebugLogFile::uninstall();
    EXPECT_NE(linesOf(path).back().find("next run"), std::string::npos);
}

TEST_F(DebugLogFileTest, AFolderThatCannotBeWrittenLeavesTheHookAsItWas)
{
    std::vector<std::string> seen;
    const DebugLogHook previous = setDebugLogHook([&seen](const std::string& line) { seen.push_back(line); });
    // The temporary stream closes at the end of the statement, so a plain file stands where
    // install needs a folder.
    std::ofstream(folder + "/file") << "x";
    EXPECT_FALSE(DebugLogFile::install(folder + "/file/glenarch.log"));
    debugLog("still mine");
    // The hook refers to the local vector and has to be replaced before that vector goes away.
    setDebugLogHook(previous);
    EXPECT_EQ(seen, std::vector<std::string>{"still mine"});
}
