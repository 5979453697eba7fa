// Rect: an axis-aligned rectangle, origin at its bottom-left corner (y up,
// as node space is), used for touch areas, viewer areas and texture regions.
//
// A plain value type; any thread may use its own copies.
#pragma once

#include "math/Size.h"
#include "math/Vec2.h"

namespace cocos2d {

class Rect
{
public:
    Vec2 origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(float x, float y, float width, float height) : origin(x, y), size(width, height) {}
    constexpr Rect(const Vec2& pos, const Size& dimension) : origin(pos), size(dimension) {}

    void setRect(float x, float y, float width, float height);

    float getMinX() const { return origin.x; }
    float getMidX() const { return origin.x + size.width * 0.5f; }
    float getMaxX() const { return origin.x + size.width; }
    float getMinY() const { return origin.y; }
    float getMidY() const { return origin.y + size.height * 0.5f; }
    float getMaxY() const { return origin.y + size.height; }

    // Equal within float rounding of the same computation.
    bool equals(const Rect& rect) const;
    // Inclusive on all four edges: a touch on the border line is inside.
    bool containsPoint(const Vec2& point) const;
    // Rectangles that only share an edge or a corner intersect.
    bool intersectsRect(const Rect& rect) const;
    // The smallest rectangle holding both; a negative width or height is read
    // as extending left or down from the origin.
    Rect unionWithRect(const Rect& rect) const;

    bool operator==(const Rect& r) const { return origin == r.origin && size == r.size; }
    bool operator!=(const Rect& r) const { return !(*this == r); }

    static const Rect ZERO;
};

inline constexpr Rect Rect::ZERO(0.0f, 0.0f, 0.0f, 0.0f);

} // namespace cocos2d
