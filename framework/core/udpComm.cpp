/*
 * Moves Base64 text over UDP, with a background loop for receiving and a direct call for sending.
 * startReceiving clears the stop flag and starts the thread; receiveLoop then opens a socket and
 * an eventfd, waits on both, and passes datagrams that fit and decode to onReceive. requestStop
 * raises the flag and signals the eventfd; stopReceiving also joins the thread. Both directions
 * share _port, which the loop overwrites with the port actually bound, while the send socket is
 * opened by the first sendTo that needs it and kept until destruction.
 */
#include "udpComm.h"

#include "DebugLog.h"
#include "base/base64.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <exception>
#include <netinet/in.h>
#include <pthread.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace NSUI {

namespace {

// The pause after a failing receive, so that a lasting error does not spin.
constexpr int kErrorPauseMs = 20;

} // namespace

udpComm::udpComm(uint16_t port, int bufferSize) : _port(port), _bufferSize(bufferSize) {}

udpComm::~udpComm()
{
    // By now the subclass part is already destroyed, so a virtual call from the loop no longer
    // reaches the subclass's onReceive.
    if (_receiving.load()) {
        debugLog("udpComm: destroyed while receiving on port %u; stopping the loop", static_cast<unsigned>(_port.load()));
    }
    stopReceiving();
    const int socket = _sendSocket.exchange(-1);
    if (socket >= 0) {
        ::close(socket);
    }
}

void udpComm::onReceive(const char* text, unsigned int fromAddress) {}

void udpComm::setBindAddress(const std::string& address)
{
    std::lock_guard<std::mutex> lock(_threadMutex);
    _bindAddress = address;
}

void udpComm::startReceiving()
{
    std::lock_guard<std::mutex> lock(_threadMutex);
    if (_receiving.load() && !_stopRequested.load()) {
        return; // a loop runs and goes on running
    }
    // A loop asked to stop may not have seen the flag yet: it ends as soon as
    // its wait wakes, and the start must not be lost in its last moments.
    if (_thread.joinable()) {
        // Also needed for a loop that ended by itself, say after a failed bind: its thread stays
        // joinable, and assigning to a joinable std::thread terminates the process.
        _thread.join();
    }
    // Cleared only after the join. Clearing it earlier could hide the stop from the old loop, and
    // the join would then wait for a loop that goes on running.
    _stopRequested.store(false);
    // Set here, not on the new thread: an owner that polls isReceiving() right
    // after starting must not take the loop for ended.
    _receiving.store(true);
    try {
        // The thread gets its own copy of the address, made under _threadMutex. The loop must not
        // take that mutex itself, since stopReceiving holds it while joining and both would wait
        // forever.
        _thread = std::thread(&udpComm::receiveLoop, this, _bindAddress);
    } catch (const std::system_error& error) {
        debugLog("udpComm: starting the receive thread for port %u failed: %s",
                 static_cast<unsigned>(_port.load()), error.what());
        _receiving.store(false);
    }
}

void udpComm::requestStop()
{
    // The flag goes up before _wakeMutex is taken, while the loop publishes _wakeFd under that
    // mutex before it first tests the flag. So either this call finds the descriptor and wakes the
    // loop, or the loop sees the flag before it sleeps.
    _stopRequested.store(true);
    std::lock_guard<std::mutex> lock(_wakeMutex);
    if (_wakeFd >= 0) {
        const uint64_t one = 1;
        // An eventfd takes exactly 8 bytes, hence the uint64_t. EAGAIN means its counter is full,
        // so it is readable already and the loop wakes anyway.
        if (::write(_wakeFd, &one, sizeof(one)) < 0 && errno != EAGAIN) {
            debugLog("udpComm: waking the receive loop on port %u failed: %s", static_cast<unsigned>(_port.load()),
                     std::strerror(errno));
        }
    }
}

void udpComm::stopReceiving()
{
    requestStop();
    std::lock_guard<std::mutex> lock(_threadMutex);
    if (_thread.joinable()) {
        _thread.join();
    }
}

