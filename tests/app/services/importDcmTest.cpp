// The import: what it stores where, the record it announces for each file
// (read here straight from 2017, with no database listening), and what it
// skips.
// test-labels: threads
#include "StoreFixture.h"

#include "importThread.h"

#include "DCM_MESSAGE.h"
#include "dcmServer.h"

#include "FileBytes.h"
#include "NSObject.h"

#include <cstring>
#include <fstream>
#include <unistd.h>

using storetest::StoreFixture;

namespace {

// Runs the importer on case files and compares the records it posts, the files below the store
// root and the counts in its result. The fixture's observer appends a copy of each posted message
// to records, and importOnly drives the main loop until the callback has run and the posts have
// drained, so a test can read records and lastResult right after it. Records pile up over several
// imports; a test that wants those of one run alone clears them first.
class importDcmTest : public StoreFixture
{
protected:
    importDcmTest()
    {
        // _listener serves as the key under which the destructor finds this observer again. The
        // lambda holds this, so the registration must not outlive the fixture.
        NSUI::NSNotificationCenter::getInstance()->addObserver(
            &_listener, nullptr,
            [this](cocos2d::Ref*, unsigned int, NSUI::NSNotificationData* data) {
                // The message is copied by value, so the checks don't depend on how long the
                // posted data lives.
                records.push_back(*static_cast<const dcmSDK::DCM_MESSAGE*>(data->getUserData()));
            },
            NSUI::NOTIFY_DICOM_FILE_RECEIVED);
    }
    ~importDcmTest() override { NSUI::NSNotificationCenter::getInstance()->removeAllObservers(&_listener); }

    // Imports without a database and waits for the posts to arrive.
    void importOnly(const std::string& path)
    {
        bool done = false;
        importer()->import(path, [this, &done](const importResult& result) {
            lastResult = result;
            done = true;
        });
        // A failed ASSERT leaves importOnly only; the calling test goes on with whatever has been
        // recorded.
        ASSERT_TRUE(loop.waitUntil([&done]() { return done; }, 20000, "the import to finish"));
        // The callback can run while posts still wait. The queue must be found empty in four
        // checks in a row, and one pending post sets the count back to 0.
        int quiet = 0;
        ASSERT_TRUE(loop.waitUntil(
            [&quiet]() {
                quiet = NSUI::NSNotificationCenter::getInstance()->getPendingCount() == 0 ? quiet + 1 : 0;
                return quiet > 3;
            },
            20000, "the posts to be delivered"));
    }

    // Asks dcmServer for the folder and adds the closing slash that a record's folder carries. The
    // expectations thus rest on which four identity values go in, not on a spelled-out path.
    static std::string folderOf(const char* name, const char* id, const char* study, const char* series)
    {
        char folder[dcmSDK::dcmServer::folderSize] = {};
        dcmSDK::dcmServer::getDicomFolder(name, id, study, series, folder);
        return std::string(folder) + "/";
    }

    std::vector<dcmSDK::DCM_MESSAGE> records;
    importResult lastResult;

private:
    NSUI::NSObject _listener;
};

} // namespace

