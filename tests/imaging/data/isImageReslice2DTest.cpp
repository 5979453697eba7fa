/*
 * Checks a filter that cuts a flat image out of a voxel volume, comparing it with values worked
 * out by hand or by a second computation. A typical test fills a synthetic volume from a formula,
 * connects it with resliceOf, sets a plane or slab, then reads the result through pull and
 * pixelAt. The setters settle the output size and spacing at once, but the pixels follow only on
 * the next pull, so tests fetch the record again after a change. Axis-aligned planes are held bit
 * for bit to the general kernel, and oblique ones to a matrix product per pixel within a
 * tolerance.
 */
#include "isImageReslice2D.h"
#include "isResliceAxisAligned.h"
#include "isResliceKernels.h"

#include "CTriCubic.h"
#include "CTriLinear.h"
#include "SyntheticVolume.h"
#include "isImageData.h"
#include "isSliceInfo.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

using isImageSDK::isImageData;
using isImageSDK::isImageReslice2D;
using isImageSDK::isSliceInfo;
using synthetic::makeVolume;
using synthetic::Owned;
using synthetic::VolumeShape;

namespace {

constexpr float kPi = 3.14159265358979f;

// Connecting the input is enough to settle the output size, spacing and background, so callers may
// read those getters before any pull. Nothing here asks for pixels yet.
Owned<isImageReslice2D> resliceOf(isImageData* input)
{
    Owned<isImageReslice2D> reslice(isImageReslice2D::create());
    reslice->setInputData(input);
    return reslice;
}

// Runs the filter and hands back its single output slice, or null when the output is not valid, as
// happens without an input or with an RGB one. The record belongs to the filter's output, so it
// must not be used after the reslice is gone. A pull also leaves the modified flags down, which
// the flag tests below depend on.
isSliceInfo* pull(isImageReslice2D* reslice)
{
    isImageData* out = reslice->getOutputData();
    out->update();
    return out->isValid() ? out->getSlice(0) : nullptr;
}

// T must be the sample type of the record, because the bytes are only reinterpreted. Rows are
// packed without padding: with a width of 256, column 17 of row 23 is sample 23 * 256 + 17 = 5905.
// There is no bounds check.
template <typename T>
T pixelAt(const isSliceInfo* record, int column, int row)
{
    return reinterpret_cast<const T*>(record->pixels)[row * record->width + column];
}

// The axis is normalised in a copy, so callers can pass a plain direction such as (1, 1, 0). The
// origin becomes the translation of the matrix.
cocos2d::Mat4 rotation(const cocos2d::Vec3& axis, float angleRad, const cocos2d::Vec3& origin)
{
    cocos2d::Vec3 unit = axis;
    unit.normalize();
    return synthetic::placement(unit, angleRad, origin);
}

// A smooth field that is not linear, so interpolation errors would show.
float field(int x, int y, int z)
{
    // The sine product stays within 300 of 500, so for z >= 0 the field is never below 200. Tests
    // rely on that: a zero sample can only mean background, and the remainder taken from the field
    // is never negative.
    return 500.0f + 300.0f * std::sin(0.3f * x) * std::cos(0.25f * y) + 7.0f * z;
}

// ---------------------------------------------------------------------------
// Output geometry.

TEST(ResliceGeometry, IdentityOnAnAxialVolumeSamplesBothEdgesOfItsExtent)
{
    VolumeShape shape;
    shape.dims[0] = 256;
    shape.dims[1] = 256;
    shape.dims[2] = 100;
    shape.spacing[0] = 0.8f;
    shape.spacing[1] = 0.8f;
    shape.spacing[2] = 2.0f;
    // The volume is turned and shifted in the world, yet the plane is given in the volume's own
    // frame. The size and spacing expected below must therefore be those of the bare grid.
    shape.imageToWorld = rotation(cocos2d::Vec3(0, 0, 1), 0.2f, cocos2d::Vec3(-100.0f, 50.0f, 10.0f));
    auto volume = makeVolume<short>(shape, [](int x, int y, int z) { return short(x + y + z); });
    auto reslice = resliceOf(volume.get());
    // 255 steps of 0.8 mm: 256 samples, the last voxel column and row too.
    EXPECT_EQ(reslice->getOutputWidth(), 256);
    EXPECT_EQ(reslice->getOutputHeight(), 256);
    EXPECT_FLOAT_EQ(reslice->getOutputSpacing()[0], 0.8f);
    EXPECT_FLOAT_EQ(reslice->getOutputSpacing()[1], 0.8f);
    EXPECT_FLOAT_EQ(reslice->getOutputSpacing()[2], 2.0f);
    EXPECT_FLOAT_EQ(reslice->getNormalSpacing(), 2.0f);
    EXPECT_EQ(reslice->getSlabSamples(), 1);
    EXPECT_FLOAT_EQ(reslice->getBackground(), -1024.0f);

    const isSliceInfo* record = pull(reslice.get());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->width, 256);
    EXPECT_EQ(record->pixelType, isImageSDK::IS_PIXEL_INT16);
    EXPECT_TRUE(record->filePath.empty());
    // With an identity reslice matrix, the output plane sits in the world exactly where the
    // volume's first slice does, so the matrices are compared for equality without a tolerance.
    EXPECT_EQ(record->sliceToWorld, shape.imageToWorld);
    // The plane lies at z = 0, so the formula gives 17 + 23 = 40. The next two reads take the last
    // column and the last row, which a size rounded down by one sample would lose.
    EXPECT_EQ(pixelAt<short>(record, 17, 23), 17 + 23);
    EXPECT_EQ(pixelAt<short>(record, 255, 23), 255 + 23);
    EXPECT_EQ(pixelAt<short>(record, 17, 255), 17 + 255);
}

