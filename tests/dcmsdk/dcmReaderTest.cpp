// dcmReader: opening files, tag texts and numbers, character sets, lookups
// inside sequences, and DCMTK's log reaching the log hook.
#include "dcmTestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

using dcmSDK::dcmReader;
using namespace dcmtest;

namespace {

// Opens DICOM files through dcmReader and compares what its tag functions return with texts and
// numbers written out in the tests, all text being expected as UTF-8. Input comes from pydicom's
// test files, Debian's character set samples, the generated files in the cases directory of the
// base fixture, and a few files written on the spot. Refusals count as much as successes: a bad
// file or an absent element must give false or a null pointer. Callbacks and the DCMTK library
// state are shared by the whole process, so tests that change a callback put it back.
class dcmReaderTest : public ReaderCasesTest
{
};

// Runs good and bad files through the same loop. After a refused open, the other read functions
// are called as well, since each must report failure without a dataset to work on.
TEST_F(dcmReaderTest, opensReadableFilesAndRejectsOthersCleanly)
{
    DCMTEST_REQUIRE_FILE(pydicomFile("MR_truncated.dcm"));
    TempDir dir;
    // A PNG thumbnail without extension, as the series folders hold them.
    static const char pngHead[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x02\0\0\0";
    // The length is passed explicitly because the header contains NUL bytes; built from the bare
    // pointer, the string would end after the first 8. Subtracting 1 drops the terminator of the
    // literal.
    writeFile(dir.file("thrumb0"), std::string(pngHead, sizeof(pngHead) - 1) + std::string(200, '\x55'));
    writeFile(dir.file("notes.txt"), "Patient notes, not an image.\n");
    writeFile(dir.file("empty"), "");
    // 400 bytes reach beyond the 128-byte preamble and the 4-byte prefix of a DICOM file, so the
    // file cannot be refused for its length alone.
    writeFile(dir.file("zeros"), std::string(400, '\0'));
    struct Case
    {
        std::string path;
        bool opens;
    } cases[] = {
        {pydicomFile("CT_small.dcm"), true},
        {pydicomFile("ExplVR_LitEndNoMeta.dcm"), true},  // no meta header, explicit little endian
        {pydicomFile("ExplVR_BigEndNoMeta.dcm"), true},  // no meta header, explicit big endian
        {pydicomFile("rtstruct.dcm"), true},             // no meta header, implicit little endian
        {pydicomFile("image_dfl.dcm"), true},            // deflated
        {pydicomFile("MR_truncated.dcm"), false},        // Pixel Data runs past the end of the file
        {pydicomFile("rtplan_truncated.dcm"), false},
        {pydicomFile("no_meta.dcm"), false},             // DCMTK cannot parse it either
        {dir.file("thrumb0"), false},
        {dir.file("notes.txt"), false},
        {dir.file("empty"), false},
        {dir.file("zeros"), false},
        {dir.file("missing.dcm"), false},
        {dir.path(), false},
    };
    for (const Case& c : cases) {
        dcmReader reader;
        EXPECT_EQ(reader.setFile(c.path.c_str()), c.opens) << c.path;
        if (!c.opens) {
            dcmReader::PixelType type;
            // Starts at -1 so that the 0 expected below shows that the reader itself reset the
            // count on failure.
            int count = -1;
            EXPECT_FALSE(reader.readDicomPixelType(type)) << c.path;
            EXPECT_EQ(reader.readDicomPixelPointer(type, count), nullptr) << c.path;
            EXPECT_EQ(count, 0);
            EXPECT_EQ(tagText(reader, 0x0010, 0x0010), "<absent>") << c.path;
        }
    }
    EXPECT_TRUE(LogCollector::contains("MR_truncated.dcm")) << "a refused file is logged with its path";
    dcmReader reader;
    // A null or empty path is refused with false, like a file that cannot be read.
    EXPECT_FALSE(reader.setFile(nullptr));
    EXPECT_FALSE(reader.setFile(""));
}

// CT_small.dcm does have a patient name, so reading it as absent after the failed open shows that
// the earlier dataset was dropped.
TEST_F(dcmReaderTest, aFailedOpenForgetsThePreviousFile)
{
    dcmReader reader;
    ASSERT_TRUE(reader.setFile(pydicomFile("CT_small.dcm").c_str()));
    EXPECT_FALSE(reader.setFile(pydicomFile("no_meta.dcm").c_str()));
    EXPECT_EQ(tagText(reader, 0x0010, 0x0010), "<absent>");
}

TEST_F(dcmReaderTest, tagTextsAreTrimmedJoinedAndAbsentOnesFalse)
{
    DCMTEST_REQUIRE_FILE(pydicomFile("CT_small.dcm"));
    dcmReader reader;
    ASSERT_TRUE(reader.setFile(pydicomFile("CT_small.dcm").c_str()));
    EXPECT_EQ(tagText(reader, 0x0008, 0x0060), "CT");
    EXPECT_EQ(tagText(reader, 0x0018, 0x5100), "FFS");
    EXPECT_EQ(tagText(reader, 0x0010, 0x0010), "CompressedSamples^CT1");
    // Several values are joined by a single backslash, the DICOM separator; the source shows two
    // because of C++ escaping.
    EXPECT_EQ(tagText(reader, 0x0028, 0x0030), "0.661468\\0.661468");
    EXPECT_EQ(tagText(reader, 0x0020, 0x0032), "-158.135803\\-179.035797\\-75.699997");
    EXPECT_EQ(tagText(reader, 0x0008, 0x0008), "ORIGINAL\\PRIMARY\\AXIAL");
    EXPECT_EQ(tagText(reader, 0x0028, 0x0010), "128") << "US values come back as text too";
    EXPECT_EQ(tagText(reader, 0x0002, 0x0010), "1.2.840.10008.1.2.1") << "meta header elements are found";
    EXPECT_EQ(tagText(reader, 0x0010, 0x1040), "<absent>");
    EXPECT_EQ(tagText(reader, 0x7FE0, 0x0010), "<absent>") << "pixel data is not text";

    // Room for five characters and the terminator. A text that does not fit is cut and still
    // reported as success, so a caller cannot tell from the result that something is missing.
    char small[6];
    ASSERT_TRUE(reader.readDicomTagString(0x0010, 0x0010, small, sizeof(small)));
    EXPECT_STREQ(small, "Compr");
    // A buffer of size zero has no room even for the terminator, so the call must return false, as
    // it does for a null buffer.
    EXPECT_FALSE(reader.readDicomTagString(0x0010, 0x0010, small, 0));
    EXPECT_FALSE(reader.readDicomTagString(0x0010, 0x0010, nullptr, 10));
}

TEST_F(dcmReaderTest, paddedValuesLoseTheirBlanks)
{
    DCMTEST_REQUIRE_FILE(pydicomFile("MR_small_padded.dcm"));
    dcmReader reader;
    ASSERT_TRUE(reader.setFile(pydicomFile("MR_small_padded.dcm").c_str()));
    const std::string modality = tagText(reader, 0x0008, 0x0060);
    EXPECT_EQ(modality, "MR");
    // Patient name and patient ID, both in group 0010.
    for (unsigned short element : {0x0010, 0x0020})
        EXPECT_NE(tagText(reader, 0x0010, element).back(), ' ');
}

TEST_F(dcmReaderTest, textIsCutOnACharacterBoundary)
{
    dcmReader reader;
    ASSERT_TRUE(reader.setFile(cases->file("long_utf8.dcm").c_str()));
    char buffer[8]; // room for two 3-byte characters and one byte more
    // The terminator leaves 7 usable bytes. Two characters take 6, and the seventh would be the
    // first byte of a third one, so the text has to stop at 6 to remain valid UTF-8.
    ASSERT_TRUE(reader.readDicomTagString(0x0008, 0x1030, buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "\xE6\x96\x87\xE6\x96\x87");
    char whole[1024];
    ASSERT_TRUE(reader.readDicomTagString(0x0008, 0x1030, whole, sizeof(whole)));
    // With ample room the text comes back at its full 300 bytes, so the cut above was due to the
    // small buffer.
    EXPECT_EQ(std::string(whole).size(), 300u);
}

TEST_F(dcmReaderTest, namesInOtherCharacterSetsComeBackAsUtf8)
{
    struct Case
    {
        std::string file;
        // Expected UTF-8 bytes, with the = signs between the component groups of a name kept. Some
        // literals are split, as in "\xBC" "diger", because a hex escape takes in every hex digit
        // that follows and would swallow the d and the e.
        std::string name;
    } cases[] = {
        {charsetFile("chrFren.dcm"), "Buc^J\xC3\xA9r\xC3\xB4me"},                            // ISO_IR 100
        {charsetFile("chrGerm.dcm"), "\xC3\x84neas^R\xC3\xBC" "diger"},                      // ISO_IR 100
        {charsetFile("chrX1.dcm"), "Wang^XiaoDong=\xE7\x8E\x8B^\xE5\xB0\x8F\xE6\x9D\xB1="}, // ISO_IR 192
        {charsetFile("chrX2.dcm"), "Wang^XiaoDong=\xE7\x8E\x8B^\xE5\xB0\x8F\xE4\xB8\x9C="}, // GB18030
        {charsetFile("chrRuss.dcm"), "\xD0\x9B\xD1\x8E\xD0\xBA" "ce" "\xD0\xBC\xD0\xB1" "yp" "\xD0\xB3"}, // ISO_IR 144
        {charsetFile("chrH31.dcm"),
         "Yamada^Tarou=\xE5\xB1\xB1\xE7\x94\xB0^\xE5\xA4\xAA\xE9\x83\x8E=\xE3\x82\x84\xE3\x81\xBE\xE3\x81\xA0^"
         "\xE3\x81\x9F\xE3\x82\x8D\xE3\x81\x86"}, // ISO 2022 IR 87
        {charsetFile("chrH32.dcm"),
         "\xEF\xBE\x94\xEF\xBE\x8F\xEF\xBE\x80\xEF\xBE\x9E^\xEF\xBE\x80\xEF\xBE\x9B\xEF\xBD\xB3="
         "\xE5\xB1\xB1\xE7\x94\xB0^\xE5\xA4\xAA\xE9\x83\x8E=\xE3\x82\x84\xE3\x81\xBE\xE3\x81\xA0^"
         "\xE3\x81\x9F\xE3\x82\x8D\xE3\x81\x86"}, // ISO 2022 IR 13 (half-width katakana) and IR 87
        {charsetFile("chrI2.dcm"),
         "Hong^Gildong=\xE6\xB4\xAA^\xE5\x90\x89\xE6\xB4\x9E=\xED\x99\x8D^\xEA\xB8\xB8\xEB\x8F\x99"}, // ISO 2022 IR 149
        // Badly encoded names still come back readable: a GB18030 name cut inside
        // its last character, one illegal byte in UTF-8, Latin-1 declared as UTF-8.
        {dcmReaderTest::cases->file("gb18030_cut.dcm"), "Wang^\xE7\x8E\x8B"},
        {dcmReaderTest::cases->file("utf8_stray_byte.dcm"), "Gr\xC3\xBCn^^Ren\xC3\xA9"},
        {dcmReaderTest::cases->file("latin1_as_utf8.dcm"), "Gr\xC3\xBCn^Ren\xC3\xA9"},
    };
    for (const Case& c : cases) {
        // A missing file counts as a failure, but the loop continues so that the other character
        // sets are still checked.
        if (!exists(c.file)) {
            ADD_FAILURE() << "Debian's charset file " << c.file << " is missing";
            continue;
        }
        dcmReader reader;
        ASSERT_TRUE(reader.setFile(c.file.c_str())) << c.file;
        EXPECT_EQ(tagText(reader, 0x0010, 0x0010), c.name) << c.file;
    }
}

TEST_F(dcmReaderTest, namesWithoutCharacterSetUseTheCodePageHook)
{
    const std::string file = cases->file("latin1_nocharset.dcm");
    {
        // This reading happens before the hook is installed and pins down the fallback that
        // applies without one.
        dcmReader reader;
        ASSERT_TRUE(reader.setFile(file.c_str()));
        EXPECT_EQ(tagText(reader, 0x0010, 0x0010), "Gr\xC3\xBCn^Ren\xC3\xA9") << "without a hook: read as Latin-1";
    }
    // The lambda captures nothing, so it converts to a plain function pointer. Its output depends
    // on the first byte of the source, which makes a call for the name distinguishable from a call
    // for any text not starting with G.
    dcmSDK::setgb2utf8Callback([](const char* source, char* destination, int size) {
        std::snprintf(destination, size_t(size), "[%s]", source[0] == 'G' ? "converted" : "?");
    });
    dcmReader reader;
    ASSERT_TRUE(reader.setFile(file.c_str()));
    EXPECT_EQ(tagText(reader, 0x0010, 0x0010), "[converted]");
    // Had the ID gone through the hook, it would have come back as "[?]".
    EXPECT_EQ(tagText(reader, 0x0010, 0x0020), "CASE001") << "plain ASCII never goes through the hook";
    // The hook is global and would otherwise affect the names read by later tests.
    dcmSDK::setgb2utf8Callback(nullptr);
}

// The three dose and tracer elements are found inside a sequence because the top level lacks them.
// Rows exists on both levels, and there the image's own value must win.
TEST_F(dcmReaderTest, sequencesAreSearchedOnlyWhenTheTopLevelLacksTheElement)
{
    dcmReader reader;
    ASSERT_TRUE(reader.setFile(cases->file("pet_sequence.dcm").c_str()));
    EXPECT_EQ(tagText(reader, 0x0018, 0x1074), "370000000") << "total dose inside (0054,0016)";
    EXPECT_EQ(tagText(reader, 0x0018, 0x1075), "6586.2");
    EXPECT_EQ(tagText(reader, 0x0018, 0x0031), "Fluorodeoxyglucose");
    unsigned short rows = 0;
    ASSERT_TRUE(reader.readDicomTagUint16(0x0028, 0x0010, rows));
    EXPECT_EQ(rows, 16) << "Rows of the image, not of its icon";
    // Image position is an exception to the nested search: a position from a referenced image
    // would place this one wrongly, so absent is the right answer.
    EXPECT_EQ(tagText(reader, 0x0020, 0x0032), "<absent>") << "no position from a referenced image's item";
    EXPECT_EQ(tagText(reader, 0x0010, 0x0010), "M\xC3\xBCller^J\xC3\xB6rg");
}

TEST_F(dcmReaderTest, uint16ReadsUsValuesAndDecimalTriggerTimes)
{
    dcmReader reader;
    ASSERT_TRUE(reader.setFile(cases->file("pet_sequence.dcm").c_str()));
    unsigned short value = 0;
    ASSERT_TRUE(reader.readDicomTagUint16(0x0018, 0x1060, value));
    // The fraction is dropped and not rounded; rounding would give 432.
    EXPECT_EQ(value, 431) << "Trigger Time \"431.7\" stored as a decimal string";
    ASSERT_TRUE(reader.readDicomTagUint16(0x0028, 0x0011, value));
    EXPECT_EQ(value, 8);
    ASSERT_TRUE(reader.readDicomTagUint16(0x0028, 0x0100, value));
    EXPECT_EQ(value, 16);
    EXPECT_FALSE(reader.readDicomTagUint16(0x0010, 0x0010, value)) << "a name is no number";
    EXPECT_FALSE(reader.readDicomTagUint16(0x0028, 0x0008, value)) << "absent";

    DCMTEST_REQUIRE_FILE(pydicomFile("CT_small.dcm"));
    // The same reader moves on to a second file, so this also checks that its values replace those
    // of the first.
    ASSERT_TRUE(reader.setFile(pydicomFile("CT_small.dcm").c_str()));
    ASSERT_TRUE(reader.readDicomTagUint16(0x0028, 0x0103, value));
    EXPECT_EQ(value, 1);
}

// Redirects file descriptor 2 into a file while a damaged DICOM file is opened. Working on the
// descriptor catches output through both stdio and the C++ streams.
TEST_F(dcmReaderTest, dcmtkWarningsGoToTheLogHookNotToStderr)
{
    DCMTEST_REQUIRE_FILE(pydicomFile("MR_truncated.dcm"));
    TempDir dir;
    const std::string errPath = dir.file("stderr.txt");
    // Flushing first keeps text buffered before this point out of the capture file.
    std::fflush(stderr);
    // Keeps a second descriptor to the real stderr, the only way back to it once descriptor 2 is
    // replaced.
    const int saved = dup(2);
    FILE* capture = std::fopen(errPath.c_str(), "w");
    ASSERT_NE(capture, nullptr);
    dup2(fileno(capture), 2);
    {
        dcmReader reader;
        EXPECT_FALSE(reader.setFile(pydicomFile("MR_truncated.dcm").c_str()));
    }
    // Must happen before the descriptor is restored; anything still buffered would otherwise go to
    // the real stderr and escape the check.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::fclose(capture);
    std::ifstream in(errPath);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, "") << "DCMTK wrote to stderr";
    EXPECT_TRUE(LogCollector::contains("DCMTK error")) << "DCMTK's own message reaches the hook";
}

} // namespace

namespace {

// Uses no fixture, because it shuts down and restarts the library state itself. Pixels decoded
// before the shutdown are the reference for those decoded after it.
TEST(dcmLibraryTest, destroyReleasesTheDecodersAndALaterUseStartsAgain)
{
    DCMTEST_REQUIRE_FILE(pydicomFile("MR_small_jpeg_ls_lossless.dcm"));
    const Pixels before = readPixels(pydicomFile("MR_small_jp2klossless.dcm"));
    ASSERT_TRUE(before.ok);
    EXPECT_TRUE(dcmSDK::dcmLibrary::isStarted());
    dcmSDK::dcmsdk_destroy();
    // The library stays down until the next use; there is no explicit start call, so the first
    // read in the loop below has to bring it up again.
    EXPECT_FALSE(dcmSDK::dcmLibrary::isStarted());
    dcmSDK::dcmsdk_destroy(); // a second call is harmless
    // Three compressions of the same MR image, each lossless and needing its own decoder. Equal
    // bytes show that all three decoders are registered again after the shutdown.
    for (const char* name : {"MR_small_jpeg_ls_lossless.dcm", "MR_small_jp2klossless.dcm", "MR_small_RLE.dcm"}) {
        const Pixels after = readPixels(pydicomFile(name));
        ASSERT_TRUE(after.ok) << name;
        EXPECT_EQ(after.bytes, before.bytes) << name;
    }
}

} // namespace
