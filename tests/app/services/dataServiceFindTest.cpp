// test-labels: threads
// Query answers from real archives (Orthanc and DCMTK's dcmqrscp) read into
// study and series records: an empty institution stays empty, a Latin-1 name
// arrives in UTF-8, dates are dotted, and records nobody hears are freed.
#include "DataServiceFixture.h"

#include "../../dcmsdk/dcmNetTestSupport.h"

#include "findSeriesRecord.h"
#include "findStudyRecord.h"

#include <map>

using dcmtest::ArchivePeer;
using dcmtest::ArchiveSuite;
using storetest::DataServiceFixture;
using storetest::NotificationLog;

namespace {

// Checks how C-FIND answers become study and series records, along two routes. The parameterized
// test queries a running archive through the service's finder, once for Orthanc and once for
// dcmqrscp; the other test feeds answer texts straight to the parser and the message callback. On
// both routes a record arrives as the object of a notification, and NotificationLog retains it, so
// the raw pointers used here stay valid only as long as that log. The log has to exist before the
// query, since it hears only what is delivered after it registers. This UID must equal the
// (0020,000d) value in latinFile.
constexpr const char* kLatinStudy = "1.2.826.0.1.9";

// One study of a patient whose name is written in ISO 8859-1.
std::string latinFile(const dcmtest::TempDir& dir)
{
    // ISO_IR 100 declares Latin-1, where the single byte FC is the u with umlaut; the C++ escape
    // ends there because the next letter, l, is no hex digit. The pixel data must fit the header:
    // 2 rows x 2 columns x 1 sample x 8 bits gives the four bytes 01 to 04.
    return dcmtest::dumpFile(dir, "latin.dcm",
                             "(0002,0010) UI =LittleEndianExplicit\n"
                             "(0008,0016) UI =SecondaryCaptureImageStorage\n"
                             "(0002,0002) UI =SecondaryCaptureImageStorage\n"
                             "(0002,0003) UI [1.2.826.0.1.9.1.1]\n"
                             "(0008,0005) CS [ISO_IR 100]\n"
                             "(0008,0018) UI [1.2.826.0.1.9.1.1]\n"
                             "(0008,0020) DA [20230405]\n"
                             "(0008,0030) TM [080910]\n"
                             "(0008,0060) CS [MR]\n"
                             "(0010,0010) PN [M\xfcller^Anna]\n"
                             "(0010,0020) LO [L9]\n"
                             "(0020,000d) UI [1.2.826.0.1.9]\n"
                             "(0020,000e) UI [1.2.826.0.1.9.1]\n"
                             "(0020,0011) IS [4]\n"
                             "(0028,0002) US 1\n"
                             "(0028,0004) CS [MONOCHROME2]\n"
                             "(0028,0010) US 2\n"
                             "(0028,0011) US 2\n"
                             "(0028,0100) US 8\n"
                             "(0028,0101) US 8\n"
                             "(0028,0102) US 7\n"
                             "(0028,0103) US 0\n"
                             "(7fe0,0010) OB 01\\02\\03\\04\n");
}

class dataServiceFindTest : public DataServiceFixture, public ::testing::WithParamInterface<ArchivePeer::Kind>
{
protected:
    // Both parameter values belong to one suite, so this runs once, after the last of them.
    static void TearDownTestSuite() { ArchiveSuite::release(); }

    // Returns null when the archive is unavailable, so callers check first. The static map
    // outlives the single test: the first call for a kind finds false and loads the Latin-1 study,
    // later calls skip it, and a load that failed leaves false, so the next call tries again.
    ArchivePeer* archive()
    {
        ArchivePeer* peer = ArchiveSuite::get(GetParam());
        static std::map<int, bool> loaded;
        if (peer != nullptr && !loaded[int(GetParam())]) {
            dcmtest::TempDir dir;
            loaded[int(GetParam())] = peer->load({latinFile(dir)});
        }
        return peer;
    }

