// Calls a generic function with a null pointer of the voxel type of a pixel
// type code, so that one template serves every type the caster renders.
// Types it cannot render (RGB, unknown codes) call nothing and return false.
//
// Any thread.
#pragma once

#include "isImageTypes.h"

#include <cstdint>

namespace isImageSDK {

template <typename Function>
bool withVoxelType(int32_t pixelType, Function&& function)
{
    switch (pixelType) {
    case IS_PIXEL_INT16: function(static_cast<const int16_t*>(nullptr)); return true;
    case IS_PIXEL_UINT16: function(static_cast<const uint16_t*>(nullptr)); return true;
    case IS_PIXEL_UINT8: function(static_cast<const uint8_t*>(nullptr)); return true;
    case IS_PIXEL_FLOAT32: function(static_cast<const float*>(nullptr)); return true;
    default: return false;
    }
}

} // namespace isImageSDK
