// test-labels: gl
#include "FormsFixture.h"

#include "dcmFinder.h"
#include "dcmNodeObject.h"
#include "dcmSend.h"

#include "../../dcmsdk/dcmNetTestSupport.h"

#include "dcmGetingObject.h"
#include "dcmSendingObject.h"
#include "statApplication.h"

#include "NSListView.h"
#include "NSResponseWindow.h"
#include "NSTableViewCell.h"
#include "NSTextField.h"
#include "TimeUtil.h"
#include "UILocalConfig.h"

#include "ScopedWallClock.h"
#include "TempDir.h"

#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Text.h"

#include <filesystem>

namespace {

using formstest::FormsFixture;
using testing_support::OffscreenDirector;
using testing_support::ScopedWallClock;

// Exercises the dcmSend pop-up from typed address to finished transfer, partly against real DICOM
// peers and partly with posted notifications that stand for the network. open() puts the screen on
// the fixture's scene; pressing send adds a task to the service's send list, and its progress
// comes back to the labels of the task row. In the node list row 0 is the local device, row 1 the
// address input, and stored nodes follow from row 2. Work goes on outside the test's thread, so
// results are polled with until().
constexpr int kEscapeKey = 27; // SDL's key code of Escape

// Adds to FormsFixture the opening of the screen, typing into the input row and short ways to
// rows, cells and labels. The helpers use the screen opened last.
class dcmSendTest : public FormsFixture
{
protected:
    void TearDown() override
    {
        // A plain pointer into the scene, cleared before the base class tears its part down.
        screen = nullptr;
        formstest::FormsFixture::TearDown();
    }

    dcmSend* open(const std::string& source = "", const std::string& title = "Phantom")
    {
        NSUI::NSResponseWindow* window = dcmSend::createWindow();
        scene->addChild(window);
        screen = dynamic_cast<dcmSend*>(window->getChildByName("dcmSend"));
        EXPECT_NE(screen, nullptr);
        // An empty source leaves the screen without one, which is how the case of nothing to send
        // is set up.
        if (screen != nullptr && !source.empty()) {
            screen->setSource(source, title);
        }
        loop.step(2);
        return screen;
    }

    // A 10-slice CT series imported into the store; its folder there. The
    // series is made once for the program: the import copies it.
    std::string importedSeries()
    {
        // Function-local statics are initialised on the first call, in this order: the folder, the
        // path in it, then the script's run. Later calls reuse the series, and the folder lives
        // until the program ends.
        static const testing_support::TempDir folder;
        static const std::string made = folder.file("ct");
        static const bool generated = storetest::run("/usr/bin/python3 " + testing_support::sourceDir() +
                                                     "/tools/make_ct_series.py " + made + " 10 32");
        // The result is static too, so a failed generation is reported by each test that asks for
        // the series.
        EXPECT_TRUE(generated);
        openDb();
        importAndSettle(made);
        closeDb();
        // Takes the first directory whose name does not start with a dot. That is enough because
        // the fixture's store holds the one series imported above.
        for (const auto& entry : std::filesystem::directory_iterator(storeRoot())) {
            if (entry.is_directory() && entry.path().filename().string()[0] != '.') {
                return entry.path().string();
            }
        }
        ADD_FAILURE() << "nothing imported below " << storeRoot();
        return "";
    }

    dcmNodeObject* node(int index) const
    {
        // The cast is unchecked, so the row must hold a dcmNodeObject. at() throws for an index
        // outside the list.
        return static_cast<dcmNodeObject*>(screen->getNodeList()->rowData.at(static_cast<size_t>(index)));
    }
    dcmTask* task(int index) const
    {
        return static_cast<dcmTask*>(screen->getTaskList()->rowData.at(static_cast<size_t>(index)));
    }
    NSUI::NSTableViewCell* nodeCell(int index) const { return screen->getNodeList()->cellAtIndex(index); }
    cocos2d::Node* nodeLayout(int index) const { return nodeCell(index)->getChildByName("dcmNodeInfo.csb"); }
    // Null while the row has no cell. The task helpers below pass that on as a harmless value, so
    // they can be polled before the row is drawn.
    cocos2d::Node* taskLayout(int index) const
    {
        NSUI::NSTableViewCell* cell = screen->getTaskList()->cellAtIndex(index);
        return cell != nullptr ? cell->getChildByName("dcmNodeSendInfo.csb") : nullptr;
    }
    std::string taskLabel(int index, const std::string& name) const
    {
        cocos2d::Node* layout = taskLayout(index);
        auto* label = layout != nullptr ? dynamic_cast<cocos2d::ui::Text*>(layout->getChildByName(name)) : nullptr;
        // The marker differs from the texts the tests wait for, so a poll simply goes on.
        return label != nullptr ? label->getString() : "<no cell>";
    }
    bool retryShown(int index) const
    {
        cocos2d::Node* layout = taskLayout(index);
        cocos2d::Node* retry = layout != nullptr ? layout->getChildByName("dcmNodeSend_retry") : nullptr;
        return retry != nullptr && retry->isVisible();
    }
    // The file name of the picture shown, which is how tests read the reachability mark and the
    // device kind. The row must have a cell, since nodeLayout does not check for one.
    std::string nodeImage(int index, const std::string& name) const
    {
        auto* image = dynamic_cast<cocos2d::ui::ImageView*>(nodeLayout(index)->getChildByName(name));
        return image != nullptr ? image->getTextureFile() : "";
    }

