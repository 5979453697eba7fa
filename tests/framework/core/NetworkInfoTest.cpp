/*
 * Checks the local network queries: the host name and address lists, the neighbour addresses of
 * each subnet, and the conversions between dotted text and 32-bit integers. Most subnet and list
 * tests install a fixed snapshot through FakeNetwork, call the query, and compare against
 * addresses worked out by hand, so the machine's own adapters play no part. The snapshot source is
 * global state, so a FakeNetwork must live as long as the queries that depend on it and end before
 * the next one is installed. The last test drops the fake and asks the system itself.
 */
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
    // The lambda holds its own copy of the snapshot, so a temporary such as the result of
    // adapters() may be passed. The source that was active before is kept and put back by the
    // destructor, also when an ASSERT leaves the test early.
    explicit FakeNetwork(const LocalNetworkSnapshot& snapshot)
    {
        _previous = setLocalNetworkSource([snapshot]() { return snapshot; });
    }
    ~FakeNetwork() { setLocalNetworkSource(_previous); }

private:
    LocalNetworkSource _previous;
};

// Builds a snapshot in which both queries succeeded; a test that needs another host name or a
// failure changes the fields itself.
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
    // Starts with a stale entry because getLocalSubnetAddresses must replace the content, not
    // append to it. If it appended, the exact lists and sizes expected below would be off by one.
    std::vector<std::string> out{"left over from before"};
    getLocalSubnetAddresses(out);
    return out;
}

} // namespace

TEST(NetworkInfoTest, ListsFirstAddressOfEachAdapterWithoutLoopbackOrUnset)
{
    // lo drops out as loopback and eth1 as unset. Their masks have to drop out with them, because
    // address and mask are matched only by position in the two lists.
    LocalNetworkSnapshot snapshot = adapters({
        {"lo", "127.0.0.1", "255.0.0.0"},
        {"eth0", "198.51.100.10", "255.255.255.0"},
        {"eth1", "0.0.0.0", "0.0.0.0"},
        {"wlan0", "203.0.113.41", "255.255.255.252"},
    });
    // Quote, colon, braces and brackets are removed from the name, while the comma becomes an
    // underscore, giving labpc12_x.
    snapshot.hostName = "lab\"pc:{1}[2],x";
    FakeNetwork network(snapshot);
    std::string hostName = "stale";
    std::string ipList = "stale";
    std::string maskList = "stale";
    getLocalNetworkInfo(hostName, ipList, maskList);
    EXPECT_EQ(hostName, "labpc12_x");
    EXPECT_EQ(ipList, "198.51.100.10,203.0.113.41");
    EXPECT_EQ(maskList, "255.255.255.0,255.255.255.252");
}

TEST(NetworkInfoTest, FailedQueriesGiveEmptyListsAndTheFallbackName)
{
    LocalNetworkSnapshot snapshot;
    snapshot.adaptersFound = false;
    // An adapter is listed although adaptersFound is false: the flag decides, so this address must
    // not show up in any result.
    snapshot.adapters = {{"eth0", "198.51.100.10", "255.255.255.0"}};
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
    FakeNetwork network(adapters({{"eth0", "198.51.100.10", "255.255.255.0"}}));
    const std::vector<std::string> hosts = subnetAddresses();
    // A /24 has 254 addresses from .1 to .254; without the own .10 that leaves 253.
    ASSERT_EQ(hosts.size(), 253u);
    const std::vector<std::string> nearest(hosts.begin(), hosts.begin() + 6);
    EXPECT_EQ(nearest, (std::vector<std::string>{"198.51.100.11", "198.51.100.9", "198.51.100.12", "198.51.100.8",
                                                 "198.51.100.13", "198.51.100.7"}));
    // Below runs out at .1 (after 9 steps); above goes on alone to .254.
    EXPECT_EQ(hosts[17], "198.51.100.1");
    // Nine pairs fill indexes 0 to 17 (.11/.9 up to .19/.1), so index 18 is the tenth step upward,
    // .20. From there to .254 are 235 more, and 18 + 235 = 253.
    EXPECT_EQ(hosts[18], "198.51.100.20");
    EXPECT_EQ(hosts.back(), "198.51.100.254");
    const std::set<std::string> unique(hosts.begin(), hosts.end());
    EXPECT_EQ(unique.size(), hosts.size());
    EXPECT_EQ(unique.count("198.51.100.10"), 0u);
    EXPECT_EQ(unique.count("198.51.100.0"), 0u);
    EXPECT_EQ(unique.count("198.51.100.255"), 0u);
}

