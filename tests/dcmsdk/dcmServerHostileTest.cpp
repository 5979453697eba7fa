// dcmServer against hostile peers: SOP instance UIDs that look like paths
// stay in their series folder; a transfer cut mid-dataset, a client that
// writes garbage and one that writes nothing leave no file and no message and
// hold up neither other peers nor the stop; half a request holds an acceptor
// no longer than the ACSE wait; a store that cannot be written is
// answered with a failure status; files that the toolkit must not parse,
// sent byte for byte, are refused while good ones beside them are stored;
// malformed association requests are closed before the toolkit parses them;
// a disk that fills mid-dataset (a 20 MB
// tmpfs in a mount namespace of a child run of this program) costs only the
// instances that do not fit: each answered 0xA700, the association kept.
// test-labels: threads
#include "dcmNetTestSupport.h"

#include "RawStoreScu.h"
#include "TcpCutProxy.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace dcmtest;
using dcmSDK::dcmServer;
using testing_support::RawStoreScu;

namespace {

// Set in the child run of this program: the store on the small disk and the
// series it is sent.
constexpr const char* kChildStoreVariable = "GLENARCH_TEST_CHILD_STORE";
constexpr const char* kChildSeriesVariable = "GLENARCH_TEST_CHILD_SERIES";
constexpr int kFullDiskSlices = 48; // 512 x 512: about 25 MB for the 20 MB disk
constexpr int kChildWaitMs = 120000;

std::string selfPath()
{
    char path[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

class dcmServerHostileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.setPort("test-host", "0", "glenarch");
        server.setRoot(root.path().c_str());
        server.setTimeouts(quickTimeouts());
        ASSERT_TRUE(server.BeginDicomServer());
        port = server.getListeningPort();
    }

    int storescu(int toPort, const std::string& file, const std::string& logName, const char* proposal = "-x=")
    {
        Peer sender({"storescu", "-v", proposal, "-ta", "5", "-td", "5", "127.0.0.1", std::to_string(toPort), file},
                    files.file(logName));
        const int code = sender.finish();
        lastLog = sender.log();
        return code;
    }

    std::vector<std::string> storedFiles() const
    {
        std::vector<std::string> stored;
        for (const std::string& file : filesBelow(root.path()))
            if (file.find("/.incoming/") == std::string::npos)
                stored.push_back(file);
        return stored;
    }

    TempDir root;
    TempDir files;
    MessageCollector messages;
    LogCollector log;
    dcmServer server;
    int port = 0;
    std::string lastLog;
};

TEST_F(dcmServerHostileTest, pathLikeUidsStayInTheirSeriesFolder)
{
    const std::string longUid = "1." + std::string(298, '2');
    const std::vector<std::string> uids = {"../x", "/abs/x", "a/b", "..", longUid};
    for (size_t i = 0; i < uids.size(); ++i) {
        SCOPED_TRACE(uids[i]);
        MessageCollector::clear();
        const std::string file = instanceFile(files, "hostile" + std::to_string(i) + ".dcm", uids[i]);
        EXPECT_EQ(storescu(port, file, "hostile.log"), 0) << lastLog;
        ASSERT_TRUE(testing_support::eventually([] { return MessageCollector::count(3) == 1; }, "message 3"));
        const dcmSDK::DCM_MESSAGE record = MessageCollector::records()[0];
        char folder[dcmServer::folderSize];
        dcmServer::getDicomFolder("Hostile^Names", "H1", "1.2.3.4.5", "1.2.3.4.5.6", folder);
        EXPECT_EQ(std::string(record.folder), std::string(folder) + "/");
        const std::filesystem::path stored = std::filesystem::path(root.path()) / record.folder / record.fileName;
        EXPECT_TRUE(std::filesystem::is_regular_file(stored)) << stored;
        EXPECT_EQ(std::filesystem::canonical(stored.parent_path()),
                  std::filesystem::canonical(std::filesystem::path(root.path()) / folder))
            << "the file sits directly in its series folder";
    }
    EXPECT_EQ(storedFiles().size(), uids.size()) << "nothing landed anywhere else";
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(root.path()).parent_path() / "x"));
    EXPECT_FALSE(std::filesystem::exists("/abs/x"));
}