    NSUI::NSTextField* inputField() const
    {
        // The field sits directly on the cell of row 1 and is found by its tag, not inside a
        // loaded layout as the other rows' labels are.
        return dynamic_cast<NSUI::NSTextField*>(nodeCell(1)->getChildByTag(dcmSend::kInputFieldTag));
    }
    cocos2d::Node* inputSend() const { return nodeCell(1)->getChildByName(dcmSend::kInputSendName); }

    // Replaces the input row's text as a user would: backspaces, then typing.
    void typeAddress(const std::string& address)
    {
        NSUI::NSTextField* field = inputField();
        ASSERT_NE(field, nullptr);
        // The tap gives the field the input, so that the text handed to the view below arrives
        // there.
        tap(field);
        // Backspaces from the end, each one an edit the screen hears.
        for (size_t left = field->getString().size(); left > 0 && field->getCaretIndex() > 0; --left) {
            field->deleteBackward();
        }
        ASSERT_EQ(field->getString(), "") << "the caret was not at the end of the input row";
        // Goes through the view as keyboard text does, so the screen hears the change by its
        // normal route.
        input->view()->handleTextInput(address.c_str());
        loop.step();
    }

    void pressInputSend()
    {
        // Tapping a hidden button would do nothing and show up later as a missing task. The
        // assertion leaves this helper only.
        ASSERT_TRUE(inputSend()->isVisible()) << "the input row's send button is hidden";
        tap(inputSend());
    }

    dcmSend* screen = nullptr;
};

// ---- A send to a real storescp -----------------------------------------------------

TEST_F(dcmSendTest, TypedAddressSendsTheSeriesToStorescpOnce)
{
    const std::string source = importedSeries();
    testing_support::StorescpPeer storescp;
    ASSERT_TRUE(storescp.ready);
    open(source);
    ASSERT_EQ(screen->getLocalRowCount(), 2);
    // The fixture's own address with the port 4587, which is also the port used when none is
    // typed.
    EXPECT_EQ(node(0)->ip, "127.0.0.2:4587");
    EXPECT_EQ(inputField()->getString(), "127.0.0.") << "the input row starts with the subnet prefix";
    ASSERT_NE(screen->getPanel()->getChildByName(dcmSend::kHelpName), nullptr) << "the empty task list shows its help";

    typeAddress("127.0.0.1:" + std::to_string(storescp.port));
    // The typed text is split at the colon: the row object keeps address and port apart.
    EXPECT_EQ(node(1)->ip, "127.0.0.1");
    EXPECT_EQ(node(1)->port, std::to_string(storescp.port));
    pressInputSend();
    ASSERT_EQ(screen->getTaskList()->getRowCount(), 1);
    EXPECT_FALSE(screen->getPanel()->getChildByName(dcmSend::kHelpName)->isVisible());

    // The successive texts of the label, each noted when it differs from the one before. This
    // allows a check on the way to "Done", and not just on the end.
    std::vector<std::string> seen;
    ASSERT_TRUE(until(
        [&]() {
            const std::string ratio = taskLabel(0, "ratio");
            if (seen.empty() || seen.back() != ratio) {
                seen.push_back(ratio);
            }
            return ratio == "Done";
        },
        "the task row to read Done")) << ::testing::PrintToString(seen) << " state " << task(0)->getState() << "\n" << storescp.process->log();
    EXPECT_EQ(seen.front(), "Waiting");
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const std::string& s) { return s.back() == '%'; }))
        << "no percentage was shown on the way";
    EXPECT_EQ(taskLabel(0, "ip"), "127.0.0.1");
    EXPECT_EQ(taskLabel(0, "path"), "Phantom");
    // Polled apart from the label, so the test does not depend on the peer having written its last
    // file when the row reads "Done".
    EXPECT_TRUE(until([&]() { return storescp.received().size() == 10; }, "storescp to hold 10 instances"));

    // Source and node are unchanged, so the listed send is chosen again and both the rows and the
    // service's list must stay at one.
    pressInputSend();
    loop.step(5);
    EXPECT_EQ(screen->getTaskList()->getRowCount(), 1) << "a second press queued another task";
    EXPECT_EQ(service()->getSendList().size(), 1u);
}

