/*
 * Finds peers on the local subnet by UDP and tells the rest of the program about them. A ping pass
 * runs on its own thread and sends one datagram to each subnet address; onReceive() answers pings
 * and turns accepted datagrams into announcements. These are kept in a map and handed to the main
 * loop, which posts them. _passMutex guards the pass thread and the closing flag, _floodMutex the
 * records that limit answers, setting writes and waiting announcements. The one instance is made
 * on demand, and destroyInstance() ends it.
 */
#include "sniffer.h"

#include "AddressFamilyCheck.h"
#include "DebugLog.h"
#include "NSMainLoop.h"
#include "NSNotificationCenter.h"
#include "NetworkInfo.h"
#include "NotificationIds.h"
#include "StringUtil.h"
#include "UILocalConfig.h"

#include <arpa/inet.h>
#include <chrono>
#include <iterator>
#include <cstdio>
#include <pthread.h>
#include <vector>

namespace NSUI {

namespace {

constexpr const char* kAppIdentifierKey = "app_identifier";
constexpr const char* kLoginedKey = "app_logined";
constexpr const char* kLoginIdKey = "app_login_id";
constexpr const char* kDevice = "2";
// Counts as part of the pass, so start() does nothing until it is over.
constexpr auto kPassPause = std::chrono::seconds(1);
constexpr auto kStopPoll = std::chrono::milliseconds(5);
constexpr auto kAnswerInterval = std::chrono::seconds(1);
constexpr auto kSameUserWriteInterval = std::chrono::seconds(1);
// Sources remembered for the answer interval before old ones are pruned.
constexpr size_t kMaxAnsweredSources = 1024;

std::mutex s_instanceMutex; // guards s_instance, s_nextPort, s_nextBindAddress
sniffer* s_instance = nullptr;
uint16_t s_nextPort = sniffer::kPort;
std::string s_nextBindAddress = "0.0.0.0";

// The saved login ID while the saved login flag is "1", else "".
std::string savedLoginId()
{
    if (UILocalConfig::getStringForKey(kLoginedKey, "0") != "1") {
        return "";
    }
    return UILocalConfig::getStringForKey(kLoginIdKey, "0");
}

std::vector<std::string> ownAddresses(std::string& hostName)
{
    std::string ipList;
    std::string maskList;
    getLocalNetworkInfo(hostName, ipList, maskList);
    std::vector<std::string> addresses;
    // Without any address the list stays empty, which both callers take as a reason to send
    // nothing.
    if (!ipList.empty()) {
        splitString(ipList, ",", addresses);
    }
    return addresses;
}

} // namespace

// Creation happens under the lock, so callers on different threads get the same instance.
sniffer* sniffer::getInstance()
{
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    if (s_instance == nullptr) {
        s_instance = new sniffer(s_nextPort, s_nextBindAddress);
        if (!isNetworkAvailable()) {
            s_instance->startReceiving();
        }
    }
    return s_instance;
}

sniffer* sniffer::getInstanceIfExists()
{
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    return s_instance;
}

void sniffer::destroyInstance()
{
    sniffer* instance = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_instanceMutex);
        // The pointer is taken out under the lock and the wait happens outside it, so other
        // callers of the instance functions are not held up.
        instance = s_instance;
        s_instance = nullptr;
    }
    if (instance == nullptr) {
        return;
    }
    if (instance->isReceiving()) {
        instance->requestStop();
    }
    // The receive loop must have ended before the delete, as it calls into this object.
    while (instance->isReceiving()) {
        std::this_thread::sleep_for(kStopPoll);
    }
    delete instance;
}

// Read only when an instance is created: one that already exists keeps its port and address.
void sniffer::setNextInstanceAddress(uint16_t port, const std::string& bindAddress)
{
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    s_nextPort = port;
    s_nextBindAddress = bindAddress;
}

sniffer::sniffer(uint16_t port, const std::string& bindAddress) : udpComm(port, kBufferSize)
{
    setBindAddress(bindAddress);
}

