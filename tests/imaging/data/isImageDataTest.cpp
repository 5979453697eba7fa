/*
 * Exercises image storage that keeps pixels either in one contiguous voxel buffer or in a separate
 * buffer for each slice. The tests allocate through allocateVolume, addSlice or copySlice, write
 * or inspect pixels, and read sizes, geometry and metadata back through the slice records. A
 * buffer is granted only while its byte size is below a limit, so tests lower that limit to force
 * slice-by-slice storage or a refusal. The fixture-based tests also run a frame loop, because the
 * out-of-memory notification is queued and reaches the recorder only as frames are stepped.
 */
#include "isImageData.h"

#include "NotificationRecorder.h"

#include "HeadlessDirector.h"
#include "LogCapture.h"
#include "NSNotificationCenter.h"
#include "NotificationIds.h"

#include "math/Mat4.h"
#include "math/Vec3.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using isImageSDK::isImageData;
using isImageSDK::isSliceInfo;

namespace {

// Four frames of 0.125 s reach the centre's first-delivery delay.
constexpr float kFrameDt = 0.125f;

// Owns one image data for a test.
struct ImageDataHolder
{
    // The reference obtained from create() is given back in the destructor, so a test that leaves
    // early through an ASSERT still releases its data.
    ImageDataHolder() : data(isImageData::create()) {}
    ~ImageDataHolder() { data->release(); }
    isImageData* operator->() const { return data; }
    isImageData* data;
};

// A patient-space placement with distinct, non-axis values: rows run along
// (0.6, 0.8, 0), columns along (0, 0, -1), the normal is their cross
// product, the first pixel at (-12.5, 40.25, 103).
cocos2d::Mat4 obliqueMatrix()
{
    // Both directions have unit length (0.36 + 0.64 = 1), so distances in millimetres survive the
    // transform unscaled.
    const cocos2d::Vec3 row(0.6f, 0.8f, 0.0f);
    const cocos2d::Vec3 column(0.0f, 0.0f, -1.0f);
    cocos2d::Vec3 normal;
    // The order of the factors sets the sign: row x column is (-0.8, 0.6, 0), the direction in
    // which slice numbers grow. Swapping them would stack the slices the other way.
    cocos2d::Vec3::cross(row, column, &normal);
    // The matrix is column-major, so each group of four values is one column: row direction,
    // column direction, normal, then the position in elements 12 to 14.
    const float columns[16] = {row.x,    row.y,    row.z,    0, column.x, column.y, column.z, 0,
                               normal.x, normal.y, normal.z, 0, -12.5f,   40.25f,   103.0f,   1};
    return cocos2d::Mat4(columns);
}

// The point is transformed in place on a local copy and includes the translation, so the result is
// a position in space and not a rotated direction.
cocos2d::Vec3 transformed(const cocos2d::Mat4& m, float x, float y, float z)
{
    cocos2d::Vec3 p(x, y, z);
    m.transformPoint(&p);
    return p;
}

// The tolerance leaves room for single-precision rounding, since coordinates here reach about 100
// and a float step at that size is near 1e-5.
void expectNear(const cocos2d::Vec3& actual, const cocos2d::Vec3& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

// Supplies a running frame loop and a listener for the out-of-memory notification, for tests that
// must tell a posted refusal from a silent one.
class isImageDataPostTest : public ::testing::Test
{
protected:
    isImageDataPostTest() : loop(cocos2d::Size(640, 480), kFrameDt), recorder(new testing_support::NotificationRecorder())
    {
        recorder->listen(NSUI::NOTIFY_OUT_OF_MEMORY, nullptr);
        // Five steps of 0.125 s make 0.625 s, one frame more than the 0.5 s that the four delay
        // frames cover.
        loop.step(5); // past the first-delivery delay: each step is one tick from here on
    }
    ~isImageDataPostTest() override
    {
        // The notification centre is shared by the whole process, so it is destroyed after each
        // test to keep posts and listeners from carrying over into the next one.
        recorder->release();
        NSUI::NSNotificationCenter::destroyInstance();
    }

    // Records of 2035 delivered over enough frames for every frame-queue post.
    size_t deliveredOutOfMemory(int frames = 4)
    {
        loop.step(frames);
        size_t count = 0;
        for (const auto& h : recorder->heard) {
            if (h.id == NSUI::NOTIFY_OUT_OF_MEMORY) {
                // The out-of-memory post has neither sender nor data, which is checked on every
                // record and not only on the first.
                EXPECT_EQ(h.sender, nullptr);
                EXPECT_FALSE(h.hasData);
                ++count;
            }
        }
        // Emptying the list makes each call count only what arrived since the previous one. Tests
        // that cause two refusals can therefore expect 1 twice, not 1 and then 2.
        recorder->heard.clear();
        return count;
    }

    // Members are built in this order and destroyed in reverse, so the loop exists before the
    // recorder is made and outlives the destructor body that releases it.
    testing_support::HeadlessDirector loop;
    testing_support::NotificationRecorder* recorder;
};

} // namespace

TEST(isImageDataTest, NewDataIsResetAndEmpty)
{
    ImageDataHolder data;
    // The arrays start with values that differ from the expected ones, so a getter that wrote
    // nothing would fail the checks below.
    int dims[3] = {9, 9, 9};
    float spacing[3] = {0, 0, 0};
    data->getDimensions(dims);
    data->getSpacing(spacing);
    EXPECT_EQ(dims[0], 0);
    EXPECT_EQ(dims[2], 0);
    EXPECT_FLOAT_EQ(spacing[0], 1.0f);
    EXPECT_FLOAT_EQ(spacing[2], 1.0f);
    EXPECT_EQ(data->getPixelType(), isImageSDK::IS_PIXEL_INT16);
    EXPECT_EQ(data->getImageToWorld(), cocos2d::Mat4::IDENTITY);
    EXPECT_FALSE(data->isVolume());
    EXPECT_FALSE(data->isValid());
    EXPECT_EQ(data->getScalarPointer(), nullptr);
    EXPECT_EQ(data->getSlice(0), nullptr);
    EXPECT_EQ(data->getId(), -1);
    EXPECT_EQ(data->getName(), "");
    EXPECT_EQ(data->getOutput(), nullptr);
}

TEST(isImageDataTest, VolumeSlicesArePlacedAlongTheNormalBySpacing)
{
    ImageDataHolder data;
    const cocos2d::Mat4 m = obliqueMatrix();
    const int dims[3] = {4, 3, 5};
    const float spacing[3] = {0.7f, 0.5f, 2.5f};
    // The 1 and 0 after the pixel type are the patient posture and direction that every slice
    // record must repeat. At 4 x 3 x 5 x 2 = 120 bytes the volume fits in one buffer.
    ASSERT_TRUE(data->allocateVolume(dims, spacing, isImageSDK::IS_PIXEL_INT16, 1, 0, m));

    EXPECT_TRUE(data->isVolume());
    EXPECT_TRUE(data->ownsVoxels());
    EXPECT_EQ(data->getImageToWorld(), m);
    const cocos2d::Vec3 row(0.6f, 0.8f, 0.0f);
    const cocos2d::Vec3 column(0.0f, 0.0f, -1.0f);
    // Written out as numbers instead of being taken from the matrix, so the expected positions do
    // not depend on the code under test.
    const cocos2d::Vec3 normal(-0.8f, 0.6f, 0.0f);
    const cocos2d::Vec3 origin(-12.5f, 40.25f, 103.0f);
    for (int i = 0; i < 5; ++i) {
        isSliceInfo* slice = data->getSlice(i);
        ASSERT_NE(slice, nullptr);
        EXPECT_EQ(slice->width, 4);
        EXPECT_EQ(slice->height, 3);
        EXPECT_FLOAT_EQ(slice->spacingX, 0.7f);
        EXPECT_FLOAT_EQ(slice->spacingY, 0.5f);
        EXPECT_EQ(slice->patientPosture, 1);
        EXPECT_EQ(slice->patientDirection, 0);
        // Pixel (column 3, row 2) of slice i, in millimetres of its plane.
        const cocos2d::Vec3 expected = origin + row * (3 * 0.7f) + column * (2 * 0.5f) + normal * (i * 2.5f);
        // A slice matrix takes millimetres within the plane, not pixel indices, and its z input is
        // 0 because its translation already holds the step along the normal. For slice 2 the pixel
        // lands at (-12.5 + 1.26 - 4, 40.25 + 1.68 + 3, 103 - 1) = (-15.24, 44.93, 102).
        expectNear(transformed(slice->sliceToWorld, 3 * 0.7f, 2 * 0.5f, 0.0f), expected, "slice pixel");
        // The grid point (3, 2, i) through the volume matrix lands there too.
        expectNear(transformed(m, 3 * 0.7f, 2 * 0.5f, i * 2.5f), expected, "volume voxel");
        // Only the origin moves between slices, by 2.5 mm along the normal each time. The normal
        // itself is the same for all five.
        expectNear(slice->getPosition(), origin + normal * (i * 2.5f), "slice position");
        expectNear(slice->getNormal(), normal, "slice normal");
    }
}

TEST(isImageDataTest, SeriesSlicesKeepTheirOwnGeometryAndTheDataTakesTheLast)
{
    ImageDataHolder data;
    const cocos2d::Mat4 first = obliqueMatrix();
    cocos2d::Mat4 second;
    cocos2d::Mat4::createTranslation(1.0f, 2.0f, 3.0f, &second);
    const int sizeA[2] = {5, 7};
    const int sizeB[2] = {6, 2};
    const float spacingA[2] = {0.25f, 0.75f};
    const float spacingB[2] = {1.5f, 3.0f};

    // The two slices differ in size, frame count, spacing, pixel type, posture, direction and
    // matrix, so any value leaking from one record into the other shows up.
    isSliceInfo* a = data->addSlice(sizeA, 3, spacingA, isImageSDK::IS_PIXEL_UINT16, 2, 1, first);
    isSliceInfo* b = data->addSlice(sizeB, 1, spacingB, isImageSDK::IS_PIXEL_RGB24, 3, 0, second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);

    int dims[3];
    float spacing[3];
    data->getDimensions(dims);
    data->getSpacing(spacing);
    // Width, height and in-plane spacing come from the slice added last, while the third dimension
    // counts the slices. The spacing between slices stays at 1, as addSlice is given no such
    // distance.
    EXPECT_EQ(dims[0], 6);
    EXPECT_EQ(dims[1], 2);
    EXPECT_EQ(dims[2], 2);
    EXPECT_FLOAT_EQ(spacing[0], 1.5f);
    EXPECT_FLOAT_EQ(spacing[1], 3.0f);
    EXPECT_FLOAT_EQ(spacing[2], 1.0f);
    // Two slices added one by one do not make a volume, even though the third dimension is 2. Each
    // record holds its own pixels, so there is no common scalar pointer either.
    EXPECT_FALSE(data->isVolume());
    EXPECT_TRUE(data->isValid());
    EXPECT_FALSE(data->ownsVoxels());
    EXPECT_EQ(data->getPixelType(), isImageSDK::IS_PIXEL_RGB24);
    EXPECT_EQ(data->getImageToWorld(), second);
    EXPECT_EQ(data->getScalarPointer(), nullptr);

    EXPECT_EQ(data->getSlice(0), a); // records never move
    EXPECT_EQ(a->width, 5);
    EXPECT_EQ(a->height, 7);
    EXPECT_EQ(a->frameCount, 3);
    EXPECT_EQ(a->pixelType, isImageSDK::IS_PIXEL_UINT16);
    EXPECT_EQ(a->patientPosture, 2);
    EXPECT_EQ(a->patientDirection, 1);
    EXPECT_EQ(a->sliceToWorld, first);
    EXPECT_FLOAT_EQ(a->spacingY, 0.75f);
    // Every sample of every frame is writable (the sanitizer build checks).
    std::memset(a->pixels, 0xab, 5 * 7 * 3 * 2);
    std::memset(b->pixels, 0xcd, 6 * 2 * 3);
    // An index outside 0 to count - 1 gives null, so callers can probe without checking the range
    // first.
    EXPECT_EQ(data->getSlice(-1), nullptr);
    EXPECT_EQ(data->getSlice(2), nullptr);
}

TEST(isImageDataTest, AllocateVolumeWithOneSliceIsNotAVolumeAndWithNoSliceIsRefused)
{
    ImageDataHolder data;
    const int one[3] = {3, 2, 1};
    const float spacing[3] = {1.0f, 1.0f, 4.0f};
    // With a depth of 1 the pixels belong to the slice record, so callers must read them through
    // getSlice(0) and not through the scalar pointer.
    ASSERT_TRUE(data->allocateVolume(one, spacing, isImageSDK::IS_PIXEL_FLOAT32, 0, 0, cocos2d::Mat4::IDENTITY));
    EXPECT_FALSE(data->isVolume());
    EXPECT_FALSE(data->ownsVoxels());
    EXPECT_EQ(data->getScalarPointer(), nullptr);
    isSliceInfo* slice = data->getSlice(0);
    ASSERT_NE(slice, nullptr);
    const std::vector<unsigned char> zeros(3 * 2 * 4, 0);
    EXPECT_EQ(std::memcmp(slice->pixels, zeros.data(), zeros.size()), 0);

    const int none[3] = {3, 2, 0};
    // A refused allocation is not a no-op: the slice allocated above is dropped as well, and the
    // dimensions fall back to zero.
    EXPECT_FALSE(data->allocateVolume(none, spacing, 0, 0, 0, cocos2d::Mat4::IDENTITY));
    int dims[3];
    data->getDimensions(dims);
    EXPECT_EQ(dims[0], 0);
    EXPECT_EQ(dims[2], 0);
    EXPECT_FALSE(data->isValid());
    EXPECT_EQ(data->getSlice(0), nullptr);
}

// One volume written through its contiguous buffer, the same volume forced
// slice by slice by a lower limit and written through its records: both read
// back the same through the records.
TEST(isImageDataTest, VolumeAboveTheLimitIsStoredSliceBySliceAndReadsBackTheSame)
{
    const int dims[3] = {7, 5, 4};
    const float spacing[3] = {0.5f, 0.6f, 3.0f};
    const size_t sliceSamples = 7 * 5;
    ImageDataHolder whole;
    ImageDataHolder sliced;
    // 7 x 5 x 4 int16 = 280 bytes: one byte more than the limit refuses one buffer.
    sliced->setBufferLimitBytes(280);

    // The volume takes 7 x 5 x 4 x 2 = 280 bytes. A buffer must be strictly smaller than the
    // limit, so a limit of 280 refuses the single buffer, while each 70-byte slice still fits.
    ASSERT_TRUE(whole->allocateVolume(dims, spacing, isImageSDK::IS_PIXEL_INT16, 0, 1, obliqueMatrix()));
    ASSERT_TRUE(sliced->allocateVolume(dims, spacing, isImageSDK::IS_PIXEL_INT16, 0, 1, obliqueMatrix()));
    EXPECT_TRUE(whole->ownsVoxels());
    EXPECT_FALSE(sliced->ownsVoxels());
    EXPECT_TRUE(sliced->isVolume());
    ASSERT_NE(whole->getScalarPointer(), nullptr);
    EXPECT_EQ(sliced->getScalarPointer(), nullptr);

    auto* voxels = reinterpret_cast<int16_t*>(whole->getScalarPointer());
    for (int z = 0; z < 4; ++z) {
        auto* own = reinterpret_cast<int16_t*>(sliced->getSlice(z)->pixels);
        for (size_t k = 0; k < sliceSamples; ++k) {
            // The values run from -1258 (z = 0, k = 34) to 3000 (z = 3, k = 0), which fits int16,
            // and no two voxels share one, so a misplaced slice or sample cannot compare equal by
            // chance.
            const int16_t value = static_cast<int16_t>(1000 * z - 37 * static_cast<int>(k));
            voxels[z * sliceSamples + k] = value;
            own[k] = value;
        }
    }
    for (int z = 0; z < 4; ++z) {
        isSliceInfo* a = whole->getSlice(z);
        isSliceInfo* b = sliced->getSlice(z);
        ASSERT_NE(b->pixels, nullptr);
        // Records of a contiguous volume point into its buffer instead of owning pixels. Slice z
        // starts z x 35 x 2 bytes in, so slice 3 begins at byte 210.
        EXPECT_EQ(a->pixels, whole->getScalarPointer() + z * sliceSamples * 2);
        EXPECT_EQ(std::memcmp(a->pixels, b->pixels, sliceSamples * 2), 0) << "slice " << z;
        EXPECT_EQ(a->sliceToWorld, b->sliceToWorld) << "slice " << z;
    }

    // At one byte above the volume's size the single buffer comes back.
    sliced->setBufferLimitBytes(281);
    // Allocating again on the same data replaces the per-slice buffers with one buffer, as 280 is
    // now below the limit of 281.
    ASSERT_TRUE(sliced->allocateVolume(dims, spacing, isImageSDK::IS_PIXEL_INT16, 0, 1, obliqueMatrix()));
    EXPECT_TRUE(sliced->ownsVoxels());
    EXPECT_NE(sliced->getScalarPointer(), nullptr);
}

TEST(isImageDataTest, TheLimitIsKeptAtItsDocumentedSize)
{
    // The number is repeated as a literal so that changing the constant fails here. New data must
    // start with this same limit.
    EXPECT_EQ(isImageData::kMaxBufferBytes, 607376096u);
    ImageDataHolder data;
    EXPECT_EQ(data->getBufferLimitBytes(), isImageData::kMaxBufferBytes);
    // 512 x 512 x 1158 int16 is 607,125,504 bytes (one buffer); one slice
    // more is 607,649,792 (slice by slice).
    EXPECT_LT(512ull * 512 * 1158 * 2, isImageData::kMaxBufferBytes);
    EXPECT_GE(512ull * 512 * 1159 * 2, isImageData::kMaxBufferBytes);
}

TEST(isImageDataTest, CopySliceCopiesGeometryMetadataAndPixels)
{
    ImageDataHolder source;
    const int size[2] = {3, 2};
    const float spacing[2] = {0.4f, 0.9f};
    // Two frames make 3 x 2 x 2 = 12 floats, so a copy that took only the first frame would miss
    // half of the 48 bytes compared.
    isSliceInfo* src = source->addSlice(size, 2, spacing, isImageSDK::IS_PIXEL_FLOAT32, 1, 1, obliqueMatrix());
    ASSERT_NE(src, nullptr);
    auto* values = reinterpret_cast<float*>(src->pixels);
    for (int k = 0; k < 3 * 2 * 2; ++k) {
        values[k] = 0.5f * k - 2.0f;
    }
    src->filePath = "/store/a/IM7";
    src->patientName = "DOE^JANE";
    src->windowWidth = 400.0f;
    src->hasPosition = false;
    src->hasPixelSpacing = false;

    ImageDataHolder copy;
    isSliceInfo* dst = copy->copySlice(*src);
    ASSERT_NE(dst, nullptr);
    // The copy must have a buffer of its own, as both holders free their pixels independently.
    EXPECT_NE(dst->pixels, src->pixels);
    EXPECT_EQ(std::memcmp(dst->pixels, src->pixels, 3 * 2 * 2 * 4), 0);
    EXPECT_TRUE(dst->pixelsLoaded);

    // Pixels the loader has not finished are never read: the copy is zeros.
    src->pixelsLoaded = false;
    // This appends a second record to the same data, and dst now refers to that one.
    dst = copy->copySlice(*src);
    ASSERT_NE(dst, nullptr);
    const std::vector<unsigned char> zeros(3 * 2 * 2 * 4, 0);
    EXPECT_EQ(std::memcmp(dst->pixels, zeros.data(), zeros.size()), 0);
    // Geometry and metadata are checked on the copy whose pixels were withheld, which shows that
    // these fields are carried over whatever the loading state is. The state itself is carried
    // over too, so the zeros are not taken for loaded pixels.
    EXPECT_EQ(dst->frameCount, 2);
    EXPECT_EQ(dst->sliceToWorld, src->sliceToWorld);
    EXPECT_EQ(dst->filePath, "/store/a/IM7");
    EXPECT_EQ(dst->patientName, "DOE^JANE");
    EXPECT_FLOAT_EQ(dst->windowWidth, 400.0f);
    EXPECT_FALSE(dst->hasPosition);
    EXPECT_FALSE(dst->hasPixelSpacing);
    EXPECT_FALSE(dst->pixelsLoaded);
}

TEST(isImageDataTest, CopySliceOfARecordWithoutPixelsIsZeroFilled)
{
    // A bare record outside any image data, carrying only the fields that decide the buffer size.
    isSliceInfo src;
    src.width = 4;
    src.height = 3;
    src.pixelType = isImageSDK::IS_PIXEL_RGB24;
    src.pixelsLoaded = false;
    ImageDataHolder copy;
    // The new buffer is sized from the record alone: 4 x 3 pixels of 3 bytes give the 36 bytes
    // compared below.
    isSliceInfo* dst = copy->copySlice(src);
    ASSERT_NE(dst, nullptr);
    const std::vector<unsigned char> zeros(4 * 3 * 3, 0);
    EXPECT_EQ(std::memcmp(dst->pixels, zeros.data(), zeros.size()), 0);
    EXPECT_FALSE(dst->pixelsLoaded);
}

// Storage handed out again after the old pixels were freed must read black:
// the allocator reuses freed blocks, so only a zeroed allocation shows it.
TEST(isImageDataTest, FreshStorageReadsZeroWhereOldPixelsLay)
{
    const int dims[3] = {7, 5, 3};
    const float spacing[3] = {0.5f, 0.75f, 2.0f};
    const size_t sliceBytes = 7 * 5 * 2;
    // One slice is 70 bytes. The factor 4 makes the block long enough for the four-frame slices of
    // the second half, and the volume checks compare only its first 70 bytes.
    const std::vector<unsigned char> zeros(sliceBytes * 4, 0);
    struct Case
    {
        const char* name;
        uint64_t limit;
    };
    // Both ways of storing a volume are covered. In the second case the limit is 210 bytes, which
    // equals the volume and so refuses one buffer, yet leaves room for each 70-byte slice.
    const Case cases[] = {
        {"one voxel buffer", isImageData::kMaxBufferBytes},
        {"a buffer per slice", sliceBytes * 3}, // the whole volume reaches it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageDataHolder data;
        data->setBufferLimitBytes(c.limit);
        // Each allocation after the first round follows the release of buffers filled with
        // non-zero bytes, so storage that was not cleared can show its old content.
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(data->allocateVolume(dims, spacing, isImageSDK::IS_PIXEL_INT16, 0, 0, obliqueMatrix()));
            for (int z = 0; z < 3; ++z) {
                EXPECT_EQ(std::memcmp(data->peekSlice(z)->pixels, zeros.data(), sliceBytes), 0)
                    << "slice " << z << " in round " << round;
                // The fill runs from 0x40 to 0x44 and is never zero, so any leftover byte is
                // visible in the next round.
                std::memset(data->peekSlice(z)->pixels, 0x40 + z + round, sliceBytes);
            }
        }
    }

