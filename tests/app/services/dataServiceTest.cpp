// test-labels: threads
// The data service on a stepped main loop: its tick, the library's messages
// turned into task states, neighbours and toasts, sends to a real storescp,
// and the retrieve lists against a peer that never answers.
#include "DataServiceFixture.h"

#include "../../dcmsdk/dcmNetTestSupport.h"

#include "NetworkInfo.h"
#include "TimeUtil.h"

#include <filesystem>

using storetest::DataServiceFixture;
using storetest::NotificationLog;

namespace {

// The tests play the library's part by calling dcmMessageCallback themselves, or let a real send
// run, and then step the loop, because the service's reactions arrive through queued
// notifications. The helpers below build what the send tests share: a folder, a task aimed at a
// port of this machine and a snapshot of the list's states.
class dataServiceTest : public DataServiceFixture
{
protected:
    // A folder of two real instances (a series folder as the store keeps it,
    // with a thumbnail the sender skips).
    std::string seriesFolder()
    {
        const std::string folder = temp() + "/series";
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(storetest::pydicomFile("CT_small.dcm"), folder + "/ct.dcm");
        std::filesystem::copy_file(storetest::pydicomFile("MR_small.dcm"), folder + "/mr.dcm");
        std::ofstream(folder + "/thrumb0") << "not dicom";
        return folder;
    }
    // Takes no reference of its own: a test that needs the task after the service is gone must
    // retain it, as the stop test does.
    dcmSendingObject* newTask(const std::string& path, int port, const std::string& name = "pacs")
    {
        dcmSendingObject* task = dcmSendingObject::create();
        task->ip = "127.0.0.1";
        task->port = std::to_string(port);
        task->nodeName = name;
        task->sourcePath = path;
        return task;
    }
    // The states come in list order as plain ints, so two snapshots compare with == and show any
    // change of any task.
    std::vector<int> states() const
    {
        std::vector<int> out;
        for (dcmSendingObject* task : dataService::getInstance()->getSendList()) {
            out.push_back(task->getState());
        }
        return out;
    }
};

} // namespace

TEST_F(dataServiceTest, TickRunsEverySecondAfterHalfASecondAndCountsNoPeersWithoutAnAdapter)
{
    // The snapshot says the lookup worked yet lists no adapter, which is the case that posts -1.
    // It is installed before the service starts, so that the first peer count already reads it,
    // and the earlier source goes back at the end.
    auto previous = NSUI::setLocalNetworkSource([]() {
        NSUI::LocalNetworkSnapshot none;
        none.adaptersFound = true;
        return none;
    });
    notifications = std::make_unique<NotificationLog>(std::vector<unsigned int>{NSUI::NOTIFY_PEER_COUNT});
    dataService* data = service();
    EXPECT_NE(data->getDB(), nullptr);
    EXPECT_TRUE(loop.scheduler()->isScheduled(dataService::kTickKey, data));
    // The steps add up to 0.25, 0.5, 1.0 and 1.5 s, with ticks due at 0.5 and 1.5. Quarters and
    // halves are exact in binary floating point, so no rounding moves a tick into a neighbouring
    // step.
    loop.stepWithDt(0.25f, 1);
    EXPECT_EQ(data->getTickCounter(), 0) << "no tick before 0.5 s";
    loop.stepWithDt(0.25f, 1);
    EXPECT_EQ(data->getTickCounter(), 1);
    loop.stepWithDt(0.5f, 1);
    EXPECT_EQ(data->getTickCounter(), 1) << "the next tick one second after the first";
    loop.stepWithDt(0.5f, 1);
    EXPECT_EQ(data->getTickCounter(), 2);
    // The count is posted to a queue by the second tick and reaches the log only when the loop
    // dispatches. Ticks 1 and 2 have run, so exactly one post is due.
    loop.step(2);
    ASSERT_EQ(notifications->count(NSUI::NOTIFY_PEER_COUNT), 1u) << "the peer count on even ticks only";
    EXPECT_EQ(notifications->ints[0], -1);
    NSUI::setLocalNetworkSource(previous);
}

