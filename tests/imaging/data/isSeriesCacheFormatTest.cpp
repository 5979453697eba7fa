/*
 * Checks the binary cache files of isSeriesCacheFormat by their bytes, by reading them back and by
 * what must be refused. Records come from sampleRecord, whose seed shifts some fields so that
 * mixed-up records show. The layout tests write a file in the fixture's folder, load it with
 * readBytes and decode it with the small helpers here, so a mistake shared by the format's encoder
 * and decoder cannot hide. The rejection test goes the other way: it writes good files, spoils
 * copies of their bytes and hands these through writeBytes to readFile.
 */
#include "isSeriesCacheFormat.h"

#include "DicomTestFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace isImageSDK;

namespace {

// A file that cannot be opened gives an empty vector, so the layout tests assert the size before
// they index into it. Binary mode and the stream buffer iterators keep line ends and blanks as
// they are.
std::vector<unsigned char> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates whatever was there: the rejection test writes its cases to one path, and the tail of a
// longer case would otherwise change the next one.
void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Little-endian readers written independently of the format's own code.
uint32_t le32(const std::vector<unsigned char>& b, size_t at)
{
    // Each byte is widened before its shift, because a byte of 0x80 or more shifted by 24 as a
    // plain int would not fit. The bytes 01 02 00 00 give 1 + 2 * 256 = 513.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

uint16_t le16(const std::vector<unsigned char>& b, size_t at)
{
    return uint16_t(b[at] | b[at + 1] << 8);
}

float leFloat(const std::vector<unsigned char>& b, size_t at)
{
    // Builds the bit pattern from bytes first and then copies it into the float, so neither the
    // alignment of the offset nor the machine's byte order matters.
    const uint32_t bits = le32(b, at);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Stops at the first zero byte or at the field's end, so a field filled without a terminator isn't
// read into its neighbour. The caller must keep at + size within the vector.
std::string text(const std::vector<unsigned char>& b, size_t at, size_t size)
{
    const char* start = reinterpret_cast<const char*>(b.data() + at);
    return std::string(start, strnlen(start, size));
}

bool allZero(const std::vector<unsigned char>& b, size_t at, size_t size)
{
    for (size_t i = at; i < at + size; ++i) {
        if (b[i] != 0) {
            return false;
        }
    }
    return true;
}

// A record whose every field differs from the others and from the defaults.
isDcmFileInfo sampleRecord(int seed, const std::string& name)
{
    // The seed shifts the sizes, spacings, frame count, matrix, instance number, rescale intercept
    // and window. Texts, dates and the other fields are the same for each seed, so only the
    // shifted fields can tell two records apart.
    isDcmFileInfo info;
    info.columns = 513 + seed;
    info.rows = 257 + seed;
    info.spacingX = 0.5f + seed;
    info.spacingY = 0.7f + seed;
    info.frameCount = int16_t(3 + seed);
    info.patientPosture = 2;
    info.patientDirection = 1;
    for (int k = 0; k < 16; ++k) {
        // Sixteen different values, so a transposed matrix shows: m[1] is 1.5 and m[4] is 6 for
        // seed 0.
        info.sliceToWorld.m[k] = float(k) * 1.5f + float(seed);
    }
    info.geometryValid = true;
    info.modality = 3;
    info.institutionName = "Glen Hospital";
    info.seriesDescription = "Axial 2.5mm";
    info.seriesDateTime = {2024, 1, 2, 10, 15, 30};
    info.patientName = "Doe^Jane";
    info.patientId = "PID42";
    info.sex = 'F';
    info.patientAge = "042Y";
    info.patientWeight = 61.5f;
    info.patientSize = 1.68f;
    info.studyId = "S7";
    info.seriesNumber = "12";
    info.instanceNumber = int16_t(40 + seed);
    info.pixelType = IS_PIXEL_INT16;
    info.bitsAllocated = 16;
    info.rescaleIntercept = -1024.0f - float(seed);
    info.rescaleSlope = 1.25f;
    info.greyCode = 3;
    info.windowWidth = 400.0f + float(seed);
    info.windowCenter = 40.0f + float(seed);
    info.reserved = 0;
    info.petAcquisition = {2023, 5, 6, 7, 8, 9};
    info.petInjection = {2023, 5, 6, 6, 30, 1};
    info.petTimingValid = true;
    info.halfLife = 6586.2f;
    info.decayCorrection = 2;
    info.decayFactor = 1.1f;
    info.totalDose = 3.7e8f;
    info.petUnits = 1;
    info.suvScaleFactor = 0.25f;
    info.scanOptions = "HELICAL";
    // Above 32767 on purpose: read as a signed 16-bit number it would come back as -5536.
    info.triggerValue = 60000;
    info.relativePath = name;
    return info;
}

class isSeriesCacheFormatTest : public ::testing::Test
{
protected:
    dicomtest::DicomTestFolder folder;
};

} // namespace

TEST_F(isSeriesCacheFormatTest, SeriesFileHasTheRecordLayoutByteForByte)
{
    const isDcmFileInfo a = sampleRecord(0, "a.dcm");
    const isDcmFileInfo b = sampleRecord(1, "sub/b.dcm");
    const std::string path = folder.path("series.prebin");
    std::string why;
    ASSERT_TRUE(isSeriesCacheFormat::writeSeriesFile(path, {&a, &b}, why)) << why;

    const std::vector<unsigned char> bytes = readBytes(path);
    const std::string names = "a.dcm,sub/b.dcm";
    // 68 header bytes, two records of 712, a 16-byte names block and 15 name characters: 1523
    // bytes, with no terminator after the names.
    ASSERT_EQ(bytes.size(), 68u + 2 * 712u + 16u + names.size());

    // Header.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 15), std::string("ISImage.prebin\0", 15));
    // The explicit lengths here and in the line above keep the closing zero in the comparison; a
    // string made from the literal alone would end before it.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 15), 5), std::string("v3.0\0", 5));
    // The year depends on when the test runs, so only a lower bound can be checked.
    EXPECT_GE(int32_t(le32(bytes, 20)), 2024); // creation year
    EXPECT_EQ(text(bytes, 44, 20), "series");
    // "series" and its terminator take 7 of the 20 bytes; the other 13 must be zero too, not
    // left-over memory.
    EXPECT_TRUE(allZero(bytes, 44 + 7, 13));
    EXPECT_EQ(le16(bytes, 64), 2);
    EXPECT_TRUE(allZero(bytes, 66, 2));

    // First file record at 68.
    const size_t r = 68;
    EXPECT_EQ(bytes[r + 0], 0x01); // 513 = 0x0201, little-endian
    EXPECT_EQ(bytes[r + 1], 0x02);
    EXPECT_EQ(le32(bytes, r + 4), 257u);
    EXPECT_FLOAT_EQ(leFloat(bytes, r + 8), 0.5f);
    EXPECT_FLOAT_EQ(leFloat(bytes, r + 12), 0.7f);
    EXPECT_EQ(le16(bytes, r + 16), 3);
    EXPECT_EQ(le32(bytes, r + 20), 2u);
    EXPECT_EQ(le32(bytes, r + 24), 1u);
    // Matrix row by row: element (row, column) is m[column * 4 + row].
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            // The file stores rows while m stores columns. Position x, row 0 and column 3, is
            // m[12] in memory and lies 12 bytes into the stored matrix, at r + 40.
            EXPECT_FLOAT_EQ(leFloat(bytes, r + 28 + 4 * (row * 4 + column)), a.sliceToWorld.m[column * 4 + row])
                << "row " << row << " column " << column;
        }
    }
    EXPECT_EQ(bytes[r + 92], 1);
    EXPECT_EQ(le32(bytes, r + 96), 3u);
    EXPECT_EQ(text(bytes, r + 100, 100), "Glen Hospital");
    EXPECT_EQ(text(bytes, r + 200, 256), "Axial 2.5mm");
    EXPECT_EQ(le32(bytes, r + 456), 2024u);
    // A date is six 32-bit numbers from year to second, so the second is 20 bytes after the year
    // at 456.
    EXPECT_EQ(le32(bytes, r + 476), 30u);
    EXPECT_EQ(text(bytes, r + 480, 20), "Doe^Jane");
    EXPECT_EQ(text(bytes, r + 500, 20), "PID42");
    EXPECT_EQ(bytes[r + 520], 'F');
    EXPECT_EQ(text(bytes, r + 521, 10), "042Y");
    EXPECT_FLOAT_EQ(leFloat(bytes, r + 532), 61.5f);
    EXPECT_EQ(text(bytes, r + 540, 20), "S7");
    EXPECT_EQ(text(bytes, r + 560, 20), "12");
    EXPECT_EQ(le16(bytes, r + 580), 40);
    EXPECT_EQ(le32(bytes, r + 584), uint32_t(IS_PIXEL_INT16));
    EXPECT_EQ(le32(bytes, r + 588), 16u);
    EXPECT_FLOAT_EQ(leFloat(bytes, r + 592), -1024.0f);
    EXPECT_FLOAT_EQ(leFloat(bytes, r + 596), 1.25f);
    EXPECT_EQ(le32(bytes, r + 600), 3u);
    EXPECT_FLOAT_EQ(leFloat(bytes, r + 604), 400.0f);
    EXPECT_FLOAT_EQ(leFloat(bytes, r + 608), 40.0f);
    EXPECT_EQ(le32(bytes, r + 612), 0u);
    EXPECT_EQ(le32(bytes, r + 616), 2023u);
    // The injection date starts at 640, right after the 24 bytes of the acquisition date at 616,
    // and the minute is its fifth number.
    EXPECT_EQ(le32(bytes, r + 640 + 16), 30u); // injection minute
    EXPECT_EQ(bytes[r + 664], 1);
    EXPECT_FLOAT_EQ(leFloat(bytes, r + 668), 6586.2f);
    EXPECT_EQ(le32(bytes, r + 672), 2u);
    EXPECT_FLOAT_EQ(leFloat(bytes, r + 680), 3.7e8f);
    EXPECT_EQ(le32(bytes, r + 684), 1u);
    EXPECT_FLOAT_EQ(leFloat(bytes, r + 688), 0.25f);
    EXPECT_EQ(text(bytes, r + 692, 10), "HELICAL");
    EXPECT_EQ(le16(bytes, r + 702), 60000);
    // The first padding byte after the frame count, the geometry flag, the age, the instance
    // number, the timing flag and the trigger value. Padding has to be written as zero, or equal
    // records could give different files.
    for (const size_t gap : {18u, 93u, 531u, 582u, 665u, 704u}) {
        EXPECT_EQ(bytes[r + gap], 0) << "padding at record offset " << gap;
    }
    EXPECT_TRUE(allZero(bytes, r + 704, 8));

