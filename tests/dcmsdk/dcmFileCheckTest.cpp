// The pass over the tag stream before DCMTK parses a file: each malformed
// fixture (tools/make_malformed_dicom.py) is refused with its reason through
// both readers of the layer, and no real file that DCMTK reads is refused.
#include "detail/dcmFileCheck.h"

#include "dcmTestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <vector>

using dcmSDK::dcmFileCheck;
using dcmtest::LogCollector;

namespace {

class dcmFileCheckTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        fixtures = new dcmtest::TempDir();
        made = dcmtest::run("/usr/bin/python3 " + testing_support::sourceDir() + "/tools/make_malformed_dicom.py " +
                            fixtures->path()) == 0;
    }
    static void TearDownTestSuite()
    {
        delete fixtures;
        fixtures = nullptr;
    }

    static inline dcmtest::TempDir* fixtures = nullptr;
    static inline bool made = false;
};

// Each malformed file through the pixel reader, its PNG conversion and the
// tag reader: refused with its reason, nothing rendered.
TEST_F(dcmFileCheckTest, EachMalformedFileIsUnreadableWithItsReasonAndThePath)
{
    ASSERT_TRUE(made);
    LogCollector log;
    struct Case
    {
        std::string name;
        const char* imageReason; // what the pixel reader logs
        const char* tagReason;   // what the tag reader logs
    };
    std::vector<Case> cases = {
        {"DICOMDIR", "holds no image", "a Directory Record Type of 64 bytes, more than 16"},
        {"rle_empty_fragment.dcm", "less than its codec's header", "less than its codec's header"},
        {"deep_nesting.dcm", "nested deeper than 64 levels", "nested deeper than 64 levels"},
        {"huge_fragment.dcm", "a pixel fragment declares 4294967280 bytes", "a pixel fragment declares"},
        {"deflate_bomb.dcm", "inflates to more than", "inflates to more than"},
        {"implicit_as_explicit.dcm", "nested deeper than 64 levels", "nested deeper than 64 levels"},
        {"unknown_syntax.dcm", "nested deeper than 64 levels", "nested deeper than 64 levels"},
        {"jpeg_tem.dcm", "a TEM marker before its frame header", "a TEM marker before its frame header"},
        {"nonstandard_vr.dcm", "nested deeper than 64 levels", "nested deeper than 64 levels"},
        {"DICOMDIR_bad_vr", "holds no image", "a Directory Record Type of 65535 bytes, more than 16"},
        {"unknown_syntax_big.dcm", "nested deeper than 64 levels", "nested deeper than 64 levels"},
        {"unknown_vr_long.dcm", "nested deeper than 64 levels", "nested deeper than 64 levels"},
        {"odd_first_vr.dcm", "nested deeper than 64 levels", "nested deeper than 64 levels"},
        {"explicit_big_unknown.dcm", "nested deeper than 64 levels", "nested deeper than 64 levels"},
        {"element_in_sequence.dcm", "element (0008,1150) inside a sequence", "element (0008,1150) inside a sequence"},
        {"delimiter_in_item.dcm", "a sequence delimiter (FFFE,E0DD) inside an item",
         "a sequence delimiter (FFFE,E0DD) inside an item"},
        {"item_delimiter_in_sequence.dcm", "an item delimiter (FFFE,E00D) in a sequence, outside any item",
         "an item delimiter (FFFE,E00D) in a sequence, outside any item"},
    };
    for (int marker = 0x03; marker <= 0xBF; ++marker) {
        char name[32];
        std::snprintf(name, sizeof(name), "jpeg_reserved_%02X.dcm", marker);
        cases.push_back({name, "a TEM marker before its frame header", "a TEM marker before its frame header"});
    }
    for (const auto& c : cases) {
        const std::string path = fixtures->file(c.name);
        LogCollector::clear();
        dcmSDK::dcmReader reader;
        EXPECT_FALSE(reader.setFile(path.c_str())) << c.name;
        EXPECT_TRUE(LogCollector::contains(path + ": this file is unreadable"))
            << c.name << ": " << ::testing::PrintToString(LogCollector::lines());
        EXPECT_TRUE(LogCollector::contains(c.imageReason)) << c.name;
        const std::string png = fixtures->file("converted.png");
        EXPECT_FALSE(reader.convertToPngFile(png.c_str(), true)) << c.name;
        EXPECT_FALSE(std::filesystem::exists(png)) << c.name;

        LogCollector::clear();
        dcmSDK::dcmReadTag tags;
        EXPECT_FALSE(tags.setFile(path.c_str())) << c.name;
        EXPECT_TRUE(LogCollector::contains(path + ": this file is unreadable"))
            << c.name << ": " << ::testing::PrintToString(LogCollector::lines());
        EXPECT_TRUE(LogCollector::contains(c.tagReason)) << c.name;
    }
}