    ImageDataHolder series;
    const int size[2] = {7, 5};
    const float spacing2[2] = {0.5f, 0.75f};
    for (int round = 0; round < 3; ++round) {
        isSliceInfo* slice = series->addSlice(size, 4, spacing2, isImageSDK::IS_PIXEL_UINT16, 0, 0, obliqueMatrix());
        ASSERT_NE(slice, nullptr);
        EXPECT_EQ(std::memcmp(slice->pixels, zeros.data(), zeros.size()), 0) << "added slice in round " << round;
        std::memset(slice->pixels, 0x61 + round, zeros.size());
        // Frees the filled buffer so that the next addSlice may be given the same block.
        series->clearSlices();
    }
}

// Small buffers come from the heap, those from 128 KB on are the C library's
// own mappings, and from 8 MB on they may be advised onto 2 MB pages: on each
// side of both sizes, with the advice on and off, storage handed out again
// after pixels were written there reads zero, is 16-byte aligned and takes a
// write at its last byte.
TEST(isImageDataTest, FreshStorageReadsZeroOnEitherSideOfTheMappingAndHugePageSizes)
{
    // The advice is a static setting shared by all image data, so its value is saved here and put
    // back at the end.
    const bool adviceBefore = isImageData::getHugePageAdvice();
    // One frame of width 256 is exactly 131,072 bytes, and each step in width changes that by 512.
    // With 8 frames, width 2047 stays just under 8 MB, 2048 meets it and 2049 goes over.
    const int widths[] = {255, 256, 257, 2047, 2048, 2049}; // x 256 rows x 2 bytes: 128 KB and 1 MB around
    const int frames[] = {1, 8};                            // 8 frames of 2048 x 256 x 2: 8 MB
    for (const bool advise : {false, true}) {
        isImageData::setHugePageAdvice(advise);
        for (const int width : widths) {
            for (const int frameCount : frames) {
                SCOPED_TRACE(std::string("advice ") + (advise ? "on" : "off") + ", width " + std::to_string(width) +
                             ", frames " + std::to_string(frameCount));
                const size_t bytes = size_t(width) * 256 * size_t(frameCount) * 2;
                ImageDataHolder series;
                const int size[2] = {width, 256};
                const float spacing[2] = {1.0f, 1.0f};
                // The first round dirties the storage and frees it, and the second looks for
                // traces of that.
                for (int round = 0; round < 2; ++round) {
                    isSliceInfo* slice =
                        series->addSlice(size, frameCount, spacing, isImageSDK::IS_PIXEL_UINT16, 0, 0, obliqueMatrix());
                    ASSERT_NE(slice, nullptr);
                    EXPECT_EQ(reinterpret_cast<uintptr_t>(slice->pixels) % 16, 0u);
                    size_t nonZero = 0;
                    // Non-zero bytes are counted and checked once, so a failure gives one message
                    // with the total instead of up to eight million.
                    for (size_t i = 0; i < bytes; ++i) nonZero += slice->pixels[i] != 0;
                    EXPECT_EQ(nonZero, 0u) << "round " << round;
                    std::memset(slice->pixels, 0x5A, bytes);
                    slice->pixels[bytes - 1] = 0xA5;
                    series->clearSlices();
                }
            }
        }
    }
    isImageData::setHugePageAdvice(adviceBefore);
}

