// dcmServer, receiving: instances arrive from DCMTK's storescu in every
// transfer syntax the library reads and are stored as sent, each reported
// once with the record the import would make; echo answered; many senders at
// once; more associations than the pool are refused, then served; the store's
// folders removed while it serves; a file that cannot be moved into place.
// test-labels: threads
#include "dcmNetTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

using namespace dcmtest;
using dcmSDK::dcmServer;

namespace {

class dcmServerReceiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The collector keeps the process's lines: an association an earlier
        // test cut may log its end after that test, which a test looking
        // for failures must not read as its own.
        LogCollector::clear();
        server.setPort("test-host", "0", "glenarch");
        server.setRoot(root.path().c_str());
        server.setTimeouts(quickTimeouts());
    }

    bool begin()
    {
        if (!server.BeginDicomServer())
            return false;
        port = std::to_string(server.getListeningPort());
        return server.getListeningPort() > 0;
    }

    int storescu(const std::vector<std::string>& files, const std::string& options = "")
    {
        std::string command = "storescu " + options + " -aet SENDER -aec ANY 127.0.0.1 " + port;
        for (const std::string& file : files)
            command += " " + file;
        return run(command);
    }

    std::string storedPath(const dcmSDK::DCM_MESSAGE& record) const
    {
        return root.path() + "/" + record.folder + record.fileName;
    }

    TempDir root;
    MessageCollector messages;
    LogCollector log;
    dcmServer server;
    std::string port;
};

std::string syntaxOf(const std::string& path)
{
    dcmSDK::dcmReadTag tags;
    return tags.setFile(path.c_str()) ? tags.getTopLevelTag(0x0002, 0x0010) : "<unreadable>";
}

TEST_F(dcmServerReceiveTest, everySyntaxIsStoredAsSentAndReportedOnce)
{
    // Each file with the storescu option that proposes its own syntax first,
    // as a modality sends what it has.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"MR_small.dcm", "-xe"},           {"MR_small_implicit.dcm", "-xi"},
        {"MR_small_bigendian.dcm", "-xb"}, {"image_dfl.dcm", "-xd"},
        {"SC_rgb_jpeg_dcmtk.dcm", "-xy"},  {"JPEG-lossy.dcm", "-xx"},
        {"SC_rgb_jpeg_gdcm.dcm", "-xs"},   {"MR_small_RLE.dcm", "-xr"},
        {"MR_small_jp2klossless.dcm", "-xv"}, {"JPEG2000.dcm", "-xw"},
        {"MR_small_jpeg_ls_lossless.dcm", "-xt"},
        {"waveform_ecg.dcm", "-xe"},       {"ExplVR_BigEnd.dcm", "-xb"},
    };
    std::vector<std::string> names;
    for (const auto& c : cases)
        names.push_back(c.first);
    for (const std::string& name : names)
        DCMTEST_REQUIRE_FILE(pydicomFile(name));
    ASSERT_TRUE(begin());
    for (const auto& [name, option] : cases) {
        SCOPED_TRACE(name);
        MessageCollector::clear();
        const std::string original = pydicomFile(name);
        EXPECT_EQ(storescu({original}, option + " -R"), 0);
        ASSERT_TRUE(testing_support::eventually([] { return MessageCollector::count(3) >= 1; }, "message 3 for " + name));
        const std::vector<dcmSDK::DCM_MESSAGE> records = MessageCollector::records();
        ASSERT_EQ(records.size(), 1u);
        dcmSDK::dcmReadTag tags;
        ASSERT_TRUE(tags.setFile(original.c_str()));
        dcmSDK::DCM_MESSAGE expected;
        ASSERT_TRUE(dcmServer::makeStoreRecord(tags, "", expected));
        EXPECT_EQ(std::memcmp(&expected, &records[0], sizeof(expected)), 0)
            << "the record equals the import's for " << expected.folder << expected.fileName << " vs "
            << records[0].folder << records[0].fileName;
        const std::string stored = storedPath(records[0]);
        EXPECT_EQ(syntaxOf(stored), syntaxOf(original)) << "stored as received, never recompressed";
        const Pixels sent = readPixels(original);
        const Pixels kept = readPixels(stored);
        EXPECT_EQ(sent.ok, kept.ok);
        EXPECT_EQ(sent.bytes, kept.bytes) << "pixel data kept";
    }
    EXPECT_EQ(filesBelow(root.path() + "/.incoming").size(), 0u) << "no temporary file left";
}

