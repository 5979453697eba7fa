// test-labels: gl
// The built program as a user starts it: its own writable folder, the online
// service at a loopback server, the lifecycle trace on; stopped by SIGTERM.
// Once under the offscreen driver, once on a private Xvfb as scripts/run
// starts it, where the window is looked up on the X server.
#include "AppWindowRect.h"

#include "NSDBDataModel.h"
#include "NSDBUtil.h"

#include "ChildProcess.h"
#include "HttpTestServer.h"
#include "PrivateXServer.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using testing_support::readWholeFile;

namespace {

constexpr int kWaitMs = 30000;
const char* const kFirstFrame = "lifecycle: first frame drawn";

// Lines of text that start with prefix, without it.
std::vector<std::string> linesAfter(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> found;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            found.push_back(line.substr(prefix.size()));
        }
    }
    return found;
}

class glenarchProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/glenarch-process-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        logPath = folder + "/glenarch.log";
        ASSERT_TRUE(server.start());
    }

    void TearDown() override
    {
        testing_support::stopChild(child);
        server.stop();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    void start(const std::vector<std::string>& display, const std::vector<std::string>& arguments = {})
    {
        std::vector<std::string> environment = {
            "GLENARCH_WRITABLE_PATH=" + folder + "/writable/", "GLENARCH_SERVICE_URL=" + server.url(""),
            "GLENARCH_TRACE_LIFECYCLE=1", "SDL_AUDIODRIVER=dummy"};
        environment.insert(environment.end(), display.begin(), display.end());
        std::vector<std::string> command = {GLENARCH_PROGRAM};
        command.insert(command.end(), arguments.begin(), arguments.end());
        child = testing_support::spawnChild(command, environment, logPath);
        ASSERT_GT(child, 0) << "cannot start " << GLENARCH_PROGRAM;
    }

    ::testing::AssertionResult waitForFirstFrame() { return waitForLogLine(kFirstFrame); }

    ::testing::AssertionResult waitForLogLine(const std::string& line)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (readWholeFile(logPath).find(line) != std::string::npos) {
                return ::testing::AssertionSuccess();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return ::testing::AssertionFailure() << "glenarch logged no \"" << line << "\"; its log:\n"
                                             << readWholeFile(logPath);
    }

    // SIGTERM, a clean exit in order, no leaked object, the launch row kept.
    void stopAndCheckTheRun()
    {
        ASSERT_EQ(kill(child, SIGTERM), 0);
        const int code = testing_support::waitForChild(child, kWaitMs);
        const std::string log = readWholeFile(logPath);
        if (code >= 0) {
            child = -1;
        }
        EXPECT_EQ(code, 0) << log;
        EXPECT_EQ(linesAfter(log, "lifecycle: launch step "),
                  (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13",
                                            "14", "15", "16", "17", "18"}))
            << log;
        EXPECT_EQ(linesAfter(log, "lifecycle: exit step "),
                  (std::vector<std::string>{"1", "2", "4", "5", "6", "7", "8", "10", "11", "12", "13"}))
            << log;
        EXPECT_LT(log.find(kFirstFrame), log.find("lifecycle: exit step 1")) << log;
        // The debug log is on disk, and the start said where.
        const std::string debugLog = folder + "/writable/lh/log/glenarch.log";
        EXPECT_NE(log.find("debug log: " + debugLog), std::string::npos) << log;
        EXPECT_TRUE(std::filesystem::exists(debugLog));
        EXPECT_EQ(log.find("still alive"), std::string::npos) << "Ref's leak list at exit:\n" << log;

        NSUI::NSDBUtil db;
        const std::string statDb = folder + "/writable/lh/stat/statDB";
        ASSERT_TRUE(std::filesystem::exists(statDb)) << log;
        ASSERT_TRUE(db.open(statDb.c_str()));
        NSUI::NSDBDataModel rows;
        ASSERT_TRUE(db.select("select type from stat order by ID", rows));
        // The patient list is shown at launch step 13 (3), the launch row
        // (0), and the list is left at exit (4).
        ASSERT_EQ(rows.getRowCount(), 3);
        EXPECT_EQ(rows.getValue(0, 0), "3");
        EXPECT_EQ(rows.getValue(1, 0), "0");
        EXPECT_EQ(rows.getValue(2, 0), "4");
        db.close();
    }

    testing_support::HttpTestServer server;
    std::string folder;
    std::string logPath;
    pid_t child = -1;
};

} // namespace

TEST_F(glenarchProcessTest, OffscreenRunLaunchesDrawsAndExitsCleanlyOnSigterm)
{
    start({"SDL_VIDEODRIVER=offscreen"});
    ASSERT_TRUE(waitForFirstFrame());
    stopAndCheckTheRun();
}