TEST(isImageDataTest, MonochromeOneAndDefaultWindowComeFromTheFirstSlice)
{
    ImageDataHolder data;
    float width = -1.0f;
    float centre = -2.0f;
    // Without slices both arguments keep what the caller put in them, so callers must set their
    // own fallback first.
    data->getDefaultWindow(width, centre);
    EXPECT_FLOAT_EQ(width, -1.0f); // untouched without slices
    EXPECT_FLOAT_EQ(centre, -2.0f);
    EXPECT_FALSE(data->isMonochrome1());

    const int size[2] = {2, 2};
    const float spacing[2] = {1.0f, 1.0f};
    isSliceInfo* first = data->addSlice(size, 1, spacing, 1, 0, 0, cocos2d::Mat4::IDENTITY);
    isSliceInfo* second = data->addSlice(size, 1, spacing, 1, 0, 0, cocos2d::Mat4::IDENTITY);
    first->windowWidth = 350.0f;
    first->windowCenter = 45.0f;
    // The second slice gets a different window and grey code, so reading the wrong record would
    // fail both here and in the loop below.
    second->windowWidth = 1500.0f;
    second->greyCode = 3;
    data->getDefaultWindow(width, centre);
    EXPECT_FLOAT_EQ(width, 350.0f);
    EXPECT_FLOAT_EQ(centre, 45.0f);

    // Each pair is a grey code and the expected answer: 0 and 1 are not monochrome 1, while 2 and
    // 3 are.
    const int cases[][2] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}};
    for (const auto& c : cases) {
        first->greyCode = c[0];
        EXPECT_EQ(data->isMonochrome1(), c[1] == 1) << "grey code " << c[0];
    }
}

