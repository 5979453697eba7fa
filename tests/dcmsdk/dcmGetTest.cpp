// dcmGet from dcmqrscp and Orthanc: the instances getscu fetches arrive in the
// series' own folder with messages 9, 7..., 7 "0", 8, 10; an unknown series and
// an unreachable peer end with 7 "0" and 11; the task list with a second task
// waiting, its removal, and fields that hold "," or "@"; stop() during a
// retrieve is prompt and reports nothing after.
// test-labels: threads
#include "dcmNetTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace dcmtest;

namespace {

// Runs each test once per archive. Since get is declared after downloads and the collectors, it is
// destroyed while the folder and both collectors still exist.
class dcmGetTest : public ::testing::TestWithParam<ArchivePeer::Kind>
{
protected:
    // Runs once, after the tests of both archives, as they form one gtest suite.
    static void TearDownTestSuite() { ArchiveSuite::release(); }

    void SetUp() override
    {
        archive = ArchiveSuite::get(GetParam());
        // Stops a test whose archive is missing before its body runs, so the pointer needs no
        // further check.
        ASSERT_NE(archive, nullptr) << "the archive did not start or load";
        get.setTimeouts(quickTimeouts());
        port = std::to_string(archive->port);
    }

    // Queues one series into the downloads folder. The port is a parameter so that a test can aim
    // at a silent or closed one, while the address and title stay the same. The name and the fixed
    // "1" and "CT" come back in message 10 as "Alpha^One(1,CT)".
    void retrieve(const std::string& study, const std::string& series, const std::string& toPort,
                  const std::string& patient = "Alpha^One")
    {
        get.getSeriesByUID("127.0.0.1", toPort.c_str(), "", archive->aeTitle.c_str(), study.c_str(), series.c_str(),
                           downloads.path().c_str(), patient.c_str(), "1", "CT");
    }

    // The SOP instance UIDs of the files getscu fetches of one series.
    std::set<std::string> getscu(const std::string& study, const std::string& series)
    {
        TempDir out;
        run("getscu -S -aec " + archive->aeTitle + " -od " + out.path() +
            " -k QueryRetrieveLevel=SERIES -k StudyInstanceUID=" + study + " -k SeriesInstanceUID=" + series +
            " 127.0.0.1 " + port);
        // The UIDs are read before out goes out of scope.
        return sopUidsIn(out.path());
    }

    static std::set<std::string> sopUidsIn(const std::string& folder)
    {
        // Instances are compared by UID, so the file names chosen by getscu and dcmGet need not
        // agree.
        std::set<std::string> uids;
        for (const std::string& file : filesBelow(folder)) {
            dcmSDK::dcmReadTag tags;
            // Files below a folder named .incoming do not count as arrived, and a file that cannot
            // be read is left out, so either shows up as a missing UID.
            if (file.find("/.incoming/") == std::string::npos && tags.setFile(file.c_str()))
                uids.insert(tags.getTopLevelTag(0x0008, 0x0018));
        }
        return uids;
    }

    static bool lastProgressEnded() 
    {
        // With no message 7 yet the answer is false, and back() is never called on an empty list.
        const std::vector<std::string> progress = MessageCollector::texts(7);
        return !progress.empty() && progress.back().find("|0|") != std::string::npos;
    }

