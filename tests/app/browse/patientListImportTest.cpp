// The patient list's import road as a user meets it: the summary after a
// mixed folder (files of every kind the road skips, an archive inside it and
// one inside that), the full disk that says so until dismissed, and the file
// chooser held open while the screen keeps drawing and importing.
// test-labels: threads gl
#include "PatientListFixture.h"

#include "importSummary.h"

#include "FileBytes.h"

#include "NotificationIds.h"

#include "ui/Button.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <linux/capability.h>
#include <mutex>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using browsetest::PatientListFixtureOn;
using browsetest::SizedDirector;

class patientListImportTest : public PatientListFixtureOn<SizedDirector<1600, 900>>
{
protected:
    importSummary* summary() const { return dynamic_cast<importSummary*>(screen->getChildByName(importSummary::kName)); }

    ::testing::AssertionResult waitForSummary()
    {
        return until([this]() { return summary() != nullptr && summary()->isVisible(); }, "the import summary");
    }
};

// Takes the file-permission override from the threads the calling thread
// starts from now on, so that root meets a file it may not read as a user
// would; restored at the end of the scope. Whether it took is told by
// holds(): a container may refuse.
class WithoutReadOverride
{
public:
    WithoutReadOverride()
    {
        _header.version = _LINUX_CAPABILITY_VERSION_3;
        _header.pid = 0;
        if (::syscall(SYS_capget, &_header, _saved) != 0) {
            return;
        }
        __user_cap_data_struct reduced[2] = {_saved[0], _saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        _dropped = ::syscall(SYS_capset, &_header, reduced) == 0;
    }
    ~WithoutReadOverride()
    {
        if (_dropped) {
            ::syscall(SYS_capset, &_header, _saved);
        }
    }
    bool holds() const { return _dropped; }

private:
    __user_cap_header_struct _header{};
    __user_cap_data_struct _saved[2]{};
    bool _dropped = false;
};

// A folder of 30 CT files, a truncated copy of one, a text file, a zip
// (holding a 4-file series and a zip of its own), a FIFO, a link loop and a
// file that may not be read: one summary names each kind, and the zip's
// series is stored.
TEST_F(patientListImportTest, AMixedFolderEndsInOneSummaryNamingEachKindSkipped)
{
    const std::string t = temp();
    const std::string mixed = t + "/mixed";
    makeSeries(mixed + "/ct", 30, "Mixed^Thirty", "MIX30");
    makeSeries(t + "/inner", 2, "Inner^Two", "INNER2");
    makeZip(t + "/inner.zip", t + "/inner");
    makeSeries(t + "/zipped", 4, "Zipped^Four", "ZIP4");
    std::filesystem::copy_file(t + "/inner.zip", t + "/zipped/inner.zip");
    makeZip(mixed + "/archive.zip", t + "/zipped");
    const std::string first = mixed + "/ct/" + storetest::filesBelow(mixed + "/ct").front();
    std::string bytes = testing_support::readFile(first);
    ASSERT_TRUE(testing_support::writeFile(mixed + "/truncated.dcm", bytes.substr(0, 200)));
    ASSERT_TRUE(testing_support::writeFile(mixed + "/notes.txt", "plain text"));
    ASSERT_EQ(::mkfifo((mixed + "/pipe").c_str(), 0644), 0);
    std::filesystem::create_symlink(mixed + "/loopB", mixed + "/loopA");
    std::filesystem::create_symlink(mixed + "/loopA", mixed + "/loopB");
    ASSERT_TRUE(testing_support::writeFile(mixed + "/locked.dcm", bytes));
    ASSERT_EQ(::chmod((mixed + "/locked.dcm").c_str(), 0), 0);

    WithoutReadOverride asUser;
    const int probe = ::open((mixed + "/locked.dcm").c_str(), O_RDONLY);
    const bool lockedShows = probe < 0;
    if (probe >= 0) {
        ::close(probe);
    }
    show(); // its import worker starts here, without the override
    post(NSUI::NOTIFY_APP_MESSAGE, mixed);
    ASSERT_TRUE(waitForSummary());
    ASSERT_TRUE(waitForCounts("Mixed^Thirty", "1-1-30"));
    ASSERT_TRUE(waitForCounts("Zipped^Four", "1-1-4"));
    EXPECT_EQ(indexOf("Inner^Two"), -1) << "a zip inside a zip is not opened";

    const std::string text = summary()->getText();
    SCOPED_TRACE(text);
    struct Line
    {
        std::string what;
        std::string part;
    };
    const std::vector<Line> lines = {
        {"the files stored, the zip's among them", "34 imported"},
        {"the truncated file and the text", "2 not DICOM"},
        {"the FIFO", "1 a FIFO"},
        {"the link loop, each of its two links", "2 Too many levels of symbolic links"},
        {"the zip inside the zip", "1 a zip inside a zip"},
    };
    for (const Line& line : lines) {
        EXPECT_NE(text.find(line.part), std::string::npos) << line.what;
    }
    if (lockedShows) {
        EXPECT_NE(text.find("1 unreadable: Permission denied"), std::string::npos);
    } else {
        std::cout << "[ SKIPPED PART ] the permission override could not be dropped here: "
                     "the unreadable file was read\n";
    }
    EXPECT_EQ(text.find("failed"), std::string::npos);
    EXPECT_FALSE(summary()->staysUntilDismissed());
    writePicture("patientListImport-summary.png");

    // "OK" takes it away.
    auto* ok = dynamic_cast<cocos2d::ui::Button*>(summary()->getChildByName(importSummary::kOkName));
    ASSERT_NE(ok, nullptr);
    tapAt(centreOf(ok));
    loop.step(2);
    EXPECT_EQ(summary(), nullptr);
}

// The store on a 60 MB file system: the import stops at the full disk, says
// so and how many were stored, and stays until "OK".
class patientListFullDiskTest : public patientListImportTest
{
protected:
    void SetUp() override
    {
        // The store's threads, started in the base set-up, inherit the
        // calling thread's mount namespace: the small disk is theirs alone.
        _small = writable() + "lh/dicom";
        std::filesystem::create_directories(_small);
        _mounted = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount("tmpfs", _small.c_str(), "tmpfs", 0, "size=60m") == 0;
        patientListImportTest::SetUp();
    }
    void TearDown() override
    {
        patientListImportTest::TearDown();
    }
    ~patientListFullDiskTest() override
    {
        if (_mounted) {
            ::umount2(_small.c_str(), MNT_DETACH);
        }
    }

