// dcmReadTag: single tags, the tag list's record layout and rows, records that
// outlive their reader, and the image scale.
#include "dcmTestFiles.h"

#include <gtest/gtest.h>

#include <cstddef>

using dcmSDK::dcmReadTag;
using namespace dcmtest;

namespace {

// These tests load files into a reader and compare single values from getTag, rows from getTagList
// and the image scale with known content. A reader holds one file at a time, so each setFile
// changes what later calls answer, while records already handed out must stay valid. Row checks go
// through row(), which finds a record by its printed tag.
class dcmReadTagTest : public ReaderCasesTest
{
protected:
    // The match is on the whole text, including the > that marks a nested element, and the first
    // hit wins. A missing tag gives null, so callers assert on the result before reading its
    // fields.
    static const dcmReadTag::DicomTags* row(dcmReadTag::DicomTags** rows, int count, const std::string& tag)
    {
        for (int i = 0; i < count; ++i)
            if (tag == rows[i]->tag)
                return rows[i];
        return nullptr;
    }
};

TEST_F(dcmReadTagTest, recordLayoutIsFixed)
{
    // These offsets pin the record's memory layout, so changing a field's size or order fails
    // here. From value to description there are 256 bytes, room for 255 bytes of text and a
    // closing zero.
    EXPECT_EQ(offsetof(dcmReadTag::DicomTags, tag), 0u);
    EXPECT_EQ(offsetof(dcmReadTag::DicomTags, value), 50u);
    EXPECT_EQ(offsetof(dcmReadTag::DicomTags, description), 306u);
    EXPECT_EQ(offsetof(dcmReadTag::DicomTags, flag), 568u);
}

TEST_F(dcmReadTagTest, getTagGivesTextOrEmpty)
{
    DCMTEST_REQUIRE_FILE(charsetFile("chrX2.dcm"));
    dcmReadTag reader;
    EXPECT_EQ(reader.getTag(0x0010, 0x0010), "") << "no file yet";
    ASSERT_TRUE(reader.setFile(charsetFile("chrX2.dcm").c_str()));
    EXPECT_EQ(reader.getTag(0x0010, 0x0010), "Wang^XiaoDong=\xE7\x8E\x8B^\xE5\xB0\x8F\xE4\xB8\x9C=");
    EXPECT_EQ(reader.getTag(0x0020, 0x000D).empty(), false);
    // An element without a value to give reads as empty text, not as an error.
    EXPECT_EQ(reader.getTag(0x0010, 0x1040), "");
    EXPECT_FALSE(reader.setFile(pydicomFile("MR_truncated.dcm").c_str()));
    EXPECT_EQ(reader.getTag(0x0010, 0x0010), "") << "the failed file replaced the previous one";
}

TEST_F(dcmReadTagTest, tagListShowsMetaDatasetSequencesAndPrivateRows)
{
    dcmReadTag reader;
    ASSERT_TRUE(reader.setFile(cases->file("pet_sequence.dcm").c_str()));
    int count = 0;
    dcmReadTag::DicomTags** rows = reader.getTagList(count);
    ASSERT_NE(rows, nullptr);
    ASSERT_GT(count, 20);
    EXPECT_STREQ(rows[0]->tag, "(0002,0000)") << "the meta header comes first";

    const auto* name = row(rows, count, "(0010,0010)");
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->value, "M\xC3\xBCller^J\xC3\xB6rg");
    EXPECT_STREQ(name->description, "PatientName");
    EXPECT_EQ(name->flag, 0);

    const auto* sequence = row(rows, count, "(0054,0016)");
    ASSERT_NE(sequence, nullptr);
    EXPECT_STREQ(sequence->value, "(sequence, 1 items)");
    const auto* dose = row(rows, count, ">(0018,1074)");
    ASSERT_NE(dose, nullptr) << "items are listed one level deeper";
    EXPECT_STREQ(dose->value, "370000000");
    // The > matters here: without it the search would look for the image's own Rows, which is 16
    // in this file, instead of the icon's 4.
    const auto* iconRows = row(rows, count, ">(0028,0010)");
    ASSERT_NE(iconRows, nullptr);
    EXPECT_STREQ(iconRows->value, "4");

