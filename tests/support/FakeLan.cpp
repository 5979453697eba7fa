/*
 * Makes two linked virtual network interfaces by running ip commands through the shell, and wraps
 * a UDP socket that exchanges Base64 text. The FakeLan constructor checks the environment before
 * it touches the network, and its destructor deletes the interfaces again, so it has to stay alive
 * while sockets use its addresses. Failures raise nothing: a caller asks isUp() or isBound()
 * before going on.
 */
#include "FakeLan.h"

#include "base/base64.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace testing_support {

namespace {

int counter = 0; // test main thread only

bool run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

sockaddr_in makeAddress(const std::string& address, uint16_t port)
{
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    // The address comes without a prefix here; text that does not parse leaves 0.0.0.0.
    inet_pton(AF_INET, address.c_str(), &out.sin_addr);
    return out;
}

} // namespace

bool FakeLan::isAllowed()
{
    const char* value = std::getenv("GLENARCH_PRIVATE_NETNS");
    return value != nullptr && std::string(value) == "1";
}

FakeLan::FakeLan(const std::string& addressA, const std::string& addressB)
{
    if (!isAllowed()) {
        _error = "not inside a private network namespace (GLENARCH_PRIVATE_NETNS=1)";
        return;
    }
    // Linux allows 15 characters in an interface name, so the pid is cut to five digits: pid
    // 1234567 and counter 0 give gl34567x0a, ten characters. The counter keeps the pairs of one
    // process apart.
    const std::string stem = "gl" + std::to_string(::getpid() % 100000) + "x" + std::to_string(counter++);
    _nameA = stem + "a";
    const std::string nameB = stem + "b";
    const std::string setup = "ip link add " + _nameA + " type veth peer name " + nameB + " && ip addr add " +
                              addressA + " dev " + _nameA + " && ip addr add " + addressB + " dev " + nameB +
                              " && ip link set " + _nameA + " up && ip link set " + nameB + " up";
    _up = run(setup);
    if (!_up) {
        _error = "could not make the veth pair: " + setup;
        // The chain may have failed after the link was made, and the destructor deletes nothing
        // while _up is false. Deleting one end removes the other.
        run("ip link del " + _nameA);
    }
}

FakeLan::~FakeLan()
{
    if (_up) {
        run("ip link del " + _nameA);
    }
}

UdpPeer::UdpPeer(const std::string& address, uint16_t port)
{
    _socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in local = makeAddress(address, port);
    _bound = _socket >= 0 && ::bind(_socket, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) == 0;
}

UdpPeer::~UdpPeer()
{
    if (_socket >= 0) {
        ::close(_socket);
    }
}

bool UdpPeer::send(const std::string& address, uint16_t port, const std::string& text)
{
    const std::string encoded = cocos2d::safeBase64EncodeString(text);
    const sockaddr_in destination = makeAddress(address, port);
    return ::sendto(_socket, encoded.data(), encoded.size(), 0, reinterpret_cast<const sockaddr*>(&destination),
                    sizeof(destination)) == static_cast<ssize_t>(encoded.size());
}

bool UdpPeer::receive(std::string& text, int timeoutMs)
{
    pollfd waiting{_socket, POLLIN, 0};
    if (::poll(&waiting, 1, timeoutMs) <= 0) {
        return false;
    }
    // recv() cuts a longer datagram: 2048 Base64 characters carry 1536 bytes of text.
    std::vector<char> buffer(2048);
    const ssize_t length = ::recv(_socket, buffer.data(), buffer.size(), 0);
    if (length <= 0) {
        return false;
    }
    text = cocos2d::safeBase64DecodeString(std::string(buffer.data(), static_cast<size_t>(length)));
    return true;
}

} // namespace testing_support