TEST_F(dataServiceTest, EchoRepliesAndAnnouncementsBecomeNeighbours)
{
    dataService* data = service();
    dcmMessageCallback(4, R"({"ok":1,"appid":"198.51.100.9:104","ip":"198.51.100.9","port":"104","name":"pacs"})");
    dcmMessageCallback(4, R"({"ok":1,"appid":"198.51.100.8:104","ip":"198.51.100.8","port":"104","name":"ris"})");
    NSUI::NSNotificationCenter::getInstance()->postStringNotification(
        nullptr, NSUI::NOTIFY_PEER_ANNOUNCED, R"({"ip":"198.51.100.7","name":"desk","device":"2","appid":"app-1"})",
        nullptr, false);
    // Echo replies wait on a queue that gives out one per frame for each id, so the two replies
    // need two frames. Both nodes must be stored before the failed echo below, which has to find
    // an existing row.
    loop.step(6);
    // Same address and port as the earlier reply, so it changes the row of that node instead of
    // adding a fourth.
    dcmMessageCallback(4, R"({"ok":0,"appid":"198.51.100.8:104","ip":"198.51.100.8","port":"104","name":"ris"})");
    loop.step(3);
    std::list<neighborRecord> rows;
    data->getDB()->getNeighbors(rows);
    ASSERT_EQ(rows.size(), 3u);
    // Only the date is compared, since the time of day of a successful echo cannot be known here;
    // the failed one has a fixed time of midnight.
    const std::string today = NSUI::getCurrentTimeString().substr(0, 10);
    for (const neighborRecord& row : rows) {
        if (row.name == "pacs") {
            EXPECT_EQ(row.device, 5);
            EXPECT_EQ(row.port, "104");
            EXPECT_EQ(row.wifi.substr(0, 10), today);
        } else if (row.name == "ris") {
            EXPECT_EQ(row.wifi, today + " 00:00:00") << "an echo that failed marks the node unseen";
        } else {
            EXPECT_EQ(row.name, "desk");
            EXPECT_EQ(row.device, 2);
            // The announcement has no port field, so this is the port the service fills in, while
            // the device number is taken from the message.
            EXPECT_EQ(row.port, "4587");
            EXPECT_EQ(row.ip, "198.51.100.7");
        }
    }
}

TEST_F(dataServiceTest, TwoErrorsOfOneRetrieveLeaveOneFailedTaskAndTwoToasts)
{
    dataService* data = service();
    const std::string error = "127.0.0.1,104,,,1.2.3,1.2.3.4,/tmp/dl,Doe^Jane,7,CT";
    dcmMessageCallback(11, error.c_str());
    dcmMessageCallback(11, error.c_str());
    // Three fields instead of ten: it must leave neither a task nor a toast, which the totals of 1
    // and 5 below confirm.
    dcmMessageCallback(11, "too,few,fields");
    dcmMessageCallback(10, "Doe^Jane(7,CT)");
    dcmMessageCallback(6, "association refused");
    dcmMessageCallback(6, R"({"query":"query of studies at WRONG@127.0.0.1:104 failed: association rejected: Called AE Title Not Recognized","reason":"the node refused the called title WRONG"})");
    // The two query failures share a frame-queued id and need a frame each; the retrieve messages
    // are batched and arrive together.
    loop.step(3);
    // The second error has the key of the first, so the list keeps one entry although each error
    // shows its own toast.
    ASSERT_EQ(data->getFailedGetList().size(), 1u);
    EXPECT_EQ(data->getFailedGetList().front()->getKey(), "1.2.3.4");
    EXPECT_EQ(data->getFailedGetList().front()->getState(), SEND_STATE_FAILED);
    ASSERT_EQ(toasts.size(), 5u);
    EXPECT_EQ(toasts[0].text, "Failed to download Doe^Jane(7,CT)");
    EXPECT_FLOAT_EQ(toasts[0].seconds, 5.0f);
    EXPECT_EQ(toasts[1].text, toasts[0].text);
    EXPECT_EQ(toasts[2].text, "Doe^Jane(7,CT) is ready");
    EXPECT_FLOAT_EQ(toasts[2].seconds, 2.0f);
    EXPECT_EQ(toasts[3].text, "The query failed: association refused") << "a reason that is not JSON is shown whole";
    EXPECT_FLOAT_EQ(toasts[3].seconds, 5.0f);
    EXPECT_EQ(toasts[4].text, "The query failed: the node refused the called title WRONG");
}

