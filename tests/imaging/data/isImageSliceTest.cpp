/*
 * Checks that an isImageSlice outputs an independent copy of its input's first record, and pins
 * down when that copy is refreshed. The tests share one path: build a series, connect it with
 * setInputData, fetch the output object, call update on it, then read record 0. Tests that change
 * the input afterwards mark the series as modified and call update again on the same output
 * object. Those later passes separate new pixel data, which refreshes frame 0, from a lost record
 * list, which empties the output.
 */
#include "isImageSlice.h"

#include "SyntheticVolume.h"
#include "isImageData.h"
#include "isSliceInfo.h"

#include <gtest/gtest.h>

#include <cstring>

using isImageSDK::isImageData;
using isImageSDK::isImageSlice;
using isImageSDK::isSliceInfo;
using synthetic::Owned;

namespace {

constexpr int kWidth = 3;
constexpr int kHeight = 2;
constexpr int kFrames = 3;
// Samples in one frame, 3 * 2 = 6. Frames lie one after another in the buffer, so frame f starts
// at sample f * 6 and the whole cine has 18 samples, or 36 bytes at 16 bits each.
constexpr int kFrameSamples = kWidth * kHeight;

// A series whose first record is a 3-frame 3 x 2 unsigned 16-bit image with
// a value different at every sample, and a second record that must not leak
// into the copy.
Owned<isImageData> makeCine()
{
    Owned<isImageData> series(isImageData::create());
    const int size[2] = {kWidth, kHeight};
    const float spacing[2] = {0.3f, 0.4f};
    cocos2d::Mat4 where;
    cocos2d::Mat4::createTranslation(1.0f, 2.0f, 3.0f, &where);
    isSliceInfo* cine = series->addSlice(size, kFrames, spacing, isImageSDK::IS_PIXEL_UINT16, 1, 1, where);
    // Values run from 1000 to 1017, so a sample that lands in the wrong frame or position shows up
    // as a wrong number.
    for (int i = 0; i < kFrames * kFrameSamples; ++i) {
        reinterpret_cast<unsigned short*>(cine->pixels)[i] = static_cast<unsigned short>(1000 + i);
    }
    cine->filePath = "cine.dcm";
    cine->modality = isImageSDK::IS_MODALITY_US;
    cine->windowWidth = 1200.0f;
    cine->windowCenter = 600.0f;
    cine->greyCode = 2;
    // Differs from the first record in frame count, posture, direction and transform. Its samples
    // are all 65535, outside the 1000 to 1017 range, so a mix-up of the two records cannot pass
    // unnoticed.
    isSliceInfo* other = series->addSlice(size, 1, spacing, isImageSDK::IS_PIXEL_UINT16, 0, 0, cocos2d::Mat4::IDENTITY);
    std::memset(other->pixels, 0xff, kFrameSamples * 2);
    return series;
}

const unsigned short* samples(const isSliceInfo* record)
{
    return reinterpret_cast<const unsigned short*>(record->pixels);
}

TEST(ImageSlice, CopiesTheFirstRecordWithAllFramesAndItsMetadata)
{
    auto series = makeCine();
    Owned<isImageSlice> slice(isImageSlice::create());
    slice->setInputData(series.get());
    isImageData* out = slice->getOutputData();
    out->update();
    ASSERT_TRUE(out->isValid());
    int dims[3];
    out->getDimensions(dims);
    // Depth stays 1 although the input has two records and the copied one has three frames: frames
    // do not count as slices.
    EXPECT_EQ(dims[2], 1);
    const isSliceInfo* copy = out->getSlice(0);
    ASSERT_NE(copy, nullptr);
    const isSliceInfo* source = series->peekSlice(0);
    // Separate buffers are required here, since the byte comparison at the end would pass
    // trivially if both records shared one.
    EXPECT_NE(copy->pixels, source->pixels);
    EXPECT_EQ(copy->width, kWidth);
    EXPECT_EQ(copy->height, kHeight);
    EXPECT_EQ(copy->frameCount, kFrames);
    EXPECT_FLOAT_EQ(copy->spacingX, 0.3f);
    EXPECT_FLOAT_EQ(copy->spacingY, 0.4f);
    EXPECT_EQ(copy->patientPosture, 1);
    EXPECT_EQ(copy->patientDirection, 1);
    EXPECT_EQ(copy->sliceToWorld, source->sliceToWorld);
    EXPECT_EQ(copy->filePath, "cine.dcm");
    EXPECT_EQ(copy->modality, isImageSDK::IS_MODALITY_US);
    EXPECT_FLOAT_EQ(copy->windowWidth, 1200.0f);
    EXPECT_EQ(copy->greyCode, 2);
    EXPECT_EQ(std::memcmp(copy->pixels, source->pixels, kFrames * kFrameSamples * 2), 0);
}

TEST(ImageSlice, ALaterDataPassRefreshesFrameZeroOnly)
{
    auto series = makeCine();
    Owned<isImageSlice> slice(isImageSlice::create());
    slice->setInputData(series.get());
    isImageData* out = slice->getOutputData();
    out->update();

    auto* source = reinterpret_cast<unsigned short*>(series->peekSlice(0)->pixels);
    source[0] = 7;                  // frame 0
    source[kFrameSamples + 1] = 8;  // frame 1
    // The writes above go straight through the raw pointer, so the change is announced explicitly
    // before the next update.
    series->setDataModified(true);
    out->update();
    const isSliceInfo* copy = out->getSlice(0);
    EXPECT_EQ(samples(copy)[0], 7);
    // Sample 7 is in frame 1. The source now holds 8 there, but the copy keeps 1007 from the first
    // pass.
    EXPECT_EQ(samples(copy)[kFrameSamples + 1], 1000 + kFrameSamples + 1);
}

TEST(ImageSlice, PixelsThatArriveLaterReachTheCopy)
{
    auto series = makeCine();
    isSliceInfo* source = series->peekSlice(0);
    // Not read yet: the reader has a buffer but no pixels in it.
    std::memset(source->pixels, 0, kFrames * kFrameSamples * 2);
    source->pixelsLoaded = false;
    Owned<isImageSlice> slice(isImageSlice::create());
    slice->setInputData(series.get());
    isImageData* out = slice->getOutputData();
    out->update();
    const isSliceInfo* copy = out->getSlice(0);
    EXPECT_FALSE(copy->pixelsLoaded);
    // Sample 4 lies in frame 0 (samples 0 to 5), the part that a later data pass refreshes.
    EXPECT_EQ(samples(copy)[4], 0);

    reinterpret_cast<unsigned short*>(source->pixels)[4] = 4321;
    source->pixelsLoaded = true;
    series->setDataModified(true);
    out->update();
    // Fetched again after the update, so the checks do not depend on the earlier record pointer
    // still being current.
    copy = out->getSlice(0);
    EXPECT_EQ(samples(copy)[4], 4321);
    EXPECT_TRUE(copy->pixelsLoaded);
}

TEST(ImageSlice, ARecordWithoutPixelsGivesAZeroFilledCopy)
{
    auto series = makeCine();
    isSliceInfo* source = series->peekSlice(0);
    unsigned char* held = source->pixels;
    source->pixels = nullptr;
    {
        // The inner scope destroys the slice while the source pointer is still null, before the
        // buffer is handed back to the series.
        Owned<isImageSlice> slice(isImageSlice::create());
        slice->setInputData(series.get());
        isImageData* out = slice->getOutputData();
        out->update();
        const isSliceInfo* copy = out->getSlice(0);
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(copy->pixels, nullptr);
        // Covers all 18 samples, so the zero-filled buffer must have room for every frame, not
        // just the first.
        for (int i = 0; i < kFrames * kFrameSamples; ++i) {
            EXPECT_EQ(samples(copy)[i], 0);
        }
    }
    source->pixels = held; // the series frees its own buffer
}

TEST(ImageSlice, NoInputOrAnEmptyInputGivesAnEmptyInvalidOutput)
{
    Owned<isImageSlice> slice(isImageSlice::create());
    isImageData* out = slice->getOutputData();
    out->update();
    EXPECT_FALSE(out->isValid());
    EXPECT_EQ(out->getSlice(0), nullptr);

    Owned<isImageData> empty(isImageData::create());
    slice->setInputData(empty.get());
    out->update();
    EXPECT_FALSE(out->isValid());
    EXPECT_EQ(out->getSlice(0), nullptr);

    // An input that loses its records empties the copy on the next pull.
    auto series = makeCine();
    slice->setInputData(series.get());
    out->update();
    // Proves the output was filled first, so the final invalid state comes from the input losing
    // its records.
    ASSERT_TRUE(out->isValid());
    series->clearSlices();
    series->reset();
    // The record list itself changed here, hence setModified instead of the setDataModified used
    // after pixel edits.
    series->setModified();
    out->update();
    EXPECT_FALSE(out->isValid());
}

} // namespace
