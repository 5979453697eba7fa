/*
 * Checks how a slice record lends its pixels, derives its place from its matrix, counts its values
 * and bytes, and copies from another record. Each test builds its own records and shares none with
 * the others, so their order doesn't matter. Pixel buffers are local arrays that a record merely
 * points at, which lets a test compare addresses as well as bytes. Where a call has to leave
 * something alone, the target holds known values first, so a stray write shows.
 */
#include "isSliceInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using isImageSDK::isSliceInfo;

// A record is born loaded: a producer that fills the pixels at once (a
// reslice, the reader of one file) has nothing to raise, and the series
// cache reader lowers the flag on each slice it builds before any is shown.
TEST(isSliceInfoTest, PixelsAreLentOnlyWhileLoadedAndANewRecordIsLoaded)
{
    isSliceInfo s;
    unsigned char pixels[4] = {7, 8, 9, 10};
    s.pixels = pixels;
    EXPECT_EQ(s.getLoadedPixels(), pixels);
    unsigned char out[4] = {1, 1, 1, 1};
    // Asks for three of the four bytes: the last one keeps its 1 and shows that the copy stops at
    // the requested length.
    EXPECT_TRUE(s.copyLoadedPixels(out, 3));
    EXPECT_EQ(std::vector<unsigned char>(out, out + 4), (std::vector<unsigned char>{7, 8, 9, 1}));

    // The pixel pointer stays set, so the null and the zeros below come from the flag alone.
    s.pixelsLoaded = false;
    EXPECT_EQ(s.getLoadedPixels(), nullptr);
    // Wipes the 7, 8, 9 of the first copy, so that the zeros expected next can only come from this
    // call, which clears the output although it returns false.
    std::fill(out, out + 4, 1);
    EXPECT_FALSE(s.copyLoadedPixels(out, 3));
    EXPECT_EQ(std::vector<unsigned char>(out, out + 4), (std::vector<unsigned char>{0, 0, 0, 1}))
        << "a slice still loading reads as zeros, and only the bytes asked for";
}

TEST(isSliceInfoTest, PositionIsThePlacementsTranslationAndNormalItsThirdColumn)
{
    isSliceInfo s;
    EXPECT_EQ(s.getPosition(), cocos2d::Vec3::ZERO) << "a record without a placement lies at the origin";
    EXPECT_EQ(s.getNormal(), cocos2d::Vec3::UNIT_Z) << "and faces +z";

    // A sagittal slice: rows along +y, columns down (-z), normal -x.
    cocos2d::Mat4 m;
    // Mat4 stores its columns one after another: elements 0 to 2 are the first column, 4 to 6 the
    // second, 8 to 10 the normal and 12 to 14 the position. Three different translation values
    // expose a swapped index or a lost sign.
    m.m[0] = 0.0f, m.m[1] = 1.0f, m.m[2] = 0.0f;
    m.m[4] = 0.0f, m.m[5] = 0.0f, m.m[6] = -1.0f;
    m.m[8] = -1.0f, m.m[9] = 0.0f, m.m[10] = 0.0f;
    m.m[12] = 10.0f, m.m[13] = -20.0f, m.m[14] = 30.0f;
    s.sliceToWorld = m;
    EXPECT_EQ(s.getPosition(), cocos2d::Vec3(10.0f, -20.0f, 30.0f));
    EXPECT_EQ(s.getNormal(), cocos2d::Vec3(-1.0f, 0.0f, 0.0f));
}

TEST(isSliceInfoTest, CountsTheValuesAndBytesOfEveryFrameInItsPixelType)
{
    EXPECT_EQ(isSliceInfo().getByteCount(), 0u) << "a new record has no pixels";
    struct Case
    {
        int32_t width;
        int32_t height;
        int16_t frames;
        int32_t pixelType;
        uint64_t values;
        uint64_t bytes;
    };
    // Values are width x height x frames, and bytes are that times the size of one value: 3 x 2 x
    // 4 of INT16 gives 24 values and 48 bytes. An RGB24 pixel is one value of three bytes, so 12
    // values take 36. A negative width or a frame count of 0 gives zero for both, while type 9
    // still counts 6 values but gets 0 bytes.
    const Case cases[] = {
        {3, 2, 1, isImageSDK::IS_PIXEL_UINT8, 6, 6},    {3, 2, 4, isImageSDK::IS_PIXEL_INT16, 24, 48},
        {3, 2, 1, isImageSDK::IS_PIXEL_FLOAT32, 6, 24}, {3, 2, 1, isImageSDK::IS_PIXEL_UINT16, 6, 12},
        {3, 2, 2, isImageSDK::IS_PIXEL_RGB24, 12, 36},  {-3, 2, 1, isImageSDK::IS_PIXEL_UINT8, 0, 0},
        {3, 2, 0, isImageSDK::IS_PIXEL_INT16, 0, 0},    {3, 2, 1, 9, 6, 0},
    };
    for (const Case& c : cases) {
        isSliceInfo s;
        s.width = c.width;
        s.height = c.height;
        s.frameCount = c.frames;
        s.pixelType = c.pixelType;
        EXPECT_EQ(s.getValueCount(), c.values) << c.width << " x " << c.height << " x " << c.frames;
        EXPECT_EQ(s.getByteCount(), c.bytes) << c.width << " x " << c.height << " x " << c.frames << " of type "
                                             << c.pixelType;
    }
}

