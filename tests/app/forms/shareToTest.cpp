// test-labels: gl
#include "shareTo.h"

#include "AppConfig.h"

#include "NSActivity.h"
#include "NSNotificationCenter.h"
#include "NotificationIds.h"
#include "StringUtil.h"
#include "UIControlBase.h"
#include "ZipArchive.h"

#include "FileBytes.h"
#include "Gate.h"
#include "HeadlessInput.h"
#include "OffscreenDirector.h"
#include "TestPaths.h"
#include "UserDefaultStoreTest.h"
#include "Waits.h"

#include "2d/LayerColor.h"
#include "2d/Scene.h"
#include "base/EventMouse.h"
#include "base/base64.h"
#include "platform/FileUtils.h"
#include "platform/GLViewImpl.h"
#include "renderer/Image.h"
#include "ui/Button.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace cocos2d;
using NSUI::NSActivity;
using NSUI::NSNotificationCenter;
using testing_support::Gate;
using testing_support::HeadlessInput;
using testing_support::OffscreenDirector;

namespace {

// Runs whole shares against generated series folders, with a real archive on disk and a hook
// standing in for the mail program. A share starts on a node under a test screen, shows an
// indicator while another thread zips, hands the archive over and ends by removing its node. Tests
// that need to look at or interrupt a running zip block it in the member-written hook with a gate,
// then open the gate to let it go on. The fixture resets the shared singletons, hooks and search
// paths after each test.
constexpr int kWaitMs = 30000;
// Passed to the generator for seriesA and compared with the number of members written, so both
// sides stay in step.
constexpr int kSeriesFiles = 10;

// Collects the standard output of a shell command. Bytes are appended by count, so zero bytes in
// binary files survive. A pipe that cannot be opened gives an empty string, and the exit status is
// not looked at.
std::string outputOf(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    size_t read = 0;
    while ((read = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, read);
    pclose(pipe);
    return out;
}

// Splits at newlines and drops empty lines; the last line needs no newline. For "a\n\nb" the start
// moves 0, 2, 3 and the result is "a" and "b".
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// A screen that shows messages, as the patient and study lists do.
class TestScreen : public Node, public NSUI::UIControlBase
{
public:
    static TestScreen* create()
    {
        auto* screen = new TestScreen();
        screen->init();
        screen->setControlRoot(screen);
        // After this the screen lives only as long as a parent holds it, so callers add it to the
        // scene at once.
        screen->autorelease();
        return screen;
    }
};

// The arguments of one call to the mail hook, kept for checking after the share has ended.
struct HandOff
{
    std::string subject;
    std::string body;
    std::string attachments;
};

class shareToTest : public testing_support::UserDefaultStoreTest
{
protected:
    // Runs once for the whole suite, as making the series means starting Python twice. A failed
    // script is remembered in a flag, which the tests that need the files assert first.
    static void SetUpTestSuite()
    {
        root = FileUtils::getInstance()->getWritablePath() + "shareToTest/";
        // Files left by an earlier run would be zipped too and upset the member counts.
        std::filesystem::remove_all(root);
        const std::string tool = "/usr/bin/python3 " + testing_support::sourceDir() + "/tools/make_ct_series.py ";
        made = std::system((tool + "'" + root + "seriesA' " + std::to_string(kSeriesFiles) + " 32").c_str()) == 0 &&
               std::system((tool + "'" + root + "seriesB' 3 32").c_str()) == 0;
        std::filesystem::create_directories(root + "empty");
    }

    // The input is built from the view of the frames object, so that member must stay declared
    // before it.
    shareToTest() : frames(Size(1280, 800)), input(frames.view()) {}

    void SetUp() override
    {
        UserDefaultStoreTest::SetUp();
        // Search paths belong to the process-wide FileUtils, so they are kept here and put back in
        // TearDown.
        savedPaths = FileUtils::getInstance()->getSearchPaths();
        FileUtils::getInstance()->addSearchPath("res/pad");
        config = AppConfig::getInstance();
        // Balanced by the release in TearDown.
        config->retain();
        config->loadLanguage();
        NSNotificationCenter::getInstance();
        scene = frames.startScene();
        // A light screen, so the indicator's dark cover shows.
        scene->addChild(LayerColor::create(Color4B(200, 200, 200, 255)));
        screen = TestScreen::create();
        scene->addChild(screen);
        frames.step(40); // past the notification centre's first-delivery delay
        // Takes the place of the mail program: records what it is given and returns the answer the
        // test has chosen, empty unless set.
        NSUI::setMailHandOffHook([this](const std::string& subject, const std::string& body,
                                        const std::string& attachments) {
            handOffs.push_back({subject, body, attachments});
            return mailAnswer;
        });
    }

    void TearDown() override
    {
        // Both hooks capture objects of the test, so they are cleared before anything is torn
        // down.
        NSUI::setMailHandOffHook(nullptr);
        NSUI::setZipMemberWrittenHook(nullptr);
        NSActivity::removeInstance();
        NSNotificationCenter::destroyInstance();
        CC_SAFE_RELEASE_NULL(config);
        FileUtils::getInstance()->setSearchPaths(savedPaths);
        UserDefaultStoreTest::TearDown();
    }

    std::string text(const char* key) const { return config->getString(key); }
    // The folder constant ends in a separator: tests append a bare file name to this result and
    // compare it with the full path.
    static std::string zipFolder() { return FileUtils::getInstance()->getWritablePath() + shareTo::kZipFolder; }

    // A share node on the screen, kept alive by the test until it lets go.
    shareTo* startShare(const std::string& folder, const std::string& title)
    {
        shareTo* node = shareTo::create();
        // A finished share removes its node from the screen, which would destroy it without this
        // extra reference. Tests still read the archive path afterwards and must release the node
        // themselves.
        node->retain();
        screen->addChild(node);
        node->share(folder, title);
        return node;
    }

    ::testing::AssertionResult ended(shareTo* node)
    {
        // Losing its parent is the sign that a share is over, whether it succeeded or failed. An
        // idle node keeps its parent and would run into the time limit.
        return frames.waitUntil([node]() { return node->getParent() == nullptr; }, kWaitMs,
                                "the share to end and remove its node");
    }

    // Gives an empty string when there is no box, no text label in it, or the box is hidden.
    // Hiding the box is therefore enough to forget an old message.
    std::string shownMessage() const
    {
        Node* box = scene->getChildByName(NSUI::UIControlBase::kMessageBoxName);
        auto* label = box != nullptr ? dynamic_cast<ui::Text*>(box->getChildByName(NSUI::UIControlBase::kMessageTextName))
                                     : nullptr;
        return label != nullptr && box->isVisible() ? label->getString() : std::string();
    }

    // Looks at direct children only and returns the first button, or null when the indicator has
    // none.
    static ui::Button* buttonOf(NSActivity* activity)
    {
        for (Node* child : activity->getChildren()) {
            if (auto* button = dynamic_cast<ui::Button*>(child)) return button;
        }
        return nullptr;
    }

    // The members of the archive, as unzip lists them.
    static std::vector<std::string> membersOf(const std::string& zip)
    {
        return lines(outputOf("unzip -Z1 '" + zip + "'"));
    }

    // Static because SetUpTestSuite fills them before any fixture object exists.
    static std::string root;
    static bool made;

    OffscreenDirector frames;
    HeadlessInput input;
    std::vector<std::string> savedPaths;
    AppConfig* config = nullptr;
    Scene* scene = nullptr;
    TestScreen* screen = nullptr;
    std::vector<HandOff> handOffs;
    std::string mailAnswer;
};

std::string shareToTest::root;
bool shareToTest::made = false;

TEST_F(shareToTest, SharesASeriesFolderAsOneArchiveAndHandsItToTheMail)
{
    ASSERT_TRUE(frames.isReady());
    ASSERT_TRUE(made) << "tools/make_ct_series.py failed";
    // Holds the zip after its first member, so the indicator is sure to be up while it is
    // examined.
    Gate gate;
    std::atomic<int> written{0};
    NSUI::setZipMemberWrittenHook([&](int index) {
        // The index counts from 0, so the number written is one more: index 9 gives 10.
        written = index + 1;
        if (index == 0) gate.pass();
    });
    shareTo* node = startShare(root + "seriesA", "DOE^JOHN");

    // While zipping: the dark indicator with its text and the cancel button.
    NSActivity* activity = NSActivity::getInstanceIfShown();
    // No frame is stepped between the start and this check, so share() itself has to put up the
    // indicator.
    ASSERT_NE(activity, nullptr);
    EXPECT_EQ(activity->getParent(), node);
    EXPECT_EQ(activity->getText(), text("compressData"));
    EXPECT_EQ(activity->getText(), "Compressing data...");
    EXPECT_EQ(activity->getBackGroundColor(), Color3B::BLACK);
    // 85 % of 255 is 216.75, hence 217 with a tolerance of 1.
    EXPECT_NEAR(activity->getBackGroundColorOpacity(), 217, 1);
    ui::Button* cancel = buttonOf(activity);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->getTitleText(), "Cancel");
    EXPECT_EQ(cancel->getTitleColor(), Color3B(21, 170, 254));
    ASSERT_TRUE(testing_support::eventually([&]() { return written.load() >= 1; }, "the first member"));

    frames.step(2);
    std::unique_ptr<Image> image = frames.drawAndRead();
    ASSERT_NE(image, nullptr);
    OffscreenDirector::writePng(*image, "shareTo_zipping.png");
    // The light screen darkened to 15 %.
    const Color4B cover = OffscreenDirector::pixelAt(*image, 50, 50);
    // 200 x 0.15 is 30; an uncovered screen would still read 200.
    EXPECT_NEAR(cover.r, 30, 8);
    // The spinner's ring below its centre, drawn from UIRes/rotation.png.
    const Color4B ring = OffscreenDirector::pixelAt(*image, 640, 400 - 24);
    // The cover alone would give about 30 here, so a bright pixel means the ring is drawn above
    // it.
    EXPECT_GT(ring.r, 200);
    // The blue title of the cancel button.
    bool blue = false;
    // One fixed point could fall between two letters, so an area of 100 x 30 around (640, 250) is
    // searched until a hit.
    for (int x = 590; x < 690 && !blue; ++x) {
        for (int y = 235; y < 265 && !blue; ++y) {
            const Color4B c = OffscreenDirector::pixelAt(*image, x, y);
            // The title colour (21, 170, 254) passes both tests. The dark cover fails on blue, and
            // white fails on red.
            blue = c.b > 180 && c.r < 120;
        }
    }
    EXPECT_TRUE(blue) << "no blue Cancel title under the spinner";

    // Has to come before the wait below, as the zip stays blocked until the gate opens.
    gate.open();
    ASSERT_TRUE(ended(node));
    EXPECT_EQ(NSActivity::getInstanceIfShown(), nullptr);
    EXPECT_EQ(written.load(), kSeriesFiles);

    // The archive lies alone in the zip folder and holds every file whole.
    const std::string zip = node->getZipPath();
    // A reverse search limited to position 0 is a prefix test.
    EXPECT_EQ(zip.rfind(zipFolder(), 0), 0u) << zip;
    EXPECT_EQ(testing_support::filesBelow(zipFolder()),
              std::vector<std::string>{std::filesystem::path(zip).filename().string()});
    const std::vector<std::string> members = membersOf(zip);
    ASSERT_EQ(members.size(), static_cast<size_t>(kSeriesFiles));
    for (const std::string& member : members) {
        // Compares the unpacked bytes with the source file, so a truncated member fails even
        // though its name is listed.
        EXPECT_EQ(outputOf("unzip -p '" + zip + "' '" + member + "'"), testing_support::readFile(root + member))
            << member;
    }

    ASSERT_EQ(handOffs.size(), 1u);
    EXPECT_EQ(handOffs[0].subject, text("shareToSubject") + "DOE^JOHN");
    // The language file keeps the body in Base64, while the subject is plain text with the title
    // added at its end.
    EXPECT_EQ(handOffs[0].body, safeBase64DecodeString(text("shareToBody")));
    EXPECT_EQ(handOffs[0].body.rfind("Hello,", 0), 0u) << "the body is handed over decoded";
    // Attachments travel as JSON text: paths keyed by their index, and the count as a string.
    EXPECT_EQ(handOffs[0].attachments, "{\"0\":\"" + zip + "\",\"number\":\"1\"}");
    EXPECT_EQ(shownMessage(), "");
    node->release();
}

// The series differ in size, 10 files against 3, so the member count also proves that the
// remaining archive holds the second series and nothing from the first.
TEST_F(shareToTest, TwoSharesInARowLeaveOnlyTheSecondArchive)
{
    ASSERT_TRUE(made);
    shareTo* first = startShare(root + "seriesA", "A");
    ASSERT_TRUE(ended(first));
    shareTo* second = startShare(root + "seriesB", "B");
    ASSERT_TRUE(ended(second));
    const std::vector<std::string> left = testing_support::filesBelow(zipFolder());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(zipFolder() + left[0], second->getZipPath());
    EXPECT_EQ(membersOf(second->getZipPath()).size(), 3u);
    EXPECT_EQ(handOffs.size(), 2u);
    first->release();
    second->release();
}

TEST_F(shareToTest, OutcomesOfAShare)
{
    ASSERT_TRUE(made);
    struct Case
    {
        const char* name;
        std::string folder;
        std::string answer;
        bool cancelAfterFirstMember;
        // A language key, not the text itself; it is looked up when the result is checked.
        const char* messageKey; // null: no message
        size_t handOffs;
    };
    // A cancelled zip gives the same message as a failed one and never reaches the mail. With no
    // mail account the hand-off is still made once, and the answer to it brings up the message.
    const Case cases[] = {
        {"empty folder", root + "empty", "", false, "compressFail", 0},
        {"no mail account", root + "seriesB", shareTo::kNoMailAccount, false, "configMail", 1},
        {"other answer", root + "seriesB", "sent", false, nullptr, 1},
        {"cancelled", root + "seriesA", "", true, "compressFail", 0},
        {"missing folder", root + "missing", "", false, "compressFail", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so records from the previous case would be counted again.
        handOffs.clear();
        mailAnswer = c.answer;
        Gate gate;
        std::atomic<bool> firstWritten{false};
        NSUI::setZipMemberWrittenHook([&](int index) {
            // Cases without a cancel leave the hook at once and never touch the gate, which nobody
            // would open for them.
            if (!c.cancelAfterFirstMember || index != 0) return;
            firstWritten = true;
            gate.pass();
        });
        // A message from the previous case would otherwise be taken for this one's.
        if (Node* box = scene->getChildByName(NSUI::UIControlBase::kMessageBoxName)) box->setVisible(false);

        shareTo* node = startShare(c.folder, "PATIENT");
        if (c.cancelAfterFirstMember) {
            ASSERT_TRUE(testing_support::eventually([&]() { return firstWritten.load(); }, "the first member"));
            NSActivity* activity = NSActivity::getInstanceIfShown();
            ASSERT_NE(activity, nullptr);
            ui::Button* cancel = buttonOf(activity);
            ASSERT_NE(cancel, nullptr);
            frames.step();
            // A position is relative to the parent, so the parent does the conversion to screen
            // coordinates for the tap.
            input.tap(cancel->getParent()->convertToWorldSpace(cancel->getPosition()));
            // The flag must be up before the gate opens; otherwise the zip could write its
            // remaining nine files before the cancel arrives.
            EXPECT_TRUE(frames.runUntil([]() { return NSUI::getZipCancelFlag() > 0; }, 10,
                                        "the cancel button's 1003 to raise the zip-cancel flag"));
            gate.open();
        }
        ASSERT_TRUE(ended(node));
        EXPECT_EQ(handOffs.size(), c.handOffs);
        EXPECT_EQ(shownMessage(), c.messageKey != nullptr ? text(c.messageKey) : "");
        EXPECT_EQ(NSActivity::getInstanceIfShown(), nullptr);
        // Checked only for shares that never reached the mail, since a handed-over archive is
        // still needed as the attachment.
        if (c.handOffs == 0) {
            EXPECT_TRUE(testing_support::filesBelow(zipFolder()).empty()) << "a failed share left an archive";
        }
        node->release();
    }
    // The loop compares messages through the same lookup, so this pins the wording itself.
    EXPECT_EQ(text("configMail"), "Please config the account of the mail.");
}

// With no folder name nothing starts: no zip, no indicator, no hand-off. The node also stays on
// the screen, unlike after a failed share.
TEST_F(shareToTest, EmptyFolderNameLeavesTheNodeIdle)
{
    shareTo* node = startShare("", "PATIENT");
    frames.step(5);
    EXPECT_EQ(node->getParent(), screen);
    EXPECT_FALSE(node->isZipping());
    EXPECT_EQ(NSActivity::getInstanceIfShown(), nullptr);
    EXPECT_TRUE(handOffs.empty());
    node->release();
}

TEST_F(shareToTest, ScreenRemovedMidZipStopsTheZipAndHearsNothingAfterwards)
{
    ASSERT_TRUE(made);
    NSNotificationCenter* center = NSNotificationCenter::getInstance();
    // Taken before the node exists, so an equal count at the end shows that it removed the
    // observers it had added.
    const size_t observersBefore = center->getObserverCount();
    Gate gate;
    std::atomic<int> written{0};
    NSUI::setZipMemberWrittenHook([&](int index) {
        written = index + 1;
        if (index == 0) gate.pass();
    });
    // startShare is not used here because its extra reference would keep the node alive after the
    // screen has gone.
    shareTo* node = shareTo::create(); // held by the screen only
    screen->addChild(node);
    node->share(root + "seriesA", "PATIENT");
    ASSERT_TRUE(testing_support::eventually([&]() { return written.load() >= 1; }, "the first member"));

    // Released only once the node's cleanup has asked the zip to stop.
    std::thread opener([&]() {
        // This wait needs its own thread, as the main thread is inside removeFromParent when the
        // flag goes up. Opening the gate earlier would let the zip write a second member before it
        // is told to stop.
        testing_support::eventually([]() { return NSUI::getZipCancelFlag() > 0; }, "cleanup to raise the cancel flag");
        gate.open();
    });
    screen->removeFromParent(); // the screen goes, and the share node with it
    screen = nullptr;
    // Joined before the gate goes out of scope, as the thread holds a reference to it.
    opener.join();
    EXPECT_EQ(written.load(), 1) << "the zip went on after its screen had gone";
    EXPECT_TRUE(testing_support::filesBelow(zipFolder()).empty()) << "the stopped zip left part of an archive";
    EXPECT_EQ(center->getObserverCount(), observersBefore);

    // Any indicator's button and a late 2019 reach nobody.
    TestScreen* other = TestScreen::create();
    scene->addChild(other);
    NSActivity* activity = NSActivity::getInstance(other);
    activity->addButton("Cancel", Color3B(21, 170, 254));
    center->postIntNotification(nullptr, NSUI::NOTIFY_SHARE_ZIP_DONE, 0, node, true);
    frames.step();
    // The middle of the area where the first test finds the Cancel title.
    input.tap(Vec2(640, 250));
    frames.step(5);
    EXPECT_TRUE(handOffs.empty());
    EXPECT_EQ(shownMessage(), "");
}

} // namespace