TEST_F(dcmSendTest, ClosedPortFailsAndRetrySendsOnceStorescpListens)
{
    const std::string source = importedSeries();
    // Nothing listens on this port yet, so the connection is refused at once. The same number is
    // given to storescp later, which lets the retry reach a peer without a new address.
    const int port = testing_support::freePort();
    open(source);
    typeAddress("127.0.0.1:" + std::to_string(port));
    pressInputSend();
    ASSERT_TRUE(until([&]() { return task(0)->getState() == SEND_STATE_FAILED; }, "the send to a closed port to fail"));
    loop.step();
    // The two labels take turns: a failed row shows the reason in place of the ratio, and the
    // retry turns this round.
    EXPECT_FALSE(dynamic_cast<cocos2d::ui::Text*>(taskLayout(0)->getChildByName("ratio"))->isVisible());
    EXPECT_TRUE(dynamic_cast<cocos2d::ui::Text*>(taskLayout(0)->getChildByName("reason"))->isVisible());
    EXPECT_EQ(taskLabel(0, "reason"), "Failed: connection refused");
    ASSERT_TRUE(retryShown(0));

    testing_support::StorescpPeer storescp({}, port);
    ASSERT_TRUE(storescp.ready);
    tap(taskLayout(0)->getChildByName("dcmNodeSend_retry"));
    EXPECT_EQ(taskLabel(0, "ratio"), "Waiting");
    EXPECT_FALSE(dynamic_cast<cocos2d::ui::Text*>(taskLayout(0)->getChildByName("reason"))->isVisible());
    ASSERT_TRUE(until([&]() { return taskLabel(0, "ratio") == "Done"; }, "the retried send to finish"));
    EXPECT_TRUE(until([&]() { return storescp.received().size() == 10; }, "storescp to hold 10 instances"));
}

// ---- The input row ---------------------------------------------------------------

TEST_F(dcmSendTest, InputRowDecidesAddressAndPort)
{
    NSUI::setLocalNetworkSource(formstest::networkOf("198.51.100.3", "255.255.255.0"));
    struct Case
    {
        std::vector<std::string> typed; // typed one after another in one screen
        bool withSource;
        std::string message;            // shown after the last press; empty: a task is queued
        std::string ip;
        std::string port;
    };
    // No port typed gives 4587, and a typed 104 is used. In the third case the port is cut off in
    // one edit and 104 still holds. Three number groups are no address, and a valid address
    // without a source is turned down with its own message.
    const Case cases[] = {
        {{"198.51.100.9"}, true, "", "198.51.100.9", "4587"},
        {{"198.51.100.9:104"}, true, "", "198.51.100.9", "104"},
        {{"198.51.100.9:104", "<cut>198.51.100.9"}, true, "", "198.51.100.9", "104"},
        {{"198.51.100"}, true, "UnvalidIP", "", ""},
        {{"198.51.100.9"}, false, "Please choose a patient or series, and open again.", "", ""},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.back() + (c.withSource ? "" : " without a source"));
        // A source of its own: a listed send of the same source and node
        // would be chosen again instead of queueing a new one.
        const std::string source = temp() + "/source" + std::to_string(++number);
        open(c.withSource ? source : "");
        EXPECT_EQ(node(0)->ip, "198.51.100.3:4587");
        EXPECT_EQ(inputField()->getString(), "198.51.100.");
        const size_t before = service()->getSendList().size();
        // Removes the text of an earlier case, so that the message read below comes from this
        // press.
        clearMessage();
        for (const std::string& typed : c.typed) {
            // rfind with position 0 tests for a leading marker, and substr(5) drops its five
            // characters.
            if (typed.rfind("<cut>", 0) == 0) {
                // The port cut off in one edit.
                inputField()->setString(typed.substr(5));
                // Called directly, so that the screen sees the whole change as a single edit and
                // not as a row of backspaces.
                screen->onInputChanged(inputField());
            } else {
                typeAddress(typed);
            }
        }
        pressInputSend();
        if (c.message.empty()) {
            ASSERT_EQ(service()->getSendList().size(), before + 1);
            const dcmSendingObject* sent = service()->getSendList().back();
            EXPECT_EQ(sent->ip, c.ip);
            EXPECT_EQ(sent->port, c.port);
            EXPECT_EQ(sent->sourcePath, source);
        } else {
            EXPECT_EQ(service()->getSendList().size(), before);
            // "UnvalidIP" is a key whose translated text is shown, while the other case gives the
            // message itself.
            EXPECT_EQ(shownMessage(), c.message == "UnvalidIP" ? text("UnvalidIP") : c.message);
        }
        // The screen's parent is the pop-up window. Removing it lets the next case open on an
        // empty scene.
        scene->removeChild(screen->getParent());
        loop.step();
    }
}

