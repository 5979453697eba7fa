// isRegionStatistics: what lies under a measurement on one slice: the pixel
// value at a point, and the pixel statistics (minimum, maximum, mean, sample
// standard deviation, total, count) of a circle or polygon, with the
// polygon's area.
//
// Coordinates are slice millimetres: x along the rows, y down the columns,
// the first pixel's centre at (0, 0), so pixel (i, j) is centred at
// (i * spacingX, j * spacingY). A pixel belongs to a region when its centre
// does (circle: distance to the centre at most the radius; polygon: the
// even-odd rule of pointInPolygon), for both kinds alike; only pixels of the
// slice take part, and non-finite float pixels are left out.
//
// Stateless; any thread (the image actor calls it on the main loop).
#pragma once

#include "math/Vec2.h"

#include <cstddef>
#include <cstdint>

namespace isImageSDK {

class isRegionStatistics
{
public:
    // One frame of a slice's pixels.
    struct Grid
    {
        const unsigned char* pixels = nullptr; // width x height samples of pixelType
        int32_t pixelType = 0;                 // isImageTypes.h codes
        int32_t width = 0;
        int32_t height = 0;
        float spacingX = 1.0f; // mm between columns
        float spacingY = 1.0f; // mm between rows
    };

    // Zeros for a region of no pixels.
    struct Result
    {
        float minimum = 0.0f;
        float maximum = 0.0f;
        float mean = 0.0f;
        float deviation = 0.0f; // sample deviation; divided by 1 for one pixel
        float total = 0.0f;
        int64_t count = 0;
    };

    // Pixels, a supported type (8-bit, both 16-bit, float) and spacings that
    // are positive and finite.
    static bool isUsable(const Grid& grid);
    // The value of the pixel nearest to (x, y): false outside the slice or
    // for an unusable grid.
    static bool valueAt(const Grid& grid, double x, double y, float& value);

    // The shoelace area (half the absolute cross sum); lobes of a
    // self-intersecting outline cancel.
    static double polygonArea(const cocos2d::Vec2* vertices, size_t count);
    // The area of the even-odd region (the pixels the polygon statistics
    // count); equals polygonArea for a simple polygon.
    static double evenOddArea(const cocos2d::Vec2* vertices, size_t count);
    // Even-odd crossing test: each edge whose half-open y range holds y and
    // crosses to the right of x flips the answer.
    static bool pointInPolygon(const cocos2d::Vec2* vertices, size_t count, double x, double y);

    // Statistics of the pixels whose centres lie within radius of (cx, cy).
    // False for an unusable grid.
    static bool circle(const Grid& grid, double cx, double cy, double radius, Result& out);
    static bool polygon(const Grid& grid, const cocos2d::Vec2* vertices, size_t count, Result& out);
    // As polygon, by the plain rule: every pixel of the clamped bounding box
    // through pointInPolygon (the reference the fast path is measured and
    // checked against).
    static bool polygonByPoints(const Grid& grid, const cocos2d::Vec2* vertices, size_t count, Result& out);
};

} // namespace isImageSDK