TEST(ResliceGeometry, AMatrixTurnedAboutZWidensTheOutputToTheBoxItCovers)
{
    VolumeShape shape;
    shape.dims[0] = 11;
    shape.dims[1] = 11;
    shape.dims[2] = 11;
    auto volume = makeVolume<float>(shape, [](int x, int y, int z) { return float(x + 11 * y + 121 * z); });
    auto reslice = resliceOf(volume.get());
    // Turned by 45 degrees, each in-plane axis has x and y components of about 0.707 in size.
    // Moving one voxel along x thus takes 1 / 0.707 = 1.414 mm, and the 14.14 mm diagonal needs 10
    // such steps, hence 11 samples.
    const cocos2d::Mat4 turned = rotation(cocos2d::Vec3(0, 0, 1), kPi / 4, cocos2d::Vec3(5.0f, 5.0f, 5.0f));
    reslice->setResliceMatrix(turned.m);

    // One step advances one voxel along x, the dominant axis: sqrt(2) mm.
    EXPECT_NEAR(reslice->getOutputSpacing()[0], std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(reslice->getOutputSpacing()[1], std::sqrt(2.0f), 1e-5f);
    EXPECT_EQ(reslice->getOutputWidth(), 11);
    EXPECT_EQ(reslice->getOutputHeight(), 11);
    // The samples span the 10 mm box's diagonal and start at its low
    // corner: every box corner projects into it.
    const float span = (reslice->getOutputWidth() - 1) * reslice->getOutputSpacing()[0];
    EXPECT_NEAR(span, 10.0f * std::sqrt(2.0f), 1e-4f);
    cocos2d::Mat4 toPlane = reslice->getResliceMatrix().getInversed();
    for (int corner = 0; corner < 8; ++corner) {
        // The three bits of the counter choose the low or high end of each axis: corner 5 is
        // binary 101 and gives (10, 0, 10). The inverse matrix turns the point into plane
        // coordinates, where x and y are millimetres from the first sample.
        const cocos2d::Vec3 p = synthetic::transformPoint(toPlane, (corner & 1) * 10.0f, ((corner >> 1) & 1) * 10.0f,
                                                          ((corner >> 2) & 1) * 10.0f);
        EXPECT_GE(p.x, -1e-4f);
        EXPECT_LE(p.x, span + 1e-4f);
        EXPECT_GE(p.y, -1e-4f);
        EXPECT_LE(p.y, span + 1e-4f);
    }
    // The plane still passes through its given origin, z = 5.
    EXPECT_NEAR(reslice->getResliceMatrix().m[14], 5.0f, 1e-5f);

    // The corners of the output lie outside the box: background.
    const isSliceInfo* record = pull(reslice.get());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(pixelAt<float>(record, 0, 0), 0.0f);
    // The middle pixel falls on the centre of the box, voxel (5, 5, 5), whose value is 5 + 55 +
    // 605 = 665. Only voxel (0, 0, 0) holds a zero, and this plane does not touch it, so zero here
    // would mean background.
    EXPECT_NE(pixelAt<float>(record, 5, 5), 0.0f);
}

TEST(ResliceGeometry, SignedSixteenBitSamplesOutsideAsAirAndUnsignedAsZero)
{
    VolumeShape shape;
    shape.dims[0] = 6;
    shape.dims[1] = 6;
    shape.dims[2] = 6;
    cocos2d::Mat4 past;
    cocos2d::Mat4::createTranslation(0.0f, 0.0f, 9.0f, &past); // beyond the last slice at z = 5
    {
        auto volume = makeVolume<short>(shape, [](int, int, int) { return short(40); });
        auto reslice = resliceOf(volume.get());
        reslice->setResliceMatrix(past.m);
        const isSliceInfo* record = pull(reslice.get());
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(pixelAt<short>(record, 2, 3), -1024);
    }
    {
        auto volume = makeVolume<unsigned short>(shape, [](int, int, int) { return static_cast<unsigned short>(40); });
        auto reslice = resliceOf(volume.get());
        // An unsigned sample cannot hold -1024, so the background is zero for this type.
        EXPECT_FLOAT_EQ(reslice->getBackground(), 0.0f);
        reslice->setResliceMatrix(past.m);
        const isSliceInfo* record = pull(reslice.get());
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(pixelAt<unsigned short>(record, 2, 3), 0);
    }
}

// A singular matrix would divide by zero when its inverse is taken; it is
// refused and the previous plane stays, flags down.
TEST(ResliceGeometry, ASingularOrNonFiniteMatrixKeepsThePreviousGeometry)
{
    testing_support::LogCapture log;
    VolumeShape shape;
    shape.dims[0] = 12;
    shape.dims[1] = 10;
    shape.dims[2] = 8;
    auto volume = makeVolume<short>(shape, [](int x, int, int) { return short(x); });
    auto reslice = resliceOf(volume.get());
    const cocos2d::Mat4 oblique = rotation(cocos2d::Vec3(1, 1, 0), 0.6f, cocos2d::Vec3(4.0f, 4.0f, 3.0f));
    reslice->setResliceMatrix(oblique.m);
    // This pull does more than prove that the plane is usable: it lowers both modified flags, so
    // that the loop below can tell whether a refused matrix raised them again.
    ASSERT_NE(pull(reslice.get()), nullptr);
    const cocos2d::Mat4 before = reslice->getResliceMatrix();
    const int width = reslice->getOutputWidth();
    const int height = reslice->getOutputHeight();
    const float spacingX = reslice->getOutputSpacing()[0];

    cocos2d::Mat4 flat = cocos2d::Mat4::IDENTITY;
    flat.m[5] = 0.0f; // the y column is null
    cocos2d::Mat4 sameColumns = cocos2d::Mat4::IDENTITY;
    sameColumns.m[4] = 1.0f;
    sameColumns.m[5] = 0.0f; // y column = x column
    // This matrix has sound axes and only a bad translation, so a check of the determinant of its
    // axes alone would let it through.
    cocos2d::Mat4 notANumber = cocos2d::Mat4::IDENTITY;
    notANumber.m[12] = std::numeric_limits<float>::quiet_NaN();
    cocos2d::Mat4 zero = cocos2d::Mat4::ZERO;
    // The four matrices go to the same filter in turn without resetting it, so each refusal must
    // leave the state intact for the next one too.
    for (const cocos2d::Mat4* bad : {&flat, &sameColumns, &zero, &notANumber}) {
        reslice->setResliceMatrix(bad->m);
        EXPECT_EQ(reslice->getResliceMatrix(), before);
        EXPECT_EQ(reslice->getOutputWidth(), width);
        EXPECT_EQ(reslice->getOutputHeight(), height);
        EXPECT_FLOAT_EQ(reslice->getOutputSpacing()[0], spacingX);
        EXPECT_FALSE(reslice->getGeometryModifiedFlag());
        EXPECT_FALSE(reslice->getDataModifiedFlag());
    }
    EXPECT_TRUE(log.contains("isImageReslice2D::setResliceMatrix: kept the previous plane"));
    EXPECT_TRUE(log.contains("singular"));
}

TEST(ResliceGeometry, AVolumeWithoutPositiveSpacingKeepsTheDefaultsAndNeverDivides)
{
    testing_support::LogCapture log;
    VolumeShape shape;
    shape.spacing[2] = 0.0f;
    auto volume = makeVolume<short>(shape, [](int, int, int) { return short(3); });
    auto reslice = resliceOf(volume.get());
    // With a zero spacing no size can be derived, so the output stays at one pixel and the normal
    // spacing at 1 mm. The slab arithmetic below then divides by that default, not by the volume's
    // zero.
    EXPECT_EQ(reslice->getOutputWidth(), 1);
    EXPECT_EQ(reslice->getOutputHeight(), 1);
    EXPECT_FLOAT_EQ(reslice->getNormalSpacing(), 1.0f);
    EXPECT_TRUE(log.contains("spacing"));
    reslice->setSlabThickness(4.0f);
    // Slabs keep an odd number of samples here, so one lies on the plane itself: 4 mm over the
    // default 1 mm gives 5, while 3 mm gives 3 in the slab test further down.
    EXPECT_EQ(reslice->getSlabSamples(), 5);
    const isSliceInfo* record = pull(reslice.get());
    ASSERT_NE(record, nullptr);
    for (int i = 0; i < record->width * record->height; ++i) {
        EXPECT_EQ(reinterpret_cast<const short*>(record->pixels)[i], -1024); // every point is outside
    }
}

// The matrix can be set before the input. It is stored as given, but with no volume to measure
// against the output stays one pixel wide and a pull yields nothing.
TEST(ResliceGeometry, AMatrixBeforeAnyInputIsKeptAndSizesNothing)
{
    Owned<isImageReslice2D> reslice(isImageReslice2D::create());
    const cocos2d::Mat4 turned = rotation(cocos2d::Vec3(0, 0, 1), 0.3f, cocos2d::Vec3());
    reslice->setResliceMatrix(turned.m);
    EXPECT_EQ(reslice->getResliceMatrix(), turned);
    EXPECT_EQ(reslice->getOutputWidth(), 1);
    EXPECT_EQ(pull(reslice.get()), nullptr);
}

// ---------------------------------------------------------------------------
// Slabs.

TEST(ResliceSlab, TenMillimetresOnATwoMillimetreNormalTakeFiveSamplesCentredOnThePlane)
{
    VolumeShape shape;
    shape.dims[0] = 5;
    shape.dims[1] = 4;
    shape.dims[2] = 16;
    shape.spacing[2] = 2.0f;
    // The value is the z position in mm.
    auto volume = makeVolume<float>(shape, [](int, int, int z) { return 2.0f * z; });
    auto reslice = resliceOf(volume.get());
    cocos2d::Mat4 at;
    cocos2d::Mat4::createTranslation(0.0f, 0.0f, 14.0f, &at);
    reslice->setResliceMatrix(at.m);
    reslice->setSlabThickness(10.0f);
    EXPECT_EQ(reslice->getSlabSamples(), 5);
    // Five samples span the whole thickness with four gaps, so the step is 10 / 4 = 2.5 mm and not
    // the 2 mm of the volume. Without a slab the same entry holds the normal spacing.
    EXPECT_FLOAT_EQ(reslice->getOutputSpacing()[2], 2.5f);

    // Samples at 14 + 2.5 x (-2, -1, 0, 1, 2) mm.
    const struct
    {
        int mode;
        // The field equals z, which trilinear sampling reproduces between slices, so the samples
        // are 9, 11.5, 14, 16.5 and 19. Mode 0 takes the minimum 9, mode 1 the maximum 19, mode 2
        // the mean 14 and mode 3 the sum 70.
        float value;
    } cases[] = {{0, 9.0f}, {1, 19.0f}, {2, 14.0f}, {3, 70.0f}};
    for (const auto& c : cases) {
        reslice->setSlabMode(c.mode);
        const isSliceInfo* record = pull(reslice.get());
        ASSERT_NE(record, nullptr);
        EXPECT_NEAR(pixelAt<float>(record, 2, 1), c.value, 1e-4f) << "mode " << c.mode;
    }
}

TEST(ResliceSlab, SetSlabThicknessRefillsThePixelsWithoutResizing)
{
    VolumeShape shape;
    shape.dims[2] = 9;
    auto volume = makeVolume<short>(shape, [](int, int, int z) { return short(z); });
    auto reslice = resliceOf(volume.get());
    ASSERT_NE(pull(reslice.get()), nullptr);
    // A slab changes how many samples go into a pixel, not where the pixels are. Only the data
    // flag may rise, otherwise the output would be sized again for nothing.
    reslice->setSlabThickness(3.0f);
    EXPECT_FALSE(reslice->getGeometryModifiedFlag());
    EXPECT_TRUE(reslice->getDataModifiedFlag());
    EXPECT_EQ(reslice->getSlabSamples(), 3);
    // A negative thickness counts as no slab and falls back to one sample.
    reslice->setSlabThickness(-3.0f);
    EXPECT_EQ(reslice->getSlabSamples(), 1);
    reslice->setSlabMode(reslice->getSlabMode());
    reslice->setInterpolation(reslice->getInterpolation());
    pull(reslice.get());
    // The flags are down after the pull, so repeating the current mode and interpolation now shows
    // that setting an equal value does not cause the pixels to be computed again. The same two
    // calls before the pull could not show this, as the data flag was already up.
    reslice->setSlabMode(reslice->getSlabMode());
    reslice->setInterpolation(reslice->getInterpolation());
    EXPECT_FALSE(reslice->getDataModifiedFlag());
    reslice->setInterpolation(2);
    EXPECT_TRUE(reslice->getDataModifiedFlag());
    EXPECT_FALSE(reslice->getGeometryModifiedFlag());
}

// Sums are kept in double and clamped into the sample type both ways.
TEST(ResliceSlab, SumsSaturateInsteadOfWrapping)
{
    VolumeShape shape;
    shape.dims[0] = 4;
    shape.dims[1] = 4;
    shape.dims[2] = 60;
    cocos2d::Mat4 middle;
    cocos2d::Mat4::createTranslation(0.0f, 0.0f, 30.0f, &middle);
    const struct
    {
        int mode;
        float thickness;
        // Air sums to 41 * -1024 = -41984, below the range of short, so it must stop at -32768;
        // wrapped, it would turn into a bright 23552. The mean of the same samples is back at
        // -1024, which holds only if clamping comes after the division. Five samples give -5120,
        // which fits and must stay exact.
        double want;
    } cases[] = {{3, 41.0f, -32768.0}, {2, 41.0f, -1024.0}, {3, 5.0f, -5120.0}};
    auto air = makeVolume<short>(shape, [](int, int, int) { return short(-1024); });
    for (const auto& c : cases) {
        auto reslice = resliceOf(air.get());
        // At z = 30 of 60 slices, even the 41 mm slab ends inside the volume, from 9.5 to 50.5 mm,
        // so no background sample enters the sums.
        reslice->setResliceMatrix(middle.m);
        reslice->setSlabThickness(c.thickness);
        reslice->setSlabMode(c.mode);
        const isSliceInfo* record = pull(reslice.get());
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(pixelAt<short>(record, 1, 2), c.want) << "mode " << c.mode << " thickness " << c.thickness;
    }

    auto bright = makeVolume<unsigned char>(shape, [](int, int, int) { return static_cast<unsigned char>(200); });
    auto reslice = resliceOf(bright.get());
    reslice->setResliceMatrix(middle.m);
    reslice->setSlabThickness(5.0f);
    reslice->setSlabMode(3);
    const isSliceInfo* record = pull(reslice.get());
    ASSERT_NE(record, nullptr);
    for (int i = 0; i < record->width * record->height; ++i) {
        // Five samples of 200 add up to 1000, which must stop at 255. Wrapped into a byte it would
        // be 232, close enough to look plausible on screen.
        EXPECT_EQ(record->pixels[i], 255);
    }
}

// ---------------------------------------------------------------------------
// Planes along the volume's axes take their own trilinear path: it must give
// the general kernel's samples bit for bit.

struct AxisPlaneCase
{
    const char* name;
    // Voxel counts along x, y and z. They differ within most rows, so that a mixed-up axis shows
    // as a wrong size or value.
    int dims[3];
    float spacing[3];
    // Each inner triple is one matrix column: the direction of the output's columns, of its rows,
    // then of the normal. The entries must be signed unit axes using x, y and z once each, as the
    // code below finds the axis by looking for the non-zero entry.
    float columns[3][3]; // the matrix's first three columns
    float normalAt;      // the plane's position along its normal, in voxels
    // Must be odd, because the filter is asked for this count through a thickness and the result
    // is then asserted.
    int slabSamples;
    int slabMode;
};

// Positions at the first or last slice make part of a slab miss the volume. In the case "slab
// maximum, last slice" the 5 samples lie 1.125 voxels apart, at 3.75, 4.875, 6, 7.125 and 8.25.
// The last slice is 6, so two of them are background and must be treated alike by both kernels. A
// new case needs only a row here; it then runs for four sample types.
const AxisPlaneCase kAxisPlaneCases[] = {
    {"axial one sample, on a voxel centre", {9, 8, 7}, {1.0f, 1.0f, 1.0f}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 3.0f, 1, 1},
    {"axial between centres, odd and even sides", {9, 8, 7}, {0.7f, 0.7f, 1.25f}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
     3.4f, 1, 1},
    {"coronal flipped", {10, 7, 9}, {0.7f, 0.9f, 1.25f}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, 2.5f, 1, 1},
    {"sagittal with columns along z", {8, 11, 9}, {0.7f, 0.7f, 1.25f}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}, 4.2f, 1, 1},
    {"columns along z, rows along x", {8, 11, 9}, {0.7f, 0.7f, 1.25f}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, 5.0f, 1, 1},
    {"columns along y, rows flipped z", {21, 19, 18}, {0.8f, 0.6f, 1.1f}, {{0, 1, 0}, {0, 0, -1}, {-1, 0, 0}}, 7.3f, 1, 1},
    {"slab maximum, first slice", {9, 8, 7}, {0.7f, 0.7f, 1.25f}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 0.0f, 5, 1},
    {"slab maximum, last slice", {9, 8, 7}, {0.7f, 0.7f, 1.25f}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 6.0f, 5, 1},
    {"slab minimum, flipped normal", {9, 8, 7}, {0.7f, 0.7f, 1.25f}, {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, 3.3f, 5, 0},
    {"slab mean across x", {8, 11, 9}, {0.7f, 0.7f, 1.25f}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}, 3.6f, 7, 2},
    {"slab sum across y", {8, 11, 9}, {0.7f, 0.7f, 1.25f}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, 5.5f, 5, 3},
    {"slab maximum across x, last slice", {8, 11, 9}, {0.7f, 0.7f, 1.25f}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}, 7.0f, 5,
     1},
    {"slab sum across y, first slice", {8, 11, 9}, {0.7f, 0.7f, 1.25f}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, 0.0f, 5, 3},
    {"slab mean along y columns, last slice", {21, 19, 18}, {0.8f, 0.6f, 1.1f}, {{0, 1, 0}, {0, 0, -1}, {-1, 0, 0}},
     20.0f, 7, 2},
    {"slab mean, axial", {9, 8, 7}, {0.7f, 0.7f, 1.25f}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 2.6f, 5, 2},
    {"slab sum, coronal, last slice", {10, 7, 9}, {0.7f, 0.9f, 1.25f}, {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, 6.0f, 5, 3},
    {"slab of an unknown mode keeps plane 0", {9, 8, 7}, {0.7f, 0.7f, 1.25f}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
     3.0f, 3, 9},
    {"rows of more than one block", {70, 37, 6}, {0.5f, 0.5f, 1.0f}, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}, 2.5f, 3, 1},
    // Rows long enough for the eight-sample lanes and their tails; a 0.7 mm
    // spacing puts some cells a hair off their voxel centre (two voxels,
    // one of weight near 0), 1 mm puts every cell on one.
    {"wide axial, cells on and off centre along x and y", {37, 23, 6}, {0.7f, 0.7f, 1.25f},
     {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 2.4f, 1, 1},
    {"wide axial, every cell on a voxel centre", {37, 11, 5}, {1.0f, 1.0f, 1.0f}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
     2.0f, 1, 1},
    {"wide axial on a slice, columns and normal flipped", {37, 23, 6}, {0.7f, 0.7f, 1.25f},
     {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, 3.0f, 1, 1},
    {"wide axial slab maximum, rows flipped", {41, 19, 9}, {0.7f, 0.9f, 1.25f}, {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
     4.3f, 5, 1},
    {"wide axial slab minimum", {41, 19, 9}, {0.7f, 0.7f, 1.1f}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 4.0f, 7, 0},
    {"wide axial slab mean past the last slice", {41, 19, 9}, {0.7f, 0.7f, 1.25f}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
     8.0f, 5, 2},
    {"wide coronal slab sum", {38, 9, 21}, {0.7f, 1.3f, 0.7f}, {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, 4.5f, 5, 3},
    {"rows along x, down the columns in lanes", {45, 13, 10}, {0.7f, 0.7f, 1.25f}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
     5.5f, 1, 1},
    {"rows along x flipped, slab maximum at the first slice", {45, 13, 10}, {0.7f, 0.7f, 1.25f},
     {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}}, 0.0f, 5, 1},
    {"rows along x, slab mean", {45, 13, 10}, {0.7f, 0.7f, 1.25f}, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}, 4.6f, 5, 2},
    {"normal along x, rows along y, more than one column block", {4, 530, 3}, {0.7f, 0.7f, 1.25f},
     {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}, 1.5f, 1, 1},
    {"normal along x on a voxel centre, columns along y", {6, 30, 11}, {1.0f, 0.7f, 1.25f},
     {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, 2.0f, 1, 1},
    {"normal along x flipped, columns along y, slab mean", {6, 30, 11}, {0.7f, 0.7f, 1.25f},
     {{0, 1, 0}, {0, 0, 1}, {-1, 0, 0}}, 2.3f, 5, 2},
    {"normal along x, slab sum past the first slice", {9, 30, 11}, {0.7f, 0.7f, 1.25f},
     {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}, 0.5f, 5, 3},
    {"normal along x, cells off centre along y and z", {9, 31, 29}, {0.7f, 0.7f, 0.7f},
     {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}, 3.3f, 1, 1},
    {"normal along x, slab minimum", {9, 30, 11}, {0.7f, 0.7f, 1.25f}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}}, 4.4f, 7, 0},
};