    const auto* pixels = row(rows, count, "(7FE0,0010)");
    ASSERT_NE(pixels, nullptr);
    // Pixel values are summarised by size: 8 columns by 16 rows at two bytes each make 256.
    EXPECT_STREQ(pixels->value, "(binary, 256 bytes)");

    DCMTEST_REQUIRE_FILE(pydicomFile("priv_SQ.dcm"));
    ASSERT_TRUE(reader.setFile(pydicomFile("priv_SQ.dcm").c_str()));
    rows = reader.getTagList(count);
    ASSERT_NE(rows, nullptr);
    // Summing works as a count because flag is 1 for private rows and 0 for the others; the upper
    // bound below proves that standard rows are present too.
    int privateRows = 0;
    for (int i = 0; i < count; ++i)
        privateRows += rows[i]->flag;
    EXPECT_GT(privateRows, 0) << "private elements carry flag 1";
    EXPECT_LT(privateRows, count);
}

// Codes, dates, times, UIDs and numbers with bytes past ASCII (from any
// writer or peer) come out as UTF-8: read in the file's character set, and
// what still is no UTF-8 replaced, never handed on raw.
TEST_F(dcmReadTagTest, nonAsciiBytesInCodesDatesAndUidsComeOutAsUtf8)
{
    // The script is handed to the shell inside single quotes, so it must not contain one itself.
    // The raw string leaves escapes such as \xff for Python to turn into bytes. meta_el pads odd
    // values with a zero byte before el sees them, so el's blank padding is left to the dataset.
    static const char* const kScript = R"PY(
import struct, sys
def el(g, e, vr, value):
    if len(value) % 2:
        value += b" "
    return struct.pack("<HH", g, e) + vr + struct.pack("<H", len(value)) + value
def meta_el(g, e, vr, value):
    if len(value) % 2:
        value += b"\0"
    return el(g, e, vr, value)
charset = sys.argv[2].encode()
body = (meta_el(2, 1, b"OB", b"") if False else b"") + meta_el(2, 2, b"UI", b"1.2.840.10008.5.1.4.1.1.7") + \
    meta_el(2, 3, b"UI", b"1.2.3") + meta_el(2, 0x10, b"UI", b"1.2.840.10008.1.2.1")
meta = el(2, 0, b"UL", struct.pack("<I", len(body))) + body
data = (el(8, 5, b"CS", charset) if charset else b"") + el(8, 0x20, b"DA", b"2024\xff101") + \
    el(8, 0x60, b"CS", b"C\xe9") + el(0x10, 0x10, b"PN", b"Doe^J\xf6rg") + \
    el(0x20, 0xD, b"UI", b"1.2.\xc3\x28.3") + el(0x20, 0x13, b"IS", b"\x807")
open(sys.argv[1], "wb").write(b"\0" * 128 + b"DICM" + meta + data)
)PY";
    // The lead byte gives the character's length n, and the n - 1 bytes after it must have the
    // form 10xxxxxx. For C3 28, C3 announces two bytes but 28 is no continuation byte, so the text
    // is rejected.
    const auto isUtf8 = [](const std::string& text) {
        for (size_t i = 0; i < text.size();) {
            const auto c = static_cast<unsigned char>(text[i]);
            const size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
            // A zero n means a byte that cannot start a character, such as 80 or FF. The length
            // test has to come before the inner loop, which would otherwise read past the end of
            // the text.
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
    };
    TempDir dir;
    struct Case
    {
        const char* characterSet;
        const char* modality; // expected
    };
    // A null modality means only that the result must be well-formed UTF-8. Under ISO_IR 100 the
    // byte E9 has a definite meaning, so there the exact text C3 A9 is expected.
    const Case cases[] = {
        {"ISO_IR 100", "C\xC3\xA9"},
        {"", nullptr},
        {"ISO_IR 192", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.characterSet);
        // Adding 7 skips "ISO_IR ", giving bytes100.dcm, bytes192.dcm or bytesnone.dcm. This also
        // keeps the blank out of the path, which goes to the shell unquoted.
        const std::string path = dir.file(std::string("bytes") + (c.characterSet[0] ? c.characterSet + 7 : "none") + ".dcm");
        // The quotes around the character set keep its blank inside one argument and keep an empty
        // one present, since the script reads sys.argv[2] in every case.
        ASSERT_EQ(run("/usr/bin/python3 -c '" + std::string(kScript) + "' " + path + " '" + c.characterSet + "'"), 0);
        dcmReadTag reader;
        ASSERT_TRUE(reader.setFile(path.c_str()));
        for (const auto& tag : {std::make_pair(0x0008, 0x0060), std::make_pair(0x0008, 0x0020),
                                std::make_pair(0x0020, 0x000D), std::make_pair(0x0020, 0x0013),
                                std::make_pair(0x0010, 0x0010)}) {
            const std::string value = reader.getTag(tag.first, tag.second);
            EXPECT_TRUE(isUtf8(value)) << std::hex << tag.first << "," << tag.second << ": " << value;
            // Bad bytes must be replaced, not answered by dropping the whole value.
            EXPECT_FALSE(value.empty());
        }
        if (c.modality != nullptr) {
            EXPECT_EQ(reader.getTag(0x0008, 0x0060), c.modality);
        }
        // The list is checked as well as getTag, because its rows carry the same bytes by another
        // route.
        int count = 0;
        dcmReadTag::DicomTags** rows = reader.getTagList(count);
        for (int i = 0; i < count; ++i) {
            EXPECT_TRUE(isUtf8(rows[i]->value)) << rows[i]->tag << ": " << rows[i]->value;
        }
    }
}