TEST_F(dcmSendTest, NoRowChosenAsksForADestination)
{
    open(temp());
    // The panel's own send button, which works on the chosen node row, unlike the button inside
    // the input row.
    tap(screen->getPanel()->getChildByName("dcmNode_send"));
    EXPECT_EQ(shownMessage(), "Choose a destination");
    EXPECT_TRUE(service()->getSendList().empty());
}

// Offline, the local row says so and an address can still be typed; a
// title typed before it is the one called, for the send and its echo.
TEST_F(dcmSendTest, WithoutANetworkATitledAddressCanBeTyped)
{
    const std::string source = importedSeries();
    // Empty address and mask stand for a device without a network. The archive is reached over the
    // loopback address, so a send can still succeed.
    NSUI::setLocalNetworkSource(formstest::networkOf("", ""));
    testing_support::ArchivePeer archive(testing_support::ArchivePeer::Kind::dcmqrscp);
    ASSERT_TRUE(archive.ready) << archive.log();
    open(source);
    ASSERT_EQ(screen->getNodeList()->getRowCount(), 2);
    EXPECT_EQ(screen->getLocalRowCount(), 2);
    EXPECT_EQ(node(0)->ip, text("dicomSendNoWifiPrompt"));
    EXPECT_EQ(node(0)->name, text("dicomSendCheckWifi"));
    EXPECT_NE(node(0)->busy, 0);
    EXPECT_EQ(node(1)->rowKind, dcmNodeObject::ROW_INPUT);
    ASSERT_NE(inputField(), nullptr);
    EXPECT_TRUE(inputField()->isVisible());
    EXPECT_EQ(inputField()->getString(), "");

    // The part before "@" is the title the peer is called by. This archive turns down an untitled
    // call, as the next test shows.
    typeAddress("QRSCP@127.0.0.1:" + std::to_string(archive.port));
    pressInputSend();
    ASSERT_EQ(screen->getTaskList()->getRowCount(), 1);
    ASSERT_TRUE(until([&]() { return taskLabel(0, "ratio") == "Done"; }, "the titled send to finish"))
        << taskLabel(0, "ratio");
    size_t stored = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(archive.dir.file("qrdb"))) {
        // Adds 1 for each stored file; index.dat is dcmqrscp's own index and not an instance.
        stored += entry.is_regular_file() && entry.path().filename() != "index.dat";
    }
    EXPECT_EQ(stored, 10u) << "the series arrives whole";
    ASSERT_EQ(service()->getReEchoList().size(), 1u);
    // The entry has three comma-separated parts: an empty first one, the address with its title,
    // and the port.
    EXPECT_EQ(service()->getReEchoList()[0], "," + std::string("QRSCP@127.0.0.1,") + std::to_string(archive.port))
        << "the node is echoed with its title";
}

// Without a title the archive refuses, and the row says why; a node the
// query screen has used is called by the title stored with it.
TEST_F(dcmSendTest, AnUntitledSendReadsTheRefusalAndTheQueriedTitleIsUsed)
{
    const std::string source = importedSeries();
    testing_support::ArchivePeer archive(testing_support::ArchivePeer::Kind::dcmqrscp);
    ASSERT_TRUE(archive.ready) << archive.log();
    const std::string port = std::to_string(archive.port);
    open(source);
    typeAddress("127.0.0.1:" + port);
    pressInputSend();
    ASSERT_TRUE(until([&]() { return task(0)->getState() == SEND_STATE_FAILED; }, "the untitled send to fail"));
    loop.step();
    // Without a title the call goes out to ANY-SCP, and the row names it along with the refusal.
    EXPECT_EQ(taskLabel(0, "reason"), "Failed: the node refused the called title ANY-SCP");
    expectTextsInside(screen->getTaskList());
    writePicture("dcmSendRefused.png");
    scene->removeChild(screen->getParent());
    loop.step();

    // These are the keys under which the query screen keeps its node. They are written before the
    // screen opens again, and address and port must be those typed below for the title to apply.
    NSUI::UILocalConfig::setStringForKey(dcmFinder::kIpKey, "127.0.0.1");
    NSUI::UILocalConfig::setStringForKey(dcmFinder::kPortKey, port);
    NSUI::UILocalConfig::setStringForKey(dcmFinder::kTitleKey, "QRSCP");
    // The added slash names the same folder but makes a different source text, so a new task is
    // queued and the failed one is not chosen again.
    open(source + "/");
    typeAddress("127.0.0.1:" + port);
    pressInputSend();
    ASSERT_EQ(service()->getSendList().size(), 2u);
    EXPECT_EQ(service()->getSendList().back()->ip, "QRSCP@127.0.0.1");
    ASSERT_TRUE(until([&]() { return service()->getSendList().back()->getState() == SEND_STATE_DONE; },
                      "the send with the stored title to finish"))
        << service()->getSendList().back()->failure;
}