TEST(NetworkInfoTest, SubnetOfASlash30)
{
    // The mask leaves two host bits, so the block is .40 to .43. From .41 the order is one up
    // (.42), one down (.40), then .43 alone.
    FakeNetwork network(adapters({{"wlan0", "203.0.113.41", "255.255.255.252"}}));
    EXPECT_EQ(subnetAddresses(), (std::vector<std::string>{"203.0.113.42", "203.0.113.40", "203.0.113.43"}));
}

TEST(NetworkInfoTest, SubnetsOfSeveralAdaptersFollowOneAnother)
{
    FakeNetwork network(adapters({
        {"wlan0", "203.0.113.41", "255.255.255.252"},
        {"eth0", "192.0.2.9", "255.255.255.248"},
    }));
    // 192.0.2.8/29: its network .8 and broadcast .15 are listed too; only
    // the low bytes 0 and 255 are left out.
    EXPECT_EQ(subnetAddresses(),
              (std::vector<std::string>{"203.0.113.42", "203.0.113.40", "203.0.113.43", "192.0.2.10", "192.0.2.8",
                                        "192.0.2.11", "192.0.2.12", "192.0.2.13", "192.0.2.14",
                                        "192.0.2.15"}));
}

TEST(NetworkInfoTest, WideOrSingleAddressNetworkEndsTheList)
{
    {
        // The /8 comes first and stops the whole walk, so the ordinary /24 behind it adds nothing
        // either.
        FakeNetwork network(adapters({
            {"eth0", "203.0.113.3", "255.0.0.0"},
            {"eth1", "192.0.2.20", "255.255.255.0"},
        }));
        EXPECT_TRUE(subnetAddresses().empty());
    }
    {
        // What was collected before the /32 stays: .20 is the lowest address of its /30, so only
        // .21 to .23 follow. The /24 after tun0 is not reached.
        FakeNetwork network(adapters({
            {"eth0", "192.0.2.20", "255.255.255.252"},
            {"tun0", "198.51.100.6", "255.255.255.255"},
            {"eth1", "203.0.113.20", "255.255.255.0"},
        }));
        EXPECT_EQ(subnetAddresses(), (std::vector<std::string>{"192.0.2.21", "192.0.2.22", "192.0.2.23"}));
    }
    {
        FakeNetwork network(adapters({{"eth0", "198.51.100.1", "255.255.254.0"}}));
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
        {"198.51.100.10", 0x0A6433C6u},
        {"192.0.2.1 ", 0x010200C0u},
        {"192.0.2.1\t\n", 0x010200C0u},
        {"255.255.255.0", 0x00FFFFFFu},
        {"192.0.2", 0x000200C0u},
        {"1.2", 0x00000201u},
        {"192.0.2.1x", 0u},
        {"192.0.2.1.5", 0u},
        {"192..2.1", 0u},
        {"192.0.2.", 0u},
        {"256.0.0.1", 0u},
        {"0001.0.0.1", 0u},
        {"", 0u},
        {" 192.0.2.1", 0u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ipv4TextToInt(c.text), c.value) << "\"" << c.text << "\"";
    }
    EXPECT_EQ(ipv4TextToInt(nullptr), 0u);
    // On a little-endian machine the packed value is in network byte order, so ntohl turns it into
    // the order that ipv4IntToText reads.
    EXPECT_EQ(ntohl(ipv4TextToInt("198.51.100.10")), 0xC633640Au);
}

