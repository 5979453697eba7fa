// The connections of the library's transport layer and the abort switch that
// cuts them: whatever the order in which DCMTK makes, closes and deletes
// connections, a trip cuts every open socket, and each socket keeps the
// timeouts its owner configured.
#include "detail/dcmAbortSwitch.h"
#include "detail/dcmConnectionLayer.h"
#include "detail/dcmWatchedConnection.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

using dcmSDK::dcmAbortSwitch;
using dcmSDK::dcmConnectionLayer;

namespace {

constexpr int cutWaitMs = 10000;

// One end for a connection of the layer, the other for a silent peer.
struct SocketPair
{
    SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends.data()), 0); }
    ~SocketPair()
    {
        // The near end belongs to the connection, which closes it.
        ::close(ends[1]);
    }
    int near() const { return ends[0]; }
    std::array<int, 2> ends{-1, -1};
};

// The near end reads end-of-stream within the wait: the switch shut it.
::testing::AssertionResult isCut(DcmTransportConnection& connection, int socket)
{
    pollfd readable{socket, POLLIN, 0};
    if (::poll(&readable, 1, cutWaitMs) != 1)
        return ::testing::AssertionFailure() << "socket " << socket << " was not cut: a silent peer would hold it";
    char byte = 0;
    const ssize_t got = connection.read(&byte, 1);
    if (got != 0)
        return ::testing::AssertionFailure() << "socket " << socket << " read " << got << " instead of end-of-stream";
    return ::testing::AssertionSuccess();
}

class dcmWatchedConnectionTest : public ::testing::Test
{
protected:
    std::shared_ptr<dcmAbortSwitch> abortSwitch = std::make_shared<dcmAbortSwitch>();
    dcmConnectionLayer layer{abortSwitch, 7};
};

TEST_F(dcmWatchedConnectionTest, aSocketThatReusesTheNumberOfAClosedConnectionStaysWatched)
{
    // DCMTK closes a connection and deletes it later; another thread may
    // accept a socket with the same number in between.
    SocketPair first;
    const int number = first.near();
    DcmTransportConnection* closed = layer.createConnection(number, OFFalse);
    closed->close();
    SocketPair second;
    ASSERT_EQ(second.near(), number) << "the system hands out the lowest free number";
    std::unique_ptr<DcmTransportConnection> open(layer.createConnection(second.near(), OFFalse));
    delete closed;

    abortSwitch->trip();
    EXPECT_TRUE(isCut(*open, second.near()));
}

TEST_F(dcmWatchedConnectionTest, aTripCutsSocketsMadeBeforeAndAfterIt)
{
    SocketPair before;
    std::unique_ptr<DcmTransportConnection> early(layer.createConnection(before.near(), OFFalse));
    abortSwitch->trip();
    // Accepted by DCMTK just before the trip, handed to the layer just after.
    SocketPair after;
    std::unique_ptr<DcmTransportConnection> late(layer.createConnection(after.near(), OFFalse));
    EXPECT_TRUE(isCut(*early, before.near())) << "made before the trip";
    EXPECT_TRUE(isCut(*late, after.near())) << "made after the trip";
}

TEST_F(dcmWatchedConnectionTest, socketsKeepTheConfiguredTimeouts)
{
    SocketPair pair;
    std::unique_ptr<DcmTransportConnection> connection(layer.createConnection(pair.near(), OFFalse));
    for (const int option : {SO_RCVTIMEO, SO_SNDTIMEO}) {
        SCOPED_TRACE(option == SO_RCVTIMEO ? "receive" : "send");
        timeval wait{};
        socklen_t length = sizeof(wait);
        ASSERT_EQ(::getsockopt(pair.near(), SOL_SOCKET, option, &wait, &length), 0);
        EXPECT_EQ(wait.tv_sec, 7) << "not DCMTK's process-wide default";
    }
}

} // namespace
