#include "vrSamplers.h"

#include "vrSampling.h"
#include "vrVoxelDispatch.h"

#include <type_traits>

namespace isImageSDK {

int16_t sampleNearest(float x, float y, float z, const vrSampleVolume& volume)
{
    int16_t value = 0;
    withVoxelType(volume.pixelType, [&](auto tag) {
        using Voxel = std::remove_const_t<std::remove_pointer_t<decltype(tag)>>;
        value = sampling::nearest<Voxel, true>(x, y, z, volume);
    });
    return value;
}

int16_t sampleTrilinear(float x, float y, float z, const vrSampleVolume& volume)
{
    int16_t value = 0;
    withVoxelType(volume.pixelType, [&](auto tag) {
        using Voxel = std::remove_const_t<std::remove_pointer_t<decltype(tag)>>;
        value = sampling::trilinear<Voxel, true>(x, y, z, volume);
    });
    return value;
}

float sampleTrilinearFloat(float x, float y, float z, const vrSampleVolume& volume)
{
    float value = 0.0f;
    withVoxelType(volume.pixelType, [&](auto tag) {
        using Voxel = std::remove_const_t<std::remove_pointer_t<decltype(tag)>>;
        value = sampling::trilinearFloat<Voxel, true>(x, y, z, volume);
    });
    return value;
}

vrTransferEntry sampleClassified(float x, float y, float z, const vrSampleVolume& volume,
                                 const vrTransferEntry* table)
{
    vrTransferEntry value{0.0f, 0.0f, 0.0f, 0.0f};
    withVoxelType(volume.pixelType, [&](auto tag) {
        using Voxel = std::remove_const_t<std::remove_pointer_t<decltype(tag)>>;
        value = sampling::classified<Voxel, true>(x, y, z, volume, table);
    });
    return value;
}

} // namespace isImageSDK