// ---- Known nodes ----------------------------------------------------------------

TEST_F(dcmSendTest, NodesSeenLatelyAreGreenAndFirstAndFollowAnnouncements)
{
    const std::time_t now = ScopedWallClock::localTime(2026, 3, 4, 10, 0, 30);
    // The test sets the clock by hand, so the age of each stored node is exact and does not depend
    // on how fast the test runs.
    ScopedWallClock clock(now - 10);
    ASSERT_NE(service()->getDB(), nullptr);
    // Seen ten seconds before the screen opens, which already counts as old. The next node was
    // seen nine seconds before and still counts as fresh, so the two lie on either side of the
    // limit. The first argument picks the device picture: 1 Android, 5 PC.
    service()->getDB()->saveNeighbor(1, "Old phone", "127.0.0.7", "4587", "app-old");
    clock.set(now - 9);
    service()->getDB()->saveNeighbor(5, "Archive", "127.0.0.8", "104", "app-fresh");
    clock.set(now);
    open(temp());
    // The stored nodes are read on the database's thread.
    ASSERT_TRUE(until([&]() { return screen->getNodeList()->getRowCount() == 4; }, "the stored nodes' rows"));
    EXPECT_EQ(node(2)->appid, "app-fresh");
    EXPECT_EQ(nodeImage(2, "wifi"), "imgs/Wi-Fi-Green.png");
    EXPECT_EQ(nodeImage(2, "device"), "imgs/device_PC.png");
    EXPECT_EQ(node(3)->appid, "app-old");
    EXPECT_EQ(nodeImage(3, "wifi"), "imgs/Wi-Fi-Red.png");
    EXPECT_EQ(nodeImage(3, "device"), "imgs/device_Android.png");

    auto* centre = NSUI::NSNotificationCenter::getInstance();
    // Carries the appid of a listed node, so that row is renamed, marked fresh and moved to the
    // front of the stored nodes. The count of four below shows that no second row was added.
    centre->postStringNotification(nullptr, NSUI::NOTIFY_PEER_ANNOUNCED,
                                   "{\"appid\":\"app-old\",\"device\":\"3\",\"name\":\"New phone\",\"ip\":\"127.0.0.7\"}",
                                   nullptr, true);
    ASSERT_TRUE(until([&]() { return node(2)->appid == "app-old"; }, "the announced peer to move up"));
    EXPECT_EQ(node(2)->name, "New phone");
    loop.step();
    EXPECT_EQ(nodeImage(2, "wifi"), "imgs/Wi-Fi-Green.png");
    EXPECT_EQ(nodeImage(2, "device"), "imgs/device_iOS.png");
    EXPECT_EQ(screen->getNodeList()->getRowCount(), 4);

    // This node is not in the list and did not answer, so it must leave no trace. It is posted
    // before the reply for the known node, whose effect is then waited for.
    centre->postStringNotification(nullptr, NSUI::NOTIFY_DCM_ECHO_REPLY,
                                   "{\"ok\":0,\"appid\":\"nobody\",\"name\":\"X\",\"port\":\"104\",\"ip\":\"127.0.0.9\"}",
                                   nullptr, true);
    centre->postStringNotification(nullptr, NSUI::NOTIFY_DCM_ECHO_REPLY,
                                   "{\"ok\":2,\"appid\":\"app-fresh\",\"name\":\"Archive\",\"port\":\"104\",\"ip\":\"127.0.0.8\"}",
                                   nullptr, true);
    // A failed echo sets the time last seen back to midnight of the clock's day. That is far
    // beyond the limit, so the mark turns red and the node stays below the other one.
    ASSERT_TRUE(until([&]() { return node(3)->wifi == "2026-03-04 00:00:00"; }, "the failed echo to mark the node"));
    loop.step();
    EXPECT_EQ(screen->getNodeList()->getRowCount(), 4) << "an unknown node that did not answer was added";
    EXPECT_EQ(nodeImage(3, "wifi"), "imgs/Wi-Fi-Red.png");
}