    // Second record, names block, names.
    EXPECT_EQ(le32(bytes, r + 712), 514u);
    EXPECT_EQ(le16(bytes, r + 712 + 580), 41);
    // The names block opens with the length of the joined names and 12 zero bytes; the names start
    // 16 bytes in and run to the end of the file.
    const size_t block = 68 + 2 * 712;
    EXPECT_EQ(le32(bytes, block), uint32_t(names.size()));
    EXPECT_TRUE(allZero(bytes, block + 4, 12));
    EXPECT_EQ(std::string(bytes.begin() + block + 16, bytes.end()), names);
}

TEST_F(isSeriesCacheFormatTest, VolumeFileHasOneVolumeRecordAndAFrameRecordPerSlice)
{
    const isDcmFileInfo s0 = sampleRecord(0, "CT1.dcm");
    const isDcmFileInfo s1 = sampleRecord(1, "CT2.dcm");
    const isDcmFileInfo s2 = sampleRecord(2, "CT3.dcm");
    const std::string path = folder.path("volume.prebin");
    std::string why;
    ASSERT_TRUE(isSeriesCacheFormat::writeVolumeFile(path, {&s0, &s1, &s2}, 2.5f, why)) << why;

    const std::vector<unsigned char> bytes = readBytes(path);
    const std::string names = "CT1.dcm,CT2.dcm,CT3.dcm";
    // One volume record of 596 bytes replaces the full file records, and each slice adds just 96:
    // 68 + 596 + 288 + 16 + 23 = 991 bytes.
    ASSERT_EQ(bytes.size(), 68u + 596u + 3 * 96u + 16u + names.size());
    EXPECT_EQ(text(bytes, 44, 20), "volume");
    EXPECT_EQ(le16(bytes, 64), 3);

    const size_t v = 68;
    // The volume record is filled from the first slice: 513 columns, not the 514 or 515 of the
    // others.
    EXPECT_EQ(le32(bytes, v + 0), 513u);
    EXPECT_EQ(le32(bytes, v + 4), 257u);
    // The slice count, stored here a second time beside the header's; the reader rejects a file in
    // which the two differ.
    EXPECT_EQ(le32(bytes, v + 8), 3u);
    EXPECT_FLOAT_EQ(leFloat(bytes, v + 12), 0.5f);
    EXPECT_FLOAT_EQ(leFloat(bytes, v + 16), 0.7f);
    // The slice distance comes from the writer's argument, as no record carries it.
    EXPECT_FLOAT_EQ(leFloat(bytes, v + 20), 2.5f);
    EXPECT_EQ(le32(bytes, v + 24), 2u);
    EXPECT_EQ(le32(bytes, v + 28), 1u);
    EXPECT_FLOAT_EQ(leFloat(bytes, v + 32 + 12), s0.sliceToWorld.m[12]); // row 0, column 3: position x
    EXPECT_FLOAT_EQ(leFloat(bytes, v + 32 + 4), s0.sliceToWorld.m[4]);   // row 0, column 1
    EXPECT_EQ(le32(bytes, v + 96), 3u);
    EXPECT_EQ(text(bytes, v + 100, 100), "Glen Hospital");
    EXPECT_EQ(text(bytes, v + 480, 20), "Doe^Jane");
    EXPECT_EQ(bytes[v + 520], 'F');
    EXPECT_EQ(text(bytes, v + 560, 20), "12");
    // In a file record the instance number sits at 580 and the pixel type at 584. Here the
    // instance number is kept per slice, so the pixel type moves up to 580.
    EXPECT_EQ(le32(bytes, v + 580), uint32_t(IS_PIXEL_INT16));
    EXPECT_FLOAT_EQ(leFloat(bytes, v + 584), 400.0f);
    EXPECT_FLOAT_EQ(leFloat(bytes, v + 588), 40.0f);
    EXPECT_EQ(le32(bytes, v + 592), 0u);

    for (int i = 0; i < 3; ++i) {
        // Frame records follow the volume record directly, at 664, 760 and 856. They hold what may
        // differ between slices, so the expected instance number and intercept change with i.
        const size_t f = 68 + 596 + 96 * size_t(i);
        EXPECT_EQ(le16(bytes, f + 0), 40 + i);
        EXPECT_TRUE(allZero(bytes, f + 2, 2));
        EXPECT_EQ(le32(bytes, f + 4), 16u);
        EXPECT_FLOAT_EQ(leFloat(bytes, f + 8), -1024.0f - float(i));
        EXPECT_FLOAT_EQ(leFloat(bytes, f + 12), 1.25f);
        EXPECT_EQ(le32(bytes, f + 16), 3u);
        EXPECT_EQ(le32(bytes, f + 20), 2023u);
        EXPECT_EQ(le32(bytes, f + 44 + 12), 6u); // injection hour
        EXPECT_EQ(bytes[f + 68], 1);
        EXPECT_FLOAT_EQ(leFloat(bytes, f + 72), 6586.2f);
        EXPECT_EQ(le32(bytes, f + 76), 2u);
        EXPECT_FLOAT_EQ(leFloat(bytes, f + 80), 1.1f);
        EXPECT_FLOAT_EQ(leFloat(bytes, f + 84), 3.7e8f);
        EXPECT_EQ(le32(bytes, f + 88), 1u);
        EXPECT_FLOAT_EQ(leFloat(bytes, f + 92), 0.25f);
    }
    const size_t block = 68 + 596 + 3 * 96;
    EXPECT_EQ(le32(bytes, block), uint32_t(names.size()));
    EXPECT_EQ(std::string(bytes.begin() + block + 16, bytes.end()), names);
}