TEST_F(importDcmTest, FolderOfThreeFilesAndATextStoresThreeInListingOrder)
{
    importOnly(cases() + "/table");
    // ASSERT rather than EXPECT, because the indexing below would run past the end of a shorter
    // vector.
    ASSERT_EQ(records.size(), 3u);

    const dcmSDK::DCM_MESSAGE& full = records[0];
    EXPECT_STREQ(full.modality, "CT");
    EXPECT_STREQ(full.studyUID, "1.2.3.1");
    EXPECT_STREQ(full.studyID, "S7");
    EXPECT_STREQ(full.studyDate, "20200102");
    EXPECT_STREQ(full.studyTime, "101112"); // "101112.345678" cut to six characters
    EXPECT_STREQ(full.seriesUID, "1.2.3.1.1");
    EXPECT_STREQ(full.seriesDate, "20200103");
    EXPECT_STREQ(full.seriesTime, "131415");
    EXPECT_STREQ(full.studyDescription, "Chest");
    EXPECT_STREQ(full.seriesDescription, "Axial");
    EXPECT_STREQ(full.sopInstanceUID, "1.2.3.4.100");
    EXPECT_STREQ(full.patientName, "Table^Full");
    EXPECT_STREQ(full.patientID, "TF1");
    EXPECT_STREQ(full.birthDate, "19700405");
    EXPECT_STREQ(full.sex, "U");
    EXPECT_STREQ(full.instanceNumber, "7");
    EXPECT_STREQ(full.fileName, "1.2.3.4.100");
    EXPECT_EQ(std::string(full.folder), folderOf("Table^Full", "TF1", "1.2.3.1", "1.2.3.1.1"));

    // Without identity: the four defaults, its own name, "unknownImageUID".
    const dcmSDK::DCM_MESSAGE& bare = records[1];
    EXPECT_STREQ(bare.patientName, "ANONYMOUS");
    EXPECT_STREQ(bare.patientID, "EmptyID");
    EXPECT_STREQ(bare.studyUID, "unknownStudy");
    EXPECT_STREQ(bare.seriesUID, "unknownSeries");
    EXPECT_STREQ(bare.sopInstanceUID, "unknownImageUID");
    EXPECT_STREQ(bare.instanceNumber, "0");
    EXPECT_STREQ(bare.fileName, "2_bare.dcm");
    EXPECT_EQ(std::string(bare.folder), folderOf("ANONYMOUS", "EmptyID", "unknownStudy", "unknownSeries"));

    EXPECT_STREQ(records[2].patientName, "Table^Male");

    std::vector<std::string> expected;
    for (const auto& record : records) {
        // Folder and file name together must give the stored path. The records come in listing
        // order, so the paths are sorted before the element by element comparison with filesBelow.
        expected.push_back(std::string(record.folder) + record.fileName);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(storetest::filesBelow(storeRoot()), expected);
    // The bytes arrive unchanged.
    EXPECT_EQ(testing_support::readFile(storeRoot() + std::string(full.folder) + full.fileName),
              testing_support::readFile(cases() + "/table/1_full.dcm"));
}

TEST_F(importDcmTest, SexIsKeptOnlyForFAndM)
{
    // The lower-case m gives U like any other unknown code: the match is on the exact capital
    // letter.
    const std::vector<std::pair<std::string, std::string>> table = {
        {"F", "F"}, {"M", "M"}, {"O", "U"}, {"m", "U"}, {"empty", "U"}};
    for (const auto& [stem, sex] : table) {
        // Without this, records[0] would stay the record of the first row in every later round.
        records.clear();
        importOnly(cases() + "/sex/" + stem + ".dcm");
        ASSERT_EQ(records.size(), 1u) << stem;
        EXPECT_STREQ(records[0].sex, sex.c_str()) << stem;
    }
}

TEST_F(importDcmTest, PathWithoutSlashKeepsItsWholeNameAsFileName)
{
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    // A bare file name resolves only from inside its folder. The working directory belongs to the
    // whole process, so it is put back before the checks on the records, which may leave the test
    // early.
    ASSERT_EQ(chdir((cases() + "/table").c_str()), 0);
    importOnly("2_bare.dcm");
    ASSERT_EQ(chdir(previous), 0);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_STREQ(records[0].fileName, "2_bare.dcm");
}

TEST_F(importDcmTest, HostileInstanceUidStaysInsideItsSeriesFolder)
{
    importOnly(cases() + "/traversal.dcm");
    ASSERT_EQ(records.size(), 1u);
    const std::string name = records[0].fileName;
    // The name has to be a single path component. A slash or a plain ".." would let folder plus
    // name lead out of the series folder.
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
    EXPECT_NE(name, "..");
    const std::vector<std::string> stored = storetest::filesBelow(storeRoot());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0], std::string(records[0].folder) + name);
    EXPECT_FALSE(std::filesystem::exists(storeRoot() + records[0].folder + "../x"));
}

TEST_F(importDcmTest, PatientIdInsideASequenceIsNotThePatientsId)
{
    importOnly(cases() + "/nested.dcm");
    ASSERT_EQ(records.size(), 1u);
    // "EmptyID" is the default for a missing ID, so this shows that the nested value was passed
    // over and not taken as a fallback.
    EXPECT_STREQ(records[0].patientID, "EmptyID");
    EXPECT_STREQ(records[0].patientName, "Nested^Case");
}

TEST_F(importDcmTest, TwoCopiesOfOneInstanceEndAsOneFile)
{
    std::filesystem::create_directories(temp() + "/copies");
    std::filesystem::copy_file(cases() + "/table/1_full.dcm", temp() + "/copies/a.dcm");
    std::filesystem::copy_file(cases() + "/table/1_full.dcm", temp() + "/copies/b.dcm");
    importOnly(temp() + "/copies");
    // Both copies carry the same instance UID and so get the same folder and file name. Each is
    // announced, but the second finds its place already taken.
    EXPECT_EQ(records.size(), 2u);
    EXPECT_EQ(storetest::filesBelow(storeRoot()).size(), 1u);
}

TEST_F(importDcmTest, UnreadableAndEmptyFilesAndDicomDirsAreSkipped)
{
    std::filesystem::create_directories(temp() + "/odd");
    std::filesystem::copy_file(storetest::pydicomFile("dicomdirtests/DICOMDIR"), temp() + "/odd/DICOMDIR");
    { std::ofstream(temp() + "/odd/empty.dcm"); }
    importOnly(temp() + "/odd");
    // importOnly waits for the callback, so this also requires that a path that doesn't exist
    // still ends in a result.
    importOnly(temp() + "/missing.dcm");
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(storetest::filesBelow(storeRoot()).empty());
}