void udpComm::receiveLoop(std::string bindAddress)
{
    // Linux allows 15 characters plus the terminator; this name has 14.
    pthread_setname_np(pthread_self(), "udpCommReceive");
    const unsigned requestedPort = _port.load();
    if (_bufferSize < 2) {
        debugLog("udpComm: buffer size %i on port %u leaves no room for a datagram", _bufferSize, requestedPort);
        // Every early return has to undo the true set by startReceiving; otherwise isReceiving()
        // would stay true and the next start would return without starting anything.
        _receiving.store(false);
        return;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(requestedPort));
    if (inet_pton(AF_INET, bindAddress.c_str(), &local.sin_addr) != 1) {
        debugLog("udpComm: bind address %s is no IPv4 address", bindAddress.c_str());
        _receiving.store(false);
        return;
    }
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        debugLog("udpComm: socket for port %u failed: %s", requestedPort, std::strerror(errno));
        _receiving.store(false);
        return;
    }
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
        debugLog("udpComm: bind %s:%u failed: %s", bindAddress.c_str(), requestedPort, std::strerror(errno));
        ::close(socket);
        _receiving.store(false);
        return;
    }
    sockaddr_in bound{};
    socklen_t boundLength = sizeof(bound);
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &boundLength) == 0) {
        // With a requested port of 0 this stores the one the kernel picked, so sendTo and a later
        // restart use that same port.
        _port.store(ntohs(bound.sin_port));
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        debugLog("udpComm: eventfd for port %u failed: %s", requestedPort, std::strerror(errno));
        ::close(socket);
        _receiving.store(false);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(_wakeMutex);
        _wakeFd = wake;
    }
    _listening.store(true);

    // A buffer size of 1024 gives a capacity of 1023, the same limit sendTo applies to encoded
    // text.
    const size_t capacity = static_cast<size_t>(_bufferSize) - 1; // one byte stays a terminator
    std::vector<char> buffer(static_cast<size_t>(_bufferSize));
    while (!_stopRequested.load()) {
        pollfd waits[2] = {{socket, POLLIN, 0}, {wake, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno != EINTR) {
                debugLog("udpComm: poll on port %u failed: %s", static_cast<unsigned>(_port.load()),
                         std::strerror(errno));
                std::this_thread::sleep_for(std::chrono::milliseconds(kErrorPauseMs));
            }
            continue;
        }
        if ((waits[0].revents & POLLIN) == 0) {
            continue; // woken by a stop: the loop's condition decides
        }
        std::fill(buffer.begin(), buffer.end(), '\0');
        sockaddr_in from{};
        socklen_t fromLength = sizeof(from);
        // MSG_TRUNC answers the datagram's real length, so a datagram that
        // did not fit is recognised and dropped rather than decoded cut short.
        const ssize_t length = ::recvfrom(socket, buffer.data(), capacity, MSG_TRUNC | MSG_DONTWAIT,
                                          reinterpret_cast<sockaddr*>(&from), &fromLength);
        // Readiness from poll is no promise: Linux may discard a datagram with a bad checksum
        // after reporting it. MSG_DONTWAIT turns that into EAGAIN, and the loop goes back to poll,
        // where a stop can still wake it.
        if (length < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                debugLog("udpComm: recvfrom on port %u failed: %s", static_cast<unsigned>(_port.load()),
                         std::strerror(errno));
                std::this_thread::sleep_for(std::chrono::milliseconds(kErrorPauseMs));
            }
            continue;
        }
        // With a capacity of 1023, a datagram of 1500 bytes returns 1500 although only 1023 were
        // copied, and is dropped here; one of exactly 1023 passes.
        if (static_cast<size_t>(length) > capacity) {
            char sender[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &from.sin_addr, sender, sizeof(sender));
            debugLog("udpComm: dropped a datagram of %zi bytes from %s on port %u: the buffer holds %zu",
                     length, sender, static_cast<unsigned>(_port.load()), capacity);
            continue;
        }
        // Stops at the first NUL or at the received length, whichever comes first, so padding
        // after a NUL never reaches the decoder.
        const std::string encoded(buffer.data(), ::strnlen(buffer.data(), static_cast<size_t>(length)));
        // Covers the decoder and the subclass's onReceive: a std::exception leaving the thread
        // function would terminate the process, whereas here it costs one datagram.
        try {
            const std::string text = cocos2d::safeBase64DecodeString(encoded);
            onReceive(text.c_str(), from.sin_addr.s_addr);
        } catch (const std::exception& error) {
            debugLog("udpComm: handling a datagram on port %u failed: %s", static_cast<unsigned>(_port.load()),
                     error.what());
        }
    }

    ::close(socket);
    {
        // Closing and resetting under one lock keeps requestStop from writing to a descriptor
        // number that the system may have given to something else.
        std::lock_guard<std::mutex> lock(_wakeMutex);
        ::close(_wakeFd);
        _wakeFd = -1;
    }
    _listening.store(false);
    // Cleared last, so whoever sees isReceiving() turn false after a normal stop finds the sockets
    // closed and isListening() false too.
    _receiving.store(false);
}

int udpComm::sendTo(const char* ip, const char* text)
{
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(_port.load());
    if (ip == nullptr || inet_pton(AF_INET, ip, &destination.sin_addr) != 1) {
        debugLog("udpComm: sendTo refused the address %s: no dotted IPv4 address", ip == nullptr ? "(null)" : ip);
        return -2;
    }
    int socket = _sendSocket.load();
    if (socket < 0) {
        std::lock_guard<std::mutex> lock(_sendSocketMutex);
        // Looked up again under the lock, because another thread may have opened the socket since
        // the first look; a second one would overwrite the first and leak it.
        socket = _sendSocket.load();
        if (socket < 0) {
            socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            if (socket < 0) {
                debugLog("udpComm: opening the send socket for %s:%u failed: %s", ip,
                         static_cast<unsigned>(_port.load()), std::strerror(errno));
                return -1;
            }
            _sendSocket.store(socket);
        }
    }
    std::string encoded;
    try {
        encoded = cocos2d::safeBase64EncodeString(text == nullptr ? std::string() : std::string(text));
    } catch (const std::exception& error) {
        debugLog("udpComm: encoding a datagram for %s failed: %s", ip, error.what());
        return -3;
    }
    // Measured after encoding, which turns 3 bytes into 4 characters: with a buffer size of 1024,
    // a text of 768 bytes becomes 1024 characters and is refused.
    if (encoded.size() > static_cast<size_t>(_bufferSize > 0 ? _bufferSize - 1 : 0)) {
        debugLog("udpComm: a datagram of %zu encoded bytes for %s exceeds the %i-byte buffer", encoded.size(), ip,
                 _bufferSize);
        return -4;
    }
    // Twice: a datagram may be lost, and the discovery's receivers tolerate copies.
    for (int copy = 0; copy < 2; ++copy) {
        if (::sendto(socket, encoded.data(), encoded.size(), 0, reinterpret_cast<const sockaddr*>(&destination),
                     sizeof(destination)) < 0) {
            debugLog("udpComm: sendto %s:%u failed: %s", ip, static_cast<unsigned>(_port.load()),
                     std::strerror(errno));
        }
    }
    return 0;
}

} // namespace NSUI