// The DICOMDIR whose odd VR once let DCMTK's directory-record code leak 67 KB
// an opening: a hundred openings by either reader are refused before DCMTK
// parses it (an AddressSanitizer build reports any leak at exit).
TEST_F(dcmFileCheckTest, TheOddDirectoryIsRefusedAtEveryOpening)
{
    ASSERT_TRUE(made);
    LogCollector log;
    const std::string path = fixtures->file("DICOMDIR_bad_vr");
    for (int i = 0; i < 100; ++i) {
        dcmSDK::dcmReadTag tags;
        ASSERT_FALSE(tags.setFile(path.c_str())) << i;
        dcmSDK::dcmReader reader;
        ASSERT_FALSE(reader.setFile(path.c_str())) << i;
    }
    EXPECT_TRUE(LogCollector::contains("a Directory Record Type of 65535 bytes"));
}

// Delimiters where none belongs, in bare data sets (explicit VR little
// endian), each followed as DCMTK's parser follows it: an item delimiter
// outside any item ends the data set (what follows is never parsed, so
// nesting past the limit there is harmless); a sequence delimiter ends its
// sequence before the declared length is used up, the rest read one level
// up; anywhere else the toolkit fails, and so the file is refused.
TEST_F(dcmFileCheckTest, DelimitersAreFollowedAsTheToolkitFollowsThem)
{
    const auto tag = [](uint16_t group, uint16_t element) {
        const char bytes[4] = {char(group & 0xFF), char(group >> 8), char(element & 0xFF), char(element >> 8)};
        return std::string(bytes, 4);
    };
    const auto length32 = [](uint32_t length) {
        const char bytes[4] = {char(length & 0xFF), char((length >> 8) & 0xFF), char((length >> 16) & 0xFF),
                               char(length >> 24)};
        return std::string(bytes, 4);
    };
    const auto delimiter = [&](uint16_t element) { return tag(0xFFFE, element) + length32(0); };
    const auto item = [&](uint32_t length) { return tag(0xFFFE, 0xE000) + length32(length); };
    const auto sequence = [&](uint32_t length) { return tag(0x0008, 0x1115) + std::string("SQ\0\0", 4) + length32(length); };
    const auto uidElement = [&](uint16_t element, const std::string& even) {
        return tag(0x0008, element) + "UI" + char(even.size()) + '\0' + even;
    };
    // Past the 132 bytes of a preamble and prefix: a shorter file is left to DCMTK unwalked.
    const std::string charset = tag(0x0008, 0x0005) + std::string("CS\x0a\0ISO_IR 100", 14) + tag(0x0008, 0x1030) +
                                "LO" + char(128) + '\0' + std::string(128, 'D');
    const std::string patient = tag(0x0010, 0x0010) + std::string("PN\x06\0Name^A", 10);
    std::string deep;
    for (int level = 0; level < 6000; ++level) {
        deep += sequence(0xFFFFFFFF) + item(0xFFFFFFFF);
    }
    const std::string inner = uidElement(0x1150, "1.2.34");
    const std::string shortened = item(uint32_t(inner.size())) + inner + delimiter(0xE0DD) + uidElement(0x1155, "1.2.55");
    const std::string pixels = tag(0x7FE0, 0x0010) + std::string("OB\0\0", 4) + length32(0xFFFFFFFF) + item(0) +
                               item(4) + "\xFF\xD8\xFF\xD9" + delimiter(0xE00D) + delimiter(0xE0DD);
    dcmtest::TempDir dir;
    const struct
    {
        const char* name;
        std::string bytes;
        const char* reason; // part of it; "" when accepted
    } cases[] = {
        {"ends_at_item_delimiter.dcm", charset + delimiter(0xE00D) + deep, ""},
        {"sequence_ended_early.dcm", charset + sequence(uint32_t(shortened.size())) + shortened + patient, ""},
        {"sequence_delimiter_at_top.dcm", charset + delimiter(0xE0DD) + patient,
         "a sequence delimiter (FFFE,E0DD) outside any sequence"},
        {"item_delimiter_among_fragments.dcm", charset + patient + pixels,
         "an item delimiter (FFFE,E00D) in a sequence, outside any item"},
    };
    LogCollector log;
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        dcmtest::writeFile(path, c.bytes);
        std::string reason;
        EXPECT_EQ(dcmFileCheck::check(path, dcmFileCheck::Purpose::anyObject, reason), *c.reason == '\0')
            << c.name << ": " << reason;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
        dcmSDK::dcmReadTag tags;
        EXPECT_EQ(tags.setFile(path.c_str()), *c.reason == '\0') << c.name;
    }
    dcmSDK::dcmReadTag tags;
    ASSERT_TRUE(tags.setFile(dir.file("sequence_ended_early.dcm").c_str()));
    EXPECT_EQ(tags.getTopLevelTag(0x0008, 0x1155), "1.2.55") << "read one level up, after the sequence's delimiter";
    EXPECT_EQ(tags.getTopLevelTag(0x0010, 0x0010), "Name^A");
}

