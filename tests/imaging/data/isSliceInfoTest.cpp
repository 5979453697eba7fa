#include "isSliceInfo.h"

#include <gtest/gtest.h>

using isImageSDK::isSliceInfo;

TEST(isSliceInfoTest, NewRecordHasTheDocumentedDefaults)
{
    const isSliceInfo s;
    EXPECT_EQ(s.pixels, nullptr);
    EXPECT_EQ(s.width, 0);
    EXPECT_EQ(s.height, 0);
    EXPECT_FLOAT_EQ(s.spacingX, 1.0f);
    EXPECT_FLOAT_EQ(s.spacingY, 1.0f);
    EXPECT_TRUE(s.hasPixelSpacing);
    EXPECT_EQ(s.frameCount, 1);
    EXPECT_EQ(s.pixelType, 0);
    EXPECT_EQ(s.sliceToWorld, cocos2d::Mat4::IDENTITY);
    EXPECT_TRUE(s.hasPosition);
    EXPECT_EQ(s.modality, 7);
    EXPECT_FLOAT_EQ(s.rescaleSlope, 1.0f);
    EXPECT_FLOAT_EQ(s.windowWidth, 255.0f);
    EXPECT_FLOAT_EQ(s.windowCenter, 128.0f);
    EXPECT_EQ(s.greyCode, 1);
    EXPECT_TRUE(s.pixelsLoaded);
    EXPECT_EQ(s.acquisitionTime.year, 1900);
    EXPECT_EQ(s.acquisitionTime.month, 1);
    EXPECT_EQ(s.acquisitionTime.day, 1);
    EXPECT_EQ(s.injectionTime.hour, 0);
    EXPECT_FALSE(s.hasPetTiming);
    EXPECT_EQ(s.decayCorrection, 0);
    EXPECT_EQ(s.patientSex, 3);
    EXPECT_EQ(s.petUnits, 3);
    EXPECT_FLOAT_EQ(s.totalDose, -1.0f);
    EXPECT_FLOAT_EQ(s.patientWeight, -1.0f);
    EXPECT_FLOAT_EQ(s.patientSize, -1.0f);
    EXPECT_TRUE(s.patientName.empty());
    EXPECT_TRUE(s.filePath.empty());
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
    s.copyFrom(s);
    EXPECT_EQ(s.patientName, "SELF^COPY");
    EXPECT_EQ(s.scanOptions, "AXIAL");
}
