// test-labels: threads
// Echoes on a fake LAN inside the test's network namespace: this machine is
// 198.51.100.17/30 (the only adapter it lists), storescp answers on
// 198.51.100.18 at the sweep port, our own receiving server on another port.
#include "DataServiceFixture.h"

#include "FakeLan.h"

#include "../../dcmsdk/dcmNetTestSupport.h"

#include "NetworkInfo.h"
#include "TimeUtil.h"
#include "UIJson.h"

#include <filesystem>

using storetest::DataServiceFixture;
using storetest::NotificationLog;
using testing_support::FakeLan;

namespace {

// Runs echoNodes against real DICOM peers and judges it by two results: the JSON text of each
// echo-reply notification and the neighbour rows in the study database. SetUp puts up the fake LAN
// and replaces the local network source, so the service sees one adapter on the peer's subnet. The
// service itself is created by the first service() call inside a test. Each test then takes the
// service's tick off the scheduler before calling echoNodes, so the sweep and the known-node
// echoes happen when the test asks for them.
constexpr const char* kOwn = "198.51.100.17";
// A /30 block holds four addresses, here .16 to .19; without the network and broadcast addresses
// only .17 and .18 are left, so a sweep of this subnet has one other host to find.
constexpr const char* kPeer = "198.51.100.18";

class dataServiceEchoTest : public DataServiceFixture
{
protected:
    void SetUp() override
    {
        if (!FakeLan::isAllowed()) {
            GTEST_SKIP() << "needs GLENARCH_PRIVATE_NETNS=1 (a private network namespace)";
        }
        lan = std::make_unique<FakeLan>(std::string(kOwn) + "/30", std::string(kPeer) + "/30");
        ASSERT_TRUE(lan->isUp()) << lan->getError();
        _previousSource = NSUI::setLocalNetworkSource([]() {
            NSUI::LocalNetworkSnapshot snapshot;
            snapshot.adaptersFound = true;
            snapshot.adapters = {{"veth", kOwn, "255.255.255.252"}};
            snapshot.hostNameFound = true;
            snapshot.hostName = "reader";
            return snapshot;
        });
    }
    void TearDown() override
    {
        // The base destructor destroys the service too, but only after this class's members, lan
        // among them, are gone. Doing it here ends the service while its network still exists.
        dataService::destroyInstance();
        // TearDown also runs after the skip in SetUp; lan is then null and no source was replaced,
        // so there is nothing to put back.
        if (lan) {
            NSUI::setLocalNetworkSource(_previousSource);
        }
    }

    std::vector<neighborRecord> nodes()
    {
        std::list<neighborRecord> rows;
        service()->getDB()->getNeighbors(rows);
        return std::vector<neighborRecord>(rows.begin(), rows.end());
    }

    std::unique_ptr<FakeLan> lan;

private:
    NSUI::LocalNetworkSource _previousSource;
};

} // namespace

// The log is never cleared, so the counts run on: sweep 1, answered echo 2, failed echo 3, and the
// reply of each phase is texts[count - 1].
TEST_F(dataServiceEchoTest, SweepFindsTheNodeKnownNodeEchoesKeepAndThenLoseIt)
{
    dcmtest::StorescpPeer storescp;
    ASSERT_TRUE(storescp.ready);
    const std::string port = std::to_string(storescp.port);
    dataService::setSweepPort(port);
    notifications = std::make_unique<NotificationLog>(std::vector<unsigned int>{NSUI::NOTIFY_DCM_ECHO_REPLY});
    dataService* data = service();
    ASSERT_NE(data->getDB()->getServerListeningPort(), storescp.port);
    // The tick's own echoes would add answers while the test counts them.
    loop.scheduler()->unschedule(dataService::kTickKey, data);

    data->echoNodes(ECHO_MODE_SUBNET_SWEEP);
    EXPECT_EQ(data->getTickCounter(), 0);
    ASSERT_TRUE(until([&]() { return notifications->count(NSUI::NOTIFY_DCM_ECHO_REPLY) == 1; }, "the sweep's answer"));
    const std::string reply = notifications->texts[0];
    EXPECT_EQ(NSUI::UIJson::getInt(reply, "ok", 0), 1) << reply;
    EXPECT_EQ(NSUI::UIJson::getString(reply, "ip"), kPeer) << reply;
    // The wait above ends at the first answer; thirty more steps give a wrongly reported silent
    // host the time to show up.
    loop.step(30);
    EXPECT_EQ(notifications->count(NSUI::NOTIFY_DCM_ECHO_REPLY), 1u) << "only the answering host is reported";
    std::vector<neighborRecord> rows = nodes();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].device, 5);
    EXPECT_EQ(rows[0].ip, kPeer);
    EXPECT_EQ(rows[0].port, port);
    EXPECT_EQ(rows[0].appid, std::string(kPeer) + ":" + port);

    data->echoNodes(ECHO_MODE_KNOWN_NODES);
    ASSERT_TRUE(until([&]() { return notifications->count(NSUI::NOTIFY_DCM_ECHO_REPLY) == 2; }, "the known node's echo"));
    EXPECT_EQ(NSUI::UIJson::getInt(notifications->texts[1], "ok", 0), 1) << notifications->texts[1];

    storescp.process->stop();
    data->echoNodes(ECHO_MODE_KNOWN_NODES);
    ASSERT_TRUE(until([&]() { return notifications->count(NSUI::NOTIFY_DCM_ECHO_REPLY) == 3; }, "the failed echo"));
    // The fallback is 1 here but 0 in the checks for success, so a reply without "ok" fails either
    // way.
    EXPECT_EQ(NSUI::UIJson::getInt(notifications->texts[2], "ok", 1), 0) << notifications->texts[2];
    loop.step(3);
    rows = nodes();
    ASSERT_EQ(rows.size(), 1u);
    // A failed echo keeps the row but sets this field to today at midnight: the first ten
    // characters of the current time are the date, and the time of day is replaced by zeros.
    EXPECT_EQ(rows[0].wifi, NSUI::getCurrentTimeString().substr(0, 10) + " 00:00:00");
}