// ---- Task rows ------------------------------------------------------------------

TEST_F(dcmSendTest, RetrieveRowsFollowProgressAndErrors)
{
    // A peer that does not answer keeps the retrieve in the list while the test reports progress
    // in its place.
    dcmtest::SilentListener silent;
    service()->getRetriever().getSeriesByUID("127.0.0.1", std::to_string(silent.port()).c_str(), "", "", "1.2.3",
                                             "uid", temp().c_str(), "Doe^Jane", "7", "CT");
    ASSERT_TRUE(until([&]() { return service()->getRetriever().getListSize() == 1; }, "the retrieve to be listed"));
    open(temp());
    ASSERT_EQ(screen->getTaskList()->getRowCount(), 1);
    EXPECT_EQ(taskLabel(0, "ip"), "Doe^Jane");
    // Series number and modality; the number of images joins them once a progress message has told
    // it.
    EXPECT_EQ(taskLabel(0, "path"), "7(CT)");

    struct Case
    {
        const char* progress;
        int state;
        std::string ratio;
        bool retry;
    };
    // After the uid come the counts of images left, completed and failed, then one more. 6 left
    // and 6 completed are 50%. The second text has one count too few, and the row keeps its 50%.
    // With 2 failed and none left the task fails and offers a retry; 12 completed with none failed
    // is "Done".
    const Case cases[] = {
        {"uid|6|6|0|0", SEND_STATE_SENDING, "50%", false},
        {"uid|5|7|0", SEND_STATE_SENDING, "50%", false},
        {"uid|0|10|2|0", SEND_STATE_FAILED, "", true},
        {"uid|0|12|0|0", SEND_STATE_DONE, "Done", false},
    };
    auto* centre = NSUI::NSNotificationCenter::getInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        centre->postStringNotification(nullptr, NSUI::NOTIFY_DCM_GET_PROGRESS, c.progress, nullptr, true);
        loop.step(3);
        EXPECT_EQ(task(0)->getState(), c.state);
        // An empty text means the ratio is not checked for that case.
        if (!c.ratio.empty()) {
            EXPECT_EQ(taskLabel(0, "ratio"), c.ratio);
        }
        EXPECT_EQ(retryShown(0), c.retry);
    }
    EXPECT_EQ(taskLabel(0, "path"), "7(CT 12)") << "the total is shown once known";

    // Arrives after the task was done and still turns it to failed. The message names port 1, not
    // the listener's, and the row is found all the same.
    centre->postStringNotification(nullptr, NSUI::NOTIFY_DCM_GET_ERROR,
                                   "127.0.0.1,1,,,1.2.3,uid," + temp() + ",Doe^Jane,7,CT", nullptr, true);
    loop.step(3);
    EXPECT_EQ(task(0)->getState(), SEND_STATE_FAILED);
    EXPECT_TRUE(retryShown(0));
}