TEST(isImageDataTest, ClearSlicesFreesRecordsButKeepsSizesAndResetForgetsEverything)
{
    ImageDataHolder data;
    const int dims[3] = {2, 2, 3};
    const float spacing[3] = {0.5f, 0.5f, 2.0f};
    ASSERT_TRUE(data->allocateVolume(dims, spacing, 0, 0, 0, obliqueMatrix()));
    data->setDataKey("12,3");
    data->setInfoText("{\"a\":\"b\"}");
    // After this the third dimension still says 3 although no slice is left, so the dimensions
    // alone do not tell whether records exist.
    data->clearSlices();
    EXPECT_EQ(data->peekSliceCount(), 0u);
    EXPECT_EQ(data->getSlice(0), nullptr);
    int out[3];
    data->getDimensions(out);
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(data->getDataKey(), "12,3");

    data->reset();
    data->getDimensions(out);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(data->getDataKey(), "");
    // The info text is returned as a pointer, which must still point to a string after a reset,
    // only an empty one.
    EXPECT_EQ(*data->getInfoText(), "");
    EXPECT_EQ(data->getImageToWorld(), cocos2d::Mat4::IDENTITY);
}

// The data's own slice pointers never alias: a series made after a volume
// in the same data frees each buffer once (the sanitizer build checks).
TEST(isImageDataTest, MixingAVolumeAndAddedSlicesFreesEveryBufferOnce)
{
    ImageDataHolder data;
    const int dims[3] = {2, 2, 3};
    const float spacing[3] = {1.0f, 1.0f, 1.0f};
    ASSERT_TRUE(data->allocateVolume(dims, spacing, 0, 0, 0, cocos2d::Mat4::IDENTITY));
    const int size[2] = {2, 2};
    const float spacing2[2] = {1.0f, 1.0f};
    // The volume's records point into one shared buffer, while an added slice owns its pixels.
    // Freeing each record's pointer alike would hand addresses from the middle of a block to the
    // allocator.
    ASSERT_NE(data->addSlice(size, 1, spacing2, 0, 0, 0, cocos2d::Mat4::IDENTITY), nullptr);
    data->clearSlices();
    EXPECT_EQ(data->peekSliceCount(), 0u);
}

