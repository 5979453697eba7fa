// dcmSender: a series folder (thumbnails and text skipped), one file,
// JPEG-LS sent decompressed to a peer that takes only uncompressed data and
// as it is to one that takes JPEG-LS; 130 storage classes, which need two
// associations, all arrive at our server; every failure ends with exactly one
// message 2, its reason in plain words, and isSending false; a title written
// before the address is called; a send while busy is refused; stop() during
// a long send ends it at once with nothing reported after.
// test-labels: threads
#include "dcmNetTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace dcmtest;

namespace {

// Drives one dcmSender against real peers and checks the messages, log lines and received files
// that result. Most tests go through sendAndWait, which clears the collected messages, starts a
// task, polls isSending until it ends and boils the final messages down to a short string. The
// message and log collectors are read through static calls, so what they hold is shared by
// everything in the process, including a server running beside the sender. The test of stop()
// calls send itself, because it has to act while the task is still running.
class dcmSenderTest : public ::testing::Test
{
protected:
    void SetUp() override { sender.setTimeouts(quickTimeouts()); }

    // Sends and waits for the task's final message; the ids of all final
    // messages. A failure's reason goes to lastReason.
    std::string sendAndWait(unsigned taskId, const std::string& path, int port, const std::string& ip = "127.0.0.1")
    {
        MessageCollector::clear();
        lastReason.clear();
        sender.setIP(ip.c_str(), std::to_string(port).c_str());
        sender.send(taskId, path.c_str());
        EXPECT_TRUE(testing_support::eventually([this] { return !sender.isSending(); }, "the task ends", 30000));
        // Left without its closing brace so that it fits both final messages: task 7 gives
        // {"taskID":7, which is followed by } on success and by the reason on failure.
        const std::string idText = "{\"taskID\":" + std::to_string(taskId);
        std::string finals;
        for (const auto& message : MessageCollector::all())
            if (message.id == 1) {
                EXPECT_EQ(message.text, idText + "}");
                finals += "1";
            } else if (message.id == 2) {
                const std::string reasonKey = ",\"reason\":\"";
                // rfind with position 0 can match only at the start, so this is a prefix test.
                EXPECT_EQ(message.text.rfind(idText + reasonKey, 0), 0u) << message.text;
                const size_t start = idText.size() + reasonKey.size();
                // The two characters taken off are the closing quote and brace. A text of exactly
                // start + 2 characters has an empty reason; the guard then leaves lastReason empty
                // for the check below to report, and keeps the subtraction from wrapping around on
                // a shorter text.
                if (message.text.size() > start + 2)
                    lastReason = message.text.substr(start, message.text.size() - start - 2);
                EXPECT_FALSE(lastReason.empty()) << message.text;
                finals += "2";
            }
        // One digit per final message, so comparing with "1" or "2" also proves there was exactly
        // one: none gives an empty string, two give "12" or the like.
        return finals;
    }

    std::string lastReason;