TEST_F(dcmSendTest, DeleteKeepsASendingTaskAndDropsAWaitingOne)
{
    const std::string source = importedSeries();
    dcmtest::SilentListener silent;
    auto storescp = std::make_unique<testing_support::StorescpPeer>();
    ASSERT_TRUE(storescp->ready);
    // The held send gives up on its silent peer after a few seconds.
    service()->getSender().setTimeouts(dcmtest::quickTimeouts());
    // By now the short timeouts are set, so the first send holds the queue for some seconds and
    // then fails within the test's wait.
    open(source);
    // The first address is the silent peer and the second a working storescp. The second send
    // therefore waits behind the first, which gives one task in each state that the delete button
    // tells apart.
    typeAddress("127.0.0.1:" + std::to_string(silent.port()));
    pressInputSend();
    typeAddress("127.0.0.1:" + std::to_string(storescp->port));
    pressInputSend();
    ASSERT_EQ(screen->getTaskList()->getRowCount(), 2);
    dcmTask* held = task(0);
    // Both tasks are looked at after rows have gone, so the test keeps a reference of its own and
    // releases it at the end.
    held->retain();
    dcmTask* waiting = task(1);
    waiting->retain();

    // The library reports progress on the held send: it counts as sending.
    auto* centre = NSUI::NSNotificationCenter::getInstance();
    auto* progress = new NSUI::NSNotificationData();
    // The reference number tells the screen which task the progress belongs to.
    progress->setUintValue(held->getRefID());
    progress->setFloatValue(40.0f);
    centre->postNotification(nullptr, NSUI::NOTIFY_DCM_TASK_MESSAGE_0, progress, nullptr, true);
    progress->release();
    ASSERT_TRUE(until([&]() { return held->getState() == SEND_STATE_SENDING; }, "the held send to count as sending"));

    // Stands for the row's delete button: the handler goes by the name "del" and finds the row
    // through the cell attached as user object. The cell has to exist at that moment.
    const auto pressDelete = [&](int index) {
        auto* del = cocos2d::ui::Button::create();
        del->setName("del");
        del->setUserObject(screen->getTaskList()->cellAtIndex(index));
        screen->onButtonClicked(del);
    };
    clearMessage();
    pressDelete(0);
    EXPECT_EQ(shownMessage(), text("dcm_sending_msg"));
    EXPECT_EQ(screen->getTaskList()->getRowCount(), 2);

    pressDelete(1);
    // The row goes some frames after the press, hence the wait. The index was valid when the
    // button was pressed.
    ASSERT_TRUE(until([&]() { return screen->getTaskList()->getRowCount() == 1; }, "2016 to remove the waiting row"));
    EXPECT_EQ(task(0), held);
    // A removed task is set to done, so that it no longer counts as waiting.
    EXPECT_EQ(waiting->getState(), SEND_STATE_DONE);

    // The held send ends; the removed one must not start after it.
    ASSERT_TRUE(until([&]() { return held->getState() == SEND_STATE_FAILED; }, "the held send to fail"));
    // 180 frames, about three seconds at 60 frames a second, in which a task that was still queued
    // would get its turn after the failed one.
    loop.step(3 * 60);
    EXPECT_TRUE(storescp->received().empty()) << "the removed send reached storescp";
    held->release();
    waiting->release();
}

// ---- Closing -------------------------------------------------------------------

TEST_F(dcmSendTest, ClosesByButtonAndBackKeyAndSurvivesReleaseWithoutCleanup)
{
    const std::string statFolder = writable() + "stat/";
    // The folder has to exist before the statistics database is opened in it.
    std::filesystem::create_directories(statFolder);
    ASSERT_TRUE(statApplication::getInstance()->openDatabase(statFolder));
    open(temp());
    tap(screen->getPanel()->getChildByName("btn_back"));
    loop.step(2);
    EXPECT_EQ(openWindows(), 0u) << "the pop-up window stayed";
    // Closed before the test opens the same database itself, and the instance is destroyed so that
    // later tests do not go on writing to it.
    statApplication::getInstance()->close();
    statApplication::destroyInstance();
    NSUI::NSDBUtil stats;
    NSUI::NSDBDataModel types;
    ASSERT_TRUE(stats.open((statFolder + "statDB").c_str()));
    // Ordered by ID, so row 0 is the first event written. Showing the screen writes type 9 and
    // leaving it writes type 10.
    ASSERT_TRUE(stats.select("select type from stat order by ID", types));
    ASSERT_EQ(types.getRowCount(), 2) << "one row for showing the screen and one for leaving it";
    EXPECT_EQ(types.getValue(0, 0), "9");
    EXPECT_EQ(types.getValue(1, 0), "10");

    open(temp());
    input->keyDown(kEscapeKey);
    input->keyUp(kEscapeKey);
    loop.step(2);
    EXPECT_EQ(openWindows(), 0u) << "the back key left the pop-up";

    // Built, never shown, released: its lists and observers must not reach it.
    dcmSend* loose = dcmSend::create();
    // The test's own reference, the one whose release below is meant to free the screen.
    loose->retain();
    // Called by hand because the screen never enters a scene. It creates the lists and observers
    // that must be detached again without the usual cleanup.
    loose->build();
    NSUI::NSListView* list = loose->getNodeList();
    // Keeps the list alive beyond its screen, so that its delegate can be looked at afterwards.
    list->retain();
    loose->release();
    loop.step(2);
    // Posted after the screen was released: an observer left registered would be called on a freed
    // object.
    NSUI::NSNotificationCenter::getInstance()->postStringNotification(
        nullptr, NSUI::NOTIFY_PEER_ANNOUNCED, "{\"appid\":\"a\",\"ip\":\"127.0.0.5\"}", nullptr, true);
    loop.step(3);
    EXPECT_EQ(list->delegate, nullptr);
    // A reload asks the delegate for its rows, so it must work with the delegate cleared.
    list->reloadData();
    list->release();
}

