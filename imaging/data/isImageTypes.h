// The codes that image data, slice records, the readers, the series cache and
// the renderers share, and the date-time record of a slice. Plain values: any
// thread.
//
// The codes are unscoped enums with a fixed 32-bit type on purpose: they are
// stored as int32 in slice records and cache files and compared with values
// read from disk, so they must convert to and from int32 without casts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace isImageSDK {

// Pixels are stored row by row (x fastest), frames one after another.
enum isPixelType : int32_t {
    IS_PIXEL_UINT8 = 0,
    IS_PIXEL_INT16 = 1,
    IS_PIXEL_FLOAT32 = 2,
    IS_PIXEL_UINT16 = 3,
    IS_PIXEL_RGB24 = 4,
};

// From Patient Position (0018,5100): the body's posture on the table...
enum isPatientPosture : int32_t {
    IS_POSTURE_SUPINE = 0,
    IS_POSTURE_PRONE = 1,
    IS_POSTURE_DECUBITUS_RIGHT = 2,
    IS_POSTURE_DECUBITUS_LEFT = 3,
};

// ...and whether the head or the feet entered the scanner first.
enum isPatientDirection : int32_t {
    IS_DIRECTION_HEAD_FIRST = 0,
    IS_DIRECTION_FEET_FIRST = 1,
    IS_DIRECTION_UNKNOWN = 2,
};

// From Modality (0008,0060); DR and DX share a code.
enum isModality : int32_t {
    IS_MODALITY_CT = 0,
    IS_MODALITY_PT = 1,
    IS_MODALITY_US = 2,
    IS_MODALITY_MR = 3,
    IS_MODALITY_DR = 4,
    IS_MODALITY_NM = 5,
    IS_MODALITY_XA = 6,
    IS_MODALITY_OTHER = 7,
};

// Bytes of one sample of a pixel type; 0 for a code outside 0-4, which no
// buffer is ever made for.
constexpr size_t bytesPerSample(int32_t pixelType)
{
    switch (pixelType) {
    case IS_PIXEL_UINT8: return 1;
    case IS_PIXEL_INT16: return 2;
    case IS_PIXEL_FLOAT32: return 4;
    case IS_PIXEL_UINT16: return 2;
    case IS_PIXEL_RGB24: return 3;
    default: return 0;
    }
}

constexpr bool isValidPixelType(int32_t pixelType)
{
    return bytesPerSample(pixelType) != 0;
}

struct isDateTime
{
    int32_t year = 1900;
    int32_t month = 1;
    int32_t day = 1;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
};

inline void copyDateTime(isDateTime& dst, const isDateTime& src)
{
    dst = src;
}

} // namespace isImageSDK