// An instance whose JPEG frame would hang the toolkit's decoder arrives
// whole but is refused as unreadable: nothing is stored or announced, and
// the next instance is served.
TEST_F(dcmServerHostileTest, anInstanceTheToolkitCannotReadSafelyIsRefused)
{
    TempDir fixtures;
    ASSERT_EQ(run("/usr/bin/python3 " + testing_support::sourceDir() + "/tools/make_malformed_dicom.py " +
                  fixtures.path()),
              0);
    // Proposed as it is (JPEG Baseline): storescu itself would decode it otherwise.
    storescu(port, fixtures.file("jpeg_tem.dcm"), "tem.log", "-xy");
    EXPECT_TRUE(testing_support::eventually(
        [] { return LogCollector::contains("the received file cannot be read"); }, "the refusal to be logged"));
    EXPECT_TRUE(LogCollector::contains("a TEM marker before its frame header"));
    EXPECT_EQ(storescu(port, instanceFile(files, "after.dcm", "1.2.3.98"), "after.log"), 0) << lastLog;
    ASSERT_TRUE(testing_support::eventually([] { return MessageCollector::count(3) == 1; }, "the next peer is served"));
    EXPECT_STREQ(MessageCollector::records()[0].sopInstanceUID, "1.2.3.98");
    EXPECT_EQ(storedFiles().size(), 1u);
    EXPECT_EQ(filesBelow(root.path() + "/.incoming").size(), 0u);
}

TEST_F(dcmServerHostileTest, transferCutMidDatasetLeavesNothing)
{
    TempDir series;
    ASSERT_TRUE(makeCtSeries(series.path(), 1, 64));
    const std::string file = filesBelow(series.path())[0];
    // The association request and the command pass; the cut falls inside the
    // dataset of the 8 KB image.
    testing_support::TcpCutProxy proxy(port, 3000);
    ASSERT_GT(proxy.getPort(), 0);
    storescu(proxy.getPort(), file, "cut.log");
    EXPECT_EQ(proxy.getCutCount(), 1);
    EXPECT_EQ(storescu(port, instanceFile(files, "after.dcm", "1.2.3.99"), "after.log"), 0) << lastLog;
    ASSERT_TRUE(testing_support::eventually([] { return MessageCollector::count(3) == 1; }, "the next peer is served"));
    EXPECT_STREQ(MessageCollector::records()[0].sopInstanceUID, "1.2.3.99") << "only the whole instance is reported";
    EXPECT_EQ(storedFiles().size(), 1u);
    EXPECT_EQ(filesBelow(root.path() + "/.incoming").size(), 0u) << "the partial file is gone";
}

TEST_F(dcmServerHostileTest, garbageAndSilenceHoldNothingUp)
{
    const int garbage = connectTo(port);
    ASSERT_GE(garbage, 0);
    const std::string noise = "GET / HTTP/1.1\r\nHost: x\r\n\r\n" + std::string(3000, '\x07');
    EXPECT_GT(::send(garbage, noise.data(), noise.size(), MSG_NOSIGNAL), 0);
    const int halfPdu = connectTo(port);
    ASSERT_GE(halfPdu, 0);
    const char header[] = {0x01, 0x00, 0x00, 0x00, 0x10, 0x00}; // A-ASSOCIATE-RQ of 4096 bytes, none sent
    EXPECT_GT(::send(halfPdu, header, sizeof(header), MSG_NOSIGNAL), 0);
    const int silent = connectTo(port);
    ASSERT_GE(silent, 0);

    EXPECT_EQ(storescu(port, instanceFile(files, "served.dcm", "1.2.3.100"), "served.log"), 0) << lastLog;
    EXPECT_TRUE(testing_support::eventually([] { return MessageCollector::count(3) == 1; }, "a real peer is served"));
    EXPECT_EQ(storedFiles().size(), 1u);

    const int stillSilent = connectTo(port);
    ASSERT_GE(stillSilent, 0);
    const auto before = std::chrono::steady_clock::now();
    server.StopDicomServer();
    const auto stopSeconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - before).count();
    EXPECT_LE(stopSeconds, quickTimeouts().acseSeconds + 1) << "a silent peer holds the stop no longer than the ACSE wait";
    EXPECT_EQ(MessageCollector::all().size(), 1u) << "garbage and silence report nothing";
    for (int fd : {garbage, halfPdu, silent, stillSilent})
        ::close(fd);
}