sniffer::~sniffer()
{
    std::thread pass;
    {
        // Setting the flag under the lock keeps start() from launching another pass. The thread is
        // moved out and joined after the lock is released, because pingPass() needs the same mutex
        // for its pause and the join would otherwise wait for ever.
        std::lock_guard<std::mutex> lock(_passMutex);
        _closing = true;
        pass = std::move(_passThread);
    }
    _passWake.notify_all();
    if (pass.joinable()) {
        pass.join();
    }
    stopReceiving();
    // Comes last: once the pass and the receiving have stopped, nothing can queue another closure
    // that holds this object.
    NSMainLoop::dropHandBacks(this);
}

void sniffer::start()
{
    if (isNetworkAvailable()) {
        return;
    }
    std::lock_guard<std::mutex> lock(_passMutex);
    // exchange() returns the old value, so of several callers only the one that found false goes
    // on. A closing object is turned away before the flag is touched.
    if (_closing || _passRunning.exchange(true)) {
        return;
    }
    // The last pass has cleared its flag, so its thread is at its end.
    if (_passThread.joinable()) {
        // Needed even for a finished thread: assigning to a std::thread that is still joinable
        // terminates the program.
        _passThread.join();
    }
    _passThread = std::thread([this]() {
        pthread_setname_np(pthread_self(), "sniffer pass");
        pingPass();
    });
}

std::string sniffer::buildDatagram(const std::string& command, const std::string& ownAddress,
                                   const std::string& hostName)
{
    std::string json;
    setString(json, "ip", ownAddress);
    setString(json, "name", hostName);
    setString(json, "command", command);
    setString(json, "device", kDevice);
    setString(json, "appid", UILocalConfig::getStringForKey(kAppIdentifierKey, ""));
    setString(json, "msg", kMessage);
    const std::string loginId = savedLoginId();
    // The key is left out when nobody is logged in, and onReceive() then skips its same-user
    // check.
    if (!loginId.empty()) {
        setString(json, "userid", loginId);
    }
    return json;
}

void sniffer::pingPass()
{
    std::string hostName;
    const std::vector<std::string> own = ownAddresses(hostName);
    if (!own.empty()) {
        const std::string ping = buildDatagram("ping", own.front(), hostName);
        std::vector<std::string> hosts;
        getLocalSubnetAddresses(hosts);
        for (const std::string& host : hosts) {
            if (host != own.front()) {
                sendTo(host.c_str(), ping.c_str());
            }
        }
        std::unique_lock<std::mutex> lock(_passMutex);
        // Ends early when the destructor sets the flag and notifies; otherwise it spaces the
        // passes at least a second apart.
        _passWake.wait_for(lock, kPassPause, [this]() { return _closing; });
    }
    // Cleared after the lock is released: start() joins this thread while holding _passMutex, so
    // taking that mutex after this point would deadlock.
    _passRunning.store(false);
}

void sniffer::onReceive(const char* text, unsigned int fromAddress)
{
    if (text == nullptr || text[0] == '\0') {
        return;
    }
    const std::string datagram = text;
    if (getString(datagram, "msg") != kMessage) {
        return;
    }
    std::string hostName;
    const std::vector<std::string> own = ownAddresses(hostName);
    // The sender's address comes from the packet, not from the "ip" text in the datagram; it
    // arrives in network byte order.
    const std::string source = ipv4IntToText(ntohl(fromAddress));
    if (own.empty()) {
        return;
    }
    // Datagrams from one of this machine's own addresses are ignored, so it never lists itself as
    // a peer.
    for (const std::string& address : own) {
        if (address == source) {
            return;
        }
    }
    const std::string name = getString(datagram, "name");
    const std::string command = getString(datagram, "command");
    std::string appid = getString(datagram, "appid");
    if (appid.empty()) {
        // A peer without an appid still needs a stable key, so its name and address stand in for
        // one.
        appid = name + source;
    }
    const Clock::time_point now = Clock::now();
    // The command is tested first because mayAnswer() records the time; other datagrams must not
    // use up a source's answer.
    if (command == "ping" && mayAnswer(source, now)) {
        const int sent = sendTo(source.c_str(), buildDatagram("response", own.front(), hostName).c_str());
        if (sent != 0) {
            debugLog("sniffer: the response to %s was not sent (%d)", source.c_str(), sent);
        }
    }
    const std::string userId = getString(datagram, "userid");
    if (!userId.empty() && userId == savedLoginId()) {
        bool write = false;
        {
            std::lock_guard<std::mutex> lock(_floodMutex);
            // Each write flushes the settings file: two peers taking turns
            // must not make it once per datagram.
            if (source != _sameUserWritten &&
                (_sameUserWritten.empty() || now - _sameUserWrittenAt >= kSameUserWriteInterval)) {
                // With A written at 0 s, B is refused at 0.4 s and accepted at 1 s. A repeating
                // itself is not written again.
                _sameUserWritten = source;
                _sameUserWrittenAt = now;
                write = true;
            }
        }
        if (write) {
            // Settings belong to the main loop.
            NSMainLoop::handBack(this, [source]() {
                // Leaves the settings untouched when the address is already the saved one.
                if (UILocalConfig::getStringForKey(kSameUserKey, "") != source) {
                    UILocalConfig::setStringForKey(kSameUserKey, source);
                }
            });
        }
    }
    std::string announcement;
    setString(announcement, "ip", source);
    setString(announcement, "name", name);
    setString(announcement, "device", getString(datagram, "device"));
    setString(announcement, "appid", appid);
    // The address holds no line break, so two different pairs cannot form the same key.
    const std::string key = source + "\n" + appid;
    if (keepAnnouncement(key, announcement)) {
        NSMainLoop::handBack(this, [this, key]() { deliverAnnouncement(key); });
    }
}