// Every sample of got against want, bit for bit; and the plane not all
// background (it really crosses the volume).
template <typename T>
void expectSameSamples(const std::vector<T>& got, const std::vector<T>& want, int width, const std::string& what)
{
    int differing = 0;
    int firstDifference = -1;
    for (size_t i = 0; i < want.size(); ++i) {
        // Bytes are compared, not values, so a float zero of the other sign counts as a difference
        // and equal NaN patterns do not.
        if (std::memcmp(&got[i], &want[i], sizeof(T)) != 0) {
            firstDifference = differing++ == 0 ? static_cast<int>(i) : firstDifference;
        }
    }
    EXPECT_EQ(differing, 0) << what << ": " << differing << " of " << want.size()
                            << " samples differ, the first at column " << firstDifference % width << " row "
                            << firstDifference / width << ": "
                            << (differing > 0 ? double(got[firstDifference]) : 0.0) << " against "
                            << (differing > 0 ? double(want[firstDifference]) : 0.0);
    // The check is that some sample differs from the first one. Two planes filled with one
    // constant would otherwise agree without having tested anything.
    const T background = want[0];
    EXPECT_TRUE(std::any_of(want.begin(), want.end(), [&](T v) { return v != background; })) << what;
}

template <typename T>
void expectAxisPlaneEqualsTheGeneralKernel(const AxisPlaneCase& c, const char* typeName)
{
    VolumeShape shape;
    for (int a = 0; a < 3; ++a) {
        shape.dims[a] = c.dims[a];
        shape.spacing[a] = c.spacing[a];
    }
    // Values across most of each type's range, negative ones for short.
    auto volume = makeVolume<T>(shape, [](int x, int y, int z) {
        // The remainder runs from 0 to 49. It gives shorts from -15000 to 15037, unsigned shorts
        // up to 63749 and bytes up to 245, so no conversion overflows, while neighbouring voxels
        // can jump far enough to expose a wrong weight.
        const int step = static_cast<int>(field(x, y, z)) % 50;
        if (std::is_floating_point<T>::value) {
            return static_cast<T>(field(x, y, z) * 0.37f);
        }
        if (std::is_same<T, short>::value) {
            return static_cast<T>(step * 613 - 15000);
        }
        return static_cast<T>(std::is_same<T, unsigned short>::value ? step * 1301 : step * 5);
    });
    auto reslice = resliceOf(volume.get());
    reslice->setSlabMode(c.slabMode);
    cocos2d::Mat4 m;
    // Holds, for each matrix column, the volume axis it runs along. Both the normal position here
    // and the in-plane shifts further down are placed through it.
    int axisOf[3] = {0, 0, 0};
    for (int col = 0; col < 3; ++col) {
        for (int a = 0; a < 3; ++a) {
            m.m[4 * col + a] = c.columns[col][a];
            axisOf[col] = c.columns[col][a] != 0.0f ? a : axisOf[col];
        }
    }
    // Only the position along the normal is given, converted from voxels to millimetres: 3.4
    // voxels of 1.25 mm are 4.25 mm. The in-plane origin is left at zero because the filter moves
    // it to the corner of the box by itself, for flipped columns too.
    m.m[12 + axisOf[2]] = c.normalAt * c.spacing[axisOf[2]];
    reslice->setResliceMatrix(m.m);
    // Half a spacing less than the full count keeps the division away from a whole number, where
    // rounding could tip it to the next count. For 5 samples of 1.25 mm the thickness is 4.5 *
    // 1.25 = 5.625 mm.
    reslice->setSlabThickness((static_cast<float>(c.slabSamples) - 0.5f) * reslice->getNormalSpacing());
    ASSERT_EQ(reslice->getSlabSamples(), c.slabSamples) << c.name;
    const isSliceInfo* fast = pull(reslice.get());
    ASSERT_NE(fast, nullptr) << c.name;

    const size_t samples = static_cast<size_t>(fast->width) * fast->height;
    // The fill value is not a result: it makes a sample that the kernel fails to write stand out
    // against the filter's output.
    std::vector<T> general(samples, T(7));
    isImageSDK::isResliceParams params;
    params.pixels = reinterpret_cast<unsigned char*>(general.data());
    params.width = fast->width;
    params.height = fast->height;
    params.spacingX = reslice->getOutputSpacing()[0];
    params.spacingY = reslice->getOutputSpacing()[1];
    params.pixelType = fast->pixelType;
    // The matrix is read back from the filter, not taken from m, since the filter has moved its
    // origin to the first sample. Passing m would sample a different rectangle for flipped
    // columns.
    params.sliceToWorld = reslice->getResliceMatrix();
    params.slabMode = c.slabMode;
    params.slabSamples = reslice->getSlabSamples();
    params.slabStep = reslice->getOutputSpacing()[2];
    // The filter above was never told which interpolation to use, so this comparison holds only
    // while its default is trilinear, code 1.
    params.interpolation = 1;
    params.background = reslice->getBackground();
    isImageSDK::isResliceVolume source;
    source.voxels = volume->getScalarPointer();
    volume->getDimensions(source.dims);
    volume->getSpacing(source.spacing);
    ASSERT_TRUE(isImageSDK::resliceVolume<T>(source, params));
    const T* filtered = reinterpret_cast<const T*>(fast->pixels);
    expectSameSamples(std::vector<T>(filtered, filtered + samples), general, fast->width,
                      std::string(typeName) + " " + c.name);

    // The kernel alone on the same axes with steps of half a voxel and the
    // plane moved 0.3 voxel along its columns and rows: cells between
    // voxel centres on every axis, centres that do not advance one voxel per
    // sample.
    isImageSDK::isResliceParams between = params;
    // The pixel count stays the same while the steps halve, so the plane covers half the width and
    // height. With the shift below, an unflipped axis is sampled at 0.3, 0.8, 1.3 and 1.8 voxels,
    // where two samples in a row share a cell.
    between.spacingX *= 0.5f;
    between.spacingY *= 0.5f;
    // The shift follows the volume's axis, not the column's direction. On a flipped column the
    // first sample therefore lies 0.3 voxel past the last centre, and the kernels must agree on
    // background there as well.
    between.sliceToWorld.m[12 + axisOf[0]] += 0.3f * c.spacing[axisOf[0]];
    between.sliceToWorld.m[12 + axisOf[1]] += 0.3f * c.spacing[axisOf[1]];
    std::vector<T> want(samples, T(7));
    between.pixels = reinterpret_cast<unsigned char*>(want.data());
    ASSERT_TRUE(isImageSDK::resliceVolume<T>(source, between));
    // Filled with 9 where the other buffer was filled with 7, so a sample that neither kernel
    // writes also counts as a difference.
    std::vector<T> got(samples, T(9));
    between.pixels = reinterpret_cast<unsigned char*>(got.data());
    // Calls the axis-aligned path directly, so its true result also shows that it accepts these
    // axes. The background is converted to the sample type first, because this function takes it
    // as a T.
    ASSERT_TRUE(isImageSDK::resliceAxisAligned::reslice<T>(static_cast<const T*>(source.voxels), source.dims,
                                                           source.spacing, isImageSDK::saturateCast<T>(between.background),
                                                           between));
    expectSameSamples(got, want, fast->width, std::string(typeName) + " " + c.name + ", half-voxel steps");
}

