// Size: a width and height (content sizes, window size, cell sizes), in the
// units of whoever holds it (points for nodes, pixels for the window).
//
// A plain value type; any thread may use its own copies.
#pragma once

#include "math/Vec2.h"

namespace cocos2d {

class Size
{
public:
    float width = 0.0f;
    float height = 0.0f;

    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}
    constexpr explicit Size(const Vec2& v) : width(v.x), height(v.y) {}

    operator Vec2() const { return Vec2(width, height); }

    void setSize(float w, float h) { width = w; height = h; }
    // Equal within float rounding of the same computation.
    bool equals(const Size& target) const;

    Size operator+(const Size& s) const { return Size(width + s.width, height + s.height); }
    Size operator-(const Size& s) const { return Size(width - s.width, height - s.height); }
    Size operator*(float a) const { return Size(width * a, height * a); }
    Size operator/(float a) const { return Size(width / a, height / a); }
    bool operator==(const Size& s) const { return width == s.width && height == s.height; }
    bool operator!=(const Size& s) const { return !(*this == s); }

    static const Size ZERO;
};

inline constexpr Size Size::ZERO(0.0f, 0.0f);

} // namespace cocos2d
