// dcmConvertor: a written Secondary Capture file reads back through dcmReader
// with the same pixels, geometry and window; bad records are refused.
#include "dcmTestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>

using dcmSDK::dcmConvertor;
using dcmSDK::dcmReader;
using namespace dcmtest;

namespace {

// Writes images with dcmConvertor into a temporary folder and reads them back with dcmReader,
// comparing tags and pixels with what went in. record() supplies a filled-in minimum that each
// test then changes, and numbers() turns multi-valued tag text into doubles for comparison. The
// tests cover a signed image with full geometry, the RGB, 8-bit and unsigned 16-bit forms, and
// records that convert() must refuse. Each test has its own folder and log collector, as the
// framework builds a new fixture object for every test.
class dcmConvertorTest : public ::testing::Test
{
protected:
    // The record only points at the pixels, so the caller's buffer must live until convert() has
    // returned.
    static dcmConvertor::PIXEL_Mem_ConvertorData record(const std::string& path, int rows, int columns,
                                                        const void* pixels)
    {
        dcmConvertor::PIXEL_Mem_ConvertorData data;
        // Zero stands for "not given", and the tests rely on it: a record with bitsAllocated left
        // at 0 is written as 16-bit grey, and one with no window width gets no window tags.
        std::memset(&data, 0, sizeof(data));
        std::snprintf(data.outputPath, sizeof(data.outputPath), "%s", path.c_str());
        // The last two bytes are one accented letter in UTF-8, so reading the name back also
        // checks that text beyond ASCII survives.
        std::snprintf(data.patientName, sizeof(data.patientName), "%s", "Fav^Ori\xC3\xA9");
        std::snprintf(data.studyInstanceUID, sizeof(data.studyInstanceUID), "%s", "1.2.826.0.1.3680043.8.498.1");
        std::snprintf(data.seriesInstanceUID, sizeof(data.seriesInstanceUID), "%s", "1.2.826.0.1.3680043.8.498.2");
        std::snprintf(data.studyID, sizeof(data.studyID), "1");
        std::snprintf(data.seriesNumber, sizeof(data.seriesNumber), "1");
        std::snprintf(data.instanceNumber, sizeof(data.instanceNumber), "9000");
        data.rows = rows;
        data.columns = columns;
        data.pixels = pixels;
        return data;
    }

    // Splits at backslashes, the DICOM separator between values: "0.75\0.25" gives 0.75 and 0.25.
    // Empty text gives an empty list.
    static std::vector<double> numbers(const std::string& text)
    {
        std::vector<double> values;
        const char* p = text.c_str();
        while (*p != '\0') {
            char* end = nullptr;
            values.push_back(std::strtod(p, &end));
            // Steps over a separator, or stays where strtod() stopped. Staying put before the end
            // of the text means something other than a number follows, and the break keeps the
            // loop from running forever. "<absent>" thus gives a single 0 and not an empty list.
            p = *end == '\\' ? end + 1 : end;
            if (end == p && *p != '\0')
                break;
        }
        return values;
    }

    TempDir dir;
    LogCollector log;
};

TEST_F(dcmConvertorTest, signedGreyImageReadsBackWithGeometryAndWindow)
{
    // Unequal sizes, so that swapped rows and columns would show.
    const int rows = 3, columns = 5;
    // The values run from -9000 to 14 * 1111 - 9000 = 6554, so both signs are covered.
    std::vector<int16_t> pixels(rows * columns);
    for (int i = 0; i < rows * columns; ++i)
        pixels[size_t(i)] = int16_t(i * 1111 - 9000);
    const std::string path = dir.file("favourite.dcm");
    auto data = record(path, rows, columns, pixels.data());
    // The spacings, like the position, window and slope below, are exact binary fractions, so they
    // can be compared with == after the trip through decimal text.
    data.spacingX = 0.25f;
    data.spacingY = 0.75f;
    data.windowWidth = 400.0f;
    data.windowLevel = -60.5f;
    const float position[3] = {-120.5f, 33.25f, 7.0f};
    const float rowDirection[3] = {0.0f, 1.0f, 0.0f};
    const float columnDirection[3] = {0.0f, 0.0f, -1.0f};
    std::copy(position, position + 3, data.imagePosition);
    std::copy(rowDirection, rowDirection + 3, data.rowDirection);
    std::copy(columnDirection, columnDirection + 3, data.columnDirection);
    data.slope = 0.03125f;
    // Shows up twice below: as "1" in Pixel Representation (0028,0103) and as the INT16 type of
    // the decoded pixels.
    data.isSigned = 1;
    dcmConvertor convertor;
    ASSERT_TRUE(convertor.convert(data));

    dcmReader reader;
    ASSERT_TRUE(reader.setFile(path.c_str()));
    unsigned short value = 0;
    ASSERT_TRUE(reader.readDicomTagUint16(0x0028, 0x0010, value));
    EXPECT_EQ(value, rows);
    ASSERT_TRUE(reader.readDicomTagUint16(0x0028, 0x0011, value));
    EXPECT_EQ(value, columns);
    // X is the distance between columns and Y the distance between rows; Pixel Spacing puts the
    // latter first, hence 0.75 before 0.25.
    EXPECT_EQ(numbers(tagText(reader, 0x0028, 0x0030)), (std::vector<double>{0.75, 0.25})) << "row spacing first";
    EXPECT_EQ(numbers(tagText(reader, 0x0020, 0x0032)), (std::vector<double>{-120.5, 33.25, 7.0}));
    // The row direction's three numbers come first, then the column direction's.
    EXPECT_EQ(numbers(tagText(reader, 0x0020, 0x0037)), (std::vector<double>{0, 1, 0, 0, 0, -1}));
    EXPECT_EQ(numbers(tagText(reader, 0x0028, 0x1051)), (std::vector<double>{400}));
    EXPECT_EQ(numbers(tagText(reader, 0x0028, 0x1050)), (std::vector<double>{-60.5}));
    EXPECT_EQ(numbers(tagText(reader, 0x0028, 0x1053)), (std::vector<double>{0.03125}));
    EXPECT_EQ(tagText(reader, 0x0010, 0x0010), "Fav^Ori\xC3\xA9");
    EXPECT_EQ(tagText(reader, 0x0020, 0x000D), "1.2.826.0.1.3680043.8.498.1");
    EXPECT_EQ(tagText(reader, 0x0020, 0x0013), "9000");
    EXPECT_EQ(tagText(reader, 0x0028, 0x0103), "1");

    const Pixels back = readPixels(path);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.type, dcmReader::PIXEL_INT16);
    ASSERT_EQ(back.count, rows * columns);
    for (int i = 0; i < back.count; ++i)
        EXPECT_EQ(back.word(i), pixels[size_t(i)]) << i;
    EXPECT_EQ(run("dcmdump " + path), 0) << "DCMTK's own tool reads the file";
}

