// dcmFind on dcmqrscp (which checks its called title) and on Orthanc, both
// holding 2 patients, 3 studies and 5 series: the studies and series findscu
// finds, each answer printed whole with an empty element as DCMTK prints it;
// a wrong called title or a closed port is one message 6.
// test-labels: threads
#include "dcmNetTestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

using namespace dcmtest;

namespace {

// Gathers the values of one UI element from printed answers. The tag goes into the pattern as it
// stands, so callers write its hex digits in lower case, as DCMTK prints them: "0020,000d" picks
// 1.2.3 out of "(0020,000d) UI [1.2.3]".
std::set<std::string> uidsIn(const std::vector<std::string>& texts, const std::string& tag)
{
    std::set<std::string> uids;
    // Digits and dots must stand between the brackets, so an element printed as "(no value
    // available)" adds nothing to the set.
    const std::regex value("\\(" + tag + "\\) UI \\[([0-9.]+)\\]");
    for (const std::string& text : texts)
        for (auto it = std::sregex_iterator(text.begin(), text.end(), value); it != std::sregex_iterator(); ++it)
            uids.insert((*it)[1]);
    return uids;
}

// Runs each test once per archive. The members' order matters: find is declared after both
// collectors and so is destroyed before them.
class dcmFindTest : public ::testing::TestWithParam<ArchivePeer::Kind>
{
protected:
    // Both parameters belong to one gtest suite, so this runs once, after the tests of both
    // archives.
    static void TearDownTestSuite() { ArchiveSuite::release(); }

    void SetUp() override
    {
        archive = ArchiveSuite::get(GetParam());
        // A fatal failure in SetUp makes gtest skip the test body, so the tests may use archive
        // without a null check.
        ASSERT_NE(archive, nullptr) << "the archive did not start or load";
        find.setTimeouts(quickTimeouts());
        port = std::to_string(archive->port);
    }

    // What findscu answers for the same query: the values of one UID element.
    std::set<std::string> findscu(const std::string& keys, unsigned short element)
    {
        TempDir out;
        // The exit status is not looked at: a failed query leaves no files and gives an empty set,
        // which the callers' size checks catch.
        run("findscu -S -aec " + archive->aeTitle + " -od " + out.path() + " -X " + keys + " 127.0.0.1 " + port);
        std::set<std::string> uids;
        for (const std::string& file : filesBelow(out.path())) {
            dcmSDK::dcmReadTag tags;
            if (tags.setFile(file.c_str()))
                uids.insert(tags.getTopLevelTag(0x0020, element));
        }
        return uids;
    }

