#include "NetworkInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace NSUI;

namespace {

// Installs a fixed snapshot as the local network for one test.
class FakeNetwork
{
public:
    explicit FakeNetwork(const LocalNetworkSnapshot& snapshot)
    {
        _previous = setLocalNetworkSource([snapshot]() { return snapshot; });
    }
    ~FakeNetwork() { setLocalNetworkSource(_previous); }

private:
    LocalNetworkSource _previous;
};

LocalNetworkSnapshot adapters(std::vector<NetworkAdapter> list)
{
    LocalNetworkSnapshot snapshot;
    snapshot.adaptersFound = true;
    snapshot.adapters = std::move(list);
    snapshot.hostNameFound = true;
    snapshot.hostName = "workstation";
    return snapshot;
}

std::vector<std::string> subnetAddresses()
{
    std::vector<std::string> out{"left over from before"};
    getLocalSubnetAddresses(out);
    return out;
}

} // namespace

TEST(NetworkInfoTest, ListsFirstAddressOfEachAdapterWithoutLoopbackOrUnset)
{
    LocalNetworkSnapshot snapshot = adapters({
        {"lo", "127.0.0.1", "255.0.0.0"},
        {"eth0", "192.168.1.10", "255.255.255.0"},
        {"eth1", "0.0.0.0", "0.0.0.0"},
        {"wlan0", "10.20.30.41", "255.255.255.252"},
    });
    snapshot.hostName = "lab\"pc:{1}[2],x";
    FakeNetwork network(snapshot);
    std::string hostName = "stale";
    std::string ipList = "stale";
    std::string maskList = "stale";
    getLocalNetworkInfo(hostName, ipList, maskList);
    EXPECT_EQ(hostName, "labpc12_x");
    EXPECT_EQ(ipList, "192.168.1.10,10.20.30.41");
    EXPECT_EQ(maskList, "255.255.255.0,255.255.255.252");
}

TEST(NetworkInfoTest, FailedQueriesGiveEmptyListsAndTheFallbackName)
{
    LocalNetworkSnapshot snapshot;
    snapshot.adaptersFound = false;
    snapshot.adapters = {{"eth0", "192.168.1.10", "255.255.255.0"}};
    snapshot.hostNameFound = false;
    FakeNetwork network(snapshot);
    std::string hostName = "stale";
    std::string ipList = "stale";
    std::string maskList = "stale";
    getLocalNetworkInfo(hostName, ipList, maskList);
    EXPECT_EQ(hostName, "Win32");
    EXPECT_EQ(ipList, "");
    EXPECT_EQ(maskList, "");
    EXPECT_TRUE(subnetAddresses().empty());
}

TEST(NetworkInfoTest, SubnetOfASlash24RunsOutwardFromTheOwnAddress)
{
    FakeNetwork network(adapters({{"eth0", "192.168.1.10", "255.255.255.0"}}));
    const std::vector<std::string> hosts = subnetAddresses();
    ASSERT_EQ(hosts.size(), 253u);
    const std::vector<std::string> nearest(hosts.begin(), hosts.begin() + 6);
    EXPECT_EQ(nearest, (std::vector<std::string>{"192.168.1.11", "192.168.1.9", "192.168.1.12", "192.168.1.8",
                                                 "192.168.1.13", "192.168.1.7"}));
    // Below runs out at .1 (after 9 steps); above goes on alone to .254.
    EXPECT_EQ(hosts[17], "192.168.1.1");
    EXPECT_EQ(hosts[18], "192.168.1.20");
    EXPECT_EQ(hosts.back(), "192.168.1.254");
    const std::set<std::string> unique(hosts.begin(), hosts.end());
    EXPECT_EQ(unique.size(), hosts.size());
    EXPECT_EQ(unique.count("192.168.1.10"), 0u);
    EXPECT_EQ(unique.count("192.168.1.0"), 0u);
    EXPECT_EQ(unique.count("192.168.1.255"), 0u);
}

TEST(NetworkInfoTest, SubnetOfASlash30)
{
    FakeNetwork network(adapters({{"wlan0", "10.20.30.41", "255.255.255.252"}}));
    EXPECT_EQ(subnetAddresses(), (std::vector<std::string>{"10.20.30.42", "10.20.30.40", "10.20.30.43"}));
}

TEST(NetworkInfoTest, SubnetsOfSeveralAdaptersFollowOneAnother)
{
    FakeNetwork network(adapters({
        {"wlan0", "10.20.30.41", "255.255.255.252"},
        {"eth0", "172.16.5.9", "255.255.255.248"},
    }));
    // 172.16.5.8/29: its network .8 and broadcast .15 are listed too; only
    // the low bytes 0 and 255 are left out.
    EXPECT_EQ(subnetAddresses(),
              (std::vector<std::string>{"10.20.30.42", "10.20.30.40", "10.20.30.43", "172.16.5.10", "172.16.5.8",
                                        "172.16.5.11", "172.16.5.12", "172.16.5.13", "172.16.5.14",
                                        "172.16.5.15"}));
}

TEST(NetworkInfoTest, WideOrSingleAddressNetworkEndsTheList)
{
    {
        FakeNetwork network(adapters({
            {"eth0", "10.1.2.3", "255.0.0.0"},
            {"eth1", "192.168.7.20", "255.255.255.0"},
        }));
        EXPECT_TRUE(subnetAddresses().empty());
    }
    {
        FakeNetwork network(adapters({
            {"eth0", "192.168.7.20", "255.255.255.252"},
            {"tun0", "10.8.0.6", "255.255.255.255"},
            {"eth1", "192.168.9.20", "255.255.255.0"},
        }));
        EXPECT_EQ(subnetAddresses(), (std::vector<std::string>{"192.168.7.21", "192.168.7.22", "192.168.7.23"}));
    }
    {
        FakeNetwork network(adapters({{"eth0", "172.16.0.1", "255.255.254.0"}}));
        // /23: 510 addresses less .0/.255 of each half and the own one.
        EXPECT_EQ(subnetAddresses().size(), 507u);
    }
}