TEST_F(dataServiceTest, AFolderAndAFileAreSentInOrderAndTheNodeIsEchoedAgain)
{
    dcmtest::StorescpPeer storescp;
    ASSERT_TRUE(storescp.ready);
    dataService* data = service();
    const std::string folder = seriesFolder();
    dcmSendingObject* first = newTask(folder, storescp.port, "pacs");
    dcmSendingObject* second = newTask(folder + "/ct.dcm", storescp.port, "pacs");
    notifications = std::make_unique<NotificationLog>(
        std::vector<unsigned int>{NSUI::NOTIFY_DCM_TASK_MESSAGE_0, NSUI::NOTIFY_DCM_TASK_MESSAGE_1});
    std::vector<std::vector<int>> seen;
    std::vector<std::string> reEchoed;
    data->addSendTask(first);
    data->addSendTask(second);
    // A null task is ignored, so the list still holds two.
    data->addSendTask(nullptr);
    ASSERT_EQ(data->getSendList().size(), 2u);
    ASSERT_TRUE(until(
        [&]() {
            // A snapshot is kept only when it differs from the last one, so seen becomes the
            // sequence of changes and not one entry per poll.
            if (seen.empty() || seen.back() != states()) {
                seen.push_back(states());
            }
            // The tick's echo of known nodes takes the list every 5 s.
            if (reEchoed.size() < data->getReEchoList().size()) {
                // The longest list seen is kept, because the service's own list may be emptied
                // again before the sends finish.
                reEchoed = data->getReEchoList();
            }
            return states() == std::vector<int>{SEND_STATE_DONE, SEND_STATE_DONE};
        },
        "both sends to finish"));
    // The file of the second task is one of the folder's: storescp keeps one copy.
    EXPECT_EQ(storescp.received().size(), 2u);
    // Two instances from the folder, whose thumbnail is skipped, plus one from the single file.
    EXPECT_EQ(notifications->count(NSUI::NOTIFY_DCM_TASK_MESSAGE_0), 3u) << "progress once per instance";
    EXPECT_EQ(notifications->count(NSUI::NOTIFY_DCM_TASK_MESSAGE_1), 2u);
    // Each task waits, sends, finishes, and the second starts only after the first.
    for (size_t i = 1; i < seen.size(); ++i) {
        // Relies on the state constants being numbered in the order waiting, sending, done, so a
        // smaller later value would mean that the task went back.
        EXPECT_LE(seen[i - 1][0], seen[i][0]);
        if (seen[i][1] != SEND_STATE_WAITING) {
            EXPECT_EQ(seen[i][0], SEND_STATE_DONE);
        }
    }
    EXPECT_FLOAT_EQ(first->getProgress(), 100.0f);
    // An entry is name, address and port joined by commas. Both tasks go to the same node, so
    // whichever send added it, the text is the same.
    const std::string entry = "pacs,127.0.0.1," + std::to_string(storescp.port);
    ASSERT_FALSE(reEchoed.empty());
    for (const std::string& echoed : reEchoed) {
        EXPECT_EQ(echoed, entry);
    }
    EXPECT_TRUE(toasts.empty());
}

TEST_F(dataServiceTest, AClosedPortFailsTheTaskWithOneToast)
{
    dataService* data = service();
    // Nothing listens on the port, so the connection is refused before either of the two files
    // goes out, and one toast covers the whole task.
    dcmSendingObject* task = newTask(seriesFolder(), dcmtest::freePort());
    data->addSendTask(task);
    ASSERT_TRUE(until([&]() { return task->getState() == SEND_STATE_FAILED; }, "the send to fail"));
    loop.step(90); // more ticks: a failed task is not started again
    EXPECT_EQ(task->getState(), SEND_STATE_FAILED);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].text, "Please check the status of DICOM node");
    EXPECT_FLOAT_EQ(toasts[0].seconds, 2.0f);
    // Only a send that worked asks for a new echo of its node.
    EXPECT_TRUE(data->getReEchoList().empty());
}