    std::string _small;
    bool _mounted = false;
};

TEST_F(patientListFullDiskTest, AFullDiskSaysSoAndStaysUntilDismissed)
{
    if (!_mounted) {
        GTEST_SKIP() << "no private 60 MB file system could be mounted here";
    }
    // 150 files of 512 KB: more than the disk holds.
    makeSeries(temp() + "/big", 150, "Full^Disk", "FULL01", 512);
    show();
    post(NSUI::NOTIFY_APP_MESSAGE, temp() + "/big");
    ASSERT_TRUE(until([this]() { return summary() != nullptr; }, "the import summary", kImportWaitMs));
    const std::string text = summary()->getText();
    SCOPED_TRACE(text);
    EXPECT_TRUE(summary()->staysUntilDismissed());
    EXPECT_EQ(text.rfind("The disk is full", 0), 0u);
    EXPECT_NE(text.find("No space left on device"), std::string::npos);
    EXPECT_NE(text.find("not stored"), std::string::npos);
    EXPECT_EQ(text.find("150 imported"), std::string::npos);
    writePicture("patientListImport-diskFull.png");

    // Long past the time another summary goes, it is still there.
    loop.stepWithDt(1.0f, static_cast<int>(importSummary::kShowSeconds) + 2);
    ASSERT_NE(summary(), nullptr);
    EXPECT_TRUE(summary()->isVisible());
    summary()->dismiss();
    loop.step(2);
    EXPECT_EQ(summary(), nullptr);
}

// The chooser held open: the screen keeps drawing and takes an import given
// meanwhile; a second click opens no second chooser; the choice, once made,
// arrives by the import road.
TEST_F(patientListImportTest, TheChooserHeldOpenLeavesTheScreenRunning)
{
    makeSeries(temp() + "/meanwhile", 3, "Meanwhile^Three", "MEAN3");
    makeSeries(temp() + "/chosen", 2, "Chosen^Two", "CHOSE2");
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    int opened = 0;
    const std::string chosen = temp() + "/chosen/" + storetest::filesBelow(temp() + "/chosen").front();
    cocos2d::FileUtils::getInstance()->setFileDialogHandler(
        [&](const std::string&, cocos2d::FileUtils::FileDialogKind) {
            std::unique_lock<std::mutex> lock(mutex);
            ++opened;
            changed.notify_all();
            changed.wait(lock, [&release]() { return release; });
            return chosen;
        });
    show();
    screen->onButtonClicked(control("importImage"));
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&opened]() { return opened == 1; }))
            << "the chooser never opened";
    }
    const unsigned frames = cocos2d::Director::getInstance()->getTotalFrames();
    screen->onButtonClicked(control("importImage"));
    post(NSUI::NOTIFY_APP_MESSAGE, temp() + "/meanwhile");
    ASSERT_TRUE(waitForCounts("Meanwhile^Three", "1-1-3"));
    EXPECT_GT(cocos2d::Director::getInstance()->getTotalFrames(), frames + 2);
    EXPECT_TRUE(cocos2d::FileUtils::getInstance()->isFileDialogOpen());
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(opened, 1) << "a second click opened a second chooser";
        release = true;
    }
    changed.notify_all();
    ASSERT_TRUE(waitForCounts("Chosen^Two", "1-1-2"));
    EXPECT_FALSE(cocos2d::FileUtils::getInstance()->isFileDialogOpen());
}

} // namespace