// A node that took a send by its title is remembered with it.
TEST_F(dataServiceEchoTest, ANodeSentToByItsTitleIsRememberedWithIt)
{
    testing_support::ArchivePeer archive(testing_support::ArchivePeer::Kind::dcmqrscp);
    ASSERT_TRUE(archive.ready) << archive.log();
    const std::string port = std::to_string(archive.port);
    const std::string titled = std::string("QRSCP@") + kPeer;
    dataService* data = service();
    loop.scheduler()->unschedule(dataService::kTickKey, data);
    // sourcePath names a folder, so the one file to send gets a folder of its own.
    const std::string folder = temp() + "/series";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(storetest::pydicomFile("CT_small.dcm"), folder + "/ct.dcm");
    dcmSendingObject* task = dcmSendingObject::create();
    task->ip = titled;
    task->port = port;
    task->nodeName = "archive";
    task->sourcePath = folder;
    data->addSendTask(task);
    // The predicate knows only the done state: a send that fails runs into the 20 second default
    // timeout, and the task's failure text is then printed.
    ASSERT_TRUE(until([&]() { return task->getState() == SEND_STATE_DONE; }, "the titled send")) << task->failure;

    data->echoNodes(ECHO_MODE_KNOWN_NODES);
    // No notification log exists in this test, so the wait polls the neighbour table itself.
    ASSERT_TRUE(until([&]() { return nodes().size() == 1; }, "the node that took the send to be remembered"));
    std::vector<neighborRecord> rows = nodes();
    EXPECT_EQ(rows[0].ip, titled);
    EXPECT_EQ(rows[0].appid, std::string(kPeer) + ":" + port);
    EXPECT_EQ(rows[0].name, "archive");
}

// A stored node with a title on this machine's subnet is echoed by it: the
// archive refuses "ANY-SCP".
TEST_F(dataServiceEchoTest, AStoredNodeIsEchoedByItsTitle)
{
    testing_support::ArchivePeer archive(testing_support::ArchivePeer::Kind::dcmqrscp);
    ASSERT_TRUE(archive.ready) << archive.log();
    const std::string port = std::to_string(archive.port);
    const std::string titled = std::string("QRSCP@") + kPeer;
    notifications = std::make_unique<NotificationLog>(std::vector<unsigned int>{NSUI::NOTIFY_DCM_ECHO_REPLY});
    dataService* data = service();
    loop.scheduler()->unschedule(dataService::kTickKey, data);
    // Writes the row directly, in the form the titled send leaves behind, so this test needs no
    // send.
    data->getDB()->saveNeighbor(5, "archive", titled, port, std::string(kPeer) + ":" + port);
    data->echoNodes(ECHO_MODE_KNOWN_NODES);
    ASSERT_TRUE(until([&]() { return notifications->count(NSUI::NOTIFY_DCM_ECHO_REPLY) == 1; }, "the stored node's echo"));
    EXPECT_EQ(NSUI::UIJson::getInt(notifications->texts[0], "ok", 0), 1) << notifications->texts[0];
    // The reply repeats the address as stored, title included; an observer can match it to the
    // row's ip.
    EXPECT_EQ(NSUI::UIJson::getString(notifications->texts[0], "ip"), titled);
}