TEST_F(dcmServerHostileTest, halfARequestIsDroppedAfterTheAcseWait)
{
    // DCMTK reads the body of a request blocking: without a deadline of our
    // own, the peer would hold an acceptor for the whole socket timeout.
    server.StopDicomServer();
    dcmSDK::dcmNetworkTimeouts timeouts = quickTimeouts();
    timeouts.acseSeconds = 1;
    timeouts.socketSeconds = 120;
    server.setTimeouts(timeouts);
    ASSERT_TRUE(server.BeginDicomServer());
    const int halfPdu = connectTo(server.getListeningPort());
    ASSERT_GE(halfPdu, 0);
    const char header[] = {0x01, 0x00, 0x00, 0x00, 0x10, 0x00}; // A-ASSOCIATE-RQ of 4096 bytes, none sent
    EXPECT_GT(::send(halfPdu, header, sizeof(header), MSG_NOSIGNAL), 0);
    const auto closedByServer = [halfPdu] {
        char buffer[256];
        const ssize_t got = ::recv(halfPdu, buffer, sizeof(buffer), MSG_DONTWAIT);
        return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    };
    EXPECT_TRUE(testing_support::eventually(closedByServer, "the server drops the half request", 30000));
    ::close(halfPdu);
}

TEST_F(dcmServerHostileTest, unwritableStoreAnswersFailure)
{
    server.StopDicomServer();
    std::filesystem::remove_all(root.path() + "/.incoming");
    writeFile(root.path() + "/.incoming", "a plain file where the temporary folder belongs");
    ASSERT_TRUE(server.BeginDicomServer());
    port = server.getListeningPort();
    storescu(port, instanceFile(files, "refused.dcm", "1.2.3.101"), "refused.log");
    EXPECT_NE(lastLog.find("Refused: OutOfResources"), std::string::npos) << lastLog;
    EXPECT_EQ(MessageCollector::count(3), 0u);
    EXPECT_TRUE(LogCollector::contains("cannot write")) << "the server logs what failed";
}

// Every crafted file, sent as it is by a writer that parses nothing, between
// good files on one association: each bad one is answered with a failure (or
// its context refused), none is stored, and the good ones arrive.
TEST_F(dcmServerHostileTest, craftedFilesSentRawAreRefusedTheGoodOnesStored)
{
    TempDir fixtures;
    ASSERT_EQ(run("/usr/bin/python3 " + testing_support::sourceDir() + "/tools/make_malformed_dicom.py " +
                  fixtures.path()),
              0);
    TempDir series;
    ASSERT_TRUE(makeCtSeries(series.path(), 2, 16));
    const std::vector<std::string> good = filesBelow(series.path());
    ASSERT_EQ(good.size(), 2u);
    std::vector<std::string> files = {good[0]};
    const std::vector<std::string> bad = filesBelow(fixtures.path());
    files.insert(files.end(), bad.begin(), bad.end());
    files.push_back(good[1]);

    const std::vector<RawStoreScu::Outcome> outcomes = RawStoreScu::send(port, files);
    ASSERT_EQ(outcomes.size(), files.size());
    EXPECT_EQ(outcomes.front().status, 0) << outcomes.front().error;
    EXPECT_EQ(outcomes.back().status, 0) << outcomes.back().error << ": the association outlived the bad files";
    size_t answered = 0;
    for (size_t i = 1; i + 1 < files.size(); ++i) {
        EXPECT_NE(outcomes[i].status, 0) << files[i];
        if (outcomes[i].status > 0)
            ++answered;
        else
            EXPECT_NE(outcomes[i].error, "") << files[i];
    }
    EXPECT_GT(answered, 190u) << "most were sent and refused as unreadable, not turned away";
    ASSERT_TRUE(testing_support::eventually([] { return MessageCollector::count(3) == 2; }, "the good files' records"));
    EXPECT_EQ(storedFiles().size(), 2u);
    EXPECT_EQ(filesBelow(root.path() + "/.incoming").size(), 0u);
    for (const char* reason : {"nested deeper than 64 levels", "a TEM marker before its frame header",
                               "inside a sequence", "inflates to more than"})
        EXPECT_TRUE(LogCollector::contains(reason)) << reason;
}

