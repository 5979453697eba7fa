// test-labels: threads
// The LAN discovery on a fake LAN inside the test's network namespace: this
// machine is 198.51.100.1 (the only adapter it lists), a peer socket stands
// on 198.51.100.2 of the same veth pair.
#include "sniffer.h"

#include "FakeLan.h"
#include "HeadlessDirector.h"
#include "Waits.h"

#include "NSNotificationCenter.h"
#include "NetworkInfo.h"
#include "NotificationIds.h"
#include "UIJson.h"
#include "UILocalConfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using NSUI::UIJson;
using testing_support::FakeLan;
using testing_support::UdpPeer;

namespace {

// Exercises the sniffer with real UDP sockets on a fake LAN. SetUp brings up the LAN, replaces the
// list of local adapters, starts the sniffer on a free port and puts a peer socket on the same
// port of the other address. A test then sends datagrams from the peer and looks at two results:
// what comes back on the peer's socket, and what the Announcements observer collects once the main
// loop is stepped. TearDown ends the sniffer first, then the observer, then the notification
// center.
constexpr const char* kOwn = "198.51.100.1";
constexpr const char* kPeer = "198.51.100.2";

// Collects the text of each peer announcement in order of delivery. It registers under its own
// address and its destructor calls the notification center, so it has to go before the center is
// destroyed.
class Announcements : public cocos2d::Ref
{
public:
    Announcements()
    {
        NSUI::NSNotificationCenter::getInstance()->addObserver(
            this, nullptr,
            [this](cocos2d::Ref*, unsigned int, NSUI::NSNotificationData* data) { texts.push_back(data->getStringValue()); },
            NSUI::NOTIFY_PEER_ANNOUNCED);
    }
    ~Announcements() override { NSUI::NSNotificationCenter::getInstance()->removeAllObservers(this); }
    std::vector<std::string> texts;
};

// Builds a datagram as a peer would send it. The address in the payload is separate from the
// socket's source, so a test can make the two differ, and an empty appid leaves the key out
// altogether.
std::string peerDatagram(const std::string& command, const std::string& payloadIp, const std::string& appid,
                         const std::string& msg = NSUI::sniffer::kMessage)
{
    std::string json;
    UIJson::setString(json, "ip", payloadIp);
    UIJson::setString(json, "name", "desk");
    UIJson::setString(json, "command", command);
    UIJson::setString(json, "device", "2");
    if (!appid.empty()) {
        UIJson::setString(json, "appid", appid);
    }
    UIJson::setString(json, "msg", msg);
    return json;
}

class snifferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip here still runs TearDown, with lan empty and no sniffer made.
        if (!FakeLan::isAllowed()) {
            GTEST_SKIP() << "needs GLENARCH_PRIVATE_NETNS=1 (a private network namespace)";
        }
        lan = std::make_unique<FakeLan>(std::string(kOwn) + "/28", std::string(kPeer) + "/28");
        ASSERT_TRUE(lan->isUp()) << lan->getError();
        _previousSource = NSUI::setLocalNetworkSource([]() {
            NSUI::LocalNetworkSnapshot snapshot;
            snapshot.adaptersFound = true;
            // The mask matches the /28 above: 4 host bits give blocks of 16, and 256 - 16 = 240.
            snapshot.adapters = {{"veth", kOwn, "255.255.255.240"}};
            snapshot.hostNameFound = true;
            snapshot.hostName = "reader";
            return snapshot;
        });
        NSUI::UILocalConfig::setStringForKey("app_identifier", "app-own");
        NSUI::UILocalConfig::setStringForKey("app_logined", "0");
        NSUI::NSNotificationCenter::getInstance();
        loop.step(40);
        announcements = std::make_unique<Announcements>();
        // Applies to the next instance made, so it must come before getInstance. Port 0 lets the
        // system pick a free one, which is read back only after the bind.
        NSUI::sniffer::setNextInstanceAddress(0, kOwn);
        discovery = NSUI::sniffer::getInstance();
        ASSERT_TRUE(testing_support::eventually([this]() { return discovery->isListening(); }, "the sniffer's bind"));
        port = discovery->getPort();
        // The peer takes the sniffer's port number on its own address, so that the pings of a pass
        // reach it.
        peer = std::make_unique<UdpPeer>(kPeer, port);
        ASSERT_TRUE(peer->isBound());
    }
    void TearDown() override
    {
        NSUI::sniffer::destroyInstance();
        NSUI::sniffer::setNextInstanceAddress(NSUI::sniffer::kPort, "0.0.0.0");
        announcements.reset();
        NSUI::NSNotificationCenter::destroyInstance();
        // Without a LAN, SetUp left before it replaced the source, and there is nothing to put
        // back.
        if (lan) {
            NSUI::setLocalNetworkSource(_previousSource);
        }
    }

    // Steps the loop until count announcements have come.
    ::testing::AssertionResult announced(size_t count)
    {
        // Met by count or more, so tests that need an exact number step the loop further and
        // compare the size.
        return loop.waitUntil([&]() { return announcements->texts.size() >= count; }, 5000,
                              std::to_string(count) + " announcements");
    }
    // Datagrams the peer gets within the time.
    std::vector<std::string> peerReceives(int timeoutMs)
    {
        std::vector<std::string> got;
        std::string text;
        // The timeout applies to each receive, not to the whole call: the loop ends after one
        // quiet span of that length, and every datagram starts a new span.
        while (peer->receive(text, timeoutMs)) {
            got.push_back(text);
        }
        return got;
    }

    testing_support::HeadlessDirector loop;
    std::unique_ptr<FakeLan> lan;
    std::unique_ptr<Announcements> announcements;
    // Not owned: destroyInstance ends it, and a test that calls that itself clears the pointer.
    NSUI::sniffer* discovery = nullptr;
    uint16_t port = 0;
    std::unique_ptr<UdpPeer> peer;

