// test-labels: threads
#include "udpComm.h"

#include "DebugLog.h"
#include "base/base64.h"

#include "Waits.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <dirent.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace NSUI;

namespace {

using testing_support::eventually;

// The limit for each wait, as a plain number for eventually and as a duration for the condition
// variable. The "within 5 s" in the failure messages is written by hand and has to change with it.
constexpr int kWaitMs = 5000;
constexpr auto waitLimit = std::chrono::milliseconds(kWaitMs);

struct Datagram
{
    std::string text;
    // In network byte order, as the receive loop hands it over.
    unsigned int from = 0;
};

// Records what the receive thread hands over.
class RecordingComm : public udpComm
{
public:
    RecordingComm(uint16_t port, int bufferSize) : udpComm(port, bufferSize) {}
    // The receive thread calls this class's onReceive and uses its mutex and vector. It has to be
    // stopped here, while they still exist; the base destructor runs after they are gone.
    ~RecordingComm() override { stopReceiving(); }

    // Runs on the receive thread. The text is copied into the record, so the record does not
    // depend on the caller's buffer.
    void onReceive(const char* text, unsigned int fromAddress) override
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _received.push_back({text, fromAddress});
        _arrived.notify_all();
    }

    // Waits until at least count datagrams have arrived; false after the limit.
    bool waitForCount(size_t count)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        // Counts everything since construction, so datagrams that came before the call are not
        // missed and a second call does not start from zero.
        return _arrived.wait_for(lock, waitLimit, [&]() { return _received.size() >= count; });
    }

    // Hands out a copy, so a test can walk through it while the receive thread goes on adding.
    std::vector<Datagram> received()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _received;
    }

private:
    std::mutex _mutex; // guards _received
    std::condition_variable _arrived;
    std::vector<Datagram> _received;
};

// A receiver on a free loopback port, listening before the test goes on.
std::unique_ptr<RecordingComm> startLoopbackReceiver(int bufferSize)
{
    // Port 0 lets the system choose a free port, which getPort reports once the loop is bound;
    // tests running side by side don't collide.
    auto receiver = std::make_unique<RecordingComm>(0, bufferSize);
    receiver->setBindAddress("127.0.0.1");
    receiver->startReceiving();
    const ::testing::AssertionResult bound =
        eventually([&]() { return receiver->isListening(); }, "the receive loop's bind to 127.0.0.1", kWaitMs);
    if (!bound) {
        // ASSERT can't be used in a function that returns a value, so the failure is recorded here
        // and the null pointer tells the caller to stop.
        ADD_FAILURE() << bound.message();
        return nullptr;
    }
    return receiver;
}

// Collects the debug log's lines from any thread while it lives.
class DebugLines
{
public:
    DebugLines()
    {
        // The hook refers to this object, so the destructor has to put the previous one back.
        // Nested instances must end in the reverse order of their making, as locals do.
        _previous = setDebugLogHook([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(_mutex);
            _lines.push_back(line);
        });
    }
    ~DebugLines() { setDebugLogHook(_previous); }

    std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _lines;
    }

private:
    DebugLogHook _previous;
    std::mutex _mutex; // guards _lines
    std::vector<std::string> _lines;
};

// The number of open descriptors of this process (the listing's own included,
// the same in every count).
int openDescriptorCount()
{
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) {
        ADD_FAILURE() << "cannot list /proc/self/fd";
        return -1;
    }
    // The entries "." and ".." are counted too. They are the same each time, so only the
    // difference between two counts means anything.
    int count = 0;
    while (::readdir(folder) != nullptr) {
        ++count;
    }
    ::closedir(folder);
    return count;
}

// Sends raw bytes, bypassing udpComm's encoding.
void sendRaw(uint16_t port, const std::string& bytes)
{
    // Sends one datagram by explicit length, so NUL bytes inside it go out as well.
    const int socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(socket, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::sendto(socket, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)),
              static_cast<ssize_t>(bytes.size()));
    ::close(socket);
}

} // namespace

TEST(udpCommTest, EachSendArrivesTwiceDecoded)
{
    auto receiver = startLoopbackReceiver(1024);
    ASSERT_NE(receiver, nullptr);
    ASSERT_NE(receiver->getPort(), 0) << "the bound port is reported";
    // The sender's port is the one it sends to, so it takes the receiver's; it never starts a loop
    // of its own.
    udpComm sender(receiver->getPort(), 1024);
    const std::string message = "{\"message\":\"dicom_node_recognize\",\"command\":\"ping\",\"name\":\"\xe7\x8e\x8b\"}";
    ASSERT_EQ(sender.sendTo("127.0.0.1", message.c_str()), 0);
    ASSERT_TRUE(receiver->waitForCount(2)) << "two copies did not arrive within 5 s";
    const std::vector<Datagram> received = receiver->received();
    ASSERT_EQ(received.size(), 2u);
    for (const Datagram& datagram : received) {
        EXPECT_EQ(datagram.text, message);
        EXPECT_EQ(datagram.from, htonl(INADDR_LOOPBACK)) << "the sender's address in network byte order";
    }
}

