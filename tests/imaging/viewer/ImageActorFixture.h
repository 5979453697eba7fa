// Shared by the image actor tests: image data built in memory (series of
// slices placed as the DICOM reader places them, volumes whose voxels say
// where they lie), an observer that keeps what the centre delivers in a
// scope, and delivery of queued notifications.
#pragma once

#include "isDcmFileInfo.h"
#include "isImageData.h"
#include "isImageTypes.h"
#include "isSliceInfo.h"

#include "HeadlessDirector.h"
#include "NotificationDelivery.h"
#include "NotificationRecorder.h"

#include "NSNotificationCenter.h"
#include "NSNotificationData.h"

#include "base/Ref.h"
#include "math/Mat4.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace imageactor {

struct Releaser
{
    void operator()(cocos2d::Ref* object) const
    {
        if (object != nullptr) {
            object->release();
        }
    }
};

template <typename T>
using Owned = std::unique_ptr<T, Releaser>;

// Where the reader puts a slice: DICOM row and column cosines and Image
// Position (patient mm) through the posture and direction codes.
inline cocos2d::Mat4 placed(const cocos2d::Vec3& row, const cocos2d::Vec3& column, const cocos2d::Vec3& position,
                            int posture = isImageSDK::IS_POSTURE_SUPINE,
                            int direction = isImageSDK::IS_DIRECTION_HEAD_FIRST)
{
    const double r[3] = {row.x, row.y, row.z};
    const double c[3] = {column.x, column.y, column.z};
    const double p[3] = {position.x, position.y, position.z};
    return isImageSDK::isDcmFileInfo::makeSliceToWorld(r, c, p, posture, direction);
}

// An axial DICOM slice (rows along the patient's left, columns posterior) at
// height z in patient mm.
inline cocos2d::Mat4 axialAt(float z, int posture = isImageSDK::IS_POSTURE_SUPINE,
                             int direction = isImageSDK::IS_DIRECTION_HEAD_FIRST)
{
    return placed(cocos2d::Vec3(1, 0, 0), cocos2d::Vec3(0, 1, 0), cocos2d::Vec3(0, 0, z), posture, direction);
}

struct SliceSpec
{
    int width = 4;
    int height = 3;
    float spacing[2] = {1.0f, 1.0f};
    int pixelType = isImageSDK::IS_PIXEL_INT16;
    cocos2d::Mat4 where;
    int posture = isImageSDK::IS_POSTURE_SUPINE;
    int direction = isImageSDK::IS_DIRECTION_HEAD_FIRST;
    int modality = isImageSDK::IS_MODALITY_CT;
    float windowWidth = 400.0f;
    float windowCenter = 40.0f;
    std::string filePath = "/series/one.dcm";
    // The stored value of pixel (column x, row y).
    std::function<double(int x, int y)> value = [](int x, int y) { return 100 * y + x; };
};

// Appends one slice of spec to data (a series then); its pixels filled.
inline isImageSDK::isSliceInfo* addSlice(isImageSDK::isImageData* data, const SliceSpec& spec)
{
    const int size[2] = {spec.width, spec.height};
    isImageSDK::isSliceInfo* slice =
        data->addSlice(size, 1, spec.spacing, spec.pixelType, spec.posture, spec.direction, spec.where);
    if (slice == nullptr) {
        return nullptr;
    }
    slice->modality = spec.modality;
    slice->windowWidth = spec.windowWidth;
    slice->windowCenter = spec.windowCenter;
    slice->filePath = spec.filePath;
    for (int y = 0; y < spec.height; ++y) {
        for (int x = 0; x < spec.width; ++x) {
            const size_t i = static_cast<size_t>(y) * spec.width + x;
            const double v = spec.value(x, y);
            switch (spec.pixelType) {
            case isImageSDK::IS_PIXEL_UINT8: slice->pixels[i] = static_cast<unsigned char>(v); break;
            case isImageSDK::IS_PIXEL_INT16:
                reinterpret_cast<int16_t*>(slice->pixels)[i] = static_cast<int16_t>(v);
                break;
            case isImageSDK::IS_PIXEL_UINT16:
                reinterpret_cast<uint16_t*>(slice->pixels)[i] = static_cast<uint16_t>(v);
                break;
            case isImageSDK::IS_PIXEL_FLOAT32:
                reinterpret_cast<float*>(slice->pixels)[i] = static_cast<float>(v);
                break;
            default: break;
            }
        }
    }
    return slice;
}

inline Owned<isImageSDK::isImageData> makeSeries(const std::vector<SliceSpec>& specs)
{
    Owned<isImageSDK::isImageData> data(isImageSDK::isImageData::create());
    data->setDataKey("1,2,series");
    for (const SliceSpec& spec : specs) {
        addSlice(data.get(), spec);
    }
    return data;
}

// A signed 16-bit volume whose voxel (x, y, z) holds 1000 z + 10 y + x,
// lying axially from the origin (the reader's placement of head first
// supine), with every slice record's metadata set for CT.
inline Owned<isImageSDK::isImageData> makeVolume(const int dims[3], const float spacing[3])
{
    Owned<isImageSDK::isImageData> data(isImageSDK::isImageData::create());
    data->setDataKey("1,2,volume");
    const cocos2d::Mat4 where = axialAt(0.0f);
    if (!data->allocateVolume(dims, spacing, isImageSDK::IS_PIXEL_INT16, 0, 0, where)) {
        return nullptr;
    }
    for (int z = 0; z < dims[2]; ++z) {
        isImageSDK::isSliceInfo* slice = data->peekSlice(z);
        slice->modality = isImageSDK::IS_MODALITY_CT;
        slice->windowWidth = 400.0f;
        slice->windowCenter = 40.0f;
        slice->filePath = "/volume/" + std::to_string(z) + ".dcm";
        auto* pixels = reinterpret_cast<int16_t*>(slice->pixels);
        for (int y = 0; y < dims[1]; ++y) {
            for (int x = 0; x < dims[0]; ++x) {
                pixels[y * dims[0] + x] = static_cast<int16_t>(1000 * z + 10 * y + x);
            }
        }
    }
    return data;
}

using Recorder = testing_support::NotificationRecorder;

using testing_support::deliver;
// Frames for the frame queue's records (one a frame) after the centre's delay.
constexpr int kQueueFrames = 12;

} // namespace imageactor
