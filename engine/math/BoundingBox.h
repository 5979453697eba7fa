// The axis-aligned rectangle that a node's content box covers once it is
// transformed (into its parent, the world or the window).
#pragma once

#include "math/Mat4.h"
#include "math/Rect.h"
#include "math/Size.h"

namespace cocos2d {

// The box (0, 0)-(size) under transform, as the smallest enclosing rectangle.
Rect boundingBoxOf(const Mat4& transform, const Size& size);

} // namespace cocos2d