TEST(udpCommTest, EncodedTextMustLeaveRoomForTheTerminator)
{
    auto receiver = startLoopbackReceiver(1024);
    ASSERT_NE(receiver, nullptr);
    udpComm sender(receiver->getPort(), 1024);
    // The longest text whose encoded form fits 1023 bytes, and one byte more.
    size_t fits = 0;
    // Asks the encoder itself for the longest fitting text, so the test holds no figure for its
    // padding. 1023 is the 1024-byte buffer less the terminator.
    while (cocos2d::safeBase64EncodeString(std::string(fits + 1, 'x')).size() <= 1023) {
        ++fits;
    }
    ASSERT_GT(fits, 700u);
    // The refused text is made of y and the accepted one of x, so a refused text sent after all
    // would show up in the comparison below.
    EXPECT_EQ(sender.sendTo("127.0.0.1", std::string(fits + 1, 'y').c_str()), -4);
    EXPECT_EQ(sender.sendTo("127.0.0.1", std::string(fits, 'x').c_str()), 0);
    ASSERT_TRUE(receiver->waitForCount(2)) << "the largest datagram did not arrive twice within 5 s";
    for (const Datagram& datagram : receiver->received()) {
        EXPECT_EQ(datagram.text, std::string(fits, 'x')) << "the refused text must not have been sent";
    }
}

TEST(udpCommTest, OversizedDatagramIsDroppedNotCut)
{
    auto receiver = startLoopbackReceiver(64);
    ASSERT_NE(receiver, nullptr);
    DebugLines reported;
    // 96 Base64 bytes: cut to 63 they would still decode to something.
    sendRaw(receiver->getPort(), cocos2d::safeBase64EncodeString(std::string(72, 'L')));
    // Sent second as a marker: once it has arrived, the loop has already dealt with the large one,
    // and nothing more has to be waited for.
    sendRaw(receiver->getPort(), cocos2d::safeBase64EncodeString("small after large"));
    ASSERT_TRUE(receiver->waitForCount(1)) << "the small datagram did not arrive within 5 s";
    const std::vector<Datagram> received = receiver->received();
    ASSERT_EQ(received.size(), 1u) << "the oversized datagram reached onReceive";
    EXPECT_EQ(received[0].text, "small after large");
    bool droppedReported = false;
    // All lines are searched, since others may have been logged as well. 96 is 72 / 3 * 4, the
    // full size and not the 63 bytes that fit.
    for (const std::string& line : reported.lines()) {
        droppedReported = droppedReported || line.find("dropped a datagram of 96 bytes") != std::string::npos;
    }
    EXPECT_TRUE(droppedReported) << "the drop was not reported to the debug log";
}

TEST(udpCommTest, MalformedBase64ArrivesAsWhatTheDecoderYields)
{
    auto receiver = startLoopbackReceiver(1024);
    ASSERT_NE(receiver, nullptr);
    sendRaw(receiver->getPort(), "not base64 at all!");
    // The length is given as 4 + 1 + 19 = 24, because a plain literal would end at the NUL and the
    // rest would never be sent.
    sendRaw(receiver->getPort(), std::string("aGk=\0garbage after a NUL", 24));
    ASSERT_TRUE(receiver->waitForCount(2)) << "the two datagrams did not arrive within 5 s";
    const std::vector<Datagram> received = receiver->received();
    // Text that can't be decoded is still handed over, as an empty string, which is why two
    // arrivals are expected.
    EXPECT_EQ(received[0].text, "");
    EXPECT_EQ(received[1].text, "hi") << "the text ends at its first NUL";
}