TEST_F(isImageDataPostTest, SizesOfZeroOrLessAreRefusedWithoutTheOutOfMemoryPost)
{
    // The capture starts before the first refusal, so the messages looked for at the end are among
    // those recorded.
    testing_support::LogCapture log;
    ImageDataHolder data;
    const float spacing2[2] = {1.0f, 1.0f};
    const int badSizes[][2] = {{0, 4}, {4, 0}, {-3, 4}, {4, -1}};
    for (const auto& size : badSizes) {
        EXPECT_EQ(data->addSlice(size, 1, spacing2, 1, 0, 0, cocos2d::Mat4::IDENTITY), nullptr)
            << size[0] << " x " << size[1];
    }
    const int fine[2] = {4, 4};
    EXPECT_EQ(data->addSlice(fine, 0, spacing2, 1, 0, 0, cocos2d::Mat4::IDENTITY), nullptr) << "0 frames";
    EXPECT_EQ(data->addSlice(fine, -2, spacing2, 1, 0, 0, cocos2d::Mat4::IDENTITY), nullptr) << "-2 frames";
    // At 4 x 4 x 40,000 x 2 = 1,280,000 bytes this is far below the buffer limit, so the refusal
    // comes from the frame count and not from the memory needed.
    EXPECT_EQ(data->addSlice(fine, 40000, spacing2, 1, 0, 0, cocos2d::Mat4::IDENTITY), nullptr)
        << "more frames than a record counts";
    EXPECT_EQ(data->addSlice(fine, 1, spacing2, 5, 0, 0, cocos2d::Mat4::IDENTITY), nullptr) << "pixel type 5";
    int dims[3];
    // None of the refused slices may be counted, so the third dimension is still 0.
    data->getDimensions(dims);
    EXPECT_EQ(dims[2], 0);
    EXPECT_FALSE(data->isValid());

    const float spacing3[3] = {1.0f, 1.0f, 1.0f};
    const int badDims[][3] = {{0, 4, 4}, {4, 0, 4}, {4, 4, 0}, {-1, 4, 4}, {4, 4, -7}};
    for (const auto& d : badDims) {
        EXPECT_FALSE(data->allocateVolume(d, spacing3, 1, 0, 0, cocos2d::Mat4::IDENTITY))
            << d[0] << " x " << d[1] << " x " << d[2];
        EXPECT_FALSE(data->isValid());
        EXPECT_EQ(data->peekSliceCount(), 0u);
    }
    const int fineDims[3] = {2, 2, 2};
    EXPECT_FALSE(data->allocateVolume(fineDims, spacing3, -1, 0, 0, cocos2d::Mat4::IDENTITY)) << "pixel type -1";

    // Invalid arguments are only logged. The out-of-memory notification is kept for valid requests
    // whose buffer cannot be had.
    EXPECT_EQ(deliveredOutOfMemory(), 0u);
    // The tests match these parts of the messages, so rewording either text in the log breaks
    // them.
    EXPECT_TRUE(log.contains("sizes must be positive"));
    EXPECT_TRUE(log.contains("dimensions must be positive"));
}