// Every field gets a value unlike its default and unlike the others', so a
// field copied into the wrong place or not at all shows.
TEST(isSliceInfoTest, CopyFromTakesTheFileMetadataIncludingThePatientNameAndLeavesGeometry)
{
    isSliceInfo src;
    unsigned char srcPixels[4] = {1, 2, 3, 4};
    src.pixels = srcPixels;
    src.width = 11;
    src.height = 12;
    src.spacingX = 0.3f;
    src.spacingY = 0.4f;
    src.hasPixelSpacing = false;
    src.frameCount = 13;
    src.pixelType = 2;
    cocos2d::Mat4::createTranslation(5.0f, 6.0f, 7.0f, &src.sliceToWorld);
    src.hasPosition = false;
    src.pixelsLoaded = false;

    src.filePath = "/data/series 1/IM0001";
    src.patientName = "MUSTERMANN^ERIKA";
    src.modality = 1;
    src.windowWidth = 20000.0f;
    src.windowCenter = 10000.0f;
    src.patientDirection = 1;
    src.patientPosture = 3;
    src.rescaleIntercept = -1024.0f;
    src.rescaleSlope = 2.5f;
    src.greyCode = 2;
    src.acquisitionTime = {2019, 4, 5, 6, 7, 8};
    src.injectionTime = {2019, 4, 5, 5, 9, 10};
    src.hasPetTiming = true;
    src.halfLife = 6586.2f;
    src.decayCorrection = 2;
    src.decayFactor = 1.25f;
    src.patientSex = 2;
    src.petUnits = 1;
    src.totalDose = 3.7e8f;
    src.patientWeight = 71.5f;
    src.patientSize = 1.68f;
    src.suvScaleFactor = 0.004f;
    src.scanOptions = "HELICAL";
    src.reserved = 17;
    src.triggerValue = 23;

    isSliceInfo dst;
    unsigned char dstPixels[4] = {9, 9, 9, 9};
    dst.pixels = dstPixels;
    dst.width = 21;
    dst.height = 22;
    dst.spacingX = 0.7f;
    dst.spacingY = 0.8f;
    dst.frameCount = 3;
    dst.pixelType = 4;
    cocos2d::Mat4::createTranslation(-1.0f, -2.0f, -3.0f, &dst.sliceToWorld);
    const cocos2d::Mat4 dstMatrix = dst.sliceToWorld;

    dst.copyFrom(src);

    EXPECT_EQ(dst.filePath, "/data/series 1/IM0001");
    EXPECT_EQ(dst.patientName, "MUSTERMANN^ERIKA");
    EXPECT_EQ(dst.modality, 1);
    EXPECT_FLOAT_EQ(dst.windowWidth, 20000.0f);
    EXPECT_FLOAT_EQ(dst.windowCenter, 10000.0f);
    EXPECT_EQ(dst.patientDirection, 1);
    EXPECT_EQ(dst.patientPosture, 3);
    EXPECT_FLOAT_EQ(dst.rescaleIntercept, -1024.0f);
    EXPECT_FLOAT_EQ(dst.rescaleSlope, 2.5f);
    EXPECT_EQ(dst.greyCode, 2);
    EXPECT_EQ(dst.acquisitionTime.year, 2019);
    EXPECT_EQ(dst.acquisitionTime.second, 8);
    // Both times share a date and differ from the hour on, so 5, 9 and 10 cannot have come from
    // the acquisition time (6, 7, 8).
    EXPECT_EQ(dst.injectionTime.hour, 5);
    EXPECT_EQ(dst.injectionTime.minute, 9);
    EXPECT_EQ(dst.injectionTime.second, 10);
    EXPECT_TRUE(dst.hasPetTiming);
    EXPECT_FLOAT_EQ(dst.halfLife, 6586.2f);
    EXPECT_EQ(dst.decayCorrection, 2);
    EXPECT_FLOAT_EQ(dst.decayFactor, 1.25f);
    EXPECT_EQ(dst.patientSex, 2);
    EXPECT_EQ(dst.petUnits, 1);
    EXPECT_FLOAT_EQ(dst.totalDose, 3.7e8f);
    EXPECT_FLOAT_EQ(dst.patientWeight, 71.5f);
    EXPECT_FLOAT_EQ(dst.patientSize, 1.68f);
    EXPECT_FLOAT_EQ(dst.suvScaleFactor, 0.004f);
    EXPECT_EQ(dst.scanOptions, "HELICAL");
    EXPECT_EQ(dst.reserved, 17);
    EXPECT_EQ(dst.triggerValue, 23);

    // From here on the target must still hold its own values, the pixel pointer compared by
    // address. Its three flags were never set, so true is a new record's default, and a false
    // would have come from the source.
    EXPECT_EQ(dst.pixels, dstPixels);
    EXPECT_EQ(dst.width, 21);
    EXPECT_EQ(dst.height, 22);
    EXPECT_FLOAT_EQ(dst.spacingX, 0.7f);
    EXPECT_FLOAT_EQ(dst.spacingY, 0.8f);
    EXPECT_TRUE(dst.hasPixelSpacing);
    EXPECT_EQ(dst.frameCount, 3);
    EXPECT_EQ(dst.pixelType, 4);
    EXPECT_EQ(dst.sliceToWorld, dstMatrix);
    EXPECT_TRUE(dst.hasPosition);
    EXPECT_TRUE(dst.pixelsLoaded);
}

TEST(isSliceInfoTest, CopyFromItselfChangesNothing)
{
    isSliceInfo s;
    s.patientName = "SELF^COPY";
    s.scanOptions = "AXIAL";
    // A copy that cleared its strings before reading them would lose both here, since source and
    // target are one object.
    s.copyFrom(s);
    EXPECT_EQ(s.patientName, "SELF^COPY");
    EXPECT_EQ(s.scanOptions, "AXIAL");
}
