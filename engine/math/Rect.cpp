/*
 * Tests and merges rectangles by the edges that the header derives from origin and size, so
 * nothing is cached between calls.
 */
#include "math/Rect.h"

#include <algorithm>
#include <cfloat>

namespace cocos2d {

void Rect::setRect(float x, float y, float width, float height)
{
    origin.set(x, y);
    size.setSize(width, height);
}

bool Rect::equals(const Rect& rect) const
{
    return origin.fuzzyEquals(rect.origin, FLT_EPSILON) && size.equals(rect.size);
}

bool Rect::containsPoint(const Vec2& point) const
{
    return point.x >= getMinX() && point.x <= getMaxX() && point.y >= getMinY() && point.y <= getMaxY();
}

bool Rect::intersectsRect(const Rect& rect) const
{
    // Negates four strict separations, one per side: x ranges 0..2 and 2..5 test 2 < 2, which is
    // false, so they meet.
    return !(getMaxX() < rect.getMinX() || rect.getMaxX() < getMinX() || getMaxY() < rect.getMinY()
             || rect.getMaxY() < getMinY());
}

Rect Rect::unionWithRect(const Rect& rect) const
{
    // Taking both edges of each rectangle handles negative sizes: x 10 with width -4 spans 6..10,
    // and joined with 0..3 gives left 0, width 10.
    const float left = std::min({getMinX(), getMaxX(), rect.getMinX(), rect.getMaxX()});
    const float right = std::max({getMinX(), getMaxX(), rect.getMinX(), rect.getMaxX()});
    const float bottom = std::min({getMinY(), getMaxY(), rect.getMinY(), rect.getMaxY()});
    const float top = std::max({getMinY(), getMaxY(), rect.getMinY(), rect.getMaxY()});
    return Rect(left, bottom, right - left, top - bottom);
}

} // namespace cocos2d