    // Borrowed from ArchiveSuite; the fixture never deletes it.
    ArchivePeer* archive = nullptr;
    MessageCollector messages;
    LogCollector log;
    dcmSDK::dcmFind find;
    std::string port;
};

TEST_P(dcmFindTest, studiesAndSeriesAsFindscuFindsThem)
{
    // The answers arrive as messages 5 while findscu puts the same question to the same archive.
    find.findPatientByName("127.0.0.1", port.c_str(), "", archive->aeTitle.c_str(), "*");
    const std::set<std::string> studies =
        findscu("-k QueryRetrieveLevel=STUDY -k PatientName=* -k StudyInstanceUID", 0x000D);
    // Fixes the size of the reference set, so two empty sets cannot pass as equal below.
    ASSERT_EQ(studies.size(), 3u);
    ASSERT_TRUE(testing_support::eventually([] { return MessageCollector::count(5) == 3; }, "three study answers"));
    const std::vector<std::string> answers = MessageCollector::texts(5);
    // Compared as sets, because the order of the answers does not matter.
    EXPECT_EQ(uidsIn(answers, "0020,000d"), studies);
    size_t withoutInstitution = 0;
    for (const std::string& answer : answers) {
        EXPECT_EQ(answer.find("(0008,0060)"), std::string::npos) << "a study answer holds no modality";
        EXPECT_NE(answer.find("(0010,0010) PN ["), std::string::npos) << answer;
        if (answer.find("(0008,0080) LO (no value available)") != std::string::npos)
            ++withoutInstitution;
    }
    // dcmqrscp does not serve InstitutionName at all; Orthanc does.
    if (GetParam() == ArchivePeer::Kind::orthanc) {
        EXPECT_EQ(withoutInstitution, 1u) << "the study without InstitutionName shows the empty element";
    }

    // The three study answers must go first, or two series answers would already bring the count
    // to five.
    MessageCollector::clear();
    // One query per study; the five answers awaited are the total over the three studies.
    for (const std::string& study : studies)
        find.findStudyByUID("127.0.0.1", port.c_str(), "glenarch", archive->aeTitle.c_str(), study.c_str());
    ASSERT_TRUE(testing_support::eventually([] { return MessageCollector::count(5) == 5; }, "five series answers"));
    std::set<std::string> series;
    for (const std::string& study : studies) {
        const std::set<std::string> found = findscu(
            "-k QueryRetrieveLevel=SERIES -k StudyInstanceUID=" + study + " -k SeriesInstanceUID", 0x000E);
        // findscu is also asked study by study, and its results are joined before the comparison.
        series.insert(found.begin(), found.end());
    }
    EXPECT_EQ(series.size(), 5u);
    EXPECT_EQ(uidsIn(MessageCollector::texts(5), "0020,000e"), series);
    for (const std::string& answer : MessageCollector::texts(5))
        EXPECT_NE(answer.find("(0008,0060) CS ["), std::string::npos) << "a series answer holds its modality";
    // Covers the series queries only, since the collector was cleared before them.
    EXPECT_EQ(MessageCollector::count(6), 0u);
}

TEST_P(dcmFindTest, failuresAreOneMessage6Each)
{
    // The refusals need an archive that checks its called title, so Orthanc skips to the closed
    // port.
    if (GetParam() == ArchivePeer::Kind::dcmqrscp) {
        find.findPatientByName("127.0.0.1", port.c_str(), "", "WRONG", "*");
        ASSERT_TRUE(testing_support::eventually([] { return MessageCollector::count(6) == 1; }, "a wrong called AE fails"));
        EXPECT_NE(MessageCollector::texts(6)[0].find("WRONG@127.0.0.1"), std::string::npos) << MessageCollector::texts(6)[0];
        EXPECT_NE(MessageCollector::texts(6)[0].find("\"reason\":\"the node refused the called title WRONG\""),
                  std::string::npos)
            << MessageCollector::texts(6)[0];
        MessageCollector::clear();
        // The title before the "@" is accepted and the pattern matches no patient, so this query
        // should leave no message 6. The next one passes no title at all, is sent as ANY-SCP and
        // gives the single failure; the reason text tells which of the two failed.
        find.findPatientByName("QRSCP@127.0.0.1", port.c_str(), "", "", "*NoSuchName*");
        find.findPatientByName("127.0.0.1", port.c_str(), "", "", "*");
        ASSERT_TRUE(testing_support::eventually([] { return MessageCollector::count(6) == 1; }, "ANY-SCP fails"));
        EXPECT_NE(MessageCollector::texts(6)[0].find("the node refused the called title ANY-SCP"), std::string::npos)
            << "the title written with the address was called, the plain one was not: " << MessageCollector::texts(6)[0];
    }
    // Drops the ANY-SCP failure, so that the count of one below belongs to the closed port.
    MessageCollector::clear();
    find.findStudyByUID("127.0.0.1", std::to_string(freePort()).c_str(), "", "", "1.2.3");
    ASSERT_TRUE(testing_support::eventually([] { return MessageCollector::count(6) == 1; }, "a closed port fails"));
    EXPECT_NE(MessageCollector::texts(6)[0].find("\"reason\":\"connection refused\""), std::string::npos)
        << MessageCollector::texts(6)[0];
    // Leaves time for a second report of the same failure. The check after it counts messages of
    // every id, so a stray answer would fail it too.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(MessageCollector::all().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Archives, dcmFindTest,
                         ::testing::Values(ArchivePeer::Kind::dcmqrscp, ArchivePeer::Kind::orthanc),
                         [](const ::testing::TestParamInfo<ArchivePeer::Kind>& info) {
                             // The name ends the test's name, as in
                             // "failuresAreOneMessage6Each/orthanc". Every kind but dcmqrscp is
                             // called orthanc here, so a third kind needs its own name: gtest
                             // rejects duplicates.
                             return info.param == ArchivePeer::Kind::dcmqrscp ? "dcmqrscp" : "orthanc";
                         });

} // namespace
