// dcmEcho: known nodes report ok 1 or 0, names may hold commas and quotes;
// a sweep reports only the hosts that answer, and a second sweep while one
// runs is dropped; stop() ends everything with nothing reported after; an
// archive that checks its title answers only when the entry names it.
// test-labels: threads
#include "dcmNetTestSupport.h"

#include <gtest/gtest.h>

using namespace dcmtest;

namespace {

class dcmEchoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dcmSDK::dcmNetworkTimeouts timeouts = quickTimeouts();
        timeouts.acseSeconds = 2;
        echo.setTimeouts(timeouts);
        ASSERT_GT(live.port(), 0);
    }

    void send(const std::vector<std::string>& entries, bool sweep)
    {
        std::vector<const char*> raw;
        for (const std::string& entry : entries)
            raw.push_back(entry.c_str());
        echo.echo(raw.data(), int(raw.size()), sweep);
    }

    MessageCollector messages;
    LogCollector log;
    LiveServer live;
    dcmSDK::dcmEcho echo;
};

TEST_F(dcmEchoTest, knownNodesReportEachAnswer)
{
    const std::string livePort = std::to_string(live.port());
    const std::string closedPort = std::to_string(freePort());
    {
        // Entries live only for the call: the object keeps copies.
        std::vector<std::string> entries = {"Ward, \"CT\" room,127.0.0.1," + livePort, "Closed,127.0.0.1," + closedPort,
                                            "broken entry"};
        send(entries, false);
        entries.assign(entries.size(), std::string(200, '#'));
    }
    ASSERT_TRUE(testing_support::eventually([] { return MessageCollector::count(4) == 2; }, "two echo answers"));
    std::vector<std::string> answers = MessageCollector::texts(4);
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ(answers[0], "{\"ok\":0,\"appid\":\"127.0.0.1:" + closedPort + "\",\"ip\":\"127.0.0.1\",\"port\":\"" +
                              closedPort + "\",\"name\":\"Closed\"}");
    EXPECT_EQ(answers[1], "{\"ok\":1,\"appid\":\"127.0.0.1:" + livePort + "\",\"ip\":\"127.0.0.1\",\"port\":\"" +
                              livePort + "\",\"name\":\"Ward, \\\"CT\\\" room\"}");
    EXPECT_TRUE(LogCollector::contains("\"broken entry\" is not name,ip,port"));
}

TEST_F(dcmEchoTest, aTitleWrittenBeforeTheAddressIsCalled)
{
    ArchivePeer archive(ArchivePeer::Kind::dcmqrscp);
    ASSERT_TRUE(archive.ready) << archive.log();
    const std::string port = std::to_string(archive.port);
    send({"titled,QRSCP@127.0.0.1," + port, "untitled,127.0.0.1," + port}, false);
    ASSERT_TRUE(testing_support::eventually([] { return MessageCollector::count(4) == 2; }, "two echo answers"));
    std::vector<std::string> answers = MessageCollector::texts(4);
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ(answers[0], "{\"ok\":0,\"appid\":\"127.0.0.1:" + port + "\",\"ip\":\"127.0.0.1\",\"port\":\"" + port +
                              "\",\"name\":\"untitled\"}")
        << "ANY-SCP is refused";
    EXPECT_EQ(answers[1], "{\"ok\":1,\"appid\":\"127.0.0.1:" + port + "\",\"ip\":\"QRSCP@127.0.0.1\",\"port\":\"" +
                              port + "\",\"name\":\"titled\"}")
        << "the answer keeps the title with the address, under the same appid";
}

TEST_F(dcmEchoTest, sweepReportsAnsweringHostsOnlyAndOneAtATime)
{
    SilentListener hung;
    const std::string livePort = std::to_string(live.port());
    // The hung host keeps the first sweep running for the ACSE wait.
    send({"127.0.0.1," + std::to_string(hung.port()), "127.0.0.1," + std::to_string(freePort()),
          "198.51.100.7,104", "127.0.0.1," + livePort},
         true);
    send({"127.0.0.1," + livePort}, true);
    EXPECT_TRUE(LogCollector::contains("sweep of 1 hosts dropped"));
    ASSERT_TRUE(testing_support::eventually([] { return MessageCollector::count(4) >= 1; }, "the live host answers"));
    EXPECT_EQ(MessageCollector::texts(4)[0], "{\"ok\":1,\"appid\":\"127.0.0.1:" + livePort +
                                                 "\",\"ip\":\"127.0.0.1\",\"port\":\"" + livePort +
                                                 "\",\"name\":\"127.0.0.1\"}");
    // Once the hung host has timed out, the sweep is over and a new one runs.
    ASSERT_TRUE(testing_support::eventually(
        [&] {
            LogCollector::clear();
            send({"127.0.0.1," + livePort}, true);
            return !LogCollector::contains("dropped");
        },
        "a new sweep is taken after the last one ended",
        // The hung host holds its worker for the ACSE wait, or for the socket
        // timeout when a loaded machine lets the ACSE wait pass unnoticed.
        30000));
    ASSERT_TRUE(testing_support::eventually([] { return MessageCollector::count(4) == 2; }, "the second sweep's answer"));
    EXPECT_EQ(MessageCollector::count(4), 2u) << "refused and unreachable hosts are not reported";
}

TEST_F(dcmEchoTest, stopEndsRunningEchoesAndReportsNothingMore)
{
    SilentListener hung;
    std::vector<std::string> entries;
    for (int i = 0; i < 40; ++i)
        entries.push_back("Hung " + std::to_string(i) + ",127.0.0.1," + std::to_string(hung.port()));
    send(entries, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto before = std::chrono::steady_clock::now();
    echo.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2)) << "stop cuts the waiting echoes";
    const size_t reported = MessageCollector::all().size();
    send({"Live,127.0.0.1," + std::to_string(live.port())}, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(MessageCollector::all().size(), reported) << "nothing after stop";
    EXPECT_EQ(reported, 0u);
}

} // namespace