TEST_F(isSeriesCacheFormatTest, WrittenFilesReadBackFieldForField)
{
    const isDcmFileInfo a = sampleRecord(0, "one/a.dcm");
    const isDcmFileInfo b = sampleRecord(5, "b.dcm");
    std::string why;
    const std::string seriesPath = folder.path("s.prebin");
    ASSERT_TRUE(isSeriesCacheFormat::writeSeriesFile(seriesPath, {&a, &b}, why)) << why;
    isSeriesCache cache;
    ASSERT_TRUE(isSeriesCacheFormat::readFile(seriesPath, cache, why)) << why;
    EXPECT_FALSE(cache.volume);
    ASSERT_EQ(cache.records.size(), 2u);
    const isDcmFileInfo& back = cache.records[1];
    EXPECT_EQ(back.columns, b.columns);
    EXPECT_EQ(back.frameCount, b.frameCount);
    EXPECT_EQ(back.instanceNumber, b.instanceNumber);
    EXPECT_EQ(back.sex, 'F');
    EXPECT_EQ(back.patientAge, "042Y");
    EXPECT_EQ(back.scanOptions, "HELICAL");
    EXPECT_EQ(back.triggerValue, 60000);
    EXPECT_EQ(back.petInjection.minute, 30);
    EXPECT_FLOAT_EQ(back.rescaleIntercept, b.rescaleIntercept);
    for (int k = 0; k < 16; ++k) {
        EXPECT_FLOAT_EQ(back.sliceToWorld.m[k], b.sliceToWorld.m[k]) << k;
    }
    // The joined names must be split at the comma again, in record order and with the folder part
    // kept.
    EXPECT_EQ(cache.names, (std::vector<std::string>{"one/a.dcm", "b.dcm"}));
    EXPECT_EQ(back.relativePath, "b.dcm");

    const std::string volumePath = folder.path("v.prebin");
    ASSERT_TRUE(isSeriesCacheFormat::writeVolumeFile(volumePath, {&a, &b}, 3.25f, why)) << why;
    // The cache still holds the two series records here, so the read must replace them: appending
    // would leave four.
    ASSERT_TRUE(isSeriesCacheFormat::readFile(volumePath, cache, why)) << why;
    EXPECT_TRUE(cache.volume);
    EXPECT_EQ(cache.sliceCount, 2);
    EXPECT_FLOAT_EQ(cache.spacingZ, 3.25f);
    ASSERT_EQ(cache.records.size(), 2u);
    // Common fields come from the first slice, frame fields from each.
    EXPECT_EQ(cache.records[1].columns, a.columns);
    // Slice b was made with seed 5, so its instance number 45 and intercept -1029 must survive,
    // while columns and window width are a's 513 and 400, not 518 and 405.
    EXPECT_EQ(cache.records[1].instanceNumber, b.instanceNumber);
    EXPECT_FLOAT_EQ(cache.records[1].rescaleIntercept, b.rescaleIntercept);
    EXPECT_FLOAT_EQ(cache.records[1].windowWidth, a.windowWidth);
}