TEST_F(dcmConvertorTest, rgbAndEightBitImagesKeepTheirForm)
{
    const int rows = 2, columns = 3;
    // Six pixels of three interleaved bytes, 18 in all; they must come back in the same order.
    const unsigned char rgb[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    auto data = record(dir.file("rgb.dcm"), rows, columns, rgb);
    data.samplesPerPixel = 3;
    dcmConvertor convertor;
    ASSERT_TRUE(convertor.convert(data));
    const Pixels colour = readPixels(dir.file("rgb.dcm"));
    ASSERT_TRUE(colour.ok);
    EXPECT_EQ(colour.type, dcmReader::PIXEL_RGB24);
    EXPECT_EQ(colour.bytes, std::vector<unsigned char>(rgb, rgb + sizeof(rgb)));

    const unsigned char grey[] = {0, 17, 34, 51, 200, 255};
    // Assigning a new record also resets samplesPerPixel, so nothing of the RGB case carries over.
    data = record(dir.file("grey8.dcm"), rows, columns, grey);
    data.bitsAllocated = 8;
    ASSERT_TRUE(convertor.convert(data));
    const Pixels bytes = readPixels(dir.file("grey8.dcm"));
    ASSERT_TRUE(bytes.ok);
    EXPECT_EQ(bytes.type, dcmReader::PIXEL_UINT8);
    EXPECT_EQ(bytes.bytes, std::vector<unsigned char>(grey, grey + sizeof(grey)));

    // 40000 and 65535 do not fit a signed 16-bit value. Taken as signed, 40000 would be -25536,
    // and the cast in the loop below brings both readings to the same 16 bits.
    const uint16_t unsignedWords[] = {0, 1, 40000, 65535, 300, 7};
    data = record(dir.file("u16.dcm"), rows, columns, unsignedWords);
    ASSERT_TRUE(convertor.convert(data));
    const Pixels words = readPixels(dir.file("u16.dcm"));
    ASSERT_TRUE(words.ok);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(uint16_t(words.word(i)), unsignedWords[i]);
    dcmReader reader;
    ASSERT_TRUE(reader.setFile(dir.file("u16.dcm").c_str()));
    EXPECT_EQ(tagText(reader, 0x0028, 0x1051), "<absent>") << "no window given, none written";
}

TEST_F(dcmConvertorTest, badRecordsAndUnwritablePathsAreRefused)
{
    // Each record below starts from a usable 2x2 image and breaks one thing. These 8 bytes are
    // fewer than the two-sample and 16-bit RGB records would need, so those must be refused before
    // their pixels are read.
    const uint16_t pixels[4] = {1, 2, 3, 4};
    dcmConvertor convertor;
    auto noPixels = record(dir.file("a.dcm"), 2, 2, nullptr);
    auto noRows = record(dir.file("b.dcm"), 0, 2, pixels);
    auto noPath = record("", 2, 2, pixels);
    auto twoSamples = record(dir.file("c.dcm"), 2, 2, pixels);
    twoSamples.samplesPerPixel = 2;
    auto wideRgb = record(dir.file("d.dcm"), 2, 2, pixels);
    wideRgb.samplesPerPixel = 3;
    wideRgb.bitsAllocated = 16;
    auto unwritable = record(dir.file("no/such/folder/e.dcm"), 2, 2, pixels);
    for (const auto* data : {&noPixels, &noRows, &noPath, &twoSamples, &wideRgb, &unwritable})
        EXPECT_FALSE(convertor.convert(*data)) << data->outputPath;
    EXPECT_TRUE(LogCollector::contains("no/such/folder/e.dcm")) << "the failed write names its path";
}

} // namespace