bool sniffer::mayAnswer(const std::string& source, Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(_floodMutex);
    auto found = _lastAnswers.find(source);
    // A refusal does not renew the time. Pings at 0, 0.4, 0.8 and 1.2 s are answered at 0 and 1.2
    // s, so a fast sender still gets its answers.
    if (found != _lastAnswers.end() && now - found->second < kAnswerInterval) {
        return false;
    }
    // Only a new source can make the map grow, so a known one is never refused for lack of room.
    if (found == _lastAnswers.end() && _lastAnswers.size() >= kMaxAnsweredSources) {
        for (auto it = _lastAnswers.begin(); it != _lastAnswers.end();) {
            // erase() returns the following element, which keeps the iterator valid while entries
            // are removed.
            it = now - it->second >= kAnswerInterval ? _lastAnswers.erase(it) : std::next(it);
        }
        if (_lastAnswers.size() >= kMaxAnsweredSources) {
            return false; // this many sources within a second is a flood
        }
    }
    _lastAnswers[source] = now;
    return true;
}

// Returns true when the caller must queue a delivery. For a key already waiting only the text is
// replaced, and the delivery queued earlier picks up the newest one.
bool sniffer::keepAnnouncement(const std::string& key, const std::string& announcement)
{
    std::lock_guard<std::mutex> lock(_floodMutex);
    auto found = _pendingAnnouncements.find(key);
    if (found != _pendingAnnouncements.end()) {
        found->second = announcement;
        return false;
    }
    // When the map is full new keys are dropped, while waiting ones can still be updated.
    if (_pendingAnnouncements.size() >= kMaxPendingAnnouncements) {
        return false;
    }
    _pendingAnnouncements.emplace(key, announcement);
    return true;
}

void sniffer::deliverAnnouncement(const std::string& key)
{
    std::string announcement;
    {
        std::lock_guard<std::mutex> lock(_floodMutex);
        auto found = _pendingAnnouncements.find(key);
        if (found == _pendingAnnouncements.end()) {
            return;
        }
        announcement = std::move(found->second);
        // Once the entry is gone, the next datagram with this key queues a fresh delivery. Posting
        // follows outside the lock, so onReceive() need not wait for it.
        _pendingAnnouncements.erase(found);
    }
    if (NSNotificationCenter* center = NSNotificationCenter::getInstanceIfExists()) {
        center->postStringNotification(nullptr, NOTIFY_PEER_ANNOUNCED, announcement, nullptr, NSUI::kBatchQueue);
    }
}

// Counts distinct keys, not datagrams: repeats from one peer count once while they wait.
size_t sniffer::getPendingAnnouncementCount() const
{
    std::lock_guard<std::mutex> lock(_floodMutex);
    return _pendingAnnouncements.size();
}

} // namespace NSUI