private:
    NSUI::LocalNetworkSource _previousSource;
};

} // namespace

TEST_F(snifferTest, APingIsAnsweredAtItsSourceAndAnnouncedUnderIt)
{
    // The payload names another address than the one the ping is sent from; the announcement below
    // must carry the source.
    ASSERT_TRUE(peer->send(kOwn, port, peerDatagram("ping", "203.0.113.9", "app-desk")));
    ASSERT_TRUE(announced(1));
    const std::vector<std::string> replies = peerReceives(500);
    ASSERT_EQ(replies.size(), 2u) << "a response goes out twice, to the source";
    for (const std::string& reply : replies) {
        EXPECT_EQ(reply, NSUI::sniffer::buildDatagram("response", kOwn, "reader"));
    }
    const std::string& text = announcements->texts[0];
    EXPECT_EQ(UIJson::getString(text, "ip"), kPeer) << text;
    EXPECT_EQ(UIJson::getString(text, "name"), "desk");
    EXPECT_EQ(UIJson::getString(text, "device"), "2");
    EXPECT_EQ(UIJson::getString(text, "appid"), "app-desk");
    // Gives a second announcement time to show up before the count is checked.
    loop.step(10);
    EXPECT_EQ(announcements->texts.size(), 1u);
}

// Ignored datagrams go first; the valid one after them shows that they have
// been handled.
TEST_F(snifferTest, OwnAddressesOtherMessagesAndResponsesAreNotAnswered)
{
    // Port 0, since the sniffer already holds its own port on this address.
    UdpPeer self(kOwn, 0);
    ASSERT_TRUE(self.send(kOwn, port, peerDatagram("ping", kPeer, "app-own-forged")));
    // One message is longer than the expected one and the next is shorter, so a match on a prefix
    // in either direction would let one through.
    ASSERT_TRUE(peer->send(kOwn, port, peerDatagram("ping", kPeer, "x", "dicom_node_recognizeX")));
    ASSERT_TRUE(peer->send(kOwn, port, peerDatagram("ping", kPeer, "x", "dicom_node")));
    ASSERT_TRUE(peer->send(kOwn, port, peerDatagram("response", kPeer, "")));
    ASSERT_TRUE(announced(1));
    EXPECT_TRUE(peerReceives(300).empty()) << "a response is never answered";
    loop.step(10);
    ASSERT_EQ(announcements->texts.size(), 1u);
    EXPECT_EQ(UIJson::getString(announcements->texts[0], "appid"), std::string("desk") + kPeer)
        << "without an appid a peer is its name and address";
}