TEST_F(glenarchProcessTest, OnAPrivateXServerTheWindowTakesTheComputedSize)
{
    testing_support::PrivateXServer x("1600x900x24");
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    start({"DISPLAY=" + x.display(), "SDL_VIDEODRIVER=x11"});
    ASSERT_TRUE(waitForFirstFrame());

    const std::string info = folder + "/xwininfo.txt";
    const std::string command = "xwininfo -display " + x.display() + " -name glenarch >" + info + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << readWholeFile(info);
    const std::string text = readWholeFile(info);
    // No window manager: the usable area is the whole screen.
    const cocos2d::Rect expected = appWindowRect(AppWindowMetrics{1600, 900, 900, 900, 0});
    EXPECT_NE(text.find("Width: " + std::to_string(static_cast<int>(expected.size.width))), std::string::npos) << text;
    EXPECT_NE(text.find("Height: " + std::to_string(static_cast<int>(expected.size.height))), std::string::npos)
        << text;
    stopAndCheckTheRun();
}

// "--phone" on a portrait X server as scripts/run --phone starts it: one
// window, 720 x 1280; the picture of the patient list is left beside the
// test program for a person to open.
TEST_F(glenarchProcessTest, WithThePhoneOptionOnePortraitWindowOpens)
{
    testing_support::PrivateXServer x("720x1280x24");
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    start({"DISPLAY=" + x.display(), "SDL_VIDEODRIVER=x11"}, {"--phone"});
    ASSERT_TRUE(waitForLogLine("lifecycle: first rows drawn"));

    const std::string tree = folder + "/xwininfo.txt";
    const std::string command = "xwininfo -display " + x.display() + " -root -tree >" + tree + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << readWholeFile(tree);
    const std::vector<std::string> windows = linesAfter(readWholeFile(tree), "");
    size_t named = 0;
    std::string size;
    for (const std::string& line : windows) {
        if (line.find("\"glenarch\"") != std::string::npos) {
            ++named;
            size = line;
        }
    }
    EXPECT_EQ(named, 1u) << readWholeFile(tree);
    EXPECT_NE(size.find(" 720x1280+"), std::string::npos) << size;

    const char* binary = std::getenv("GLENARCH_BINARY_DIR");
    const std::string picture = std::string(binary != nullptr ? binary : "/tmp") + "/tests/app/phone-patient-list.png";
    const std::string shot = "xwd -display " + x.display() + " -root -silent | convert xwd:- " + picture;
    EXPECT_EQ(std::system(shot.c_str()), 0) << shot;
    stopAndCheckTheRun();
}

// What the command line refuses, and a display too short for the phone
// window: a line that says why and no window left behind.
TEST_F(glenarchProcessTest, RefusedCommandLinesAndDisplaysEndWithAReason)
{
    struct RefusalCase
    {
        const char* what;
        std::vector<std::string> arguments;
        int exitCode;
        const char* line;
    };
    const RefusalCase cases[] = {
        {"an unknown option", {"--tablet"}, 2, "usage: glenarch [--phone]"},
        {"the option twice", {"--phone", "--phone"}, 2, "usage: glenarch [--phone]"},
        {"a stray argument", {"study.dcm"}, 2, "usage: glenarch [--phone]"},
        {"a landscape display under --phone", {"--phone"}, 1, "it needs 720x1280 pixels"},
    };
    for (const RefusalCase& c : cases) {
        logPath = folder + "/" + c.arguments.front() + std::to_string(c.arguments.size()) + ".log";
        start({"SDL_VIDEODRIVER=offscreen", "GLENARCH_DISPLAY=1600x900"}, c.arguments);
        const int code = testing_support::waitForChild(child, kWaitMs);
        if (code >= 0) {
            child = -1;
        }
        const std::string log = readWholeFile(logPath);
        EXPECT_EQ(code, c.exitCode) << c.what << "\n" << log;
        EXPECT_NE(log.find(c.line), std::string::npos) << c.what << "\n" << log;
    }
}

TEST_F(glenarchProcessTest, SigtermRightAfterAFastSendKeepsARowForEveryFile)
{
    const std::string series = folder + "/series";
    const std::string make = "/usr/bin/python3 '" + testing_support::sourceDir() + "/tools/make_ct_series.py' '" + series +
                             "' 500 32 >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    start({"SDL_VIDEODRIVER=offscreen"});
    ASSERT_TRUE(waitForFirstFrame());
    // The receiving server listens on its fixed port once the first frame is
    // up (the launch starts it before).
    const std::string send = "TCP_NODELAY=1 storescu +sd -aec glenarch 127.0.0.1 4587 '" + series + "' >'" + folder +
                             "/storescu.log' 2>&1";
    ASSERT_EQ(std::system(send.c_str()), 0) << readWholeFile(folder + "/storescu.log");
    ASSERT_EQ(kill(child, SIGTERM), 0);
    const int code = testing_support::waitForChild(child, kWaitMs);
    if (code >= 0) {
        child = -1;
    }
    ASSERT_EQ(code, 0) << readWholeFile(logPath);

    NSUI::NSDBUtil db;
    ASSERT_TRUE(db.open((folder + "/writable/lh/dicom/dicomDB").c_str()));
    NSUI::NSDBDataModel rows;
    // A fresh installation also imports the example study; only the sent
    // patient's images count here.
    ASSERT_TRUE(db.select("select count(*) from image where seriesID in (select series.ID from series join study on "
                          "series.studyID = study.ID join patient on study.patientID = patient.ID where patient.name "
                          "!= 'Example^Phantom')",
                          rows));
    EXPECT_EQ(rows.getValue(0, 0), "500") << readWholeFile(folder + "/writable/lh/log/glenarch.log");
}
