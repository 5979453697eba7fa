// Every 16-bit value through the stored-value rule, for each pixel type and
// a table of rescales, against the rule written the plain way: value x slope
// + intercept in double, truncated toward zero, held to the type's range
// (NaN to its minimum), or as float. The fast paths must give the same bytes.
#include "isDcmReader.h"
#include "isPixelRescale.h"
#include "isSliceInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

using namespace isImageSDK;

namespace {

constexpr int kSide = 256; // 256 x 256: every 16-bit value once

// Cuts off the fraction before comparing, so for int16_t -32768.9 becomes -32768 and is in range,
// while 40000 gives 32767. For uint16_t -0.5 becomes a negative zero, passes the lower test and is
// stored as 0.
template <typename T>
T saturated(double value)
{
    const double truncated = std::trunc(value);
    // The negated >= is deliberate: a comparison with NaN is false, so NaN enters this branch and
    // gets the minimum. A plain < would let it through both tests to the cast below, which is
    // undefined for NaN.
    if (!(truncated >= double(std::numeric_limits<T>::min()))) {
        return std::numeric_limits<T>::min();
    }
    if (truncated > double(std::numeric_limits<T>::max())) {
        return std::numeric_limits<T>::max();
    }
    // The value is now whole and within T's range, the condition under which this cast is defined.
    // Infinities have already left through the branches above.
    return static_cast<T>(truncated);
}

// Holds the words 0 to 65535 in rising order, in the machine's own byte order. A sample's index
// therefore equals its stored word, which lets a failure message name the word from a byte offset.
std::vector<unsigned char> everyWord()
{
    std::vector<unsigned char> bytes(kSide * kSide * 2);
    for (uint32_t v = 0; v < kSide * kSide; ++v) {
        const auto word = static_cast<uint16_t>(v);
        std::memcpy(bytes.data() + 2 * v, &word, 2);
    }
    return bytes;
}

// What the slice must hold for the decoded words.
std::vector<unsigned char> expected(const std::vector<unsigned char>& words, int32_t pixelType, float slope,
                                    float intercept, bool isSigned)
{
    const size_t count = words.size() / 2;
    std::vector<unsigned char> out(count * bytesPerSample(pixelType));
    // Slope and intercept are truncated before the test, so 1 and -0.5 keep the words as they are,
    // while 1 and -1024 do not. A NaN in either compares unequal and goes on to the arithmetic.
    const bool asDecoded = std::trunc(slope) == 1.0f && std::trunc(intercept) == 0.0f;
    for (size_t i = 0; i < count; ++i) {
        uint16_t word = 0;
        std::memcpy(&word, words.data() + 2 * i, 2);
        // The word 0xFFFF is -1 when signed and 65535 when not. With slope 1 and intercept -1024
        // that is -1025 or 64511, and the second is held to 32767 in an int16 slice.
        const double value = isSigned ? double(static_cast<int16_t>(word)) : double(word);
        // Widened before multiplying: a 16-bit value times a 24-bit float significand is exact in
        // double but could round in float. With an infinite slope the word 0 gives NaN, hence the
        // type's minimum, and 1 gives the maximum.
        const double rescaled = value * double(slope) + double(intercept);
        // Tested before asDecoded, so a float slice gets the arithmetic even where a 16-bit slice
        // keeps its words: slope 1.5 and intercept 0.5 turn 2 into 3.5.
        if (pixelType == IS_PIXEL_FLOAT32) {
            const auto stored = static_cast<float>(rescaled);
            std::memcpy(out.data() + 4 * i, &stored, 4);
        } else if (asDecoded) {
            // A copy of the bits with no range check: a signed -1 going into a uint16 slice stays
            // 0xFFFF, where saturated() would give 0.
            std::memcpy(out.data() + 2 * i, &word, 2);
        } else if (pixelType == IS_PIXEL_INT16) {
            const int16_t stored = saturated<int16_t>(rescaled);
            std::memcpy(out.data() + 2 * i, &stored, 2);
        } else {
            const uint16_t stored = saturated<uint16_t>(rescaled);
            std::memcpy(out.data() + 2 * i, &stored, 2);
        }
    }
    return out;
}

struct RescaleCase
{
    float slope;
    float intercept;
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();

// 1073741824 and 1073741952 are neighbouring floats, 128 apart at that size, so the pair stands on
// the intercept limit and just past it.
const RescaleCase kRescales[] = {
    {1.0f, -1024.0f},   // nearly every CT
    {1.0f, 0.0f},       // stored as decoded
    {1.0f, 1024.0f},    {2.0f, -1024.0f},   {-1.0f, 0.0f},      {-3.0f, 7.0f},
    {1.0f, 40000.0f},   // above both ranges
    {1.0f, -70000.0f},  // below both ranges
    {16384.0f, 5.0f},   // the largest integer slope of the integer path
    {16385.0f, 0.0f},   // past it
    {3.0f, 1073741824.0f}, {3.0f, 1073741952.0f}, {1e9f, -1.0f},
    {0.5f, -1024.0f},   {2.5f, -3.25f},     {-0.75f, 100.5f},   {0.001f, 3.3f},
    {1.5f, 0.5f},       // truncated slope 1 and intercept 0: stored as decoded
    {1.0f, 0.75f},      {1.0f, -0.5f},      {1.0f, -1024.5f},
    {kNaN, 0.0f},       {1.0f, kNaN},       {kInfinity, 0.0f},  {-kInfinity, 3.0f},
};

} // namespace

TEST(isPixelRescaleTest, EveryValueOfEveryRescaleGivesThePlainArithmeticsBytes)
{
    const std::vector<unsigned char> words = everyWord();
    for (const int32_t pixelType : {IS_PIXEL_INT16, IS_PIXEL_UINT16, IS_PIXEL_FLOAT32}) {
        for (const int32_t greyCode : {0, 1, 2, 3}) {
            for (const RescaleCase& rescale : kRescales) {
                isSliceInfo slice;
                slice.width = kSide;
                slice.height = kSide;
                slice.pixelType = pixelType;
                slice.greyCode = greyCode;
                slice.rescaleSlope = rescale.slope;
                slice.rescaleIntercept = rescale.intercept;
                // Filled with a non-zero pattern so that samples the conversion leaves unwritten
                // don't pass for correct zeros.
                std::vector<unsigned char> pixels(words.size() / 2 * bytesPerSample(pixelType), 0xA5);
                slice.pixels = pixels.data();
                ASSERT_TRUE(isDcmReader::convertPixels(reinterpret_cast<const char*>(words.data()), 1,
                                                       kSide * kSide, slice));
                // The grey code decides how the source words are read and the pixel type how
                // results are stored, so signed words also go into unsigned slices and the other
                // way round.
                const bool isSigned = greyCode == 1 || greyCode == 3;
                const std::vector<unsigned char> want =
                    expected(words, pixelType, rescale.slope, rescale.intercept, isSigned);
                // Searches for the first differing byte so that the message can name the value:
                // byte 2050 of a 16-bit slice belongs to value 1025, which is also the source
                // word.
                size_t firstDifference = 0;
                while (firstDifference < want.size() && want[firstDifference] == pixels[firstDifference]) {
                    ++firstDifference;
                }
                EXPECT_EQ(firstDifference, want.size())
                    << "pixel type " << pixelType << ", grey code " << greyCode << ", slope " << rescale.slope
                    << ", intercept " << rescale.intercept << ": first difference at value "
                    << firstDifference / bytesPerSample(pixelType);
                // The same values converted where they lie, in uneven parts
                // as a straight read hands them over; float slices are not
                // converted so.
                std::vector<unsigned char> inPlace = words;
                // Parts of 1000, 1, 38999 and 25536 samples: one holds a single sample and the
                // next starts at an odd index, so a conversion that works in blocks has to handle
                // starts and remainders of uneven size.
                const size_t parts[] = {0, 1000, 1001, 40000, kSide * kSide};
                for (size_t p = 0; p + 1 < std::size(parts); ++p) {
                    // A float needs four bytes where the word has two, so the call must return
                    // false for float slices, and before it changes a byte, as the comparison with
                    // words below checks.
                    EXPECT_EQ(isDcmReader::convertPixelsInPlace(inPlace.data() + parts[p] * 2, parts[p + 1] - parts[p],
                                                                slice),
                              pixelType != IS_PIXEL_FLOAT32);
                }
                if (pixelType != IS_PIXEL_FLOAT32) {
                    EXPECT_TRUE(inPlace == want) << "in place: pixel type " << pixelType << ", grey code " << greyCode
                                                 << ", slope " << rescale.slope << ", intercept " << rescale.intercept;
                } else {
                    EXPECT_TRUE(inPlace == words) << "a float slice is left to convertPixels";
                }
                // The buffer belongs to the vector, which is destroyed before the slice because it
                // was declared later; the slice must not keep a pointer to it.
                slice.pixels = nullptr;
            }
        }
    }
}

TEST(isPixelRescaleTest, EightBitAndColourAreCopiedAndShortSourcesLeaveTheRest)
{
    const std::vector<unsigned char> words = everyWord(); // 131072 bytes
    for (const int32_t pixelType : {IS_PIXEL_UINT8, IS_PIXEL_RGB24}) {
        isSliceInfo slice;
        slice.width = kSide;
        slice.height = kSide / 2;
        slice.pixelType = pixelType;
        slice.rescaleSlope = 2.0f; // never applied to these types
        slice.rescaleIntercept = -1024.0f;
        const size_t bytes = size_t(kSide) * (kSide / 2) * bytesPerSample(pixelType);
        std::vector<unsigned char> pixels(bytes, 0xA5);
        slice.pixels = pixels.data();
        const int libraryType = pixelType == IS_PIXEL_UINT8 ? 0 : 2;
        // Counts pixels, not bytes. The 8-bit case fills its 32768-byte slice; the RGB case
        // delivers 2048 pixels, or 6144 of 98304 bytes, and the remaining 92160 must keep 0xA5.
        const int count = pixelType == IS_PIXEL_UINT8 ? kSide * (kSide / 2) : kSide * 8; // RGB: 8 rows only
        ASSERT_TRUE(isDcmReader::convertPixels(reinterpret_cast<const char*>(words.data()), libraryType, count, slice));
        const size_t copied = std::min(bytes, size_t(count) * (libraryType == 2 ? 3 : 1));
        EXPECT_EQ(0, std::memcmp(pixels.data(), words.data(), copied)) << "pixel type " << pixelType;
        for (size_t i = copied; i < bytes; ++i) {
            ASSERT_EQ(0xA5, pixels[i]) << "pixel type " << pixelType << " byte " << i << " past the decoded values";
        }
        slice.pixels = nullptr;
    }
}

// At the limits the largest result is 65535 * 16384 + 1073741824 = 2147467264, which still fits a
// signed 32-bit integer. A slope of 16385 with the same intercept would give 2147532799, which
// does not.
TEST(isPixelRescaleTest, TheIntegerPathTakesOnlyRescalesItKeepsExact)
{
    EXPECT_TRUE(isPixelRescale::isIntegral(1.0, -1024.0));
    EXPECT_TRUE(isPixelRescale::isIntegral(-16384.0, 1073741824.0));
    EXPECT_FALSE(isPixelRescale::isIntegral(16385.0, 0.0));
    // Passed as double because float cannot hold 1073741825: it would round to 1073741824 and be
    // accepted.
    EXPECT_FALSE(isPixelRescale::isIntegral(1.0, 1073741825.0));
    EXPECT_FALSE(isPixelRescale::isIntegral(0.5, 0.0));
    EXPECT_FALSE(isPixelRescale::isIntegral(1.0, -0.25));
    EXPECT_FALSE(isPixelRescale::isIntegral(std::nan(""), 0.0));
    EXPECT_FALSE(isPixelRescale::isIntegral(1.0, std::numeric_limits<double>::infinity()));
}