TEST(ResliceAxisPlanes, EqualTheGeneralKernelSampleForSample)
{
    for (const AxisPlaneCase& c : kAxisPlaneCases) {
        // A failed ASSERT inside the helper leaves only that call, so the remaining types and
        // cases still run and report.
        expectAxisPlaneEqualsTheGeneralKernel<short>(c, "short");
        expectAxisPlaneEqualsTheGeneralKernel<float>(c, "float");
        expectAxisPlaneEqualsTheGeneralKernel<unsigned char>(c, "unsigned char");
        expectAxisPlaneEqualsTheGeneralKernel<unsigned short>(c, "unsigned short");
    }
}

// ---------------------------------------------------------------------------
// Oblique planes against a brute-force product per pixel.

struct Interpolation
{
    int code;
    const char* name;
};

class ResliceBruteForceTest : public ::testing::TestWithParam<Interpolation>
{
};

// The position of output pixel (i, j) of slab plane k computed from scratch:
// the reslice matrix times (i sx, j sy, (k - n/2) step), in double.
void positionOf(const isImageReslice2D& reslice, int i, int j, int k, float out[3])
{
    const float* m = reslice.getResliceMatrix().m;
    const float* spacing = reslice.getOutputSpacing();
    const int n = reslice.getSlabSamples();
    const double u = double(i) * spacing[0];
    const double v = double(j) * spacing[1];
    // n samples centred on the plane: (n - 1) / 2 steps on either side.
    const double w = n > 1 ? (k - (n - 1) * 0.5) * spacing[2] : 0.0;
    for (int a = 0; a < 3; ++a) {
        // The matrix is stored by columns, so the axes start at elements 0, 4 and 8 and the
        // translation at 12. Rounding to float happens once at the end, so no error builds up from
        // pixel to pixel.
        out[a] = static_cast<float>(m[a] * u + m[4 + a] * v + m[8 + a] * w + m[12 + a]);
    }
}