namespace {

// An A-ASSOCIATE-RQ from its items (after the fixed fields).
std::string associateRequest(const std::string& items, uint32_t declared = 0)
{
    std::string body("\x00\x01\x00\x00", 4);
    body += std::string("GLENARCH        ") + "RAWSCU          " + std::string(32, '\0') + items;
    const uint32_t length = declared != 0 ? declared : uint32_t(body.size());
    std::string pdu("\x01\x00", 2);
    for (int shift = 24; shift >= 0; shift -= 8)
        pdu += char((length >> shift) & 0xFF);
    return pdu + body;
}

std::string item(char type, const std::string& content)
{
    return std::string(1, type) + '\0' + char(content.size() >> 8) + char(content.size() & 0xFF) + content;
}

const std::string kContext = item(0x10, "1.2.840.10008.3.1.1.1");
const std::string kPresentation =
    item(0x20, std::string("\x01\0\0\0", 4) + item(0x30, "1.2.840.10008.1.1") + item(0x40, "1.2.840.10008.1.2"));
const std::string kUserInfo = item(0x50, item(0x51, std::string("\0\0\x40\0", 4)) + item(0x52, "1.2.3.4"));

} // namespace

// Requests DCMTK's parser fails on (and leaks on) are closed before it
// reads them, each logged with what is wrong; a thousand of the worst keep
// the server serving.
TEST_F(dcmServerHostileTest, malformedAssociationRequestsAreClosedUnread)
{
    std::string worst("\x01\x00\xFF\xFF\xFF\xFF\xFF\xFF", 8);
    worst += std::string(261 - worst.size(), '\x41');
    const struct
    {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"length ff ff ff ff, version ff ff", worst, "an association request declaring 4294967295 bytes"},
        {"an item past the end", associateRequest(kContext + kPresentation + kUserInfo + std::string("\x50\0\x10\0", 4)),
         "item 50 declares 4096 bytes where 0 are left"},
        {"no abstract syntax", associateRequest(kContext + item(0x20, std::string("\x01\0\0\0", 4) +
                                                                         item(0x40, "1.2.840.10008.1.2")) + kUserInfo),
         "a presentation context with 0 abstract and 1 transfer syntaxes"},
        {"a UID of 65 bytes", associateRequest(item(0x10, std::string(65, '1')) + kPresentation + kUserInfo),
         "item 10 holds a UID of 65 bytes"},
        {"a maximum length of 2 bytes", associateRequest(kContext + kPresentation + item(0x50, item(0x51, std::string("\0\x40", 2)))),
         "user information sub-item 51 of 2 bytes does not hold its fields"},
        {"an unknown item", associateRequest(kContext + kPresentation + kUserInfo + item(0x60, "x")),
         "item 60 in an association request"},
        {"a length shorter than the fixed fields", associateRequest("", 20), "an association request of 20 bytes, too short for its fields"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCollector::clear();
        EXPECT_TRUE(RawStoreScu::writeAndWaitForClose(port, c.bytes)) << "the server closes it";
        EXPECT_TRUE(testing_support::eventually([&] { return LogCollector::contains(c.reason); }, c.reason))
            << ::testing::PrintToString(LogCollector::lines());
        EXPECT_TRUE(LogCollector::contains("DICOM association request from 127.0.0.1:"));
    }

    // A sound request of more than 100 KB, within the size DCMTK takes, is answered.
    std::string many;
    for (int context = 1; context < 256; context += 2) {
        std::string syntaxes;
        for (int k = 0; k < 12; ++k)
            syntaxes += item(0x40, "1.2.840.10008.1.2." + std::string(40, '1') + "." + std::to_string(k));
        many += item(0x20, std::string(1, char(context)) + std::string(3, '\0') +
                               item(0x30, "1.2.840.10008.5.1.4.1.1.2") + syntaxes + item(0x40, "1.2.840.10008.1.2"));
    }
    const std::string large = associateRequest(kContext + many + kUserInfo);
    ASSERT_GT(large.size(), 100000u);
    EXPECT_EQ(RawStoreScu::writeAndReadReplyType(port, large), 0x02)
        << "an A-ASSOCIATE-AC: " << ::testing::PrintToString(LogCollector::lines());

    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(RawStoreScu::writeAndWaitForClose(port, worst)) << "request " << i;
    EXPECT_EQ(storescu(port, instanceFile(files, "after.dcm", "1.2.3.102"), "after.log"), 0) << lastLog;
    ASSERT_TRUE(testing_support::eventually([] { return MessageCollector::count(3) == 1; }, "a real peer is served"));
}