    MessageCollector messages;
    LogCollector log;
    // Declared after the collectors, so it is destroyed before them and they outlive whatever it
    // does while shutting down.
    dcmSDK::dcmSender sender;
};

TEST_F(dcmSenderTest, seriesFolderSkipsThumbnailsAndText)
{
    StorescpPeer peer;
    ASSERT_TRUE(peer.ready);
    TempDir series;
    // The images go one level down and the files to be skipped stay at the top, so the send has to
    // descend into subfolders to find anything.
    ASSERT_TRUE(makeCtSeries(series.file("sub"), 5, 16));
    writeFile(series.file("thrumb0"), "\x89PNG\r\n\x1a\n not really a picture");
    writeFile(series.file("notes.txt"), "a note beside the images");
    LogCollector log;
    LogCollector::clear();
    EXPECT_EQ(sendAndWait(7, series.path(), peer.port), "1");
    for (const std::string& line : LogCollector::lines()) {
        EXPECT_EQ(line.find("thrumb0"), std::string::npos) << "the list's thumbnail is no file of the send: " << line;
    }
    EXPECT_TRUE(LogCollector::contains("notes.txt")) << "other files are still looked at and skipped";
    EXPECT_EQ(peer.received().size(), 5u);
    const std::vector<std::string> progress = MessageCollector::texts(0);
    ASSERT_EQ(progress.size(), 5u) << "one progress message per instance";
    // One of five instances done is 20 percent, written with two decimals; the fifth gives 100.00.
    EXPECT_EQ(progress[0], "{\"taskID\":7,\"value\":20.00}");
    EXPECT_EQ(progress[4], "{\"taskID\":7,\"value\":100.00}");
    EXPECT_EQ(MessageCollector::idSequence(), "0 0 0 0 0 1");

    EXPECT_EQ(sendAndWait(8, filesBelow(series.file("sub"))[0], peer.port), "1") << "one file";
}

// Files that would crash or hang the toolkit when read (or decoded) to be
// sent are skipped as unreadable; the rest of the folder goes.
TEST_F(dcmSenderTest, filesTheToolkitCannotReadSafelyAreSkipped)
{
    StorescpPeer peer;
    ASSERT_TRUE(peer.ready);
    TempDir fixtures;
    ASSERT_EQ(run("/usr/bin/python3 " + testing_support::sourceDir() + "/tools/make_malformed_dicom.py " +
                  fixtures.path()),
              0);
    TempDir series;
    ASSERT_TRUE(makeCtSeries(series.file("sub"), 2, 16));
    // Every crafted file, one JPEG for each reserved marker among them.
    const std::vector<std::string> crafted = filesBelow(fixtures.path());
    for (const std::string& file : crafted) {
        // The copies lie flat in one folder under their bare names. copy_file throws when the
        // target exists, so the crafted files need distinct names.
        std::filesystem::copy_file(file, series.file(std::filesystem::path(file).filename().string()));
    }
    // Skipped files do not turn the task into a failure: it still ends with message 1.
    EXPECT_EQ(sendAndWait(9, series.path(), peer.port), "1");
    EXPECT_EQ(peer.received().size(), 2u);
    for (const std::string& file : crafted) {
        const std::string name = std::filesystem::path(file).filename().string();
        EXPECT_TRUE(LogCollector::contains(series.file(name) + ": this file is unreadable")) << name;
    }
}

TEST_F(dcmSenderTest, jpegLsGoesDecompressedOrAsItIs)
{
    const std::string file = pydicomFile("MR_small_jpeg_ls_lossless.dcm");
    DCMTEST_REQUIRE_FILE(file);
    StorescpPeer plain;
    // The option makes storescp prefer JPEG-LS lossless; the peer above runs without it.
    StorescpPeer jls({"+xt"});
    ASSERT_TRUE(plain.ready && jls.ready);
    EXPECT_EQ(sendAndWait(1, file, plain.port), "1");
    EXPECT_EQ(sendAndWait(2, file, jls.port), "1");
    ASSERT_EQ(plain.received().size(), 1u);
    ASSERT_EQ(jls.received().size(), 1u);
    dcmSDK::dcmReadTag tags;
    ASSERT_TRUE(tags.setFile(plain.received()[0].c_str()));
    // Tag (0002,0010) is the transfer syntax, and the UID compared here is JPEG-LS Lossless.
    EXPECT_NE(tags.getTopLevelTag(0x0002, 0x0010), "1.2.840.10008.1.2.4.80") << "decompressed for a plain peer";
    ASSERT_TRUE(tags.setFile(jls.received()[0].c_str()));
    EXPECT_EQ(tags.getTopLevelTag(0x0002, 0x0010), "1.2.840.10008.1.2.4.80") << "as it is for a JPEG-LS peer";
    const Pixels original = readPixels(file);
    // Without this, two failed reads could compare as equal.
    ASSERT_TRUE(original.ok);
    // The compression is lossless, so the decompressed copy must match the original byte for byte.
    EXPECT_EQ(readPixels(plain.received()[0]).bytes, original.bytes);
    EXPECT_EQ(readPixels(jls.received()[0]).bytes, original.bytes);
}

TEST_F(dcmSenderTest, moreClassesThanOneAssociationHoldsAllArrive)
{
    TempDir classes;
    ASSERT_EQ(run("/usr/bin/python3 " + testing_support::sourceDir() + "/tools/make_storage_classes.py " +
                  classes.path() + " 130"),
              0);
    LiveServer live;
    ASSERT_GT(live.port(), 0);
    // Presentation context ids are the odd numbers from 1 to 255, so one association holds at most
    // 128 and 130 classes cannot fit.
    EXPECT_EQ(sendAndWait(9, classes.path(), live.port()), "1");
    EXPECT_EQ(MessageCollector::count(0), 130u);
    EXPECT_EQ(MessageCollector::count(3), 130u) << "our server took every class, over two associations";
}

TEST_F(dcmSenderTest, everyFailureEndsWithOneMessage2)
{
    TempDir series;
    ASSERT_TRUE(makeCtSeries(series.path(), 2, 16));
    TempDir noDicom;
    writeFile(noDicom.file("thrumb0"), "\x89PNG\r\n\x1a\n");
    writeFile(noDicom.file("readme.txt"), "nothing to send");
    SilentListener hung;
    ArchivePeer rejecting(ArchivePeer::Kind::dcmqrscp); // refuses the called title "ANY-SCP"
    ASSERT_TRUE(rejecting.ready) << rejecting.log();

    // path and ip own their text because some are built from temporaries; what and reason point to
    // literals.
    struct Case
    {
        const char* what;
        std::string path;
        int port;
        std::string ip;
        const char* reason;
    } cases[] = {
        {"closed port", series.path(), freePort(), "127.0.0.1", "connection refused"},
        {"a peer that accepts and never answers", series.path(), hung.port(), "127.0.0.1",
         "the node did not answer in time"},
        {"a rejecting archive", series.path(), rejecting.port, "127.0.0.1",
         "the node refused the called title ANY-SCP"},
        {"a wrong title", series.path(), rejecting.port, "OTHER@127.0.0.1", "the node refused the called title OTHER"},
        {"a folder without DICOM", noDicom.path(), rejecting.port, "127.0.0.1", "nothing to send: no DICOM file"},
        {"a missing folder", series.file("missing"), rejecting.port, "127.0.0.1", "nothing to send: no DICOM file"},
        {"port 0", series.path(), 0, "127.0.0.1", "no valid address and port"},
    };
    unsigned taskId = 100;
    for (const Case& c : cases) {
        // Each case gets its own id, starting at 101, so a message left over from an earlier task
        // would fail the id check. The same sender serves all cases, which also shows that a
        // failure leaves it usable.
        EXPECT_EQ(sendAndWait(++taskId, c.path, c.port, c.ip), "2") << c.what;
        EXPECT_EQ(lastReason, c.reason) << c.what;
        EXPECT_FALSE(sender.isSending()) << c.what;
    }
}

TEST_F(dcmSenderTest, aTitleWrittenBeforeTheAddressIsCalled)
{
    TempDir series;
    ASSERT_TRUE(makeCtSeries(series.path(), 4, 16));
    ArchivePeer archive(ArchivePeer::Kind::dcmqrscp); // accepts only its own title
    ASSERT_TRUE(archive.ready) << archive.log();
    // The part before the @ is the called title; without one the sender calls ANY-SCP, as the
    // failure cases show.
    EXPECT_EQ(sendAndWait(20, series.path(), archive.port, "QRSCP@127.0.0.1"), "1") << lastReason;
    size_t stored = 0;
    for (const std::string& file : filesBelow(archive.dir.file("qrdb")))
        stored += std::filesystem::path(file).filename() != "index.dat";
    EXPECT_EQ(stored, 4u) << "the series arrives whole";
}

TEST_F(dcmSenderTest, sendWhileBusyIsRefusedAndStopEndsALongSend)
{
    TempDir series;
    // Enough instances that the task is still running when the second send and the stop come.
    ASSERT_TRUE(makeCtSeries(series.path(), 500, 16));
    StorescpPeer peer;
    ASSERT_TRUE(peer.ready);
    sender.setIP("127.0.0.1", std::to_string(peer.port).c_str());
    sender.send(1, series.path().c_str());
    EXPECT_TRUE(sender.isSending());
    sender.send(2, series.path().c_str());
    // Read without waiting, so the refusal has to be reported before send returns. Comparing the
    // whole list also shows that task 1 has not failed.
    EXPECT_EQ(MessageCollector::texts(2), std::vector<std::string>{"{\"taskID\":2,\"reason\":\"another send is running\"}"})
        << "the busy sender refuses task 2";
    // Makes the stop land in the middle of the transfer rather than before the first instance.
    ASSERT_TRUE(testing_support::eventually([] { return MessageCollector::count(0) >= 20; }, "the send is under way"));
    const auto before = std::chrono::steady_clock::now();
    sender.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2)) << "the stop is prompt";
    const size_t reported = MessageCollector::all().size();
    // Gives a late message from a worker time to show up before the count is compared again.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(MessageCollector::all().size(), reported) << "nothing after the stop";
    // A stopped task gets no final message, and fewer than 500 progress messages prove that it was
    // cut short.
    EXPECT_EQ(MessageCollector::count(1), 0u);
    EXPECT_LT(MessageCollector::count(0), 500u);
    sender.send(3, series.path().c_str());
    // Unlike the busy refusal of task 2, this one adds no message 2 either.
    EXPECT_EQ(MessageCollector::all().size(), reported) << "a stopped sender takes no task";
}

} // namespace
