// dcmServer::getDicomFolder: the store's series folder is always exactly
// <patient>/<study>/<series>, safe as a path and one-to-one on its inputs,
// so that deleting two levels above a series never reaches the store root.
// Also the stored-instance record's fixed layout, the stored file's name and
// the record made from a file's top level.
#include "dcmDumpFiles.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <set>

using dcmSDK::dcmServer;
using namespace dcmtest;

namespace {

// Splits at each slash and keeps empty pieces, so "a//b" gives "a", "", "b" and a trailing slash
// adds a last "". The callers rely on this: a doubled or trailing separator shows up as a wrong
// count or an empty part instead of vanishing. An empty string gives one empty part, never an
// empty vector.
std::vector<std::string> components(const std::string& folder)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // The loop has no condition of its own. The piece after the last slash must still be pushed,
    // so the exit comes after the push, once find returns npos.
    for (size_t slash = folder.find('/'); ; slash = folder.find('/', start)) {
        parts.push_back(folder.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return parts;
}

std::string folderOf(const char* name, const char* id, const char* study, const char* series)
{
    char out[dcmServer::folderSize];
    // Filled with non-zero bytes so that the result cannot lean on a zeroed buffer: getDicomFolder
    // has to write its own terminator.
    std::memset(out, 'x', sizeof(out));
    EXPECT_TRUE(dcmServer::getDicomFolder(name, id, study, series, out));
    return out;
}

// Checks one folder against the rules for a relative path of three components. The ASSERT on the
// count leaves only this helper, so the calling test still goes on to its next case.
void expectSafeShape(const std::string& folder, const std::string& what)
{
    // 1023 characters and the terminator fill 1024 bytes, the room the record has from its folder
    // field at offset 5120 to its end at 6144.
    EXPECT_LE(folder.size(), 1023u) << what;
    const std::vector<std::string> parts = components(folder);
    // The folder comes without a trailing slash; "a/b/c/" would split into four parts. The slash
    // seen in a record's folder is added by makeStoreRecord.
    ASSERT_EQ(parts.size(), 3u) << what << " -> " << folder;
    for (const std::string& part : parts) {
        EXPECT_FALSE(part.empty()) << what << " -> " << folder;
        EXPECT_NE(part[0], '.') << what << " -> " << folder;
        EXPECT_EQ(part.find('\\'), std::string::npos) << what;
        // Read as unsigned, because where char is signed a UTF-8 byte such as 0xE7 would be
        // negative and fail the comparison though it is no control character.
        for (unsigned char c : part)
            EXPECT_GE(c, 0x20) << what << " -> control character in " << folder;
        EXPECT_NE(part.find_first_not_of('.'), std::string::npos) << what;
        // Stricter than refusing a component that is exactly "..": an input such as "1..2" must
        // come out changed as well.
        EXPECT_EQ(part.find(".."), std::string::npos) << what << " -> " << folder;
        EXPECT_NE(part.back(), '.') << what << " -> " << folder;
    }
}

TEST(dcmServerTest, hostileInputsStillGiveThreeSafeComponents)
{
    // Used for all four inputs at once, so the length limit has to hold for the whole path, not
    // for one component. The cases keep pointers into this string, so it must outlive them.
    const std::string longText(5000, 'A');
    struct Case
    {
        // Plain pointers rather than std::string, so that a case can pass null.
        const char* name;
        const char* id;
        const char* study;
        const char* series;
    } cases[] = {
        {"Doe^John", "12345", "1.2.840.113619.2.55.3", "1.2.840.113619.2.55.3.4"},
        {"../../..", "..", "..", "."},
        {"/etc/passwd", "/", "/", "a/b/c"},
        {"", "", "", ""},
        {nullptr, nullptr, nullptr, nullptr},
        {"ANONYMOUS", "EmptyID", "unknownStudy", "unknownSeries"},
        {"tab\there\nnew\x01line", "\x7f\x1b", ".hidden", "..."},
        {"\xC2\x85next\xC2\x9f", "\xff\xfe\xfd", "1.2.3\\4", "C:\\Windows"},
        {"\xE7\x8E\x8B^\xE5\xB0\x8F\xE4\xB8\x9C", "ID", ".1.2", "1..2"},
        {"Doe..^..John", "..ID..", "1.2.", "a/../b"},
        {longText.c_str(), longText.c_str(), longText.c_str(), longText.c_str()},
    };
    for (const Case& c : cases) {
        // Null is replaced before the text is built, since a std::string cannot be made from a
        // null pointer.
        const std::string what = std::string(c.name ? c.name : "(null)") + " / " + (c.series ? c.series : "(null)");
        expectSafeShape(folderOf(c.name, c.id, c.study, c.series), what);
    }
    EXPECT_FALSE(dcmServer::getDicomFolder("a", "b", "1", "2", nullptr));
}

TEST(dcmServerTest, componentsAreOneToOneOnTheirInputs)
{
    // Many patients share the ID "EmptyID"; names differing in one character,
    // in punctuation only, or split differently between name and ID, differ.
    const std::vector<std::pair<std::string, std::string>> patients = {
        {"Doe^John", "EmptyID"}, {"Doe^Joan", "EmptyID"}, {"Doe John", "EmptyID"}, {"Doe_John", "EmptyID"},
        {"Doe^John", "EmptyI"},  {"Doe^Joh", "nEmptyID"}, {"ANONYMOUS", "EmptyID"}, {"anonymous", "EmptyID"},
        {"", "EmptyID"},         {"EmptyID", ""},         {"Doe/John", "EmptyID"},
    };
    // Holds the patient components seen so far; insert reports false when two different patients
    // come out with the same one. Joining name and ID without a boundary would fail here:
    // "Doe^John" + "EmptyID" and "Doe^Joh" + "nEmptyID" are the same text once joined.
    std::set<std::string> seen;
    for (const auto& patient : patients) {
        const std::string folder = folderOf(patient.first.c_str(), patient.second.c_str(), "1.2", "1.2.3");
        EXPECT_TRUE(seen.insert(components(folder)[0]).second) << patient.first << " / " << patient.second;
    }
    // The mapping must also be repeatable, or instances of one series would be spread over several
    // folders.
    EXPECT_EQ(folderOf("Doe^John", "EmptyID", "1.2", "1.2.3"), folderOf("Doe^John", "EmptyID", "1.2", "1.2.3"));

    const std::string plain = folderOf("P", "1", "1.2.840.10008.5", "1.2.840.10008.6");
    EXPECT_EQ(components(plain)[1], "1.2.840.10008.5") << "a plain UID is kept readable";
    EXPECT_EQ(components(plain)[2], "1.2.840.10008.6");
    // Replacing the slash with an underscore and nothing more would turn "1.2/3" into "1.2_3" and
    // merge two studies.
    EXPECT_NE(components(folderOf("P", "1", "1.2/3", "x"))[1], components(folderOf("P", "1", "1.2_3", "x"))[1]);
    EXPECT_NE(components(folderOf("P", "1", "s", "unknownSeries"))[2],
              components(folderOf("P", "1", "s", "unknownseries"))[2]);
}

TEST(dcmServerTest, foldersStayUnderTheStoreRoot)
{
    TempDir root;
    const char* hostile[] = {"../../..", "/", "..", "."};
    for (const char* text : hostile) {
        const std::string folder = folderOf(text, text, text, text);
        const std::filesystem::path series = std::filesystem::path(root.path()) / folder;
        // The folders have to exist, because canonical fails on a path that does not.
        std::filesystem::create_directories(series);
        const std::filesystem::path patient = series.parent_path().parent_path();
        // Both sides are made canonical, which resolves symbolic links and dot components. The
        // comparison is then between real locations, even if the temporary folder is itself
        // reached through a link.
        const std::string canonicalRoot = std::filesystem::canonical(root.path()).string();
        const std::string canonicalPatient = std::filesystem::canonical(patient).string();
        EXPECT_EQ(std::filesystem::canonical(patient.parent_path()).string(), canonicalRoot)
            << "two levels above the series is a patient folder directly under the root: " << folder;
        EXPECT_NE(canonicalPatient, canonicalRoot) << folder;
    }
}

// Pins sizes and offsets, so that inserting, widening or reordering a field fails here. The
// numbers fit sixteen 256-byte slots (16 x 256 = 4096) followed by two of 1024 bytes for the file
// name and the folder (4096 + 2048 = 6144).
TEST(dcmServerTest, storedInstanceRecordHasItsFixedLayout)
{
    EXPECT_EQ(sizeof(dcmSDK::DCM_MESSAGE), 6144u);
    EXPECT_EQ(offsetof(dcmSDK::DCM_MESSAGE, studyUID), 256u);
    EXPECT_EQ(offsetof(dcmSDK::DCM_MESSAGE, patientName), 11u * 256u);
    EXPECT_EQ(offsetof(dcmSDK::DCM_MESSAGE, instanceNumber), 15u * 256u);
    EXPECT_EQ(offsetof(dcmSDK::DCM_MESSAGE, fileName), 4096u);
    EXPECT_EQ(offsetof(dcmSDK::DCM_MESSAGE, folder), 5120u);
}


// The store functions: the file name of a stored instance and its record.

std::string storeName(const char* uid, const char* original)
{
    return dcmServer::getStoreFileName(uid, original);
}

void expectSafeFileName(const std::string& name, const std::string& what)
{
    EXPECT_FALSE(name.empty()) << what;
    // 255 bytes is the usual limit for one file name on Linux file systems.
    EXPECT_LE(name.size(), 255u) << what;
    EXPECT_NE(name[0], '.') << what << " -> " << name;
    EXPECT_EQ(name.find('/'), std::string::npos) << what << " -> " << name;
    EXPECT_EQ(name.find('\\'), std::string::npos) << what << " -> " << name;
    for (unsigned char c : name)
        EXPECT_GE(c, 0x20) << what << " -> control character in " << name;
}

TEST(dcmServerTest, storeFileNameIsOneSafeComponent)
{
    // Made of digits only, so length is the one thing wrong with it: 300 characters must be
    // brought under the limit of 255.
    const std::string longUid(300, '7');
    const char* hostile[] = {"../x", "/abs/x", "a/b", "..", ".", "1.2..3", "1.2.", longUid.c_str(), "\x01\x02",
                             "C:\\x", "..\\..\\x"};
    std::set<std::string> seen;
    for (const char* uid : hostile) {
        const std::string name = storeName(uid, "IM0001");
        expectSafeFileName(name, uid);
        EXPECT_TRUE(seen.insert(name).second) << "two UIDs share the name " << name;
    }
    EXPECT_EQ(storeName("1.2.840.10008.1.2.3", "IM0001"), "1.2.840.10008.1.2.3") << "a plain UID is the name";
    EXPECT_EQ(storeName("1.2.840.10008.1.2.3", "other"), storeName("1.2.840.10008.1.2.3", "IM0001"))
        << "two copies of one instance end as one file";
    EXPECT_EQ(storeName("", "IM0001"), "IM0001") << "no UID: the name the file had";
    EXPECT_EQ(storeName(nullptr, "IM 0001.dcm"), "IM 0001.dcm");
    // The fallback name comes from outside too, so it has to meet the same rules as a name made
    // from a UID.
    for (const char* original : {"", "..", ".hidden", "a/b", "x\ty"})
        expectSafeFileName(storeName("", original), std::string("original name ") + original);
    expectSafeFileName(storeName(nullptr, nullptr), "both null");
}

struct RecordOf
{
    bool ok = false;
    dcmSDK::DCM_MESSAGE record;
};

// Makes a record from a file on disk. When the file cannot be opened, ok stays false and the
// record holds only the fill bytes, so callers assert ok before reading a field.
RecordOf recordOf(const std::string& path, const char* original)
{
    RecordOf result;
    // 0x55 is the letter U, so a field that makeStoreRecord leaves unwritten reads as a long run
    // of U and matches neither "" nor the single "U" expected for sex.
    std::memset(&result.record, 0x55, sizeof(result.record));
    dcmSDK::dcmReadTag tags;
    if (!tags.setFile(path.c_str()))
        return result;
    result.ok = dcmServer::makeStoreRecord(tags, original, result.record);
    return result;
}

TEST(dcmServerTest, storeRecordReadsEveryFieldOfARealFile)
{
    DCMTEST_REQUIRE_FILE(pydicomFile("CT_small.dcm"));
    const RecordOf made = recordOf(pydicomFile("CT_small.dcm"), "CT_small.dcm");
    ASSERT_TRUE(made.ok);
    const dcmSDK::DCM_MESSAGE& r = made.record;
    EXPECT_STREQ(r.modality, "CT");
    EXPECT_STREQ(r.studyUID, "1.3.6.1.4.1.5962.1.2.1.20040119072730.12322");
    EXPECT_STREQ(r.seriesUID, "1.3.6.1.4.1.5962.1.3.1.1.20040119072730.12322");
    EXPECT_STREQ(r.sopInstanceUID, "1.3.6.1.4.1.5962.1.1.1.1.1.20040119072730.12322");
    EXPECT_STREQ(r.patientName, "CompressedSamples^CT1");
    EXPECT_STREQ(r.patientID, "1CT1") << "the top-level ID, not one from the Other Patient IDs sequence";
    EXPECT_STREQ(r.studyDate, "20040119");
    EXPECT_STREQ(r.studyTime, "072730");
    EXPECT_STREQ(r.sex, "U") << "O is not F or M";
    EXPECT_STREQ(r.instanceNumber, "1");
    EXPECT_STREQ(r.fileName, "1.3.6.1.4.1.5962.1.1.1.1.1.20040119072730.12322");
    char folder[dcmServer::folderSize];
    dcmServer::getDicomFolder("CompressedSamples^CT1", "1CT1", r.studyUID, r.seriesUID, folder);
    // The record's folder ends in a slash, so a stored file's path is the root, a slash, the
    // folder and the file name, with nothing between the last two.
    EXPECT_EQ(std::string(r.folder), std::string(folder) + "/");
}

TEST(dcmServerTest, storeRecordDefaultsAndCuts)
{
    TempDir dir;
    // Has no UIDs, name or ID, so each of those fields must come from its default.
    const std::string bare = dumpFile(dir, "bare.dcm",
                                      "(0002,0010) UI =LittleEndianExplicit\n"
                                      "(0008,0016) UI =SecondaryCaptureImageStorage\n"
                                      "(0010,0040) CS [m]\n");
    const RecordOf empty = recordOf(bare, "IM7");
    ASSERT_TRUE(empty.ok);
    EXPECT_STREQ(empty.record.studyUID, "unknownStudy");
    EXPECT_STREQ(empty.record.seriesUID, "unknownSeries");
    EXPECT_STREQ(empty.record.sopInstanceUID, "unknownImageUID");
    EXPECT_STREQ(empty.record.patientName, "ANONYMOUS");
    EXPECT_STREQ(empty.record.patientID, "EmptyID");
    EXPECT_STREQ(empty.record.sex, "U") << "lower-case m";
    EXPECT_STREQ(empty.record.instanceNumber, "0");
    // Modality has no default word; a missing one stays empty.
    EXPECT_STREQ(empty.record.modality, "");
    EXPECT_STREQ(empty.record.fileName, "IM7") << "no UID keeps the original name";
    char folder[dcmServer::folderSize];
    // The folder is built from the defaults already put in the record, not from the empty values.
    // This matters because getDicomFolder gives an empty name and "ANONYMOUS" different folders.
    dcmServer::getDicomFolder("ANONYMOUS", "EmptyID", "unknownStudy", "unknownSeries", folder);
    EXPECT_EQ(std::string(empty.record.folder), std::string(folder) + "/");

    const std::string longDescription(300, 'D');
    const std::string full = dumpFile(dir, "full.dcm",
                                      "(0002,0010) UI =LittleEndianExplicit\n"
                                      "(0008,0016) UI =SecondaryCaptureImageStorage\n"
                                      "(0008,0018) UI [../x]\n"
                                      "(0008,0030) TM [123456.789]\n"
                                      "(0008,0031) TM [0102]\n"
                                      "(0008,1030) LO [" + longDescription + "]\n"
                                      "(0010,0040) CS [F]\n");
    const RecordOf cut = recordOf(full, "IM8");
    ASSERT_TRUE(cut.ok);
    EXPECT_STREQ(cut.record.studyTime, "123456") << "fractional seconds dropped";
    EXPECT_STREQ(cut.record.seriesTime, "0102");
    // 300 characters are cut to 255, which leaves the last byte of a 256-byte field for the
    // terminator.
    EXPECT_EQ(std::string(cut.record.studyDescription), longDescription.substr(0, 255));
    EXPECT_STREQ(cut.record.sex, "F");
    EXPECT_STREQ(cut.record.sopInstanceUID, "../x") << "the record keeps the UID as sent";
    EXPECT_EQ(std::string(cut.record.fileName), dcmServer::getStoreFileName("../x", "IM8"));

    dcmSDK::dcmReadTag closed;
    dcmSDK::DCM_MESSAGE untouched;
    // A marker: a failed call must leave the caller's record as it was.
    untouched.patientName[0] = 'Z';
    EXPECT_FALSE(dcmServer::makeStoreRecord(closed, "x", untouched)) << "no file open";
    EXPECT_EQ(untouched.patientName[0], 'Z');
}

// A DICOMDIR keeps its patients and studies in directory records, which are items of a sequence.
// Its top level names no patient, so the record must fall back to the defaults instead of taking
// the first patient found inside.
TEST(dcmServerTest, storeRecordIgnoresNestedItems)
{
    const std::string dicomdir = pydicomData() + "test_files/dicomdirtests/DICOMDIR";
    DCMTEST_REQUIRE_FILE(dicomdir);
    dcmSDK::dcmReadTag tags;
    ASSERT_TRUE(tags.setFile(dicomdir.c_str()));
    EXPECT_EQ(tags.getTag(0x0010, 0x0010), "Doe^Archibald") << "the general read searches the records";
    EXPECT_EQ(tags.getTopLevelTag(0x0010, 0x0010), "");
    EXPECT_EQ(tags.getTopLevelTag(0x0004, 0x1130), "PYDICOM_TEST");
    EXPECT_EQ(tags.getTopLevelTag(0x0002, 0x0002), "1.2.840.10008.1.3.10") << "group 0002 from the meta header";
    const RecordOf made = recordOf(dicomdir, "DICOMDIR");
    ASSERT_TRUE(made.ok);
    EXPECT_STREQ(made.record.patientName, "ANONYMOUS");
    EXPECT_STREQ(made.record.patientID, "EmptyID");
    EXPECT_STREQ(made.record.studyUID, "unknownStudy");
    EXPECT_STREQ(made.record.seriesUID, "unknownSeries");
}

} // namespace