TEST(NetworkInfoTest, TextToIntPutsTheFirstNumberInTheLowestByte)
{
    struct Case
    {
        const char* text;
        uint32_t value;
    };
    const Case cases[] = {
        {"192.168.1.10", 0x0A01A8C0u},
        {"10.0.0.1 ", 0x0100000Au},
        {"10.0.0.1\t\n", 0x0100000Au},
        {"255.255.255.0", 0x00FFFFFFu},
        {"10.0.0", 0x0000000Au},
        {"1.2", 0x00000201u},
        {"10.0.0.1x", 0u},
        {"10.0.0.1.5", 0u},
        {"10..0.1", 0u},
        {"10.0.0.", 0u},
        {"256.0.0.1", 0u},
        {"0001.0.0.1", 0u},
        {"", 0u},
        {" 10.0.0.1", 0u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ipv4TextToInt(c.text), c.value) << "\"" << c.text << "\"";
    }
    EXPECT_EQ(ipv4TextToInt(nullptr), 0u);
    EXPECT_EQ(ntohl(ipv4TextToInt("192.168.1.10")), 0xC0A8010Au);
}

TEST(NetworkInfoTest, IntToTextFromTheHighestByte)
{
    EXPECT_STREQ(ipv4IntToText(0xC0A8010Au), "192.168.1.10");
    EXPECT_STREQ(ipv4IntToText(0xFFFFFFFFu), "255.255.255.255");
    EXPECT_STREQ(ipv4IntToText(0u), "0.0.0.0");
}

TEST(NetworkInfoTest, IntToTextKeepsEachThreadsResult)
{
    const char* mine = ipv4IntToText(0x0A000001u);
    std::string theirs;
    std::thread other([&theirs]() { theirs = ipv4IntToText(0xC6336401u); });
    other.join();
    EXPECT_EQ(theirs, "198.51.100.1");
    EXPECT_STREQ(mine, "10.0.0.1") << "another thread's call overwrote this thread's text";
}

TEST(NetworkInfoTest, ValidAddresses)
{
    struct Case
    {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"10.0.0.1", true},       {"255.255.255.255", true}, {"0.0.0.0", true},   {"010.001.000.009", true},
        {"10.0.0.256", false},    {"10.0.0", false},         {"10.0.0.1.", false}, {"", false},
        {"1..2.3", false},        {".1.2.3", false},         {"1.2.3.", false},   {"1.2.3.4.5", false},
        {"0010.0.0.1", false},    {"99999999999999999999.0.0.1", false},       {"1.2.3.4a", false},
        {" 1.2.3.4", false},      {"1.2.-3.4", false},       {"1.2.3..", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isValidIPAddress(c.text), c.valid) << "\"" << c.text << "\"";
    }
}

// The system's own query, on a veth pair with documentation addresses. Only
// inside the private network namespace of the test run.
TEST(NetworkInfoTest, SystemQueryFindsVethAddresses)
{
    const char* privateNamespace = std::getenv("GLENARCH_PRIVATE_NETNS");
    if (privateNamespace == nullptr || std::string(privateNamespace) != "1") {
        GTEST_SKIP() << "needs GLENARCH_PRIVATE_NETNS=1 (a private network namespace)";
    }
    const std::string a = "gf2a" + std::to_string(::getpid() % 100000);
    const std::string b = "gf2b" + std::to_string(::getpid() % 100000);
    const std::string setup = "ip link add " + a + " type veth peer name " + b + " && ip addr add 198.51.100.201/24 dev "
        + a + " && ip addr add 198.51.100.202/24 dev " + b + " && ip link set " + a + " up && ip link set " + b
        + " up";
    if (std::system(setup.c_str()) != 0) {
        std::system(("ip link del " + a + " 2>/dev/null").c_str());
        FAIL() << "could not create the veth pair: " << setup;
    }

    std::string hostName;
    std::string ipList;
    std::string maskList;
    getLocalNetworkInfo(hostName, ipList, maskList);
    std::vector<std::string> hosts;
    getLocalSubnetAddresses(hosts);
    std::system(("ip link del " + a).c_str());

    EXPECT_FALSE(hostName.empty());
    EXPECT_NE(ipList.find("198.51.100.201"), std::string::npos) << ipList;
    EXPECT_NE(ipList.find("198.51.100.202"), std::string::npos) << ipList;
    EXPECT_EQ(ipList.find("127.0.0.1"), std::string::npos) << ipList;
    EXPECT_NE(maskList.find("255.255.255.0"), std::string::npos) << maskList;
    const auto at = std::find(hosts.begin(), hosts.end(), "198.51.100.202");
    ASSERT_NE(at, hosts.end()) << "the peer's address is not among the subnet's hosts";
    EXPECT_GE(hosts.size(), 253u);
    EXPECT_NE(std::find(hosts.begin(), hosts.end(), "198.51.100.1"), hosts.end());
    EXPECT_NE(std::find(hosts.begin(), hosts.end(), "198.51.100.254"), hosts.end());
    for (const std::string& host : hosts) {
        EXPECT_EQ(host.rfind("198.51.100.", 0), 0u) << host << " lies outside the fake LAN";
    }
}
