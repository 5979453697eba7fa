#include "isSliceTexture.h"

#include "SliceFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using isImageSDK::isClut;
using isImageSDK::isSliceTexture;
using namespace slicefixture;

namespace {

// The colour index shown for each sample of a 1-row slice of the values.
std::vector<int> indicesOf(int pixelType, const std::vector<double>& values, isClut& clut, int modality = 0)
{
    SliceHolder s = makeSlice(pixelType, static_cast<int>(values.size()), 1, 1,
                              [&](int x, int, int) { return values[x]; });
    s.slice->modality = modality;
    std::vector<unsigned char> rgb;
    EXPECT_TRUE(isSliceTexture::buildTexture(s.slice, 0, &clut, rgb));
    std::vector<int> out;
    for (size_t i = 0; i < values.size(); ++i) {
        out.push_back(distinctIndex(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]));
    }
    return out;
}

struct IntegerCase
{
    int pixelType;
    float width;
    float centre;
    std::vector<double> values;
    std::vector<int> expected;
};

} // namespace

TEST(isSliceTextureTest, IntegerTypesMapThroughTheGreyMapAndTheColourTable)
{
    const IntegerCase cases[] = {
        // u8, window 100 wide over 50..150: 50 -> 0, 100 -> 127, 150 -> 255
        {isImageSDK::IS_PIXEL_UINT8, 100, 100, {0, 50, 100, 150, 255}, {0, 0, 127, 255, 255}},
        // i16 CT window 400/40: -160 -> 0, 40 -> 127, 240 -> 255, -1000 -> 0
        {isImageSDK::IS_PIXEL_INT16, 400, 40, {-1000, -160, 40, 240, 3000}, {0, 0, 127, 255, 255}},
        // u16 across the top of the range
        {isImageSDK::IS_PIXEL_UINT16, 1000, 65000, {0, 64500, 65000, 65500, 65535}, {0, 0, 127, 255, 255}},
    };
    for (const IntegerCase& c : cases) {
        Owned<isClut> clut = makeClut();
        clut->setAutoUpdate(false);
        setDistinctColours(*clut);
        clut->setWindow(c.width, c.centre);
        EXPECT_EQ(indicesOf(c.pixelType, c.values, *clut), c.expected) << "pixel type " << c.pixelType;
        EXPECT_EQ(clut->getMode(), c.pixelType);
    }
}

TEST(isSliceTextureTest, TheTableTakesTheRangeAndSizeOfThePixelType)
{
    Owned<isClut> clut = makeClut();
    isSliceTexture::prepareClut(*clut, isImageSDK::IS_PIXEL_INT16);
    EXPECT_EQ(clut->getInputMin(), -32768);
    EXPECT_EQ(clut->getInputMax(), 32767);
    EXPECT_EQ(clut->getTableSize(), 65536);
    isSliceTexture::prepareClut(*clut, isImageSDK::IS_PIXEL_UINT16);
    EXPECT_EQ(clut->getInputMin(), 0);
    EXPECT_EQ(clut->getInputMax(), 65535);
    isSliceTexture::prepareClut(*clut, isImageSDK::IS_PIXEL_UINT8);
    EXPECT_EQ(clut->getInputMax(), 255);
    EXPECT_EQ(clut->getTableSize(), 256);
    EXPECT_FALSE(clut->isDirty());
}

TEST(isSliceTextureTest, FloatFramesMapByTheirCurve)
{
    const std::vector<double> values = {0, 100, 200, 250, -50, 50, 150};
    struct Case
    {
        isClut::Curve curve;
        std::vector<int> expected;
    };
    auto logIndex = [](double v) { return static_cast<int>(std::log10(v * 9.0 / 200.0 + 1.0) * 255.0); };
    auto invIndex = [](double v) { return static_cast<int>((1.0 - std::log10((200.0 - v) * 9.0 / 200.0 + 1.0)) * 255.0); };
    const Case cases[] = {
        {isClut::Curve::LINEAR, {0, 127, 255, 255, 0, 63, 191}},
        {isClut::Curve::LOG, {0, logIndex(100), 255, 255, 0, logIndex(50), logIndex(150)}},
        {isClut::Curve::INVERSE_LOG, {0, invIndex(100), 255, 255, 0, invIndex(50), invIndex(150)}},
    };
    for (const Case& c : cases) {
        Owned<isClut> clut = makeClut();
        setDistinctColours(*clut);
        clut->setMode(isClut::kFloatMode);
        clut->setWindow(200.0f, 100.0f);
        clut->setCurve(c.curve);
        EXPECT_EQ(indicesOf(isImageSDK::IS_PIXEL_FLOAT32, values, *clut), c.expected)
            << "curve " << static_cast<int>(c.curve);
    }
}

