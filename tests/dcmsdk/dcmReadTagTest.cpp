// dcmReadTag: single tags, the tag list's record layout and rows, records that
// outlive their reader, and the image scale.
#include "dcmTestFiles.h"

#include <gtest/gtest.h>

#include <cstddef>

using dcmSDK::dcmReadTag;
using namespace dcmtest;

namespace {

class dcmReadTagTest : public ReaderCasesTest
{
protected:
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
    const auto* iconRows = row(rows, count, ">(0028,0010)");
    ASSERT_NE(iconRows, nullptr);
    EXPECT_STREQ(iconRows->value, "4");

    const auto* pixels = row(rows, count, "(7FE0,0010)");
    ASSERT_NE(pixels, nullptr);
    EXPECT_STREQ(pixels->value, "(binary, 256 bytes)");

    DCMTEST_REQUIRE_FILE(pydicomFile("priv_SQ.dcm"));
    ASSERT_TRUE(reader.setFile(pydicomFile("priv_SQ.dcm").c_str()));
    rows = reader.getTagList(count);
    ASSERT_NE(rows, nullptr);
    int privateRows = 0;
    for (int i = 0; i < count; ++i)
        privateRows += rows[i]->flag;
    EXPECT_GT(privateRows, 0) << "private elements carry flag 1";
    EXPECT_LT(privateRows, count);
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
        kept.assign(rows, rows + count);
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
    EXPECT_FLOAT_EQ(reader.getImageScale(), 2.0f) << "8 columns of 2 mm, 16 rows of 0.5 mm";
    ASSERT_TRUE(reader.setFile(pydicomFile("test-SR.dcm").c_str()));
    EXPECT_FLOAT_EQ(reader.getImageScale(), 1.0f) << "no image";
}

} // namespace