// A float slice of 512 x 512 x 580 frames (608,174,080 bytes) is at or over
// the limit: the real limit is checked before any allocation is tried.
TEST_F(isImageDataPostTest, ASliceOverTheLimitIsRefusedLowersTheCountAndPostsOnce)
{
    ImageDataHolder data;
    const int size[2] = {512, 512};
    const float spacing[2] = {0.5f, 0.5f};
    const int small[2] = {2, 2};
    // A small slice goes in first, to show that a later refusal leaves existing records and their
    // validity alone.
    ASSERT_NE(data->addSlice(small, 1, spacing, 2, 0, 0, cocos2d::Mat4::IDENTITY), nullptr);
    EXPECT_EQ(data->addSlice(size, 580, spacing, isImageSDK::IS_PIXEL_FLOAT32, 0, 0, cocos2d::Mat4::IDENTITY),
              nullptr);
    int dims[3];
    data->getDimensions(dims);
    // The refused slice is taken off the count again, which leaves the one that was stored.
    EXPECT_EQ(dims[2], 1);
    EXPECT_TRUE(data->isValid());
    EXPECT_NE(data->getSlice(0), nullptr);
    EXPECT_EQ(data->getSlice(1), nullptr);
    EXPECT_EQ(deliveredOutOfMemory(), 1u);

    // The last slice failing leaves the data invalid.
    ImageDataHolder empty;
    EXPECT_EQ(empty->addSlice(size, 580, spacing, isImageSDK::IS_PIXEL_FLOAT32, 0, 0, cocos2d::Mat4::IDENTITY),
              nullptr);
    EXPECT_FALSE(empty->isValid());
    EXPECT_EQ(deliveredOutOfMemory(), 1u);
}