TEST_F(isSeriesCacheFormatTest, TextsAreCutOnACharacterBoundary)
{
    isDcmFileInfo info = sampleRecord(0, "x.dcm");
    // Seven 3-byte characters (21 bytes) in a 20-byte field: six fit.
    info.patientName = "\xe5\xb1\xb1\xe7\x94\xb0\xe5\xa4\xaa\xe9\x83\x8e\xe8\x8a\xb1\xe5\xad\x90\xe6\x9d\x8e";
    info.institutionName = std::string(150, 'I');
    unsigned char record[isSeriesCacheFormat::kFileRecordBytes];
    isSeriesCacheFormat::encodeFileRecord(info, record);
    const std::vector<unsigned char> bytes(record, record + sizeof(record));
    // The terminator leaves 19 bytes for text. A plain cut would keep one byte of the seventh
    // character; the cut goes back to 18, and the last two bytes are zero.
    EXPECT_EQ(text(bytes, 480, 20), info.patientName.substr(0, 18));
    EXPECT_TRUE(allZero(bytes, 480 + 18, 2));
    // One-byte characters can use the whole room: 99 letters and the terminator in byte 199.
    EXPECT_EQ(text(bytes, 100, 100), std::string(99, 'I'));
    EXPECT_EQ(bytes[199], 0);
    // The text is one plain letter and a two-byte character. A limit of 2 would split the latter,
    // so just the letter stays; a limit of 3 takes both. The limit counts text bytes without a
    // terminator.
    EXPECT_EQ(isDcmFileInfo::cutUtf8("a\xc3\xa9", 2), "a");
    EXPECT_EQ(isDcmFileInfo::cutUtf8("a\xc3\xa9", 3), "a\xc3\xa9");
}