TEST_P(ResliceBruteForceTest, ObliquePixelsMatchTheMatrixProductAtEachPixel)
{
    VolumeShape shape;
    shape.dims[0] = 24;
    shape.dims[1] = 20;
    shape.dims[2] = 16;
    shape.spacing[0] = 0.9f;
    shape.spacing[1] = 1.1f;
    shape.spacing[2] = 1.7f;
    auto volume = makeVolume<float>(shape, field);
    auto reslice = resliceOf(volume.get());
    reslice->setInterpolation(GetParam().code);
    const cocos2d::Mat4 oblique = rotation(cocos2d::Vec3(1.0f, -2.0f, 0.5f), 0.7f, cocos2d::Vec3(10.0f, 9.0f, 12.0f));
    reslice->setResliceMatrix(oblique.m);

    const float origin[3] = {0.0f, 0.0f, 0.0f};
    const float* voxels = reinterpret_cast<const float*>(volume->getScalarPointer());
    // The samplers work in the volume's frame, where voxel 0 is at the origin, and return 0
    // outside. That matches the filter's background for float, so inside and outside pixels can be
    // compared in the same way.
    const isImageSDK::CTriLinear<float> linear(voxels, shape.dims, shape.spacing, origin, 0.0f);
    const isImageSDK::CTriCubic<float> cubic(voxels, shape.dims, shape.spacing, origin, 0.0f);
    auto sampleAt = [&](const float p[3]) {
        return GetParam().code == 2 ? cubic.sampleAt(p[0], p[1], p[2]) : linear.sample(p[0], p[1], p[2]);
    };

    const isSliceInfo* single = pull(reslice.get());
    ASSERT_NE(single, nullptr);
    // The size is copied because the record is fetched again for each slab mode. The pixel list
    // stays valid then, since a slab does not resize the output.
    const int w = single->width;
    const int h = single->height;
    const int pixels[][2] = {{w / 2, h / 2}, {w / 3, 2 * h / 3}, {3 * w / 4, h / 4}, {w / 2 + 3, h / 2 - 5},
                             {w - 1, h - 1}, {0, 0}};
    int inside = 0;
    for (const auto& p : pixels) {
        float position[3];
        positionOf(*reslice, p[0], p[1], 0, position);
        const float want = sampleAt(position);
        inside += want != 0.0f ? 1 : 0;
        EXPECT_NEAR(pixelAt<float>(single, p[0], p[1]), want, 2e-3f)
            << GetParam().name << " pixel " << p[0] << "," << p[1];
    }
    // Where both sides return background the comparison passes trivially, so at least four of the
    // six pixels must have hit the volume. The two opposite corners are the ones allowed to miss.
    EXPECT_GE(inside, 4) << "the chosen pixels should mostly fall inside the volume";

    // A slab of 7 samples, maximum and mean.
    reslice->setSlabThickness(7.0f * reslice->getNormalSpacing());
    ASSERT_EQ(reslice->getSlabSamples(), 7);
    for (int mode : {1, 2}) {
        reslice->setSlabMode(mode);
        const isSliceInfo* slab = pull(reslice.get());
        ASSERT_NE(slab, nullptr);
        for (const auto& p : pixels) {
            // Starts far below any sample, including the zero of the background, so the first
            // sample always replaces it.
            double best = -1e30;
            double sum = 0.0;
            for (int k = 0; k < 7; ++k) {
                float position[3];
                positionOf(*reslice, p[0], p[1], k, position);
                const float s = sampleAt(position);
                best = std::max(best, double(s));
                // Samples outside the volume enter as 0 and still count in the division by 7. The
                // mean of a slab that sticks out is therefore pulled towards the background.
                sum += s;
            }
            EXPECT_NEAR(pixelAt<float>(slab, p[0], p[1]), mode == 1 ? best : sum / 7.0, 2e-3)
                << GetParam().name << " mode " << mode << " pixel " << p[0] << "," << p[1];
        }
    }
}

