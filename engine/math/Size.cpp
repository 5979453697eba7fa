/*
 * Compares two sizes, width and height each within an absolute tolerance of FLT_EPSILON.
 */
#include "math/Size.h"

#include <cfloat>
#include <cmath>

namespace cocos2d {

bool Size::equals(const Size& target) const
{
    return std::fabs(width - target.width) <= FLT_EPSILON && std::fabs(height - target.height) <= FLT_EPSILON;
}

} // namespace cocos2d