// ---- What a user sees ------------------------------------------------------------

TEST_F(dcmSendTest, PopUpShowsRowsLegibly)
{
    const std::time_t now = ScopedWallClock::localTime(2026, 3, 4, 10, 0, 30);
    ScopedWallClock clock(now - 60);
    // A minute old and so red, while the node saved next is two seconds old and green. The picture
    // needs one of each.
    service()->getDB()->saveNeighbor(1, "Ward tablet", "127.0.0.7", "4587", "app-old");
    clock.set(now - 2);
    service()->getDB()->saveNeighbor(5, "PACS archive", "127.0.0.8", "104", "app-fresh");
    clock.set(now);

    dcmtest::SilentListener silent;
    service()->getRetriever().getSeriesByUID("127.0.0.1", std::to_string(silent.port()).c_str(), "", "", "1.2.3",
                                             "uid", temp().c_str(), "Doe^Jane", "7", "CT");
    ASSERT_TRUE(until([&]() { return service()->getRetriever().getListSize() == 1; }, "the retrieve to be listed"));
    auto* done = dcmSendingObject::create();
    done->ip = "127.0.0.8";
    done->port = "104";
    done->nodeName = "PACS archive";
    done->sourcePath = temp();
    done->title = "Phantom";
    // Put into the list by hand as already sending; the message further down then finishes it
    // without a transfer.
    done->setState(SEND_STATE_SENDING);
    service()->addSendTask(done);
    open(temp());
    // With the sender stopped no real transfer can change the rows, and the picture depends on the
    // posted messages alone.
    service()->getSender().stop();
    typeAddress("127.0.0.1:11112");
    NSUI::NSNotificationCenter::getInstance()->postStringNotification(nullptr, NSUI::NOTIFY_DCM_GET_PROGRESS,
                                                                      "uid|0|10|2|0", nullptr, true);
    auto* finished = new NSUI::NSNotificationData();
    // Names the task by its reference number; this message marks it as finished, as TASK_MESSAGE_0
    // reports progress.
    finished->setUintValue(done->getRefID());
    NSUI::NSNotificationCenter::getInstance()->postNotification(nullptr, NSUI::NOTIFY_DCM_TASK_MESSAGE_1, finished,
                                                                nullptr, true);
    finished->release();
    // The send is listed before the retrieve, so row 0 must read "Done" and row 1 must offer the
    // retry.
    ASSERT_TRUE(until([&]() { return taskLabel(0, "ratio") == "Done" && retryShown(1); }, "Done and a failed retrieve"));

    expectTextsInside(screen->getNodeList());
    expectTextsInside(screen->getTaskList());
    const std::string path = writePicture("dcmSendPopUp.png");
    // Filled by writePicture, so it can be read only after that call.
    ASSERT_NE(lastImage, nullptr);
    // The grey scene beside the panel, the panel's dark ground at its top.
    const cocos2d::Color4B side = OffscreenDirector::pixelAt(*lastImage, 100, 400);
    EXPECT_NEAR(side.r, 128, 3);
    const cocos2d::Color4B panel = OffscreenDirector::pixelAt(*lastImage, 260, 790);
    EXPECT_LT(panel.r, 60);
    // The green mark of the fresh node: some green pixel around its centre.
    const cocos2d::Vec2 wifi = centreOf(nodeLayout(2)->getChildByName("wifi"));
    bool green = false;
    bool red = false;
    const cocos2d::Vec2 wifiOld = centreOf(nodeLayout(3)->getChildByName("wifi"));
    // Covers 29 by 29 pixels around each mark. The symbol has gaps, so its very centre may show
    // the ground, and one pixel of the right colour is enough.
    for (int dy = -14; dy <= 14; ++dy) {
        for (int dx = -14; dx <= 14; ++dx) {
            const cocos2d::Color4B g = OffscreenDirector::pixelAt(*lastImage, int(wifi.x) + dx, int(wifi.y) + dy);
            // Clearly green and hardly red; the test for the old node is the reverse. The grey and
            // white of the row pass neither.
            green = green || (g.g > 150 && g.r < 100);
            const cocos2d::Color4B r = OffscreenDirector::pixelAt(*lastImage, int(wifiOld.x) + dx, int(wifiOld.y) + dy);
            red = red || (r.r > 180 && r.g < 100);
        }
    }
    EXPECT_TRUE(green) << "no green Wi-Fi mark at the fresh node in " << path;
    EXPECT_TRUE(red) << "no red Wi-Fi mark at the old node in " << path;
}

} // namespace
