// udpComm: the datagram layer under the LAN discovery. One receive loop on a
// bound UDP port hands every datagram, Base64-decoded, to onReceive(); sendTo()
// Base64-encodes a text and sends it twice to an IPv4 address on the same port.
// The class knows nothing of the discovery's messages: a subclass owns them.
//
// Owned by its subclass's owner (the discovery singleton). startReceiving,
// requestStop, stopReceiving and the getters may be called from any thread;
// sendTo from any thread (the discovery's ping thread and the main loop);
// onReceive runs on the receive thread.
//
// Lifecycle: idle -> receiving (startReceiving) -> stopping (requestStop) ->
// idle (the loop has ended and isReceiving() reads false). A subclass must
// stop the loop (stopReceiving) in its own destructor, before its members go.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace NSUI {

class udpComm
{
public:
    // port: for receiving and sending; 0 binds any free port, which
    // getPort() then reports. bufferSize: the largest datagram plus one.
    udpComm(uint16_t port, int bufferSize);
    virtual ~udpComm();

    udpComm(const udpComm&) = delete;
    udpComm& operator=(const udpComm&) = delete;

    // The decoded text (up to its first NUL) and the sender's IPv4 address
    // in network byte order. Runs on the receive thread; the default ignores it.
    virtual void onReceive(const char* text, unsigned int fromAddress);

    // Starts the receive loop on a thread of its own, unless one runs and is
    // not stopping; a loop that is stopping is joined first, so a start right
    // after requestStop() still starts.
    void startReceiving();
    // Asks the loop to end; its wait for a datagram wakes at once.
    void requestStop();
    // requestStop, then waits for the loop's thread to end.
    void stopReceiving();

    // 0 when sent; -1 when the send socket cannot be opened; -2 when ip is no
    // dotted IPv4 address; -3 when encoding fails; -4 when the encoded text is
    // longer than bufferSize - 1 bytes (nothing is sent).
    int sendTo(const char* ip, const char* text);

    bool isStopRequested() const { return _stopRequested.load(); }
    bool isReceiving() const { return _receiving.load(); }
    // Whether the loop's socket is bound (from then on, datagrams are received).
    bool isListening() const { return _listening.load(); }
    uint16_t getPort() const { return _port.load(); }
    int getBufferSize() const { return _bufferSize; }

    // The local address the loop binds ("0.0.0.0", any, by default; tests
    // bind "127.0.0.1"). Takes effect at the next startReceiving.
    void setBindAddress(const std::string& address);

private:
    void receiveLoop(std::string bindAddress);

    std::atomic<uint16_t> _port;
    const int _bufferSize;
    std::atomic<bool> _stopRequested{false};
    std::atomic<bool> _receiving{false};
    std::atomic<bool> _listening{false};

    std::mutex _sendSocketMutex; // guards the opening of _sendSocket
    std::atomic<int> _sendSocket{-1};

    // The loop sleeps in poll() on its socket and this eventfd, which
    // requestStop() signals: no time-out wakes it while nothing comes.
    std::mutex _wakeMutex; // guards _wakeFd: the loop closes it while a stop may write to it
    int _wakeFd = -1;

    std::mutex _threadMutex; // guards _thread and _bindAddress; never taken by the loop itself
    std::thread _thread;
    std::string _bindAddress = "0.0.0.0";
};

} // namespace NSUI