TEST_F(snifferTest, APassPingsThePeerTwiceAndAStartDuringItDoesNothing)
{
    discovery->start();
    EXPECT_TRUE(discovery->isPassRunning());
    // Were this to begin a second pass, the peer would get four pings instead of two.
    discovery->start();
    // The quiet span must be longer than the pause between the two pings, or the first would be
    // returned alone.
    std::vector<std::string> pings = peerReceives(600);
    ASSERT_EQ(pings.size(), 2u);
    EXPECT_EQ(pings[0], NSUI::sniffer::buildDatagram("ping", kOwn, "reader"));
    EXPECT_EQ(UIJson::getString(pings[0], "appid"), "app-own");
    ASSERT_TRUE(testing_support::eventually([this]() { return !discovery->isPassRunning(); }, "the pass to end"));
    discovery->start();
    EXPECT_EQ(peerReceives(600).size(), 2u) << "a pass after the last one has ended";
}

TEST_F(snifferTest, DatagramKeysInOrderWithTheUserOnlyWhileSignedIn)
{
    // The raw text is compared, so the order of the keys counts, and userid has to come last once
    // the user is signed in.
    EXPECT_EQ(NSUI::sniffer::buildDatagram("ping", kOwn, "reader"),
              R"({"ip":"198.51.100.1","name":"reader","command":"ping","device":"2","appid":"app-own",)"
              R"("msg":"dicom_node_recognize"})");
    NSUI::UILocalConfig::setStringForKey("app_logined", "1");
    NSUI::UILocalConfig::setStringForKey("app_login_id", "u7");
    EXPECT_EQ(NSUI::sniffer::buildDatagram("response", kOwn, "a \"quoted\" name"),
              R"({"ip":"198.51.100.1","name":"a \"quoted\" name","command":"response","device":"2",)"
              R"("appid":"app-own","msg":"dicom_node_recognize","userid":"u7"})");
}

TEST_F(snifferTest, APeerOfTheSameUserIsRememberedOnTheMainLoop)
{
    NSUI::UILocalConfig::setStringForKey("app_logined", "1");
    NSUI::UILocalConfig::setStringForKey("app_login_id", "u7");
    // Emptied first, so that a value left from before can't pass for the one stored here.
    NSUI::UILocalConfig::setStringForKey(NSUI::sniffer::kSameUserKey, "");
    // The other user's device is announced like any peer but must not be stored.
    std::string other = peerDatagram("response", kPeer, "app-desk");
    UIJson::setString(other, "userid", "u8");
    std::string same = peerDatagram("response", "203.0.113.9", "app-desk");
    UIJson::setString(same, "userid", "u7");
    ASSERT_TRUE(peer->send(kOwn, port, other));
    ASSERT_TRUE(announced(1));
    loop.step(2);
    EXPECT_EQ(NSUI::UILocalConfig::getStringForKey(NSUI::sniffer::kSameUserKey, ""), "");
    ASSERT_TRUE(peer->send(kOwn, port, same));
    ASSERT_TRUE(announced(2));
    // The announcement can arrive before the address is stored, hence the wait. The stored value
    // is the datagram's source, not the address in its payload.
    ASSERT_TRUE(loop.waitUntil(
        []() { return NSUI::UILocalConfig::getStringForKey(NSUI::sniffer::kSameUserKey, "") == kPeer; }, 2000,
        "the same user's device to be stored"));
}