TEST_F(importDcmTest, DestroyDropsQueuedFilesAndNeverCallsWhenDone)
{
    bool done = false;
    importer()->import(cases() + "/sex", [&done](const importResult&) { done = true; });
    importer()->destroy();
    // The callback would need the main loop to run; these steps give a late one its chance before
    // done is checked.
    loop.step(60);
    EXPECT_FALSE(done);
}

namespace {

// Checks lead and continuation bytes, not the code points they make. "C" followed by a lone E9
// fails: E9 announces three bytes, and 1 + 3 is more than the length of 2. C3 A9 passes as one
// two-byte character.
bool isUtf8(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The high bits of the lead byte give the length; 0 marks a byte that can't start a
        // character, such as a stray continuation byte.
        const size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        // Tested before the inner loop, which then can't read past the end of the text.
        if (n == 0 || i + n > text.size()) {
            return false;
        }
        for (size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += n;
    }
    return true;
}

} // namespace

// Files that would crash or hang the toolkit are skipped as unreadable and
// the rest of the folder is imported; a Modality with a byte past ASCII is
// announced (and so stored) as UTF-8, read in the file's character set.
TEST_F(importDcmTest, HostileFilesAreSkippedAndCodesArriveAsUtf8)
{
    const std::string folder = temp() + "/hostile";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(std::system(("/usr/bin/python3 " + testing_support::sourceDir() + "/tools/make_malformed_dicom.py " +
                           folder + "/made > /dev/null")
                              .c_str()),
              0);
    // Every crafted file, one JPEG for each reserved marker among them.
    int crafted = 0;
    // The crafted files move up beside the readable one and their own folder goes, so the import
    // meets each of them once. Counting them here keeps the expectation in step with the script.
    for (const auto& made : std::filesystem::directory_iterator(folder + "/made")) {
        std::filesystem::copy_file(made.path(), folder + "/" + made.path().filename().string());
        ++crafted;
    }
    std::filesystem::remove_all(folder + "/made");
    std::string bytes = testing_support::readFile(storetest::pydicomFile("CT_small.dcm"));
    // The pattern is tag 0008,0060 in little endian, VR CS, length 2 and the value. Its length is
    // given because the text holds zero bytes, and the literal is split so that the C of "CS"
    // isn't read as part of the hex escape before it.
    const std::string modality("\x08\x00\x60\x00" "CS\x02\x00" "CT", 10);
    const size_t at = bytes.find(modality);
    ASSERT_NE(at, std::string::npos);
    // Offset 9 is the T of "CT". One byte replaces another, so the element's length of 2 still
    // holds.
    bytes[at + 9] = '\xE9'; // "C" and e acute in ISO_IR 100, the file's character set
    ASSERT_TRUE(testing_support::writeFile(folder + "/accented.dcm", bytes));

    importOnly(folder);
    ASSERT_EQ(records.size(), 1u) << "only the readable file";
    EXPECT_EQ(lastResult.imported, 1);
    EXPECT_EQ(lastResult.notDicom, crafted) << "each crafted file counted unreadable";
    EXPECT_TRUE(isUtf8(records[0].modality));
    // The single byte E9 becomes C3 A9, so the announced code is three bytes long.
    EXPECT_EQ(std::string(records[0].modality), "C\xC3\xA9");
    for (const auto* field : {records[0].patientName, records[0].studyUID, records[0].studyDate}) {
        EXPECT_TRUE(isUtf8(field)) << field;
    }
}

TEST_F(importDcmTest, WhenDoneCountsWhatBecameOfEachFile)
{
    importOnly(cases() + "/table");
    EXPECT_EQ(lastResult.imported, 3);
    EXPECT_EQ(lastResult.notDicom, 1) << "the text file";
    EXPECT_EQ(lastResult.failed, 0);
    EXPECT_FALSE(lastResult.diskFull);
    EXPECT_TRUE(lastResult.firstFailure.empty());

    // A second import finds every file in place, and still announces each,
    // so that a row lost with a crash comes back.
    records.clear();
    importOnly(cases() + "/table");
    EXPECT_EQ(lastResult.imported, 0);
    EXPECT_EQ(lastResult.alreadyPresent, 3);
    EXPECT_EQ(records.size(), 3u);

    // A store that cannot be written names the reason.
    const std::string root = storeRoot();
    std::filesystem::remove_all(root);
    // An ofstream makes no directories, so the way to the blocking file is laid first. With a
    // plain file on the store's path, no folder can be created below it and all three DICOM files
    // fail.
    std::filesystem::create_directories(std::filesystem::path(root).parent_path().parent_path());
    { std::ofstream(std::filesystem::path(root).parent_path()) << "a file where the store should be"; }
    importOnly(cases() + "/table");
    EXPECT_EQ(lastResult.failed, 3);
    EXPECT_EQ(lastResult.imported, 0);
    EXPECT_NE(lastResult.firstFailure.find("cannot create"), std::string::npos) << lastResult.firstFailure;
}
