/*
 * Hands the floats over one by one, because Mat4 stores columns and a plain memory copy would
 * transpose them.
 */
#include "MatrixUtil.h"

namespace NSUI {

cocos2d::Mat4 floatArrayToMat4(const float values[16])
{
    return cocos2d::Mat4(values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7],
                         values[8], values[9], values[10], values[11], values[12], values[13], values[14],
                         values[15]);
}

} // namespace NSUI