TEST_F(dcmServerReceiveTest, echoIsAnsweredForAnyTitles)
{
    ASSERT_TRUE(begin());
    EXPECT_EQ(run("echoscu -aet ANYONE -aec WHATEVER 127.0.0.1 " + port), 0);
    EXPECT_EQ(run("echoscu 127.0.0.1 " + port), 0);
    EXPECT_EQ(MessageCollector::all().size(), 0u) << "an echo reports nothing";
}

TEST_F(dcmServerReceiveTest, manySendersAtOnceEveryFileEachMessageOnce)
{
    constexpr int senders = 8;
    constexpr int filesEach = 50;
    TempDir series;
    std::string make;
    for (int i = 0; i < senders; ++i)
        make += "/usr/bin/python3 " + testing_support::sourceDir() + "/tools/make_ct_series.py " + series.file(std::to_string(i)) +
                " " + std::to_string(filesEach) + " 16 Sender^" + std::to_string(i) + " ID" + std::to_string(i) + " & ";
    ASSERT_EQ(run(make + "wait"), 0);
    ASSERT_TRUE(begin());
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < senders; ++i)
        peers.push_back(std::make_unique<Peer>(
            std::vector<std::string>{"storescu", "+sd", "-aec", "ANY", "127.0.0.1", port, series.file(std::to_string(i))},
            series.file("storescu" + std::to_string(i) + ".log")));
    for (auto& peer : peers)
        EXPECT_EQ(peer->finish(), 0) << peer->log();
    ASSERT_TRUE(testing_support::eventually([] { return MessageCollector::count(3) >= senders * filesEach; },
                                            "a message 3 for each of the 400 files"));
    const std::vector<dcmSDK::DCM_MESSAGE> records = MessageCollector::records();
    std::set<std::string> instances;
    for (const dcmSDK::DCM_MESSAGE& record : records)
        instances.insert(record.sopInstanceUID);
    EXPECT_EQ(records.size(), size_t(senders * filesEach));
    EXPECT_EQ(instances.size(), size_t(senders * filesEach)) << "each instance reported once";
    size_t stored = 0;
    for (const std::string& file : filesBelow(root.path()))
        stored += file.find("/.incoming/") == std::string::npos ? 1 : 0;
    EXPECT_EQ(stored, size_t(senders * filesEach));
}

TEST_F(dcmServerReceiveTest, associationsPastThePoolAreRefusedThenServed)
{
    server.setPoolSize(2);
    ASSERT_TRUE(begin());
    TempDir logs;
    // Two long runs of echoes hold both places of the pool.
    Peer first({"echoscu", "-v", "--repeat", "100000000", "127.0.0.1", port}, logs.file("first.log"));
    ASSERT_TRUE(testing_support::eventually([&] { return first.log().find("Association Accepted") != std::string::npos; },
                                            "the first run is accepted"));
    Peer second({"echoscu", "-v", "--repeat", "100000000", "127.0.0.1", port}, logs.file("second.log"));
    ASSERT_TRUE(testing_support::eventually([&] { return second.log().find("Association Accepted") != std::string::npos; },
                                            "the second run is accepted"));
    EXPECT_NE(run("echoscu 127.0.0.1 " + port), 0) << "the pool is full";
    // A run's worker that ended between two echoes may not be reaped yet, so
    // the count can read more than 2; what matters is the refusal at a pool of 2.
    EXPECT_TRUE(testing_support::eventually([] { return LogCollector::contains("of 2 associations busy"); },
                                            "the refusal is logged"));
    first.stop();
    second.stop();
    EXPECT_TRUE(testing_support::eventually([this] { return run("echoscu 127.0.0.1 " + port) == 0; },
                                            "an echo is served once the pool has room"));
}

TEST_F(dcmServerReceiveTest, portInUseFailsAndStopIsFinal)
{
    ASSERT_TRUE(begin());
    dcmServer second;
    second.setPort("test-host", port.c_str(), "glenarch");
    second.setRoot(root.path().c_str());
    EXPECT_FALSE(second.BeginDicomServer()) << "the port is taken";
    EXPECT_TRUE(LogCollector::contains("cannot listen")) << "the failure is logged";
    EXPECT_EQ(second.getListeningPort(), 0);
    server.StopDicomServer();
    EXPECT_FALSE(server.isRunning());
    EXPECT_NE(run("echoscu -to 2 127.0.0.1 " + port), 0) << "nobody listens after the stop";
    dcmServer noRoot;
    noRoot.setPort("h", "0", "glenarch");
    EXPECT_FALSE(noRoot.BeginDicomServer());
}

} // namespace

