// sniffer: the LAN discovery. A pass sends a ping datagram to every host of
// the local subnets; every running copy of the system answers a ping with a
// response, and each ping or response from another machine is announced as
// 2020 NOTIFY_PEER_ANNOUNCED (JSON "ip", "name", "device", "appid"), which the
// data service stores as a neighbour. A peer signed in as the same user is
// remembered in the setting "remoteSameUserDevice".
//
// Datagrams are flat JSON (every value a text) in the order "ip", "name",
// "command" ("ping"/"response"), "device" ("2"), "appid", "msg"
// ("dicom_node_recognize"), and "userid" only while a login is saved.
// Who a datagram is from is its source address, never its payload: the
// answer goes to the source, the announcement names the source, and a
// datagram from one of this machine's own addresses is dropped.
//
// A flood of datagrams (forged, or many peers at once) is bounded: one
// announcement per source address and "appid" waits for the main loop at a
// time (the latest one), delivered on the batch queue; a source is answered
// at most once a second; the same-user setting is written only when it
// changes, at most once a second.
//
// Owner: the process (getInstance, released by destroyInstance at exit).
// Threads: getInstance, start and destroyInstance on the main loop; each pass
// runs on a thread of its own (one at a time), onReceive on the receive
// thread; they reach the main loop only through the notification centre and
// NSMainLoop. The destructor waits for a running pass.
#pragma once

#include "UIJson.h"
#include "udpComm.h"

#include <atomic>
#include <chrono>
#include <map>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace NSUI {

class sniffer : public udpComm, public UIJson
{
public:
    static constexpr uint16_t kPort = 12389;
    static constexpr int kBufferSize = 1024;
    static constexpr const char* kMessage = "dicom_node_recognize";
    static constexpr const char* kSameUserKey = "remoteSameUserDevice";
    // Announcements from this many sources may wait at once; more are dropped.
    static constexpr size_t kMaxPendingAnnouncements = 256;

    // Made on first use; receives unless isNetworkAvailable() answers true.
    static sniffer* getInstance();
    // Null before the first getInstance and after destroyInstance.
    static sniffer* getInstanceIfExists();
    // Exit: stops the receive loop (polling every 5 ms until it has ended)
    // and deletes the singleton, which waits for a running pass.
    static void destroyInstance();
    // The port and bind address of the next instance (kPort and "0.0.0.0"
    // by default; tests take port 0 and an address of their own).
    static void setNextInstanceAddress(uint16_t port, const std::string& bindAddress);

    // Starts one discovery pass on a thread of its own, unless one runs or
    // isNetworkAvailable() answers true.
    void start();
    bool isPassRunning() const { return _passRunning.load(); }
    // Announcements waiting for the main loop.
    size_t getPendingAnnouncementCount() const;

    void onReceive(const char* text, unsigned int fromAddress) override;

    // The datagram this machine sends, for the command "ping" or "response".
    static std::string buildDatagram(const std::string& command, const std::string& ownAddress,
                                     const std::string& hostName);

    ~sniffer() override;

protected:
    sniffer(uint16_t port, const std::string& bindAddress);

private:
    using Clock = std::chrono::steady_clock;

    void pingPass();
    // Receive thread: whether the source may be answered now (and notes it).
    bool mayAnswer(const std::string& source, Clock::time_point now);
    // Receive thread: keeps the latest announcement of the key; true when
    // none was waiting, so one delivery must be queued.
    bool keepAnnouncement(const std::string& key, const std::string& announcement);
    // Main loop: posts the announcement waiting under key.
    void deliverAnnouncement(const std::string& key);

    std::atomic<bool> _passRunning{false};
    std::mutex _passMutex; // guards _passThread and _closing
    std::condition_variable _passWake;
    std::thread _passThread;
    bool _closing = false;

    mutable std::mutex _floodMutex; // guards the fields below
    std::map<std::string, std::string> _pendingAnnouncements; // by source and appid
    std::map<std::string, Clock::time_point> _lastAnswers;    // by source
    std::string _sameUserWritten;
    Clock::time_point _sameUserWrittenAt;
};

} // namespace NSUI
