// Building the engine's matrix from a flat array of 16 floats written row by
// row (m11, m12, ... m44), as the image and camera code keep them. Pure: any thread.
#pragma once

#include "math/Mat4.h"

namespace NSUI {

// The values in array order as the matrix's m11 ... m44 (row-major) arguments.
cocos2d::Mat4 floatArrayToMat4(const float values[16]);

} // namespace NSUI