    // ids and objects grow together, so one index serves both. A missing object or one of another
    // type comes out as null and stays in the list, which lets the caller's assertion catch it.
    // The pointers are borrowed from the log.
    template <typename Record>
    std::vector<Record*> records(unsigned int id) const
    {
        std::vector<Record*> out;
        for (size_t i = 0; i < notifications->ids.size(); ++i) {
            if (notifications->ids[i] == id) {
                out.push_back(dynamic_cast<Record*>(notifications->objects[i]));
            }
        }
        return out;
    }
};

} // namespace

TEST_P(dataServiceFindTest, StudiesThenTheirSeriesFromARealArchive)
{
    ArchivePeer* peer = archive();
    ASSERT_NE(peer, nullptr) << "the archive did not start";
    notifications = std::make_unique<NotificationLog>(
        std::vector<unsigned int>{NSUI::NOTIFY_FIND_STUDY_ROW, NSUI::NOTIFY_FIND_SERIES_ROW});
    dataService* data = service();
    const std::string port = std::to_string(peer->port);
    data->getFinder().findPatientByName("127.0.0.1", port.c_str(), "", peer->aeTitle.c_str(), "*");
    // Four is the Latin-1 study added by archive() plus three others the peer holds.
    ASSERT_TRUE(until([&]() { return notifications->count(NSUI::NOTIFY_FIND_STUDY_ROW) == 4; }, "four studies"));
    std::map<std::string, findStudyRecord*> studies;
    for (findStudyRecord* study : records<findStudyRecord>(NSUI::NOTIFY_FIND_STUDY_ROW)) {
        ASSERT_NE(study, nullptr);
        // Keyed by UID, so the checks don't depend on the order in which an archive answers.
        studies[study->studyInstanceUID] = study;
    }
    // Asserted before each lookup, because operator[] on an absent key would insert a null pointer
    // and the next line would dereference it.
    ASSERT_EQ(studies.count("1.2.826.0.1.1"), 1u);
    const findStudyRecord* first = studies["1.2.826.0.1.1"];
    EXPECT_EQ(first->patientName, "Alpha^One");
    EXPECT_EQ(first->patientID, "A1");
    EXPECT_EQ(first->dateTime, "2024.01.02 10:11:12");
    // These three fields are required of Orthanc alone; the checks outside this block hold for
    // both archives.
    if (GetParam() == ArchivePeer::Kind::orthanc) {
        EXPECT_EQ(first->institutionName, "General Hospital");
        EXPECT_EQ(first->studyDescription, "Study of A1");
        EXPECT_EQ(first->sex, "F");
    }
    ASSERT_EQ(studies.count("1.2.826.0.1.2"), 1u);
    EXPECT_EQ(studies["1.2.826.0.1.2"]->institutionName, "") << "an empty element is no value";
    ASSERT_EQ(studies.count(kLatinStudy), 1u);
    // Latin-1 FC is U+00FC, which UTF-8 writes as the two bytes C3 BC.
    EXPECT_EQ(studies[kLatinStudy]->patientName, "M\xc3\xbcller^Anna");
    // Joined from two elements of latinFile: date 20230405 and time 080910.
    EXPECT_EQ(studies[kLatinStudy]->dateTime, "2023.04.05 08:09:10");

    data->getFinder().findStudyByUID("127.0.0.1", port.c_str(), "", peer->aeTitle.c_str(), "1.2.826.0.1.1");
    // The four study rows are still in the log, so both the count and records() select by
    // notification id.
    ASSERT_TRUE(until([&]() { return notifications->count(NSUI::NOTIFY_FIND_SERIES_ROW) == 2; }, "two series"));
    std::map<std::string, findSeriesRecord*> series;
    for (findSeriesRecord* row : records<findSeriesRecord>(NSUI::NOTIFY_FIND_SERIES_ROW)) {
        ASSERT_NE(row, nullptr);
        series[row->seriesInstanceUID] = row;
    }
    ASSERT_EQ(series.count("1.2.826.0.1.1.1"), 1u);
    EXPECT_EQ(series["1.2.826.0.1.1.1"]->studyInstanceUID, "1.2.826.0.1.1");
    EXPECT_EQ(series["1.2.826.0.1.1.1"]->modality, "CT");
    EXPECT_EQ(series["1.2.826.0.1.1.1"]->seriesNumber, "1");
    ASSERT_EQ(series.count("1.2.826.0.1.1.2"), 1u);
    EXPECT_EQ(series["1.2.826.0.1.1.2"]->modality, "MR");
}

