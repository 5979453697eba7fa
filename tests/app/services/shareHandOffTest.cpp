// The share hand-off on the desktop, with the programs and the chooser
// stood in for (no mail program ever starts here): the mail program when one
// is set up, else, or when it fails, a folder; each outcome's text; a
// platform's own hand-off answers instead when one is installed; an answer
// that comes after the main loop has gone makes no new one.
// test-labels: threads
#include "shareHandOff.h"

#include "FileBytes.h"
#include "HeadlessDirector.h"
#include "StringUtil.h"
#include "TempDir.h"

#include "platform/FileUtils.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing_support::HeadlessDirector;
using testing_support::TempDir;

class shareHandOffTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        attachment = dir.file("1700000000.zip");
        ASSERT_TRUE(testing_support::writeFile(attachment, "PK archive bytes"));
        shareHandOff::setProgramRunner([this](const std::vector<std::string>& argv, std::string& output) {
            std::lock_guard<std::mutex> lock(mutex);
            calls.push_back(argv);
            // The query for the mail handler succeeds and answers through output; an empty handler
            // means that none is set up. Any other program gets emailExit as its exit code.
            if (argv.front() == "xdg-mime") {
                output = mailHandler;
                return 0;
            }
            return emailExit;
        });
        cocos2d::FileUtils::getInstance()->setFileDialogHandler(
            [this](const std::string&, cocos2d::FileUtils::FileDialogKind kind) {
                std::lock_guard<std::mutex> lock(mutex);
                askedKinds.push_back(kind);
                // An empty path stands for a cancelled chooser.
                return chosenFolder;
            });
    }
    void TearDown() override
    {
        shareHandOff::setProgramRunner(nullptr);
        cocos2d::FileUtils::getInstance()->setFileDialogHandler(nullptr);
        NSUI::setMailHandOffHook(nullptr);
    }

    // Starts one hand-off and blocks until it is over. EXPECT is used because ASSERT can't leave a
    // function that returns a value; after a timeout the caller gets a default Result.
    shareHandOff::Result share()
    {
        std::optional<shareHandOff::Result> got;
        shareHandOff::start("Subject: CT", "The text", {attachment}, [&got](const shareHandOff::Result& r) { got = r; });
        EXPECT_TRUE(loop.waitUntil([&got]() { return got.has_value(); }, 20000, "the hand-off to answer"));
        // The chooser's thread lets go of the chooser after handing on.
        EXPECT_TRUE(loop.waitUntil([]() { return !cocos2d::FileUtils::getInstance()->isFileDialogOpen(); }, 20000,
                                   "the chooser to close"));
        return got.value_or(shareHandOff::Result{});
    }

    HeadlessDirector loop;
    TempDir dir;
    std::string attachment;
    std::mutex mutex; // guards what the stand-ins record and answer
    std::vector<std::vector<std::string>> calls;
    std::vector<cocos2d::FileUtils::FileDialogKind> askedKinds;
    std::string mailHandler;
    int emailExit = 0;
    std::string chosenFolder;
};

TEST_F(shareHandOffTest, EachOutcomeSaysWhatBecameOfTheShare)
{
    const std::string folder = dir.file("chosen");
    std::filesystem::create_directories(folder);
    // A plain file as the destination makes the copy fail without relying on permissions.
    const std::string notAFolder = dir.file("plain-file");
    ASSERT_TRUE(testing_support::writeFile(notAFolder, "x"));
    struct Case
    {
        std::string what;
        std::string handler;
        int emailExit;
        std::string chosen;
        shareHandOff::Outcome outcome;
        std::string text;
        bool emailed;
        bool asked;
    };
    // emailed means that xdg-email was run, not that it worked, so the row with exit code 3 has
    // both emailed and asked set.
    const std::vector<Case> cases = {
        {"a mail program is set up", "thunderbird.desktop\n", 0, "", shareHandOff::Outcome::HANDED,
         "Handed to the mail program", true, false},
        {"none is set up: a folder", "", 0, folder, shareHandOff::Outcome::SAVED, "Saved to " + folder, false, true},
        {"the mail program fails: a folder", "thunderbird.desktop\n", 3, folder, shareHandOff::Outcome::SAVED,
         "Saved to " + folder, true, true},
        {"the chooser cancelled", "", 0, "", shareHandOff::Outcome::NOT_SAVED, "Not saved", false, true},
        {"a folder that cannot take the file", "", 0, notAFolder, shareHandOff::Outcome::FAILED,
         "Not saved: cannot copy 1700000000.zip to " + notAFolder, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard<std::mutex> lock(mutex);
            calls.clear();
            askedKinds.clear();
            mailHandler = c.handler;
            emailExit = c.emailExit;
            chosenFolder = c.chosen;
        }
        // Clears the copy of an earlier row, so that the bytes read back below can only come from
        // this one.
        std::filesystem::remove(folder + "/1700000000.zip");
        const shareHandOff::Result result = share();
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.text, c.text);
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls[0], (std::vector<std::string>{"xdg-mime", "query", "default", "x-scheme-handler/mailto"}));
        if (c.emailed) {
            ASSERT_EQ(calls.size(), 2u);
            EXPECT_EQ(calls[1], (std::vector<std::string>{"xdg-email", "--utf8", "--subject", "Subject: CT", "--body",
                                                          "The text", "--attach", attachment}));
        } else {
            EXPECT_EQ(calls.size(), 1u) << "no mail program without a handler";
        }
        // Either one request, for a folder, or none at all.
        EXPECT_EQ(askedKinds, c.asked ? std::vector<cocos2d::FileUtils::FileDialogKind>{
                                            cocos2d::FileUtils::FileDialogKind::FOLDER}
                                      : std::vector<cocos2d::FileUtils::FileDialogKind>{});
        if (c.outcome == shareHandOff::Outcome::SAVED) {
            EXPECT_EQ(testing_support::readFile(folder + "/1700000000.zip"), "PK archive bytes");
        }
    }
}

