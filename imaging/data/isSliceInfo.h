// isSliceInfo: the record of one 2D slice of an image: its pixels, size,
// spacing, placement in the patient's space and the display and PET metadata
// of the file it came from.
//
// Owner: the isImageData that holds it in its slice list; the record never
// frees `pixels` (the image data does: they come from its own allocation,
// or point into its voxel buffer).
// Threads: built on its producer's thread; afterwards the main loop reads it
// and the background pixel loader fills `pixels` of a slice not yet loaded,
// then raises `pixelsLoaded`. Readers on other threads look at `pixels` only
// after reading `pixelsLoaded` true; from then on the pixels never change
// while the record lives, so a loaded slice is read without any lock.
//
// Coordinates: the slice's millimetre plane has x = column x spacingX to the
// right and y = row x spacingY downwards (row 0 is the first row stored).
// sliceToWorld maps that plane into patient space: its first column is the
// row direction, its second the column direction, its third the normal and
// its translation the position of the first pixel.
#pragma once

#include "isImageTypes.h"

#include "math/Mat4.h"
#include "math/Vec3.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace isImageSDK {

class isSliceInfo
{
public:
    isSliceInfo() = default;
    ~isSliceInfo() = default;
    // A record is never copied whole (two records would share `pixels`):
    // copyFrom takes the metadata, isImageData::copySlice the pixels.
    isSliceInfo(const isSliceInfo&) = delete;
    isSliceInfo& operator=(const isSliceInfo&) = delete;

    // Copies the metadata of the file (path, patient name, modality, window,
    // codes, rescale, PET fields, scan options). Leaves the pixels, sizes,
    // spacings, frame count, pixel type, matrix and the has-spacing,
    // has-position and pixels-loaded flags as they are.
    void copyFrom(const isSliceInfo& src);

    // The translation of sliceToWorld: where the first pixel lies.
    cocos2d::Vec3 getPosition() const;
    // The third column of sliceToWorld.
    cocos2d::Vec3 getNormal() const;
    // The pixels when they are complete, else null (a slice the background
    // loader has not filled yet reads as zeros).
    const unsigned char* getLoadedPixels() const
    {
        return pixelsLoaded.load(std::memory_order_acquire) ? pixels : nullptr;
    }
    // The first `bytes` bytes of the pixels into out when they are complete,
    // else zeros there; whether they were complete.
    bool copyLoadedPixels(unsigned char* out, size_t bytes) const;
    // width x height x frameCount, a negative size counting as 0.
    uint64_t getValueCount() const;
    // getValueCount() samples of pixelType: the size of `pixels`.
    uint64_t getByteCount() const;

    unsigned char* pixels = nullptr; // width x height x frameCount samples of pixelType
    int32_t width = 0;
    int32_t height = 0;
    float spacingX = 1.0f; // mm between columns
    float spacingY = 1.0f; // mm between rows
    bool hasPixelSpacing = true;
    int16_t frameCount = 1;
    int32_t pixelType = IS_PIXEL_UINT8;
    int32_t patientPosture = IS_POSTURE_SUPINE;
    int32_t patientDirection = IS_DIRECTION_HEAD_FIRST;
    cocos2d::Mat4 sliceToWorld;
    bool hasPosition = true;
    std::string filePath;
    std::string patientName;
    int32_t modality = IS_MODALITY_OTHER;
    float rescaleIntercept = 0.0f;
    float rescaleSlope = 1.0f;
    float windowWidth = 255.0f;
    float windowCenter = 128.0f;
    // Pixel representation (0 unsigned, 1 signed), plus 2 for MONOCHROME1.
    int32_t greyCode = 1;
    // Raised (release) after the pixels are complete; read it (acquire)
    // before reading pixels that another thread may still be filling.
    std::atomic<bool> pixelsLoaded{true};
    isDateTime acquisitionTime;
    isDateTime injectionTime;
    bool hasPetTiming = false;
    float halfLife = 0.0f;         // seconds
    int32_t decayCorrection = 0;   // "ADMIN" 1, "START" 2, "NONE" 3, other 4
    float decayFactor = 0.0f;
    int16_t patientSex = 3;        // "M" 1, "F" 2, other 3
    int32_t petUnits = 3;          // "BQML" 1, "CNTS" 2, other 3
    float totalDose = -1.0f;       // Bq
    float patientWeight = -1.0f;   // kg
    float patientSize = -1.0f;     // m
    float suvScaleFactor = 0.0f;
    std::string scanOptions;       // at most 9 characters
    // Carried unchanged between the series cache and the record.
    int32_t reserved = 0;
    uint16_t triggerValue = 0;     // (0018,1060), PET only
};

} // namespace isImageSDK