TEST_F(isSeriesCacheFormatTest, WritersRefuseWhatTheReaderCouldNotTakeBack)
{
    const isDcmFileInfo good = sampleRecord(0, "a.dcm");
    // Names are joined with commas, so this one would come back as two and the names would no
    // longer match the records.
    const isDcmFileInfo comma = sampleRecord(1, "b,c.dcm");
    const isDcmFileInfo unnamed = sampleRecord(2, "");
    const std::string path = folder.path("refused.prebin");
    std::string why;

    EXPECT_FALSE(isSeriesCacheFormat::writeSeriesFile(path, {}, why));
    EXPECT_FALSE(isSeriesCacheFormat::writeSeriesFile(path, {&good, &comma}, why));
    EXPECT_NE(why.find(","), std::string::npos) << why;
    EXPECT_FALSE(isSeriesCacheFormat::writeVolumeFile(path, {&good, &unnamed}, 1.0f, why));

    // The header counts records in 16 bits.
    std::vector<const isDcmFileInfo*> many(32768, &good);
    EXPECT_FALSE(isSeriesCacheFormat::writeSeriesFile(path, many, why));
    EXPECT_NE(why.find("32767"), std::string::npos) << why;
    // Checked after the refusals that share this path, so none of them may create the file, not
    // even an empty one.
    EXPECT_FALSE(std::ifstream(path).good()) << "no file may be left behind";

    EXPECT_FALSE(isSeriesCacheFormat::writeSeriesFile(folder.path("no/such/folder/x.prebin"), {&good}, why));
    EXPECT_FALSE(why.empty());
}