TEST_F(isImageDataPostTest, AVolumeWhoseSlicesCannotBeHadEndsEmptyAndPostsOnce)
{
    ImageDataHolder data;
    const int dims[3] = {8, 8, 3};
    const float spacing[3] = {1.0f, 1.0f, 1.0f};
    // 128-byte slices: one byte below a slice refuses every buffer.
    data->setBufferLimitBytes(128);
    // The whole volume needs 384 bytes and each slice 8 x 8 x 2 = 128, and a size equal to the
    // limit is refused. Both the single buffer and the slice-by-slice attempt fail, yet only one
    // notification may come of it.
    EXPECT_FALSE(data->allocateVolume(dims, spacing, isImageSDK::IS_PIXEL_INT16, 0, 0, obliqueMatrix()));
    EXPECT_FALSE(data->isValid());
    EXPECT_FALSE(data->isVolume());
    EXPECT_EQ(data->peekSliceCount(), 0u);
    int out[3];
    data->getDimensions(out);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(deliveredOutOfMemory(), 1u);

    // And copySlice passes the refusal on.
    isSliceInfo src;
    src.width = 8;
    src.height = 8;
    src.pixelType = isImageSDK::IS_PIXEL_INT16;
    // The limit of 128 is still in force after the failed volume, so a single 128-byte slice is
    // refused as well and posts its own notification.
    EXPECT_EQ(data->copySlice(src), nullptr);
    EXPECT_EQ(deliveredOutOfMemory(), 1u);
}