TEST(udpCommTest, StopFlagEndsTheLoopAndItCanStartAgain)
{
    auto receiver = startLoopbackReceiver(1024);
    ASSERT_NE(receiver, nullptr);
    EXPECT_TRUE(receiver->isReceiving());
    receiver->startReceiving(); // already receiving: nothing
    // Only asks for the stop; the loop ends by itself a little later, so the test polls for it.
    receiver->requestStop();
    ASSERT_TRUE(eventually([&]() { return !receiver->isReceiving(); },
                           "the end of the receive loop after the stop flag", kWaitMs));
    EXPECT_FALSE(receiver->isListening());

    const uint16_t port = receiver->getPort();
    receiver->startReceiving();
    ASSERT_TRUE(eventually([&]() { return receiver->isListening(); }, "the loop's new start", kWaitMs));
    EXPECT_EQ(receiver->getPort(), port) << "a restart binds the port it had";
    udpComm sender(port, 1024);
    ASSERT_EQ(sender.sendTo("127.0.0.1", "again"), 0);
    // Two is the total since construction: nothing was sent before the restart, and one send
    // arrives twice.
    ASSERT_TRUE(receiver->waitForCount(2)) << "the restarted loop received nothing within 5 s";
}

// A start that comes while the loop has not yet seen the stop flag waits for
// that loop to end and starts a new one, rather than being lost.
TEST(udpCommTest, StartRightAfterAStopRequestStartsAgain)
{
    auto receiver = startLoopbackReceiver(1024);
    ASSERT_NE(receiver, nullptr);
    receiver->requestStop();
    receiver->startReceiving();
    EXPECT_TRUE(receiver->isReceiving());
    // The request was meant for the old loop; left set, it would end the new one at once.
    EXPECT_FALSE(receiver->isStopRequested());
    ASSERT_TRUE(eventually([&]() { return receiver->isListening(); }, "the loop's new start", kWaitMs));
    udpComm sender(receiver->getPort(), 1024);
    ASSERT_EQ(sender.sendTo("127.0.0.1", "after the restart"), 0);
    ASSERT_TRUE(receiver->waitForCount(1)) << "the restarted loop received nothing within 5 s";
}

TEST(udpCommTest, StopRightAfterStartNeverLeavesALoopBehind)
{
    // Repeated because the outcome depends on how the two threads happen to interleave; one run
    // could miss the bad order.
    for (int i = 0; i < 20; ++i) {
        RecordingComm comm(0, 256);
        comm.setBindAddress("127.0.0.1");
        comm.startReceiving();
        EXPECT_TRUE(comm.isReceiving()) << "an owner polling right after the start must see the loop running";
        // May come before the new thread has run at all, so a loop that cleared the flag on entry
        // would lose the request and run on.
        comm.requestStop();
        ASSERT_TRUE(eventually([&]() { return !comm.isReceiving(); }, "the stop of run " + std::to_string(i), kWaitMs));
    }
}

TEST(udpCommTest, FirstSendsFromTwoThreadsShareOneSocket)
{
    auto receiver = startLoopbackReceiver(1024);
    ASSERT_NE(receiver, nullptr);
    udpComm sender(receiver->getPort(), 1024);
    // Taken with the receiver already listening and before any send, so the one extra descriptor
    // expected below is the socket the first send opens.
    const int descriptorsBefore = openDescriptorCount();
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        // Four threads compete for that first send.
        threads.emplace_back([&sender, i]() {
            EXPECT_EQ(sender.sendTo("127.0.0.1", ("from thread " + std::to_string(i)).c_str()), 0);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore + 1) << "the first sends opened more than one send socket";
    // Four sends of two copies each.
    ASSERT_TRUE(receiver->waitForCount(8)) << "eight datagrams did not arrive within 5 s";
}

TEST(udpCommTest, RefusesWhatIsNoAddress)
{
    udpComm sender(9, 1024);
    EXPECT_EQ(sender.sendTo("not an address", "x"), -2);
    EXPECT_EQ(sender.sendTo(nullptr, "x"), -2);
    EXPECT_EQ(sender.sendTo("127.0.0", "x"), -2);
}

TEST(udpCommTest, BindFailureClearsTheReceivingFlag)
{
    auto first = startLoopbackReceiver(1024);
    ASSERT_NE(first, nullptr);
    // Made before second, so it is destroyed after it and the hook is still in place while that
    // receiver's thread shuts down.
    DebugLines debugLines;
    RecordingComm second(first->getPort(), 1024);
    second.setBindAddress("127.0.0.1");
    second.startReceiving();
    ASSERT_TRUE(eventually([&]() { return !second.isReceiving(); }, "the end of a loop that could not bind", kWaitMs));
    EXPECT_FALSE(second.isListening());
    // Read as soon as the flag has dropped, so the loop has to log the failed bind before it
    // clears the flag.
    const std::vector<std::string> reported = debugLines.lines();
    ASSERT_FALSE(reported.empty());
    EXPECT_NE(reported[0].find("bind 127.0.0.1:"), std::string::npos) << reported[0];
}