// The receiving end of DiskFullMidDatasetRefusesOnlyWhatDoesNotFit, inside
// the 20 MB tmpfs the parent mounted in this process's mount namespace.
TEST_F(dcmServerHostileTest, ChildReceivesIntoAFullDisk)
{
    const char* store = std::getenv(kChildStoreVariable);
    const char* series = std::getenv(kChildSeriesVariable);
    if (store == nullptr || series == nullptr)
        GTEST_SKIP() << "runs only as the child of DiskFullMidDatasetRefusesOnlyWhatDoesNotFit";
    server.StopDicomServer();
    server.setRoot(store);
    ASSERT_TRUE(server.BeginDicomServer());
    Peer sender({"storescu", "-v", "-nh", "+sd", "-aec", "glenarch", "127.0.0.1", std::to_string(server.getListeningPort()),
                 series},
                files.file("full.log"));
    EXPECT_EQ(sender.finish(), 0);
    const std::string log = sender.log();
    std::vector<std::string> kept;
    for (const std::string& file : filesBelow(store))
        if (file.find("/.incoming/") == std::string::npos)
            kept.push_back(file);
    const size_t refused = countOf(log, "Refused: OutOfResources");
    const size_t stored = kept.size();
    EXPECT_GT(stored, 0u) << log;
    EXPECT_GT(refused, 0u) << "the disk is smaller than the series: " << log;
    EXPECT_EQ(stored + refused, size_t(kFullDiskSlices)) << "each instance stored or refused, none lost: " << log;
    EXPECT_EQ(countOf(log, "Releasing Association"), 1u) << "one association, released by the sender: " << log;
    EXPECT_EQ(log.find("Abort"), std::string::npos) << log;
    EXPECT_EQ(MessageCollector::count(3), stored) << "every stored instance reported, no refused one";
    EXPECT_TRUE(LogCollector::contains("No space left on device")) << "the system's reason is logged";
    EXPECT_EQ(filesBelow(std::string(store) + "/.incoming").size(), 0u) << "no partial file stays";
    for (const std::string& file : kept) {
        dcmSDK::dcmReadTag tags;
        EXPECT_TRUE(tags.setFile(file.c_str())) << file << " is whole";
    }
}

TEST_F(dcmServerHostileTest, DiskFullMidDatasetRefusesOnlyWhatDoesNotFit)
{
    TempDir series;
    ASSERT_TRUE(makeCtSeries(series.path(), kFullDiskSlices, 512));
    const std::string mount = files.path() + "/small";
    std::filesystem::create_directories(mount);
    const std::string mounted = files.path() + "/mounted";
    // The mark tells a place where no tmpfs can be mounted (no privilege, no
    // mount namespace) from a failing child.
    const std::string script = "mount --make-rprivate / && mount -t tmpfs -o size=20m tmpfs '" + mount +
                               "' && touch '" + mounted + "' && exec '" + selfPath() +
                               "' --gtest_filter=dcmServerHostileTest.ChildReceivesIntoAFullDisk";
    const pid_t child = testing_support::spawnChild(
        {"/usr/bin/unshare", "-m", "/bin/sh", "-c", script},
        {std::string(kChildStoreVariable) + "=" + mount + "/", std::string(kChildSeriesVariable) + "=" + series.path()},
        files.path() + "/child.log");
    ASSERT_GT(child, 0);
    const int code = testing_support::waitForChild(child, kChildWaitMs);
    if (!std::filesystem::exists(mounted))
        GTEST_SKIP() << "no tmpfs can be mounted here: " << testing_support::readWholeFile(files.path() + "/child.log");
    EXPECT_EQ(code, 0) << testing_support::readWholeFile(files.path() + "/child.log");
}

} // namespace