// Each pixel type gets its documented sample size, in a volume buffer, in
// slice buffers and in added slices.
class isImageDataPixelTypeTest : public ::testing::TestWithParam<std::pair<int, size_t>>
{
};

TEST_P(isImageDataPixelTypeTest, BuffersHoldEverySampleOfTheType)
{
    const int type = GetParam().first;
    const size_t bytes = GetParam().second;
    EXPECT_EQ(isImageSDK::bytesPerSample(type), bytes);
    const int dims[3] = {3, 5, 2};
    const float spacing[3] = {1.0f, 1.0f, 1.0f};

    ImageDataHolder whole;
    ASSERT_TRUE(whole->allocateVolume(dims, spacing, type, 0, 0, cocos2d::Mat4::IDENTITY));
    ASSERT_NE(whole->getScalarPointer(), nullptr);
    // Slices follow each other without padding, so the distance is exactly 15 samples: 45 bytes
    // for the 3-byte type.
    EXPECT_EQ(whole->getSlice(1)->pixels - whole->getSlice(0)->pixels, static_cast<ptrdiff_t>(3 * 5 * bytes));

    ImageDataHolder sliced;
    // For the 3-byte type the limit is 90 bytes, equal to the volume and therefore refused, while
    // a 45-byte slice is accepted.
    sliced->setBufferLimitBytes(3 * 5 * 2 * bytes); // the whole volume reaches it
    ASSERT_TRUE(sliced->allocateVolume(dims, spacing, type, 0, 0, cocos2d::Mat4::IDENTITY));
    EXPECT_FALSE(sliced->ownsVoxels());
    for (int z = 0; z < 2; ++z) {
        std::memset(sliced->getSlice(z)->pixels, 0x5a, 3 * 5 * bytes);
    }

    ImageDataHolder series;
    const int size[2] = {3, 5};
    const float spacing2[2] = {1.0f, 1.0f};
    // The extra byte is needed because the limit itself is excluded: four frames of the 3-byte
    // type take 180 bytes and pass under a limit of 181.
    series->setBufferLimitBytes(3 * 5 * 4 * bytes + 1); // four frames just fit
    isSliceInfo* slice = series->addSlice(size, 4, spacing2, type, 0, 0, cocos2d::Mat4::IDENTITY);
    ASSERT_NE(slice, nullptr);
    std::memset(slice->pixels, 0xa5, 3 * 5 * 4 * bytes);
    // The source is a record of the same data that receives the copy, so it must stay where it is
    // while the list of slices grows.
    isSliceInfo* copy = series->copySlice(*slice);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::memcmp(copy->pixels, slice->pixels, 3 * 5 * 4 * bytes), 0);
}

// Type 3 goes back to 2 bytes, so the size does not follow the order of the type numbers. A new
// pixel type needs its own pair here to be tested.
INSTANTIATE_TEST_SUITE_P(AllTypes, isImageDataPixelTypeTest,
                         ::testing::Values(std::make_pair(0, size_t(1)), std::make_pair(1, size_t(2)),
                                           std::make_pair(2, size_t(4)), std::make_pair(3, size_t(2)),
                                           std::make_pair(4, size_t(3))));