TEST_F(shareHandOffTest, APlatformsOwnHandOffAnswersAndNothingRuns)
{
    std::vector<std::string> handed;
    // The hook gets the attachments as one string, which is compared below with what
    // attachmentList makes of the same file.
    NSUI::setMailHandOffHook([&handed](const std::string& subject, const std::string&, const std::string& attachments) {
        handed = {subject, attachments};
        return std::string("NoValidMailConfig");
    });
    std::optional<shareHandOff::Result> got;
    shareHandOff::start("S", "B", {attachment}, [&got](const shareHandOff::Result& r) { got = r; });
    // The loop isn't stepped between start and this check, so the callback must have run inside
    // start.
    ASSERT_TRUE(got.has_value()) << "a platform's answer comes at once";
    EXPECT_EQ(got->outcome, shareHandOff::Outcome::PLATFORM_ANSWER);
    EXPECT_EQ(got->text, "NoValidMailConfig");
    EXPECT_EQ(handed, (std::vector<std::string>{"S", shareHandOff::attachmentList({attachment})}));
    // Even the query for a mail handler is skipped.
    EXPECT_TRUE(calls.empty());
}

TEST_F(shareHandOffTest, AnAnswerAfterTheQuitMakesNoNewDirector)
{
    const std::string folder = dir.file("chosen");
    std::filesystem::create_directories(folder);
    // The chooser stays open until the main loop has gone, as when the user
    // quits with it open; the copy and the answer follow on its thread.
    bool asked = false;
    bool quit = false;
    std::condition_variable changed;
    // Replaces the chooser from SetUp. It captures locals by reference, so the test has to see the
    // chooser closed before it returns.
    cocos2d::FileUtils::getInstance()->setFileDialogHandler(
        [&](const std::string&, cocos2d::FileUtils::FileDialogKind) {
            std::unique_lock<std::mutex> lock(mutex);
            asked = true;
            changed.notify_all();
            // Waiting releases the mutex, which lets the test thread see asked and later set quit.
            changed.wait(lock, [&quit]() { return quit; });
            return folder;
        });
    bool answered = false;
    // mailHandler is still empty here, so the hand-off goes to the chooser without trying a mail
    // program.
    shareHandOff::start("S", "B", {attachment}, [&answered](const shareHandOff::Result&) { answered = true; });
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate is checked before waiting, so a notification that came earlier isn't
        // missed.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&asked]() { return asked; }))
            << "the chooser was never asked";
    }
    // From here on no director exists; a plain getInstance on the answer's path would make one.
    HeadlessDirector::reset();
    {
        std::lock_guard<std::mutex> lock(mutex);
        quit = true;
        changed.notify_all();
    }
    // The chooser's thread closes the chooser after its answer, which then
    // has either been dropped or has made a director.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Sleeps between checks instead of calling loop.waitUntil, since the main loop is gone.
    while (cocos2d::FileUtils::getInstance()->isFileDialogOpen() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(cocos2d::FileUtils::getInstance()->isFileDialogOpen()) << "the chooser never closed";
    // Asks with getInstanceIfExists, because getInstance would itself create what the check looks
    // for.
    EXPECT_EQ(cocos2d::Director::getInstanceIfExists(), nullptr) << "the late answer made a new director";
    EXPECT_EQ(testing_support::readFile(folder + "/1700000000.zip"), "PK archive bytes")
        << "the copy the user asked for is still made";
    EXPECT_FALSE(answered);
}

} // namespace