// The printed name becomes part of the test name, which GoogleTest limits to letters, digits and
// underscores, so new entries must keep to them.
INSTANTIATE_TEST_SUITE_P(Samplers, ResliceBruteForceTest,
                         ::testing::Values(Interpolation{1, "trilinear"}, Interpolation{2, "tricubic"}),
                         [](const ::testing::TestParamInfo<Interpolation>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A series acquired 30 degrees off axial, stacked into a volume, resliced
// back onto the plane of one of its own slices gives that slice again.

template <typename T>
class ResliceOwnPlaneTest : public ::testing::Test
{
};
using ResliceTypes = ::testing::Types<unsigned char, short, unsigned short, float>;
TYPED_TEST_SUITE(ResliceOwnPlaneTest, ResliceTypes);

TYPED_TEST(ResliceOwnPlaneTest, AThirtyDegreeObliqueSeriesReslicedOntoItsOwnSliceGivesThatSlice)
{
    VolumeShape shape;
    shape.dims[0] = 12;
    shape.dims[1] = 10;
    shape.dims[2] = 9;
    shape.spacing[0] = 0.7f;
    shape.spacing[1] = 0.8f;
    shape.spacing[2] = 1.5f;
    // Rows tilted 30 degrees about the patient's x axis, as a gantry tilt.
    shape.imageToWorld = rotation(cocos2d::Vec3(1, 0, 0), kPi / 6, cocos2d::Vec3(-40.0f, 25.0f, 60.0f));
    // Values run from 1 to 1 + 11 + 36 + 192 = 240, so they fit unsigned char and never equal a
    // zero background. Voxel (3, 5, 7), for instance, holds 1 + 3 + 12 + 96 = 112. The remainders
    // repeat only after four rows or five slices, so landing on a neighbour would show.
    auto value = [](int x, int y, int z) { return static_cast<TypeParam>(1 + x + 12 * (y % 4) + 48 * (z % 5)); };
    auto volume = makeVolume<TypeParam>(shape, value);
    auto reslice = resliceOf(volume.get());

    for (int k : {1, 4, 7}) {
        const isSliceInfo* own = volume->peekSlice(k);
        // What the image actor does: the plane in world space brought into
        // the volume's frame.
        const cocos2d::Mat4 toVolume = shape.imageToWorld.getInversed() * own->sliceToWorld;
        reslice->setResliceMatrix(toVolume.m);
        const isSliceInfo* record = pull(reslice.get());
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->width, shape.dims[0]);
        EXPECT_EQ(record->height, shape.dims[1]);
        EXPECT_NEAR(record->spacingX, 0.7f, 1e-5f);
        EXPECT_NEAR(record->spacingY, 0.8f, 1e-5f);
        for (int e = 0; e < 16; ++e) {
            EXPECT_NEAR(record->sliceToWorld.m[e], own->sliceToWorld.m[e], 1e-4f) << "slice " << k << " element " << e;
        }
        // The faces of the box sit exactly on the first and last rows and
        // columns, where rounding may put a sample a hair outside: compare
        // inside them.
        for (int row = 1; row + 1 < record->height; ++row) {
            for (int column = 1; column + 1 < record->width; ++column) {
                ASSERT_NEAR(static_cast<double>(pixelAt<TypeParam>(record, column, row)),
                            static_cast<double>(value(column, row, k)), std::is_floating_point_v<TypeParam> ? 1e-2 : 1.0)
                    << "slice " << k << " pixel " << column << "," << row;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Inputs that are not resliced.

TEST(ResliceInputs, SeriesAndRgbVolumesGiveNothingAndASliceBySliceVolumeGivesZeros)
{
    testing_support::LogCapture log;
    {
        Owned<isImageData> series(isImageData::create());
        const int size[2] = {4, 4};
        const float spacing[2] = {1.0f, 1.0f};
        // Two slices added one by one form a series without a common voxel grid, and the filter
        // gives no output for it even though the pixel type would be accepted.
        series->addSlice(size, 1, spacing, isImageSDK::IS_PIXEL_INT16, 0, 0, cocos2d::Mat4::IDENTITY);
        series->addSlice(size, 1, spacing, isImageSDK::IS_PIXEL_INT16, 0, 0, cocos2d::Mat4::IDENTITY);
        auto reslice = resliceOf(series.get());
        EXPECT_EQ(pull(reslice.get()), nullptr);
    }
    {
        Owned<isImageData> rgb(isImageData::create());
        const int dims[3] = {4, 4, 4};
        const float spacing[3] = {1.0f, 1.0f, 1.0f};
        ASSERT_TRUE(rgb->allocateVolume(dims, spacing, isImageSDK::IS_PIXEL_RGB24, 0, 0, cocos2d::Mat4::IDENTITY));
        auto reslice = resliceOf(rgb.get());
        EXPECT_EQ(pull(reslice.get()), nullptr);
    }
    {
        VolumeShape shape;
        // The limit of 25 bytes has room for one slice of 4 by 3 two-byte samples, but not for the
        // whole volume. There is then no single buffer, as the null scalar pointer confirms.
        shape.bufferLimitBytes = 4 * 3 * 2 + 1;
        auto bySlice = makeVolume<short>(shape, [](int, int, int) { return short(500); });
        ASSERT_EQ(bySlice->getScalarPointer(), nullptr);
        auto reslice = resliceOf(bySlice.get());
        const isSliceInfo* record = pull(reslice.get());
        ASSERT_NE(record, nullptr);
        for (int i = 0; i < record->width * record->height; ++i) {
            // The result is a valid plane of zeros, neither the volume's 500 nor the -1024
            // background. Callers can tell this case from a plane that misses the volume, but a
            // null check alone will not reveal it.
            EXPECT_EQ(reinterpret_cast<const short*>(record->pixels)[i], 0);
        }
        EXPECT_TRUE(log.contains("isImageReslice2D::copyData: left the plane"));
    }
}

// The sampler reads the whole buffer, so a volume the background loader is
// still filling is not read at all until its last slice has arrived.
TEST(ResliceInputs, AVolumeStillLoadingIsNotReadUntilEverySliceHasArrived)
{
    VolumeShape shape;
    auto volume = makeVolume<short>(shape, [](int x, int y, int z) { return short(1 + x + 4 * y + 12 * z); });
    // The plane stays at its default on slice 0, which is loaded. Clearing the flag of slice 1
    // alone shows that one absent slice holds back the whole read, even where the plane does not
    // touch it.
    volume->peekSlice(1)->pixelsLoaded = false;
    auto reslice = resliceOf(volume.get());
    const isSliceInfo* record = pull(reslice.get());
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->pixelsLoaded);
    EXPECT_EQ(pixelAt<short>(record, 1, 1), 0);

    volume->peekSlice(1)->pixelsLoaded = true;
    // This works only because the mode differs from the current one, as an equal value raises no
    // flag. With a single sample per pixel the mode does not alter the values, so the result is
    // still plain slice 0.
    reslice->setSlabMode(isImageSDK::IS_SLAB_MIN); // raises the data flag, as an arrival does through the image actor
    record = pull(reslice.get());
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->pixelsLoaded);
    // Column 1, row 1 of slice 0 holds 1 + 1 + 4 = 6, so the voxels have now been read.
    EXPECT_EQ(pixelAt<short>(record, 1, 1), 1 + 1 + 4);
}

} // namespace