    ArchivePeer* archive = nullptr;
    TempDir downloads;
    MessageCollector messages;
    LogCollector log;
    dcmSDK::dcmGet get;
    std::string port;
};

TEST_P(dcmGetTest, seriesArrivesWithItsMessages)
{
    const std::string study = "1.2.826.0.1.1";
    const std::string series = "1.2.826.0.1.1.1";
    // getscu supplies the reference first; the check on its size keeps a failed run from passing
    // as an empty match.
    const std::set<std::string> expected = getscu(study, series);
    ASSERT_EQ(expected.size(), 2u);
    retrieve(study, series, port);
    // Waits for either ending, so a failed retrieve goes straight on to the checks below instead
    // of using up the timeout.
    ASSERT_TRUE(testing_support::eventually([] { return MessageCollector::count(10) + MessageCollector::count(11) == 1; },
                                            "the retrieve ends"));
    const std::string ids = MessageCollector::idSequence();
    EXPECT_EQ(ids.substr(0, 2), "9 ") << ids;
    // The last six characters are compared because the number of messages 7 before them is left
    // open: "9 7 7 8 10" would pass as well.
    EXPECT_EQ(ids.substr(ids.size() - 6), "7 8 10") << ids;
    EXPECT_EQ(MessageCollector::texts(9), std::vector<std::string>{series});
    // The 2 equals the number of instances getscu fetched.
    EXPECT_EQ(MessageCollector::texts(7).back(), series + "|0|2|0|0");
    const std::string folder = downloads.path() + "/" + series + "/";
    EXPECT_EQ(MessageCollector::texts(8), std::vector<std::string>{folder});
    EXPECT_EQ(MessageCollector::texts(10), std::vector<std::string>{"Alpha^One(1,CT)"});
    EXPECT_EQ(sopUidsIn(folder), expected) << "the instances getscu fetches";
    // Checked without waiting, so a finished task has to leave the list before its message 10 goes
    // out.
    EXPECT_EQ(get.getListSize(), 0);
}

TEST_P(dcmGetTest, unknownSeriesAndUnreachablePeerEndWithProgressZeroAnd11)
{
    // The study exists and only the series is unknown, so the archive is reached and the failure
    // comes from the query itself.
    retrieve("1.2.826.0.1.1", "9.9.9.9", port);
    ASSERT_TRUE(testing_support::eventually([] { return MessageCollector::count(11) == 1; }, "an unknown series fails"));
    EXPECT_TRUE(lastProgressEnded()) << MessageCollector::idSequence();
    EXPECT_EQ(MessageCollector::count(8), 0u);
    // Message 11 repeats the task's ten fields in the order they were passed; the empty third one
    // stays, as two commas in a row.
    EXPECT_EQ(MessageCollector::texts(11)[0],
              "127.0.0.1," + port + ",," + archive->aeTitle + ",1.2.826.0.1.1,9.9.9.9," + downloads.path() +
                  ",Alpha^One,1,CT");

    MessageCollector::clear();
    // This series can be fetched, so the closed port is the only cause of failure.
    retrieve("1.2.826.0.1.1", "1.2.826.0.1.1.1", std::to_string(freePort()));
    ASSERT_TRUE(testing_support::eventually([] { return MessageCollector::count(11) == 1; }, "a closed port fails"));
    // The full sequence is fixed here: with no connection there is just the one closing message 7.
    EXPECT_EQ(MessageCollector::idSequence(), "9 7 11");
    EXPECT_TRUE(lastProgressEnded());
}

TEST_P(dcmGetTest, taskListAndRemoval)
{
    SilentListener hung;
    // The first task waits on a peer that never answers; two more queue.
    retrieve("1.2.826.0.1.1", "1.2.826.0.1.1.1", std::to_string(hung.port()));
    // Message 9 marks the start of a task. Waiting for it makes sure the hung task is the running
    // one before the others queue behind it.
    ASSERT_TRUE(testing_support::eventually([] { return MessageCollector::count(9) == 1; }, "the first task runs"));
    retrieve("1.2.826.0.1.3", "1.2.826.0.1.3.1", port, "A,B@C");
    retrieve("1.2.826.0.1.3", "1.2.826.0.1.3.2", port);
    // The running task counts too: one running and two waiting.
    EXPECT_EQ(get.getListSize(), 3);
    const std::string list = get.getList();
    std::vector<std::string> tasks;
    for (size_t start = 0, at; start <= list.size(); start = at + 1) {
        at = list.find('@', start);
        tasks.push_back(list.substr(start, at == std::string::npos ? std::string::npos : at - start));
        // Without this break the loop would never end: npos + 1 wraps to 0 and the split would
        // start over.
        if (at == std::string::npos)
            break;
    }
    ASSERT_EQ(tasks.size(), 3u) << list;
    for (const std::string& task : tasks)
        EXPECT_EQ(std::count(task.begin(), task.end(), ','), 9) << "ten fields: " << task;
    // The name was passed as "A,B@C". Left as it was, its "@" would split the list into four parts
    // and its comma would add an eleventh field.
    EXPECT_NE(tasks[1].find(",A_B_C,"), std::string::npos) << tasks[1];

    get.removeTask("1.2.826.0.1.3.1");
    EXPECT_EQ(get.getListSize(), 2) << "the waiting task is gone";
    // The comma closes the UID, so a longer one such as 1.2.826.0.1.3.10 would not match.
    EXPECT_EQ(get.getList().find("1.2.826.0.1.3.1,"), std::string::npos);
    // This is the running task; ending it frees the queue for the last one.
    get.removeTask("1.2.826.0.1.1.1");
    ASSERT_TRUE(testing_support::eventually([] { return MessageCollector::count(10) == 1; },
                                            "the remaining task runs once the hung one is removed"));
    // The series removed while waiting never started, so it has no message 9.
    EXPECT_EQ(MessageCollector::texts(9), (std::vector<std::string>{"1.2.826.0.1.1.1", "1.2.826.0.1.3.2"}));
    EXPECT_EQ(MessageCollector::count(11), 0u) << "the removed task ends silently";
    EXPECT_EQ(get.getListSize(), 0);
}

TEST_P(dcmGetTest, stopIsPromptAndFinal)
{
    SilentListener hung;
    retrieve("1.2.826.0.1.1", "1.2.826.0.1.1.1", std::to_string(hung.port()));
    // Waits behind the hung task on an archive that would answer, so it would report if stop() let
    // the queue go on.
    retrieve("1.2.826.0.1.3", "1.2.826.0.1.3.1", port);
    ASSERT_TRUE(testing_support::eventually([] { return MessageCollector::count(9) == 1; }, "the first task starts"));
    const auto before = std::chrono::steady_clock::now();
    get.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    const size_t reported = MessageCollector::all().size();
    // A retrieve asked for after stop() must neither report nor enter the list, although the
    // archive is up.
    retrieve("1.2.826.0.1.3", "1.2.826.0.1.3.2", port);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(MessageCollector::all().size(), reported) << "nothing after the stop";
    EXPECT_EQ(get.getListSize(), 0);
}

INSTANTIATE_TEST_SUITE_P(Archives, dcmGetTest,
                         ::testing::Values(ArchivePeer::Kind::dcmqrscp, ArchivePeer::Kind::orthanc),
                         [](const ::testing::TestParamInfo<ArchivePeer::Kind>& info) {
                             // Names must be unique within the suite, so a third archive kind
                             // needs a branch here.
                             return info.param == ArchivePeer::Kind::dcmqrscp ? "dcmqrscp" : "orthanc";
                         });

} // namespace
