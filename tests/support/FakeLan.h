// FakeLan: a veth pair with two documentation addresses, made for one test
// inside the private network namespace of the test run and removed after it,
// and a plain UDP socket to stand for a peer. A test that needs it skips
// unless GLENARCH_PRIVATE_NETNS=1 says the run is in its own namespace.
//
// Test main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace testing_support {

class FakeLan
{
public:
    // Whether the run is inside a private network namespace.
    static bool isAllowed();

    // addressA/addressB with their prefix, e.g. "198.51.100.1/28".
    FakeLan(const std::string& addressA, const std::string& addressB);
    ~FakeLan();
    FakeLan(const FakeLan&) = delete;
    FakeLan& operator=(const FakeLan&) = delete;

    bool isUp() const { return _up; }
    // What failed while the pair was made.
    const std::string& getError() const { return _error; }

private:
    std::string _nameA;
    bool _up = false;
    std::string _error;
};

// A UDP socket bound to one address and port that sends and receives the
// Base64 datagrams of the LAN discovery.
class UdpPeer
{
public:
    UdpPeer(const std::string& address, uint16_t port);
    ~UdpPeer();
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    bool isBound() const { return _bound; }
    bool send(const std::string& address, uint16_t port, const std::string& text);
    // The next datagram decoded, or false when none comes within timeoutMs.
    bool receive(std::string& text, int timeoutMs);

private:
    int _socket = -1;
    bool _bound = false;
};

} // namespace testing_support