TEST_F(dcmReadTagTest, valuesAreCutTo255BytesOnACharacterBoundary)
{
    dcmReadTag reader;
    ASSERT_TRUE(reader.setFile(cases->file("long_utf8.dcm").c_str()));
    int count = 0;
    dcmReadTag::DicomTags** rows = reader.getTagList(count);
    const auto* description = row(rows, count, "(0008,1030)");
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(std::string(description->value).size(), 255u) << "85 whole 3-byte characters";
    // getTag itself is not held to the record's size, so only its first 255 bytes are compared.
    EXPECT_EQ(std::string(description->value), std::string(reader.getTag(0x0008, 0x1030), 0, 255));
}

TEST_F(dcmReadTagTest, recordsOutliveTheirReader)
{
    DCMTEST_REQUIRE_FILE(pydicomFile("CT_small.dcm"));
    std::vector<dcmReadTag::DicomTags*> kept;
    {
        dcmReadTag reader;
        ASSERT_TRUE(reader.setFile(pydicomFile("CT_small.dcm").c_str()));
        int count = 0;
        dcmReadTag::DicomTags** rows = reader.getTagList(count);
        ASSERT_GT(count, 0);
        // Only the pointers are copied, so the check after the block reads the very records the
        // reader made.
        kept.assign(rows, rows + count);
        // Loading and listing a second file before the reader ends would expose records that are
        // reused or freed on the next setFile or getTagList.
        ASSERT_TRUE(reader.setFile(pydicomFile("MR_small.dcm").c_str()));
        reader.getTagList(count);
    }
    const dcmReadTag::DicomTags* name = row(kept.data(), int(kept.size()), "(0010,0010)");
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->value, "CompressedSamples^CT1");
}

TEST_F(dcmReadTagTest, imageScaleIsPhysicalWidthOverHeight)
{
    dcmReadTag reader;
    EXPECT_FLOAT_EQ(reader.getImageScale(), 1.0f) << "no file";
    DCMTEST_REQUIRE_FILE(pydicomFile("JPEG2000.dcm"));
    ASSERT_TRUE(reader.setFile(pydicomFile("JPEG2000.dcm").c_str()));
    EXPECT_FLOAT_EQ(reader.getImageScale(), 256.0f / 1024.0f) << "256 columns, 1024 rows, square pixels";
    ASSERT_TRUE(reader.setFile(cases->file("pet_sequence.dcm").c_str()));
    // The width is 8 * 2 = 16 mm and the height 16 * 0.5 = 8 mm, so the scale is 2; ignoring the
    // pixel spacing would give 8 / 16 = 0.5.
    EXPECT_FLOAT_EQ(reader.getImageScale(), 2.0f) << "8 columns of 2 mm, 16 rows of 0.5 mm";
    ASSERT_TRUE(reader.setFile(pydicomFile("test-SR.dcm").c_str()));
    // The file loads although it has no image, and the neutral 1 must replace the 2 of the file
    // before it.
    EXPECT_FLOAT_EQ(reader.getImageScale(), 1.0f) << "no image";
}

} // namespace