TEST(isSliceTextureTest, AFloatWindowWithoutWidthIsAStepAtTheCentre)
{
    for (float width : {0.0f, -5.0f}) {
        Owned<isClut> clut = makeClut();
        setDistinctColours(*clut);
        clut->setMode(isClut::kFloatMode);
        clut->setWindow(width, 10.0f);
        for (isClut::Curve curve : {isClut::Curve::LINEAR, isClut::Curve::LOG, isClut::Curve::INVERSE_LOG}) {
            clut->setCurve(curve);
            EXPECT_EQ(indicesOf(isImageSDK::IS_PIXEL_FLOAT32, {-1e30, 9.5, 10.0, 10.5, 1e30}, *clut),
                      (std::vector<int>{0, 0, 0, 255, 255}))
                << "width " << width;
        }
    }
}

TEST(isSliceTextureTest, RgbFramesPassThroughAndLaterFramesStartWhereTheyShould)
{
    Owned<isClut> clut = makeClut();
    SliceHolder s = makeSlice(isImageSDK::IS_PIXEL_RGB24, 2, 1, 2,
                              [](int x, int, int f) { return (x + 1) * 0x010203 + f * 0x100000; });
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(isSliceTexture::buildTexture(s.slice, 1, clut.get(), rgb));
    EXPECT_EQ(rgb, (std::vector<unsigned char>{0x11, 0x02, 0x03, 0x12, 0x04, 0x06}));
    EXPECT_FALSE(isSliceTexture::buildTexture(s.slice, 2, clut.get(), rgb)) << "no third frame";
    EXPECT_FALSE(isSliceTexture::buildTexture(s.slice, 0, nullptr, rgb));
    EXPECT_FALSE(isSliceTexture::buildTexture(nullptr, 0, clut.get(), rgb));
}

TEST(isSliceTextureTest, MissingPixelsGiveBlackOrForPetAndNmWhiteAndAreNeverRead)
{
    struct Case
    {
        int pixelType;
        int modality;
        unsigned char fill;
    };
    const Case cases[] = {
        {isImageSDK::IS_PIXEL_INT16, isImageSDK::IS_MODALITY_CT, 0},
        {isImageSDK::IS_PIXEL_FLOAT32, isImageSDK::IS_MODALITY_PT, 255},
        {isImageSDK::IS_PIXEL_UINT16, isImageSDK::IS_MODALITY_NM, 255},
        {isImageSDK::IS_PIXEL_RGB24, isImageSDK::IS_MODALITY_US, 0},
        {isImageSDK::IS_PIXEL_RGB24, isImageSDK::IS_MODALITY_PT, 255},
    };
    for (const Case& c : cases) {
        Owned<isClut> clut = makeClut();
        SliceHolder s = makeSlice(c.pixelType, 3, 2, 1, [](int, int, int) { return 77; });
        s.slice->modality = c.modality;
        s.slice->pixelsLoaded.store(false);
        std::vector<unsigned char> rgb;
        ASSERT_TRUE(isSliceTexture::buildTexture(s.slice, 0, clut.get(), rgb));
        EXPECT_EQ(rgb, std::vector<unsigned char>(18, c.fill)) << "type " << c.pixelType << " modality " << c.modality;

        isSliceTexture::Upload upload;
        ASSERT_TRUE(isSliceTexture::buildUpload(*s.slice, 0, upload));
        EXPECT_EQ(upload.bytes, std::vector<unsigned char>(c.pixelType == isImageSDK::IS_PIXEL_RGB24 ? 18 : 12, 0));
    }
}