// The first send's end is posted but not delivered: its task still reads as
// waiting, and a tick then must not send it again.
TEST_F(dataServiceTest, ATickBeforeTheEndIsDeliveredStartsNoSecondAssociation)
{
    dcmtest::StorescpPeer storescp;
    ASSERT_TRUE(storescp.ready);
    dataService* data = service();
    const std::string file = seriesFolder() + "/ct.dcm";
    dcmSendingObject* task = newTask(file, storescp.port);
    notifications = std::make_unique<NotificationLog>(std::vector<unsigned int>{NSUI::NOTIFY_DCM_TASK_MESSAGE_1});
    data->addSendTask(task);
    // The send starts inside addSendTask, without waiting for a tick. The id stays set until the
    // end is delivered, and goes back to 0 at the bottom of this test.
    EXPECT_EQ(data->getTaskInFlight(), task->getRefID());
    // This wait must not step the loop: a step would deliver the end and close the very gap being
    // tested, where the sender is idle but the task still reads as waiting.
    ASSERT_TRUE(testing_support::eventually(
        [&]() { return !data->getSender().isSending() && NSUI::NSNotificationCenter::getInstance()->getPendingCount() > 0; },
        "the send to end with its messages undelivered"));
    EXPECT_EQ(task->getState(), SEND_STATE_WAITING);
    // Both ways of picking up a waiting task are tried by hand, since stepping the loop would
    // deliver the end first.
    data->tick(1.0f);
    data->sendPending();
    EXPECT_FALSE(data->getSender().isSending()) << "a second association started";
    ASSERT_TRUE(until([&]() { return task->getState() == SEND_STATE_DONE; }, "the end to be delivered"));
    // Stepping advances only the loop's clock. A second association would run on real time, so it
    // gets some before the counts are checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    loop.step(70);
    EXPECT_EQ(notifications->count(NSUI::NOTIFY_DCM_TASK_MESSAGE_1), 1u) << "the file went once";
    EXPECT_EQ(storescp.received().size(), 1u);
    EXPECT_EQ(data->getTaskInFlight(), 0u);
}

TEST_F(dataServiceTest, StopDuringASendEndsItQuietly)
{
    // A peer that never answers keeps the send in flight, so the service is destroyed in the
    // middle of it.
    dcmtest::SilentListener silent;
    dataService* data = service();
    dcmSendingObject* task = newTask(seriesFolder(), silent.port());
    // The test's own reference keeps the task valid while the service and its list go away; it is
    // given back on the last line.
    task->retain();
    data->addSendTask(task);
    ASSERT_TRUE(data->getSender().isSending());
    dataService::destroyInstance();
    EXPECT_EQ(dataService::getInstanceIfExists(), nullptr);
    // Messages still queued when the service went get their chance to arrive here, and must not
    // reach it or raise a toast.
    loop.step(5);
    EXPECT_TRUE(toasts.empty());
    task->release();
}

TEST_F(dataServiceTest, RetrieveTasksAreListedWithTheFailedCopiesAndRemoved)
{
    dcmtest::SilentListener silent;
    dataService* data = service();
    const std::string port = std::to_string(silent.port());
    const std::string folder = temp() + "/downloads";
    // With no reply from the peer neither retrieve can end, so both keep reading as waiting until
    // the test removes one.
    data->getRetriever().getSeriesByUID("127.0.0.1", port.c_str(), "", "", "1.2.3", "1.2.3.1", folder.c_str(),
                                        "Doe^Jane", "1", "CT");
    data->getRetriever().getSeriesByUID("127.0.0.1", port.c_str(), "", "", "1.2.3", "1.2.3.2", folder.c_str(),
                                        "Doe^Jane", "2", "MR");
    dcmMessageCallback(11, "127.0.0.1,104,,,1.2.9,1.2.9.1,/tmp/dl,Roe^Rick,3,US");
    loop.step(3);
    data->refreshGetTasks();
    ASSERT_EQ(data->getGetList().size(), 3u);
    std::vector<std::string> keys;
    std::vector<int> listedStates;
    for (dcmGetingObject* task : data->getGetList()) {
        keys.push_back(task->getKey());
        listedStates.push_back(task->getState());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"1.2.3.1", "1.2.3.2", "1.2.9.1"}));
    EXPECT_EQ(listedStates, (std::vector<int>{SEND_STATE_WAITING, SEND_STATE_WAITING, SEND_STATE_FAILED}));
    EXPECT_EQ(data->getGetList().front()->getField(7), "Doe^Jane");
    EXPECT_NE(data->getGetList().back(), data->getFailedGetList().front()) << "the listed failed task is a copy";

    // The last entry goes first, so that the second is still 1.2.3.2. Removing the listed copy
    // must also drop the original from the failed list, although the two are different objects.
    data->removeGetTask(data->getGetList().back());
    data->removeGetTask(*std::next(data->getGetList().begin()));
    EXPECT_TRUE(data->getFailedGetList().empty());
    // The list is built afresh here, so a task that had been taken only out of the old list would
    // show up again.
    data->refreshGetTasks();
    ASSERT_EQ(data->getGetList().size(), 1u);
    EXPECT_EQ(data->getGetList().front()->getKey(), "1.2.3.1");
}
