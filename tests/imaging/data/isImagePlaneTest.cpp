/*
 * Checks the planes isImagePlane cuts from a volume in three orientations, as single planes and as
 * slabs, against voxels worked out one by one in the test. Small volumes are filled by a formula
 * of x, y and z, so a pixel's value tells which voxel it came from; voxelOfPixel states the
 * expected mapping and pull() fetches the result. Further tests cover series of unequal slices,
 * RGB data, indices out of range, the flags each setter raises, and the way back from a world
 * point to a plane index. Orientation is set before slab thickness, because the plane count
 * depends on the spacing along the current normal.
 */
#include "isImagePlane.h"

#include "SyntheticVolume.h"
#include "isImageData.h"
#include "isImageSlice.h"
#include "isSliceInfo.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <limits>
#include <type_traits>
#include <vector>

using isImageSDK::isImageData;
using isImageSDK::isImagePlane;
using isImageSDK::isImageSlice;
using isImageSDK::isSliceInfo;
using synthetic::makeVolume;
using synthetic::Owned;
using synthetic::VolumeShape;

namespace {

using SampleTypes = ::testing::Types<unsigned char, short, unsigned short, float>;

// The voxel of volume (X, Y, Z) that output pixel (row, column) of plane k
// shows in each orientation; orientation 1 counts planes from the high x end.
struct Voxel
{
    int x;
    int y;
    int z;
};

// In a 4 x 3 x 5 volume, orientation 1, plane 0, row 2, column 3 is voxel (3, 2, 3), and
// orientation 2, plane 0 with the same pixel is (2, 0, 3).
Voxel voxelOfPixel(int orientation, int k, int row, int column, const int dims[3])
{
    switch (orientation) {
    case 0: return {column, row, k};
    // Columns run along +z and rows along +y, so column x row points to -x. Counting planes from
    // the high x end makes the index grow along that normal and keeps the frame right-handed. In
    // orientation 2, z x x is +y, so no reversal is needed.
    case 1: return {dims[0] - 1 - k, row, column};
    default: return {row, k, column};
    }
}

// The size along the axis the planes are stacked on: z for 0, x for 1 and y for the rest. Valid
// indices run from 0 to this minus 1.
int planesAlong(int orientation, const int dims[3])
{
    return orientation == 0 ? dims[2] : (orientation == 1 ? dims[0] : dims[1]);
}

// Pixels are stored row by row without padding. The bytes are simply reinterpreted, so T has to
// match the record's pixelType.
template <typename T>
T pixelAt(const isSliceInfo* record, int row, int column)
{
    return reinterpret_cast<const T*>(record->pixels)[row * record->width + column];
}

// Pulls the plane's output and returns its one record (null when empty).
isSliceInfo* pull(isImagePlane* plane)
{
    // The update comes first because validity is only known after the pull. An index or
    // orientation with no plane leaves the output invalid, which the tests see as null.
    isImageData* out = plane->getOutputData();
    out->update();
    return out->isValid() ? out->getSlice(0) : nullptr;
}

// The tests rely on the state a freshly linked plane has: orientation 0, index 0, slab mode 1 and
// a slab of one plane.
Owned<isImagePlane> planeOf(isImageData* input)
{
    Owned<isImagePlane> plane(isImagePlane::create());
    plane->setInputData(input);
    return plane;
}

// ---------------------------------------------------------------------------
// Orientation and geometry: every voxel value names its own coordinates.

template <typename T>
class PlaneGeometryTest : public ::testing::Test
{
protected:
    // 4 x 3 x 5 voxels; 1 + x + 4y + 12z is different everywhere and fits u8.
    static T encode(int x, int y, int z) { return static_cast<T>(1 + x + 4 * y + 12 * z); }
    // Undoes encode. The largest value is 1 + 3 + 8 + 48 = 60; from it n is 59, which gives x = 59
    // % 4 = 3, y = 14 % 3 = 2 and z = 59 / 12 = 4.
    static Voxel decode(double v)
    {
        const int n = static_cast<int>(v) - 1;
        return {n % 4, (n / 4) % 3, n / 12};
    }
};
TYPED_TEST_SUITE(PlaneGeometryTest, SampleTypes);

// The three spacings differ and the volume is rotated and shifted, so a swapped axis or a
// placement that ignores the volume's matrix shows up as a wrong size, spacing or world position.
TYPED_TEST(PlaneGeometryTest, EveryOrientationShowsTheRightVoxelsAtTheRightWorldPlaces)
{
    VolumeShape shape;
    shape.spacing[0] = 0.5f;
    shape.spacing[1] = 0.75f;
    shape.spacing[2] = 2.0f;
    cocos2d::Vec3 axis(1.0f, 2.0f, 3.0f);
    axis.normalize();
    shape.imageToWorld = synthetic::placement(axis, 0.4f, cocos2d::Vec3(10.0f, -20.0f, 30.0f));
    auto volume = makeVolume<TypeParam>(shape, &TestFixture::encode);
    ASSERT_NE(volume, nullptr);
    auto plane = planeOf(volume.get());

    // Width then height for each orientation. Both side views put z across the columns, so their
    // width is 5 and their column spacing 2.0.
    const int expectedSize[3][2] = {{4, 3}, {5, 3}, {5, 4}};
    const float expectedSpacing[3][2] = {{0.5f, 0.75f}, {2.0f, 0.75f}, {2.0f, 0.5f}};
    for (int o = 0; o < 3; ++o) {
        plane->setOrientation(o);
        ASSERT_EQ(plane->getSliceCount(), planesAlong(o, shape.dims));
        for (int k = 0; k < planesAlong(o, shape.dims); ++k) {
            plane->setIndex(k);
            const isSliceInfo* record = pull(plane.get());
            ASSERT_NE(record, nullptr) << "orientation " << o << " plane " << k;
            ASSERT_EQ(record->width, expectedSize[o][0]);
            ASSERT_EQ(record->height, expectedSize[o][1]);
            EXPECT_FLOAT_EQ(record->spacingX, expectedSpacing[o][0]);
            EXPECT_FLOAT_EQ(record->spacingY, expectedSpacing[o][1]);
            // A rotation (determinant +1): no orientation flips handedness.
            EXPECT_NEAR(record->sliceToWorld.determinant(), 1.0f, 1e-4f) << "orientation " << o;
            for (int row = 0; row < record->height; ++row) {
                for (int column = 0; column < record->width; ++column) {
                    const Voxel got = TestFixture::decode(pixelAt<TypeParam>(record, row, column));
                    const Voxel want = voxelOfPixel(o, k, row, column, shape.dims);
                    ASSERT_TRUE(got.x == want.x && got.y == want.y && got.z == want.z)
                        << "orientation " << o << " plane " << k << " pixel (" << row << "," << column
                        << ") shows voxel " << got.x << "," << got.y << "," << got.z << " instead of " << want.x
                        << "," << want.y << "," << want.z;
                    // sliceToWorld has no scale in it, as the determinant of 1 shows, so column
                    // and row are turned into distances with the spacing first. The same is done
                    // for the voxel, and both must meet at one world point within float rounding.
                    const cocos2d::Vec3 onPlane = synthetic::transformPoint(
                        record->sliceToWorld, column * record->spacingX, row * record->spacingY, 0.0f);
                    const cocos2d::Vec3 ofVoxel = synthetic::transformPoint(
                        shape.imageToWorld, want.x * shape.spacing[0], want.y * shape.spacing[1],
                        want.z * shape.spacing[2]);
                    EXPECT_LT(onPlane.distance(ofVoxel), 1e-3f)
                        << "orientation " << o << " plane " << k << " pixel (" << row << "," << column << ")";
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Slabs: every mode and n = 1, 5, 21 against the planes read one by one.

template <typename T>
class PlaneSlabTest : public ::testing::Test
{
protected:
    // Gives 0 to 199 for unsigned types and -100 to 99 for short and float, so the signed types
    // also test negative minima, means and sums. For voxel (1, 1, 1) the remainder is 101, stored
    // as 101 or as 1.
    static T value(int x, int y, int z)
    {
        const int v = (x * 37 + y * 11 + z * 53) % 200;
        return static_cast<T>(std::is_signed_v<T> ? v - 100 : v);
    }

    // The slab of n planes centred on index (clamped into the volume) read
    // voxel by voxel and combined as the mode says, saturated into T.
    static double expected(int orientation, int index, int n, int mode, int row, int column, const int dims[3])
    {
        const int d = planesAlong(orientation, dims);
        // n is odd, so n / 2 planes lie on either side of the centre. With n = 5 and d = 25, index
        // 0 starts at -2 and takes planes 0 to 2, while index 24 takes 22 to 24. A slab is cut off
        // at the ends, not shifted inward.
        const int s = index - (n > 1 ? n / 2 : 0);
        const int start = std::clamp(s, 0, d - 1);
        // The outer max keeps at least one plane in the slab even if the window ends before start.
        const int end = std::max(start, std::min(d - 1, s + n - 1));
        double lo = 1e300;
        double hi = -1e300;
        double sum = 0.0;
        // The accumulators are doubles, so sums of these whole numbers are exact and nothing is
        // clamped before the last step.
        for (int k = start; k <= end; ++k) {
            const Voxel v = voxelOfPixel(orientation, k, row, column, dims);
            const double sample = value(v.x, v.y, v.z);
            lo = std::min(lo, sample);
            hi = std::max(hi, sample);
            sum += sample;
        }
        double result = 0.0;
        switch (mode) {
        case 0: result = lo; break;
        case 1: result = hi; break;
        case 2:
            // Integer types truncate the mean toward zero; float keeps it.
            result = sum / (end - start + 1);
            // Truncating toward zero makes a mean of -1.5 into -1, where rounding down would give
            // -2. For float the double is rounded to float once, so the test can compare for exact
            // equality.
            result = std::is_floating_point_v<T> ? static_cast<float>(result) : std::trunc(result);
            break;
        default: result = sum; break;
        }
        // lowest() is needed because min() of a floating type is its smallest positive normal
        // value, not its most negative one.
        const double low = static_cast<double>(std::numeric_limits<T>::lowest());
        const double high = static_cast<double>(std::numeric_limits<T>::max());
        return std::clamp(result, low, high);
    }
};
TYPED_TEST_SUITE(PlaneSlabTest, SampleTypes);

// Each axis has at least 22 planes, so the slab of 21 fits whole at the middle index and is cut
// off at indices near the ends. Both situations are covered in each orientation.
TYPED_TEST(PlaneSlabTest, EveryModeAndSlabWidthMatchesThePlanesReadOneByOne)
{
    VolumeShape shape;
    shape.dims[0] = 23;
    shape.dims[1] = 22;
    shape.dims[2] = 25;
    shape.spacing[0] = 0.5f;
    shape.spacing[1] = 0.75f;
    shape.spacing[2] = 1.25f;
    auto volume = makeVolume<TypeParam>(shape, &TestFixture::value);
    ASSERT_NE(volume, nullptr);
    auto plane = planeOf(volume.get());

    for (int o = 0; o < 3; ++o) {
        plane->setOrientation(o);
        const int d = planesAlong(o, shape.dims);
        // Spacing along the stacking axis. Thickness is given as a length, so n planes are asked
        // for as n times this value: 5 planes across x are 2.5.
        const float normalSpacing = shape.spacing[o == 0 ? 2 : (o == 1 ? 0 : 1)];
        for (int n : {1, 5, 21}) {
            plane->setSlabThickness(n * normalSpacing);
            ASSERT_EQ(plane->getSlabCount(), n) << "orientation " << o;
            for (int mode = 0; mode < 4; ++mode) {
                plane->setSlabMode(mode);
                for (int index : {0, 1, d / 2, d - 2, d - 1}) {
                    plane->setIndex(index);
                    const isSliceInfo* record = pull(plane.get());
                    ASSERT_NE(record, nullptr);
                    for (int row = 0; row < record->height; ++row) {
                        for (int column = 0; column < record->width; ++column) {
                            // Recomputed from the volume's formula and not from other planes, so
                            // an error shared by single planes and slabs cannot hide.
                            const double want = TestFixture::expected(o, index, n, mode, row, column, shape.dims);
                            ASSERT_EQ(static_cast<double>(pixelAt<TypeParam>(record, row, column)), want)
                                << "orientation " << o << " n " << n << " mode " << mode << " index " << index
                                << " pixel (" << row << "," << column << ")";
                        }
                    }
                }
            }
        }
    }
}

TEST(PlaneSlabEdges, FiveMillimetresOnSlicesOfOneAndAQuarterCombineFivePlanesClampedAtTheEnds)
{
    VolumeShape shape;
    shape.dims[0] = 2;
    shape.dims[1] = 2;
    shape.dims[2] = 8;
    shape.spacing[2] = 1.25f;
    // Plane z holds 2^z, so a sum names the planes it took.
    auto volume = makeVolume<short>(shape, [](int, int, int z) { return static_cast<short>(1 << z); });
    auto plane = planeOf(volume.get());
    // 5.0 / 1.25 is 4 spacings, and an even number goes up to the next odd count, so the slab has
    // a centre plane with two neighbours on each side.
    plane->setSlabThickness(5.0);
    EXPECT_EQ(plane->getSlabCount(), 5);
    plane->setSlabMode(3);

    const struct
    {
        int index;
        short sum;
    } cases[] = {
        {0, 1 + 2 + 4},           // planes 0 .. 2
        {1, 1 + 2 + 4 + 8},       // planes 0 .. 3
        {4, 4 + 8 + 16 + 32 + 64}, // planes 2 .. 6
        {7, 32 + 64 + 128},       // planes 5 .. 7
    };
    for (const auto& c : cases) {
        // The stacking axis has 8 planes, so indices 0, 1 and 7 lose planes at an end while index
        // 4 keeps its five. Each power of two occurs once in a sum, so a plane missed or taken
        // twice changes it.
        plane->setIndex(c.index);
        const isSliceInfo* record = pull(plane.get());
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(pixelAt<short>(record, 1, 1), c.sum) << "index " << c.index;
    }
}

TEST(PlaneSlabEdges, TwoEightBitPlanesOfTwoHundredAndOneHundred)
{
    VolumeShape shape;
    shape.dims[2] = 2;
    auto volume = makeVolume<unsigned char>(shape, [](int, int, int z) { return z == 0 ? 200 : 100; });
    auto plane = planeOf(volume.get());
    // Three planes centred on index 0 would be -1 to 1; only 0 and 1 exist. The slab count still
    // reads 3, as it is the requested width and not the number of planes combined.
    plane->setSlabThickness(3.0);
    ASSERT_EQ(plane->getSlabCount(), 3);
    // Minimum, maximum, mean and sum. The mean divides by the two planes really taken, 300 / 2 =
    // 150, where dividing by the slab count would give 100. The sum of 300 is clamped to 255.
    const int expected[4] = {100, 200, 150, 255};
    for (int mode = 0; mode < 4; ++mode) {
        plane->setSlabMode(mode);
        const isSliceInfo* record = pull(plane.get());
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(pixelAt<unsigned char>(record, 0, 0), expected[mode]) << "mode " << mode;
    }
}

// Sums are kept wide and clamped to the sample type both ways: 41 planes of
// -1024 would wrap to a bright +23552 in 16 bits.
TEST(PlaneSlabEdges, SumsSaturateAtBothEndsOfEveryTypeInEveryOrientation)
{
    VolumeShape shape;
    shape.dims[0] = 45;
    shape.dims[1] = 44;
    shape.dims[2] = 43;
    // With index 21 the slab runs from plane 1 to 41, which fits even the shortest axis of 43, so
    // 41 samples go into each sum.
    const int n = 41;

    auto check = [&](isImageData* volume, double want, const char* what) {
        auto plane = planeOf(volume);
        plane->setSlabMode(3);
        for (int o = 0; o < 3; ++o) {
            plane->setOrientation(o);
            plane->setSlabThickness(n);
            ASSERT_EQ(plane->getSlabCount(), n);
            plane->setIndex(21);
            const isSliceInfo* record = pull(plane.get());
            ASSERT_NE(record, nullptr);
            double got = 0.0;
            // The record's own type picks the reader, since the lambda serves volumes of four
            // types. Reading with another type would misinterpret the bytes.
            switch (record->pixelType) {
            case 0: got = pixelAt<unsigned char>(record, 3, 4); break;
            case 1: got = pixelAt<short>(record, 3, 4); break;
            case 2: got = pixelAt<float>(record, 3, 4); break;
            default: got = pixelAt<unsigned short>(record, 3, 4); break;
            }
            EXPECT_EQ(got, want) << what << " orientation " << o;
        }
    };
    // The exact sum is 41 x -1024 = -41984, below the 16-bit minimum, so it must stop at -32768.
    // The next volume tests the other end: 41 x 1000 = 41000 stops at 32767.
    auto airI16 = makeVolume<short>(shape, [](int, int, int) { return short(-1024); });
    check(airI16.get(), -32768, "int16 of -1024");
    auto boneI16 = makeVolume<short>(shape, [](int, int, int) { return short(1000); });
    check(boneI16.get(), 32767, "int16 of 1000");
    auto brightU16 = makeVolume<unsigned short>(shape, [](int, int, int) { return static_cast<unsigned short>(40000); });
    check(brightU16.get(), 65535, "uint16 of 40000");
    auto brightU8 = makeVolume<unsigned char>(shape, [](int, int, int) { return static_cast<unsigned char>(200); });
    check(brightU8.get(), 255, "uint8 of 200");
    // The sum is about -1.2e40, beyond what a float holds, and has to end at the lowest finite
    // value instead of minus infinity.
    auto hugeF32 = makeVolume<float>(shape, [](int, int, int) { return -3e38f; });
    check(hugeF32.get(), std::numeric_limits<float>::lowest(), "float of -3e38");

    // The mean of the same air stays air.
    auto plane = planeOf(airI16.get());
    // The division has to come before any clamping: -41984 / 41 is -1024, while a sum already
    // clamped to -32768 would give about -799.
    plane->setSlabThickness(n);
    plane->setSlabMode(2);
    plane->setIndex(21);
    const isSliceInfo* record = pull(plane.get());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(pixelAt<short>(record, 0, 0), -1024);
}

// ---------------------------------------------------------------------------
// A volume stored slice by slice gives the same planes as one in one buffer.

template <typename T>
class PlaneStorageTest : public ::testing::Test
{
};
TYPED_TEST_SUITE(PlaneStorageTest, SampleTypes);

// Both volumes hold the same values and differ only in storage, so the planes and slabs built from
// them must match byte for byte. The values stay below 120 and fit all four sample types.
TYPED_TEST(PlaneStorageTest, SliceBySliceVolumeGivesTheSamePlanesAsAContiguousOne)
{
    VolumeShape shape;
    shape.dims[0] = 9;
    shape.dims[1] = 7;
    shape.dims[2] = 8;
    shape.spacing[2] = 2.0f;
    auto value = [](int x, int y, int z) { return static_cast<TypeParam>((x * 29 + y * 7 + z * 13) % 120); };
    auto contiguous = makeVolume<TypeParam>(shape, value);
    VolumeShape sliced = shape;
    sliced.bufferLimitBytes = 9 * 7 * sizeof(TypeParam) + 1; // one slice fits, the volume does not
    auto bySlice = makeVolume<TypeParam>(sliced, value);
    // A null scalar pointer shows that the second volume has no single buffer. It still counts as
    // a volume, so code that cuts planes cannot take isVolume() to mean that such a pointer
    // exists.
    ASSERT_NE(contiguous->getScalarPointer(), nullptr);
    ASSERT_EQ(bySlice->getScalarPointer(), nullptr);
    ASSERT_FALSE(bySlice->ownsVoxels());
    ASSERT_TRUE(bySlice->isVolume());

    auto a = planeOf(contiguous.get());
    auto b = planeOf(bySlice.get());
    for (int o = 0; o < 3; ++o) {
        for (int mode = 0; mode < 4; ++mode) {
            for (int index : {0, 3, planesAlong(o, shape.dims) - 1}) {
                for (isImagePlane* p : {a.get(), b.get()}) {
                    p->setOrientation(o);
                    // Five times the normal spacing asks for five planes in each orientation. At
                    // index 0 and at the last index the slab is cut off, so the two storage forms
                    // are compared there too.
                    p->setSlabThickness(5.0 * shape.spacing[o == 0 ? 2 : (o == 1 ? 0 : 1)]);
                    p->setSlabMode(mode);
                    p->setIndex(index);
                }
                const isSliceInfo* ra = pull(a.get());
                const isSliceInfo* rb = pull(b.get());
                ASSERT_TRUE(ra != nullptr && rb != nullptr);
                ASSERT_EQ(ra->width, rb->width);
                ASSERT_EQ(ra->height, rb->height);
                // Comparing raw bytes covers the whole plane, because rows follow one another
                // without padding.
                EXPECT_EQ(std::memcmp(ra->pixels, rb->pixels, ra->width * ra->height * sizeof(TypeParam)), 0)
                    << "orientation " << o << " mode " << mode << " index " << index;
                EXPECT_EQ(ra->sliceToWorld, rb->sliceToWorld);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// RGB volumes: three bytes a pixel, copied, never a slab.

TEST(PlaneRgb, EachOrientationCopiesTheThreeBytesOfItsVoxelAndTakesNoSlab)
{
    // Three different sizes, so exchanged axes cannot give a record of the right shape.
    const int dims[3] = {5, 4, 3};
    const float spacing[3] = {1.0f, 1.0f, 1.0f};
    Owned<isImageData> volume(isImageData::create());
    ASSERT_TRUE(volume->allocateVolume(dims, spacing, isImageSDK::IS_PIXEL_RGB24, 0, 0, cocos2d::Mat4::IDENTITY));
    for (int z = 0; z < 3; ++z) {
        unsigned char* p = volume->peekSlice(z)->pixels;
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 5; ++x) {
                unsigned char* rgb = p + 3 * (y * 5 + x);
                // The channels use separate ranges, 10 to 14, 20 to 23 and 30 to 32, so a changed
                // byte order shows as well as a wrong voxel.
                rgb[0] = static_cast<unsigned char>(10 + x);
                rgb[1] = static_cast<unsigned char>(20 + y);
                rgb[2] = static_cast<unsigned char>(30 + z);
            }
        }
    }
    auto plane = planeOf(volume.get());
    for (int o = 0; o < 3; ++o) {
        plane->setOrientation(o);
        // A slab of three summed planes is requested on purpose. The count must stay 1 and the
        // bytes must be those of plane 1 alone.
        plane->setSlabThickness(3.0);
        plane->setSlabMode(3);
        plane->setIndex(1);
        const isSliceInfo* record = pull(plane.get());
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(plane->getSlabCount(), 1) << "orientation " << o;
        EXPECT_EQ(record->pixelType, isImageSDK::IS_PIXEL_RGB24);
        for (int row = 0; row < record->height; ++row) {
            for (int column = 0; column < record->width; ++column) {
                // Plane 1 is an inner plane on each axis. In orientation 1 it is x = 5 - 1 - 1 =
                // 3, which tells counting from the high end apart from counting from the low end.
                const Voxel v = voxelOfPixel(o, 1, row, column, dims);
                const unsigned char* rgb = record->pixels + 3 * (row * record->width + column);
                ASSERT_EQ(rgb[0], 10 + v.x) << "orientation " << o << " pixel " << row << "," << column;
                ASSERT_EQ(rgb[1], 20 + v.y) << "orientation " << o << " pixel " << row << "," << column;
                ASSERT_EQ(rgb[2], 30 + v.z) << "orientation " << o << " pixel " << row << "," << column;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Series inputs pass their slices through, across z only.

Owned<isImageData> makeSeries()
{
    // The slices are 2, 3 and 4 pixels wide with different spacings, so they cannot form one
    // volume. Size, spacing, window, path, position and pixels all depend on i, so each field
    // tells which slice it came from.
    Owned<isImageData> series(isImageData::create());
    for (int i = 0; i < 3; ++i) {
        const int size[2] = {2 + i, 3};
        const float spacing[2] = {0.5f + i, 0.7f};
        cocos2d::Mat4 where;
        cocos2d::Mat4::createTranslation(0.0f, 0.0f, 5.0f * i, &where);
        isSliceInfo* s = series->addSlice(size, 1, spacing, isImageSDK::IS_PIXEL_INT16, 1, 0, where);
        s->windowWidth = 400.0f + i;
        s->filePath = "slice" + std::to_string(i) + ".dcm";
        for (int p = 0; p < size[0] * size[1]; ++p) {
            reinterpret_cast<short*>(s->pixels)[p] = static_cast<short>(100 * i + p);
        }
    }
    return series;
}

TEST(PlaneSeries, OrientationZeroPassesTheChosenSliceThroughAndForcesNoSlab)
{
    auto series = makeSeries();
    auto plane = planeOf(series.get());
    // Asks for a sum over several planes. Slices of unequal size cannot be combined pixel by
    // pixel, so the plane falls back to a count of 1 and mode 1, checked after the pull.
    plane->setSlabMode(3);
    plane->setSlabThickness(10.0);
    plane->setIndex(1);
    const isSliceInfo* record = pull(plane.get());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->width, 3);
    EXPECT_FLOAT_EQ(record->spacingX, 1.5f);
    EXPECT_EQ(record->filePath, "slice1.dcm");
    EXPECT_FLOAT_EQ(record->windowWidth, 401.0f);
    // Element 14 is the z translation in the column-major Mat4: 5.0 for slice 1.
    EXPECT_EQ(record->sliceToWorld.m[14], 5.0f);
    for (int p = 0; p < 9; ++p) {
        EXPECT_EQ(reinterpret_cast<const short*>(record->pixels)[p], 100 + p);
    }
    EXPECT_EQ(plane->getSlabCount(), 1);
    EXPECT_EQ(plane->getSlabMode(), 1);

    // Pixels that arrive later reach the copy on the next data pass.
    isSliceInfo* source = series->peekSlice(1);
    // The output holds a copy, so writing to the source does not reach it until the raised data
    // flag makes the next pull copy the pixels again.
    reinterpret_cast<short*>(source->pixels)[0] = -7;
    series->setDataModified(true);
    record = pull(plane.get());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(reinterpret_cast<const short*>(record->pixels)[0], -7);
}

TEST(PlaneSeries, OtherOrientationsAndOutOfRangeIndicesGiveNoSlice)
{
    auto series = makeSeries();
    auto plane = planeOf(series.get());
    // A side view would need slices of equal size stacked along z, which a series does not
    // promise, so these orientations give nothing.
    plane->setOrientation(1);
    EXPECT_EQ(pull(plane.get()), nullptr);
    plane->setOrientation(2);
    EXPECT_EQ(pull(plane.get()), nullptr);
    // Back to the orientation that works, so the empty results below come from the index alone.
    // Slices 0 to 2 exist, which makes 3 the first index past the end.
    plane->setOrientation(0);
    plane->setIndex(3);
    EXPECT_EQ(pull(plane.get()), nullptr);
    EXPECT_FALSE(plane->getOutputData()->isValid());
    plane->setIndex(-1);
    EXPECT_EQ(pull(plane.get()), nullptr);
}

TEST(PlaneVolume, IndicesOutsideTheVolumeAndUnknownOrientationsGiveAnEmptyOutput)
{
    VolumeShape shape;
    auto volume = makeVolume<short>(shape, [](int x, int, int) { return short(x); });
    auto plane = planeOf(volume.get());
    // The volume is 4 x 3 x 5, so 5, 4 and 3 are the first indices past the end in orientations 0,
    // 1 and 2. The last two rows use index 0, so there only the orientation is at fault.
    const struct
    {
        int orientation;
        int index;
    } cases[] = {{0, 5}, {0, -1}, {1, 4}, {2, 3}, {3, 0}, {-1, 0}};
    for (const auto& c : cases) {
        plane->setOrientation(c.orientation);
        plane->setIndex(c.index);
        EXPECT_EQ(pull(plane.get()), nullptr) << "orientation " << c.orientation << " index " << c.index;
        EXPECT_FALSE(plane->getOutputData()->isValid());
    }
    // Without an input the index is -1, not the 0 that linking a volume sets, and a pull gives an
    // empty output.
    Owned<isImagePlane> alone(isImagePlane::create());
    EXPECT_EQ(alone->getIndex(), -1);
    EXPECT_EQ(pull(alone.get()), nullptr);
}

// ---------------------------------------------------------------------------
// Setters, flags and slab counts.

TEST(PlaneSetters, EachSetterRaisesOnlyItsFlagsAndOnlyOnAChange)
{
    VolumeShape shape;
    auto volume = makeVolume<short>(shape, [](int x, int y, int z) { return short(x + y + z); });
    auto plane = planeOf(volume.get());
    EXPECT_EQ(plane->getIndex(), 0);
    // The first pull lowers the flags raised by linking, so the first row starts from a clean
    // state.
    pull(plane.get());

    struct Row
    {
        const char* what;
        std::function<void(isImagePlane*)> act;
        bool geometry;
        bool data;
    };
    // The order of the rows matters, since each starts from the state the previous one left.
    // Setting the input again moves index 1 back to 0 and so raises both flags; the second time
    // the index is already 0 and nothing rises. Slab settings raise only the data flag because the
    // size and place of the plane stay the same.
    const Row rows[] = {
        {"same orientation", [](isImagePlane* p) { p->setOrientation(0); }, false, false},
        {"new orientation", [](isImagePlane* p) { p->setOrientation(2); }, true, true},
        {"same index", [](isImagePlane* p) { p->setIndex(0); }, false, false},
        {"new index", [](isImagePlane* p) { p->setIndex(1); }, true, true},
        {"same input again, index back to 0", [](isImagePlane* p) { p->setInputData(p->getInput()); }, true, true},
        {"same input again at index 0", [](isImagePlane* p) { p->setInputData(p->getInput()); }, false, false},
        {"same slab mode", [](isImagePlane* p) { p->setSlabMode(1); }, false, false},
        {"new slab mode", [](isImagePlane* p) { p->setSlabMode(2); }, false, true},
        {"thickness of the same count", [](isImagePlane* p) { p->setSlabThickness(0.5); }, false, false},
        {"thickness of a new count", [](isImagePlane* p) { p->setSlabThickness(3.0); }, false, true},
    };
    for (const Row& row : rows) {
        row.act(plane.get());
        EXPECT_EQ(plane->getGeometryModifiedFlag(), row.geometry) << row.what;
        EXPECT_EQ(plane->getDataModifiedFlag(), row.data) << row.what;
        // Lowers the flags again, so the next row sees only what its own setter raises.
        pull(plane.get());
        ASSERT_FALSE(plane->getGeometryModifiedFlag() || plane->getDataModifiedFlag()) << row.what;
    }
}

TEST(PlaneSetters, AnUnchangedIndexRebuildsNothingWhileSetModifiedRefreshesThePixels)
{
    VolumeShape shape;
    auto volume = makeVolume<short>(shape, [](int x, int y, int z) { return short(x + 10 * y + 100 * z); });
    auto plane = planeOf(volume.get());
    Owned<isImageSlice> slice(isImageSlice::create());
    // A slice filter is linked below the plane, so the test also shows that a refresh or its
    // absence reaches a consumer and not just the plane's own output.
    slice->setInputData(plane->getOutputData());
    plane->setIndex(2);
    isImageData* shown = slice->getOutputData();
    shown->update();
    const isSliceInfo* first = shown->getSlice(0);
    ASSERT_NE(first, nullptr);
    // The plane is 4 pixels wide, so pixel 5 is row 1, column 1. On plane 2 that is 1 + 10 + 200 =
    // 211.
    EXPECT_EQ(reinterpret_cast<const short*>(first->pixels)[5], 1 + 10 + 200);

    // The voxels change behind the filter's back (as arriving pixels do).
    reinterpret_cast<short*>(volume->peekSlice(2)->pixels)[5] = 999;
    // The same index raises no flag, and writing to the voxels directly raised none either, so the
    // old 211 is still shown.
    plane->setIndex(2);
    shown->update();
    EXPECT_EQ(reinterpret_cast<const short*>(shown->getSlice(0)->pixels)[5], 1 + 10 + 200);
    // Forces both stages to run again for the same index. Code that changes voxels in place needs
    // such a call before the new values are shown.
    plane->setModified();
    shown->update();
    EXPECT_EQ(reinterpret_cast<const short*>(shown->getSlice(0)->pixels)[5], 999);

    plane->setIndex(3);
    shown->update();
    EXPECT_EQ(reinterpret_cast<const short*>(shown->getSlice(0)->pixels)[5], 1 + 10 + 300);
}

TEST(PlaneSetters, SlabThicknessGivesOddPlaneCountsAndOneForBadSpacing)
{
    // Created before the setters are called, so that it captures the message checked after the
    // loop.
    testing_support::LogCapture log;
    // An even number of spacings goes up to the next odd count: 2.0 over 1.0 gives 3, and 2.0 over
    // 0.25 is 8 and gives 9. Negative lengths and a zero or negative spacing along the normal give
    // 1, and a huge length stops at kMaxSlabSamples.
    const struct
    {
        float spacing[3];
        int orientation;
        double mm;
        int count;
    } cases[] = {
        {{1.0f, 1.0f, 1.25f}, 0, 5.0, 5},
        {{1.0f, 1.0f, 1.0f}, 0, 0.5, 1},
        {{1.0f, 1.0f, 1.0f}, 0, -3.0, 1},
        {{1.0f, 1.0f, 1.0f}, 0, -30.0, 1},
        {{1.0f, 1.0f, 1.0f}, 0, 2.0, 3},
        {{0.5f, 1.0f, 3.0f}, 1, 2.0, 5},
        {{0.5f, 0.25f, 3.0f}, 2, 2.0, 9},
        {{1.0f, 1.0f, 1.0f}, 0, 1e30, isImageSDK::kMaxSlabSamples},
        {{1.0f, 1.0f, 0.0f}, 0, 5.0, 1},
        {{1.0f, 1.0f, -2.0f}, 0, 5.0, 1},
        {{0.0f, 1.0f, 1.0f}, 1, 5.0, 1},
    };
    for (const auto& c : cases) {
        VolumeShape shape;
        std::copy(c.spacing, c.spacing + 3, shape.spacing);
        auto volume = makeVolume<short>(shape, [](int, int, int) { return short(1); });
        auto plane = planeOf(volume.get());
        // Starts from a slab of three where the spacing across z is valid, so an expected count of
        // 1 for 0.5, -3 or -30 mm has to come from the later call and not from the default.
        plane->setSlabThickness(3.0);
        plane->setOrientation(c.orientation);
        // Set after the orientation, so the length is divided by the spacing along the new normal.
        plane->setSlabThickness(c.mm);
        EXPECT_EQ(plane->getSlabCount(), c.count) << c.mm << " mm on spacing " << c.spacing[0] << ","
                                                  << c.spacing[1] << "," << c.spacing[2] << " orientation "
                                                  << c.orientation;
        // Whatever the count, a pull stays inside the volume.
        EXPECT_NE(pull(plane.get()), nullptr);
    }
    EXPECT_TRUE(log.contains("isImagePlane::setSlabThickness: slab of 1 plane"));

    Owned<isImagePlane> alone(isImagePlane::create());
    // With no input there is no spacing to divide by, so the count stays 1 and no flag is raised.
    alone->setSlabThickness(10.0);
    EXPECT_EQ(alone->getSlabCount(), 1);
    EXPECT_FALSE(alone->getDataModifiedFlag());
}

// ---------------------------------------------------------------------------
// Slice counts and the plane through a world point.

TEST(PlaneIndexOfPoint, EachPlaneOriginMapsBackToItsIndexAndOrientationOneCountsFromHighX)
{
    VolumeShape shape;
    shape.dims[0] = 6;
    shape.dims[1] = 5;
    shape.dims[2] = 7;
    shape.spacing[0] = 0.6f;
    shape.spacing[1] = 0.8f;
    shape.spacing[2] = 2.5f;
    // The volume is rotated about y and shifted, so x and z are mixed in world space and an index
    // cannot be read from one world coordinate.
    shape.imageToWorld = synthetic::placement(cocos2d::Vec3(0.0f, 1.0f, 0.0f), 0.5f, cocos2d::Vec3(-5.0f, 7.0f, 11.0f));
    auto volume = makeVolume<short>(shape, [](int x, int, int) { return short(x); });

    Owned<isImagePlane> alone(isImagePlane::create());
    // Without an input both questions answer -1, which callers can tell from a real count, as that
    // is never negative.
    EXPECT_EQ(alone->getSliceCount(), -1);
    EXPECT_EQ(alone->getIndexOfPoint(0.0, 0.0, 0.0), -1);

    auto plane = planeOf(volume.get());
    // In order of orientation, the sizes along z, x and y.
    const int counts[3] = {7, 6, 5};
    for (int o = 0; o < 3; ++o) {
        plane->setOrientation(o);
        EXPECT_EQ(plane->getSliceCount(), counts[o]);
        for (int k = 0; k < counts[o]; ++k) {
            plane->setIndex(k);
            const isSliceInfo* record = pull(plane.get());
            ASSERT_NE(record, nullptr);
            // A point in the middle of the plane, not only its origin.
            const cocos2d::Vec3 p = synthetic::transformPoint(record->sliceToWorld, 1.3f, 0.9f, 0.0f);
            // The point was moved within the plane, which must not change the answer: only the
            // distance along the normal counts. It has been through two float transforms, so k
            // also has to survive small rounding errors.
            EXPECT_EQ(plane->getIndexOfPoint(p.x, p.y, p.z), k) << "orientation " << o;
        }
    }

    // Index 0 across x is the column x = X - 1, and its voxels hold X - 1.
    plane->setOrientation(1);
    plane->setIndex(0);
    const isSliceInfo* record = pull(plane.get());
    EXPECT_EQ(reinterpret_cast<const short*>(record->pixels)[0], 5);
    // Column x = 5 is the last of six, and counting from the high end makes it plane 6 - 1 - 5 =
    // 0. The other two coordinates lie in the plane and have no effect.
    const cocos2d::Vec3 lastColumn = synthetic::transformPoint(shape.imageToWorld, 5 * 0.6f, 1.0f, 2.0f);
    EXPECT_EQ(plane->getIndexOfPoint(lastColumn.x, lastColumn.y, lastColumn.z), 0);
    // Not clamped: a point beyond the low x face gives an index past the end.
    const cocos2d::Vec3 beyond = synthetic::transformPoint(shape.imageToWorld, -2 * 0.6f, 1.0f, 2.0f);
    // A point two columns before the first one has x = -2, so its index is 6 - 1 + 2 = 7, while
    // valid indices end at 5. Callers must check the range before using the result as an index.
    EXPECT_EQ(plane->getIndexOfPoint(beyond.x, beyond.y, beyond.z), 7);
}

TEST(PlaneIndexOfPoint, ZeroSpacingAlongTheNormalGivesMinusOneInsteadOfDividing)
{
    testing_support::LogCapture log;
    VolumeShape shape;
    // Only the spacing across z is zero, so orientation 0 has no usable distance between planes
    // while the other orientations still work.
    shape.spacing[2] = 0.0f;
    auto volume = makeVolume<short>(shape, [](int, int, int) { return short(0); });
    auto plane = planeOf(volume.get());
    EXPECT_EQ(plane->getIndexOfPoint(1.0, 1.0, 1.0), -1);
    EXPECT_TRUE(log.contains("isImagePlane::getIndexOfPoint: no index"));
    plane->setOrientation(1);
    // The same volume answers again once the normal is x, whose spacing is valid: the point lies
    // on column 1 of 4, which is plane 4 - 1 - 1 = 2.
    EXPECT_EQ(plane->getIndexOfPoint(1.0, 1.0, 1.0), 2);
}

} // namespace