// The temporary folder and the series folder are made when a file finds them
// missing, not for every file: removed between two sends (as a delete or a
// user does), they come back with the next instance.
TEST_F(dcmServerReceiveTest, foldersRemovedWhileServingAreMadeAgain)
{
    DCMTEST_REQUIRE_FILE(pydicomFile("CT_small.dcm"));
    DCMTEST_REQUIRE_FILE(pydicomFile("MR_small.dcm"));
    ASSERT_TRUE(begin());
    const struct
    {
        const char* name;
        std::string removed; // relative to the root, after the first send
    } cases[] = {
        {"the temporary folder", ".incoming"},
        {"the series folder", ""}, // the first record's own folder
        {"the patient folder", "*"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        MessageCollector::clear();
        ASSERT_EQ(storescu({pydicomFile("CT_small.dcm")}), 0);
        ASSERT_TRUE(testing_support::eventually([] { return MessageCollector::count(3) >= 1; }, "the first record"));
        const dcmSDK::DCM_MESSAGE first = MessageCollector::records().at(0);
        std::string removed = test.removed;
        if (removed.empty())
            removed = first.folder;
        else if (removed == "*")
            removed = std::string(first.folder).substr(0, std::string(first.folder).find('/'));
        std::filesystem::remove_all(root.path() + "/" + removed);
        ASSERT_FALSE(std::filesystem::exists(root.path() + "/" + removed));

        EXPECT_EQ(storescu({pydicomFile("CT_small.dcm"), pydicomFile("MR_small.dcm")}), 0);
        ASSERT_TRUE(testing_support::eventually([] { return MessageCollector::count(3) >= 3; }, "both later records"));
        for (const dcmSDK::DCM_MESSAGE& record : MessageCollector::records())
            EXPECT_TRUE(std::filesystem::is_regular_file(storedPath(record))) << storedPath(record);
    }
    EXPECT_EQ(filesBelow(root.path() + "/.incoming").size(), 0u) << "no temporary file left";
    EXPECT_FALSE(LogCollector::contains("failed")) << "an instance was turned away";
}

// A file that cannot be moved into its series folder (a plain file stands
// where the patient folder goes) is answered with a failure and removed,
// though its write to disk was already begun; the association goes on and
// the next instance is stored.
TEST_F(dcmServerReceiveTest, aFileThatCannotBeMovedIsRemovedAndTheNextIsStored)
{
    DCMTEST_REQUIRE_FILE(pydicomFile("CT_small.dcm"));
    DCMTEST_REQUIRE_FILE(pydicomFile("MR_small.dcm"));
    ASSERT_TRUE(begin());
    ASSERT_EQ(storescu({pydicomFile("CT_small.dcm")}), 0);
    ASSERT_TRUE(testing_support::eventually([] { return MessageCollector::count(3) >= 1; }, "the first record"));
    const std::string folder = MessageCollector::records().at(0).folder;
    const std::string patient = root.path() + "/" + folder.substr(0, folder.find('/'));
    std::filesystem::remove_all(patient);
    ASSERT_TRUE(testing_support::writeFile(patient, "in the way"));
    MessageCollector::clear();

    // -nh: the sender goes on past the refused instance on the same association.
    storescu({pydicomFile("CT_small.dcm"), pydicomFile("MR_small.dcm")}, "-nh");
    ASSERT_TRUE(testing_support::eventually([] { return MessageCollector::count(3) >= 1; }, "the second file's record"));
    const std::vector<dcmSDK::DCM_MESSAGE> records = MessageCollector::records();
    ASSERT_EQ(records.size(), 1u) << "only the file that could be moved is reported";
    EXPECT_EQ(std::string(records[0].modality), "MR");
    EXPECT_TRUE(std::filesystem::is_regular_file(storedPath(records[0])));
    EXPECT_TRUE(LogCollector::contains("moving")) << "the failed move is logged with its paths";
    EXPECT_EQ(testing_support::readFile(patient), "in the way");
    EXPECT_EQ(filesBelow(root.path() + "/.incoming").size(), 0u) << "no temporary file left";
}