TEST(NetworkInfoTest, IntToTextFromTheHighestByte)
{
    // The byte order is the reverse of ipv4TextToInt: here the first number sits in the highest
    // byte. Passing one function's result straight to the other would print the address backwards.
    EXPECT_STREQ(ipv4IntToText(0xC633640Au), "198.51.100.10");
    EXPECT_STREQ(ipv4IntToText(0xFFFFFFFFu), "255.255.255.255");
    EXPECT_STREQ(ipv4IntToText(0u), "0.0.0.0");
}

TEST(NetworkInfoTest, IntToTextKeepsEachThreadsResult)
{
    const char* mine = ipv4IntToText(0xC0000201u);
    std::string theirs;
    // The text is copied into a std::string inside the thread, since the returned pointer refers
    // to storage that belongs to that thread. The join comes before either text is read.
    std::thread other([&theirs]() { theirs = ipv4IntToText(0xC6336401u); });
    other.join();
    EXPECT_EQ(theirs, "198.51.100.1");
    EXPECT_STREQ(mine, "192.0.2.1") << "another thread's call overwrote this thread's text";
}

TEST(NetworkInfoTest, ValidAddresses)
{
    struct Case
    {
        const char* text;
        bool valid;
    };
    // Stricter than ipv4TextToInt, which takes 192.0.2: exactly four numbers are needed. Leading
    // zeros pass up to three digits, so 010 is valid and 0010 is not. The twenty-digit number must
    // be refused rather than wrap round into range.
    const Case cases[] = {
        {"192.0.2.1", true},       {"255.255.255.255", true}, {"0.0.0.0", true},   {"010.001.000.009", true},
        {"192.0.2.256", false},    {"192.0.2", false},         {"192.0.2.1.", false}, {"", false},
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
    // The process id keeps parallel runs apart, and the modulo caps the name at nine characters,
    // within Linux's limit of 15 for interface names.
    const std::string a = "gf2a" + std::to_string(::getpid() % 100000);
    const std::string b = "gf2b" + std::to_string(::getpid() % 100000);
    const std::string setup = "ip link add " + a + " type veth peer name " + b + " && ip addr add 198.51.100.201/24 dev "
        + a + " && ip addr add 198.51.100.202/24 dev " + b + " && ip link set " + a + " up && ip link set " + b
        + " up";
    if (std::system(setup.c_str()) != 0) {
        // A later command of the chain may have failed after the pair was created. Deleting one
        // end of a veth pair removes the other too.
        std::system(("ip link del " + a + " 2>/dev/null").c_str());
        FAIL() << "could not create the veth pair: " << setup;
    }

    std::string hostName;
    std::string ipList;
    std::string maskList;
    getLocalNetworkInfo(hostName, ipList, maskList);
    std::vector<std::string> hosts;
    getLocalSubnetAddresses(hosts);
    // The pair is removed before the first check, so a failing ASSERT cannot leave it behind.
    std::system(("ip link del " + a).c_str());

    EXPECT_FALSE(hostName.empty());
    EXPECT_NE(ipList.find("198.51.100.201"), std::string::npos) << ipList;
    EXPECT_NE(ipList.find("198.51.100.202"), std::string::npos) << ipList;
    EXPECT_EQ(ipList.find("127.0.0.1"), std::string::npos) << ipList;
    EXPECT_NE(maskList.find("255.255.255.0"), std::string::npos) << maskList;
    const auto at = std::find(hosts.begin(), hosts.end(), "198.51.100.202");
    ASSERT_NE(at, hosts.end()) << "the peer's address is not among the subnet's hosts";
    // One /24 gives 253 hosts. Both ends of the pair carry such an address, so this is only a
    // lower bound.
    EXPECT_GE(hosts.size(), 253u);
    EXPECT_NE(std::find(hosts.begin(), hosts.end(), "198.51.100.1"), hosts.end());
    EXPECT_NE(std::find(hosts.begin(), hosts.end(), "198.51.100.254"), hosts.end());
    for (const std::string& host : hosts) {
        EXPECT_EQ(host.rfind("198.51.100.", 0), 0u) << host << " lies outside the fake LAN";
    }
}