// A flood of pings (same user, two sources taking turns) stays bounded: at
// most one announcement per source waits, each source is answered at most
// once a second, and the frame queue stays free for everyone else.
TEST_F(snifferTest, AFloodOfPingsFromTwoSourcesStaysBounded)
{
    NSUI::UILocalConfig::setStringForKey("app_logined", "1");
    NSUI::UILocalConfig::setStringForKey("app_login_id", "u7");
    // A second source, bound to the same port number, so that the limits can be seen to hold per
    // source.
    UdpPeer second("127.0.0.2", port);
    ASSERT_TRUE(second.isBound());
    std::string ping = peerDatagram("ping", "203.0.113.9", "app-desk");
    UIJson::setString(ping, "userid", "u7");

    const auto started = std::chrono::steady_clock::now();
    size_t mostPending = 0;
    for (int i = 0; i < 10000; ++i) {
        ASSERT_TRUE((i % 2 == 0 ? *peer : second).send(kOwn, port, ping));
        // Only 20 loop steps for 10000 pings, so announcements without a limit would pile up
        // between them.
        if (i % 500 == 0) {
            loop.step(1);
        }
        // Sampled after every send to catch the peak, not just what is left at the end.
        mostPending = std::max(mostPending, discovery->getPendingAnnouncementCount());
    }
    // The last datagram handled: both sources announced after the flood.
    ASSERT_TRUE(loop.waitUntil([&]() { return discovery->getPendingAnnouncementCount() == 0 && announcements->texts.size() >= 2; },
                               5000, "the announcements to drain"));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LE(mostPending, 2u) << "one waiting announcement per source";

    // Other posts on the frame queue are not stuck behind the flood.
    int heard = 0;
    // Registered under the announcements object, whose destructor takes this observer out as well.
    NSUI::NSNotificationCenter::getInstance()->addObserver(
        announcements.get(), nullptr, [&](cocos2d::Ref*, unsigned int, NSUI::NSNotificationData*) { ++heard; },
        NSUI::NOTIFY_PEER_COUNT);
    NSUI::NSNotificationCenter::getInstance()->postIntNotification(nullptr, NSUI::NOTIFY_PEER_COUNT, 1, nullptr, false);
    loop.step(3);
    EXPECT_EQ(heard, 1);

    // Each response goes out twice; at most one response per second and source.
    const size_t allowed = 2 * (static_cast<size_t>(seconds) + 2);
    EXPECT_LE(peerReceives(300).size(), allowed);
    size_t toSecond = 0;
    std::string text;
    while (second.receive(text, 300)) {
        ++toSecond;
    }
    EXPECT_LE(toSecond, allowed);
    EXPECT_GE(toSecond, 2u) << "the second source is answered too";
    // Both sources belong to the same user, and either may be the one stored last.
    ASSERT_TRUE(loop.waitUntil(
        []() {
            const std::string stored = NSUI::UILocalConfig::getStringForKey(NSUI::sniffer::kSameUserKey, "");
            return stored == kPeer || stored == "127.0.0.2";
        },
        2000, "a same-user device to be stored"));
}

// The exit sequence while a pass sleeps: the pass is waited for (the
// AddressSanitizer build catches a pass left running on a freed sniffer).
TEST_F(snifferTest, ExitDuringAPassWaitsForIt)
{
    discovery->start();
    ASSERT_TRUE(discovery->isPassRunning());
    NSUI::sniffer::destroyInstance();
    // getInstance would make a new sniffer, so only getInstanceIfExists can show that it is gone.
    // TearDown then calls destroyInstance once more, with none left.
    EXPECT_EQ(NSUI::sniffer::getInstanceIfExists(), nullptr);
    discovery = nullptr;
}
