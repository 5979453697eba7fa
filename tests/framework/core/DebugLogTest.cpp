/*
 * Checks that debugLog stays out of the engine's log by default and hands formatted lines to an
 * installed hook.
 */
#include "DebugLog.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace NSUI;

TEST(DebugLogTest, WritesNothingByDefault)
{
    testing_support::LogCapture engineLog;
    debugLog("nobody reads %s", "this");
    EXPECT_TRUE(engineLog.lines().empty()) << "the debug sink must not reach the engine's log";
}

TEST(DebugLogTest, HookReceivesFormattedLines)
{
    std::vector<std::string> lines;
    const DebugLogHook previous = setDebugLogHook([&lines](const std::string& line) { lines.push_back(line); });
    // The hook gets the line without its trailing newline.
    debugLog("open %s failed: %s\n", "/tmp/x.dcm", "No such file or directory");
    debugLog("%i of %i", 3, 4);
    // Restored before the captured vector dies.
    setDebugLogHook(previous);
    debugLog("after the hook is gone");
    EXPECT_EQ(lines, (std::vector<std::string>{"open /tmp/x.dcm failed: No such file or directory", "3 of 4"}));
}