TEST_F(isSeriesCacheFormatTest, TruncatedOrInconsistentFilesAreRejectedWithoutReadingPastTheirEnd)
{
    const isDcmFileInfo a = sampleRecord(0, "a.dcm");
    const isDcmFileInfo b = sampleRecord(1, "b.dcm");
    const std::string seriesPath = folder.path("good-series.prebin");
    const std::string volumePath = folder.path("good-volume.prebin");
    std::string why;
    ASSERT_TRUE(isSeriesCacheFormat::writeSeriesFile(seriesPath, {&a, &b}, why));
    ASSERT_TRUE(isSeriesCacheFormat::writeVolumeFile(volumePath, {&a, &b}, 1.0f, why));
    const std::vector<unsigned char> series = readBytes(seriesPath);
    const std::vector<unsigned char> volume = readBytes(volumePath);

    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    std::vector<Case> cases;
    // The cuts fall in the empty file, in the magic, one byte before the header's end, right after
    // it, inside the first record, after both records, one byte before the names block's end and
    // one byte before the end of the names.
    for (const size_t length : {size_t(0), size_t(10), size_t(67), size_t(68), size_t(68 + 700), size_t(68 + 1424),
                                size_t(68 + 1424 + 15), series.size() - 1}) {
        cases.push_back({"series cut short", std::vector<unsigned char>(series.begin(), series.begin() + length)});
    }
    cases.push_back({"volume cut short", std::vector<unsigned char>(volume.begin(), volume.begin() + 68 + 596 + 50)});
    std::vector<unsigned char> longer = series;
    // The names must end exactly where the file does, so a single extra byte is an error as well.
    longer.push_back('x');
    cases.push_back({"a byte past the names", longer});
    std::vector<unsigned char> badMagic = series;
    badMagic[0] = 'J';
    cases.push_back({"bad magic", badMagic});
    std::vector<unsigned char> badKind = series;
    std::memcpy(&badKind[44], "stack", 6);
    cases.push_back({"unknown kind", badKind});
    std::vector<unsigned char> bigCount = series;
    // The file holds two records, so a third would be read from the names block and beyond the
    // end.
    bigCount[64] = 3;
    cases.push_back({"count above the records", bigCount});
    std::vector<unsigned char> negativeCount = series;
    // Sets just the high byte: with the 2 left in the low byte the count is 0xff02, or -254 when
    // signed.
    negativeCount[65] = 0xff;
    cases.push_back({"negative count", negativeCount});
    std::vector<unsigned char> namesLength = series;
    // Makes the length 0x7f0000ff, a positive signed number, so a test for negative lengths would
    // not catch it; it has to be compared with the bytes that are left.
    namesLength[68 + 1424] = 0xff;
    namesLength[68 + 1424 + 3] = 0x7f;
    cases.push_back({"names length past the end", namesLength});
    std::vector<unsigned char> oneName = series;
    // Six bytes from the end is the comma between the two 5-letter names. The length stays right,
    // so the number of names is the one thing that doesn't fit.
    oneName[oneName.size() - 6] = '_'; // "a.dcm,b.dcm" -> "a.dcm_b.dcm"
    cases.push_back({"fewer names than records", oneName});
    std::vector<unsigned char> sliceCount = volume;
    // The file size still fits the header's count of 2, so only a comparison of the two counts can
    // notice this.
    sliceCount[68 + 8] = 5;
    cases.push_back({"volume slice count differs from the header", sliceCount});

    for (const Case& c : cases) {
        const std::string path = folder.path("bad.prebin");
        writeBytes(path, c.bytes);
        isSeriesCache cache;
        // Cleared for each case, so a reason left by the one before cannot satisfy the check
        // below.
        why.clear();
        EXPECT_FALSE(isSeriesCacheFormat::readFile(path, cache, why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
    isSeriesCache cache;
    EXPECT_FALSE(isSeriesCacheFormat::readFile(folder.path("missing.prebin"), cache, why));
}