TEST(isSliceTextureTest, UploadsSplitSixteenBitValuesLowByteFirst)
{
    struct Case
    {
        int pixelType;
        std::vector<double> values;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {
        {isImageSDK::IS_PIXEL_UINT8, {0, 7, 255}, {0, 0, 7, 0, 255, 0}},
        {isImageSDK::IS_PIXEL_INT16, {-32768, -1, 0, 300}, {0, 0, 0xff, 0x7f, 0, 0x80, 0x2c, 0x81}},
        {isImageSDK::IS_PIXEL_UINT16, {1, 256, 65535}, {1, 0, 0, 1, 0xff, 0xff}},
    };
    for (const Case& c : cases) {
        SliceHolder s = makeSlice(c.pixelType, static_cast<int>(c.values.size()), 1, 1,
                                  [&](int x, int, int) { return c.values[x]; });
        isSliceTexture::Upload upload;
        ASSERT_TRUE(isSliceTexture::buildUpload(*s.slice, 0, upload));
        EXPECT_FALSE(upload.rgb);
        EXPECT_EQ(upload.bytes, c.bytes) << "pixel type " << c.pixelType;
    }
}

TEST(isSliceTextureTest, FloatFramesAreRescaledOntoTheSixteenBitRange)
{
    SliceHolder ramp = makeSlice(isImageSDK::IS_PIXEL_FLOAT32, 3, 1, 1, [](int x, int, int) { return -1.0 + x; });
    isSliceTexture::Upload upload;
    ASSERT_TRUE(isSliceTexture::buildUpload(*ramp.slice, 0, upload));
    EXPECT_FLOAT_EQ(upload.floatSlope, 65535.0f / 2.0f);
    EXPECT_FLOAT_EQ(upload.floatIntercept, 65535.0f / 2.0f);
    EXPECT_EQ(upload.bytes, (std::vector<unsigned char>{0, 0, 0xff, 0x7f, 0xff, 0xff}));

    // A constant frame of 5: max becomes 6, intercept -327675, slope 65535, every texel 0.
    SliceHolder flat = makeSlice(isImageSDK::IS_PIXEL_FLOAT32, 4, 2, 1, [](int, int, int) { return 5.0; });
    ASSERT_TRUE(isSliceTexture::buildUpload(*flat.slice, 0, upload));
    EXPECT_FLOAT_EQ(upload.floatIntercept, -327675.0f);
    EXPECT_FLOAT_EQ(upload.floatSlope, 65535.0f);
    EXPECT_EQ(upload.bytes, std::vector<unsigned char>(16, 0));
}

TEST(isSliceTextureTest, WindowUniformsFollowThePixelType)
{
    struct Case
    {
        int pixelType;
        int curve;
        float centre, width, intercept, slope;
        float wwMin, wwMax, wwLinear, wwLogRatio;
        int curveSent, pixelKind;
    };
    const Case cases[] = {
        {isImageSDK::IS_PIXEL_INT16, 0, 40, 400, 0, 1, 32608, 33008, 0.6375f, 0.0225f, 0, 1},
        {isImageSDK::IS_PIXEL_UINT16, 1, 1000, 500, 0, 1, 750, 1250, 0.51f, 0.018f, 1, 1},
        {isImageSDK::IS_PIXEL_UINT8, 2, 100, 50, 0, 1, 75, 125, 5.1f, 0.18f, 2, 1},
        {isImageSDK::IS_PIXEL_RGB24, 3, 128, 255, 0, 1, 0.5f, 255.5f, 1.0f, 9.0f / 255.0f, 0, 2},
        // float: the window moves with the frame's rescale (slope 100, intercept 1000)
        {isImageSDK::IS_PIXEL_FLOAT32, 0, 10, 4, 1000, 100, 1800, 2200, 255.0f / 400.0f, 9.0f / 400.0f, 0, 1},
        // no width: one texture value at the truncated centre
        {isImageSDK::IS_PIXEL_INT16, 0, -40.5f, 0, 0, 1, 32728, 32729, 255, 9, 0, 1},
        {isImageSDK::IS_PIXEL_FLOAT32, 0, 10, -3, 1000, 100, 2000, 2001, 255, 9, 0, 1},
    };
    for (const Case& c : cases) {
        const auto u = isSliceTexture::windowUniforms(c.pixelType, c.curve, c.centre, c.width, c.intercept, c.slope);
        EXPECT_FLOAT_EQ(u.wwMin, c.wwMin) << "type " << c.pixelType << " w " << c.width;
        EXPECT_FLOAT_EQ(u.wwMax, c.wwMax) << "type " << c.pixelType << " w " << c.width;
        EXPECT_FLOAT_EQ(u.wwLinear, c.wwLinear) << "type " << c.pixelType << " w " << c.width;
        EXPECT_FLOAT_EQ(u.wwLogRatio, c.wwLogRatio) << "type " << c.pixelType << " w " << c.width;
        EXPECT_EQ(u.curve, c.curveSent);
        EXPECT_EQ(u.pixelKind, c.pixelKind);
        EXPECT_TRUE(std::isfinite(u.wwLinear) && std::isfinite(u.wwLogRatio));
    }
}