INSTANTIATE_TEST_SUITE_P(Archives, dataServiceFindTest,
                         ::testing::Values(ArchivePeer::Kind::orthanc, ArchivePeer::Kind::dcmqrscp),
                         [](const ::testing::TestParamInfo<ArchivePeer::Kind>& info) {
                             // Names the instances by archive, as in ".../orthanc", instead of by
                             // index; GoogleTest accepts only letters, digits and underscores
                             // here.
                             return info.param == ArchivePeer::Kind::orthanc ? std::string("orthanc")
                                                                             : std::string("dcmqrscp");
                         });

// A fixture without a parameter, so these tests can use TEST_F and need no archive.
class dataServiceAnswerTest : public DataServiceFixture
{
};

// Answers as DCMTK prints them; the records go with their payloads when
// nobody observes (the AddressSanitizer build checks the leak).
TEST_F(dataServiceAnswerTest, RecordsNeedBothKeysAndNobodyListeningFreesThem)
{
    dataService* data = service();
    const std::string series = "(0008,0021) DA [20240102]\n(0008,0060) CS [CT]\n(0020,000d) UI [1.2]\n"
                               "(0020,000e) UI [1.2.3]\n(0020,1209) IS [12]\n";
    const std::string seriesDateOnly = "(0008,0021) DA [20240102]\n(0008,0060) CS [CT]\n(0020,000d) UI [1.2]\n"
                                       "(0020,000e) UI [1.2.4]\n";
    const std::string seriesWithoutStudy = "(0008,0060) CS [CT]\n(0020,000e) UI [1.2.3]\n";
    // The study UID is present but the name has no value, which is enough for the answer to be
    // dropped.
    const std::string studyWithoutName = "(0010,0010) PN (no value available)\n(0020,000d) UI [1.2]\n";
    // If this record were delivered later after all, it would appear as a third series row in the
    // comparison of ids below.
    data->parseFindResult(series); // nobody observes yet
    notifications = std::make_unique<NotificationLog>(
        std::vector<unsigned int>{NSUI::NOTIFY_FIND_STUDY_ROW, NSUI::NOTIFY_FIND_SERIES_ROW});
    // Of the five answers only the first two carry both a study and a series UID; the third lacks
    // the study UID, the fourth a name, and the last has no key at all.
    for (const std::string& answer : {series, seriesDateOnly, seriesWithoutStudy, studyWithoutName,
                                      std::string("(0008,0050) SH [ACC]\n")}) {
        dcmMessageCallback(5, answer.c_str());
    }
    loop.step(12);
    ASSERT_EQ(notifications->ids, (std::vector<unsigned int>{NSUI::NOTIFY_FIND_SERIES_ROW, NSUI::NOTIFY_FIND_SERIES_ROW}));
    const auto* full = dynamic_cast<findSeriesRecord*>(notifications->objects[0]);
    ASSERT_NE(full, nullptr);
    // The answer has a series date (0008,0021) but no time element, so the dotted form seen in the
    // archive test is not applied.
    EXPECT_EQ(full->dateTime, "20240102") << "a date without a time stays as it came";
    EXPECT_EQ(full->instanceCount, "12");
    // Records arrive in the order the answers were fed in, so index 1 is the date-only series.
    EXPECT_EQ(dynamic_cast<findSeriesRecord*>(notifications->objects[1])->seriesInstanceUID, "1.2.4");
}