// Every real file shipped with pydicom that DCMTK opens is let through, for
// either purpose (but the DICOMDIRs for images).
TEST_F(dcmFileCheckTest, RealFilesAreNeverRefused)
{
    int checked = 0;
    for (const std::string folder : {"test_files", "charset_files"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dcmtest::pydicomData() + folder)) {
            if (!entry.is_regular_file() || entry.path().extension() == ".py" || entry.path().extension() == ".gz" ||
                entry.path().extension() == ".bz2" || entry.path().extension() == ".json") {
                continue;
            }
            const std::string path = entry.path().string();
            std::string reason;
            const bool anyObject = dcmFileCheck::check(path, dcmFileCheck::Purpose::anyObject, reason);
            EXPECT_TRUE(anyObject) << path << ": " << reason;
            const bool directory = entry.path().filename().string().rfind("DICOMDIR", 0) == 0;
            reason.clear();
            EXPECT_EQ(dcmFileCheck::check(path, dcmFileCheck::Purpose::images, reason), !directory)
                << path << ": " << reason;
            ++checked;
        }
    }
    EXPECT_GT(checked, 100);
}

// A reader's one opening of a file tells a file that is no DICOM at all
// (logged without the unreadable verdict, as before any parsing) from one
// that is refused, and lets real files and bare datasets through; check()
// alone, as the sender uses it, still passes files that are merely not DICOM.
TEST_F(dcmFileCheckTest, InspectTellsNotDicomFromRefusedOnOneOpening)
{
    ASSERT_TRUE(made);
    using Verdict = dcmFileCheck::Verdict;
    dcmtest::TempDir dir;
    dcmtest::writeFile(dir.file("empty.dcm"), "");
    dcmtest::writeFile(dir.file("seven.dcm"), std::string("\x08\x00\x05\x00" "CS\x0a", 7));
    dcmtest::writeFile(dir.file("text.dcm"), "a text file that merely carries the .dcm name\n");
    // A bare dataset, no preamble: Specific Character Set, explicit VR, both byte orders.
    dcmtest::writeFile(dir.file("bare_little.dcm"), std::string("\x08\x00\x05\x00" "CS\x0a\x00ISO_IR 100", 18));
    dcmtest::writeFile(dir.file("bare_big.dcm"), std::string("\x00\x08\x00\x05" "CS\x00\x0aISO_IR 100", 18));
    std::filesystem::create_directory(dir.file("folder.dcm"));
    const struct
    {
        std::string path;
        Verdict verdict;
        const char* reason; // part of it; "" when accepted
        bool checkPasses;   // what check() alone answers
    } cases[] = {
        {dir.file("missing.dcm"), Verdict::notDicom, "No such file or directory", false},
        {dir.file("empty.dcm"), Verdict::notDicom, "file too short for DICOM", true},
        {dir.file("seven.dcm"), Verdict::notDicom, "file too short for DICOM", true},
        {dir.file("folder.dcm"), Verdict::notDicom, "file too short for DICOM", true},
        {dir.file("text.dcm"), Verdict::notDicom, "no DICM prefix and no dataset start", true},
        {dir.file("bare_little.dcm"), Verdict::accepted, "", true},
        {dir.file("bare_big.dcm"), Verdict::accepted, "", true},
        {fixtures->file("deep_nesting.dcm"), Verdict::refused, "nested deeper than 64 levels", false},
        {fixtures->file("huge_fragment.dcm"), Verdict::refused, "a pixel fragment declares", false},
        {fixtures->file("deflate_bomb.dcm"), Verdict::refused, "inflates to more than", false},
        {fixtures->file("jpeg_tem.dcm"), Verdict::refused, "a TEM marker before its frame header", false},
        {fixtures->file("unknown_syntax.dcm"), Verdict::refused, "nested deeper than 64 levels", false},
    };
    LogCollector log;
    for (const auto& c : cases) {
        std::string reason;
        EXPECT_EQ(dcmFileCheck::inspect(c.path, dcmFileCheck::Purpose::anyObject, reason), c.verdict) << c.path;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.path << ": " << reason;
        std::string checkReason;
        EXPECT_EQ(dcmFileCheck::check(c.path, dcmFileCheck::Purpose::anyObject, checkReason), c.checkPasses)
            << c.path << ": " << checkReason;
        if (c.verdict == Verdict::notDicom) {
            LogCollector::clear();
            dcmSDK::dcmReader reader;
            EXPECT_FALSE(reader.setFile(c.path.c_str())) << c.path;
            EXPECT_TRUE(LogCollector::contains("open DICOM file " + c.path + ": " + reason))
                << ::testing::PrintToString(LogCollector::lines());
            EXPECT_FALSE(LogCollector::contains("this file is unreadable")) << c.path;
        }
    }
    const std::string real = dcmtest::pydicomFile("CT_small.dcm");
    if (dcmtest::exists(real)) {
        std::string reason;
        EXPECT_EQ(dcmFileCheck::inspect(real, dcmFileCheck::Purpose::images, reason), Verdict::accepted) << reason;
    }
}

} // namespace
