/*
 * Computes statistics of the pixels whose centres lie in a circle or a polygon, reads single
 * pixels and measures polygon areas. The region calls check their input, build a region object and
 * pass it to dispatch, which picks the pixel type. kernel then collects the region's column runs
 * row by row, and accumulate walks those runs twice. Pixel i has its centre at i times the
 * spacing, in millimetres, and the paths share that rule, so they agree on which pixels belong.
 * Nothing is kept between calls.
 */
#include "isRegionStatistics.h"

#include "isImageTypes.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

namespace isImageSDK {

namespace {

// Inclusive run of columns [first, last] on one row.
struct Span
{
    int32_t row;
    int32_t first;
    int32_t last;
};

bool isUsableSpacing(float spacing)
{
    // Spacing is a divisor further down, so zero, negative, infinite and NaN values are refused
    // here.
    return std::isfinite(spacing) && spacing > 0.0f;
}

// The centre of column i or row j in millimetres. Every path computes it
// this one way, so the fast and the plain polygon rule see the same numbers.
double centreOf(int32_t index, float spacing)
{
    return static_cast<double>(index) * static_cast<double>(spacing);
}

int32_t clampIndex(double value, int32_t size)
{
    // Written as a negation so that NaN lands here too and gives 0.
    if (!(value > 0.0)) {
        return 0;
    }
    // Compared as a double before the cast, because converting a value outside the int32_t range
    // is undefined.
    if (value >= static_cast<double>(size - 1)) {
        return size - 1;
    }
    return static_cast<int32_t>(value);
}

// Rows and columns whose centres may lie in [lo, hi] mm, clamped to the slice.
void indexRange(double lo, double hi, float spacing, int32_t size, int32_t& first, int32_t& last)
{
    // Rounding outwards gives candidates, not members: 2.3 to 5.1 mm at spacing 0.5 gives 4 to 11,
    // though the centre of 4 is at 2.0. A range wholly off the slice collapses to the border index
    // instead of becoming empty, so the row tests must still reject it.
    first = clampIndex(std::floor(lo / spacing), size);
    last = clampIndex(std::ceil(hi / spacing), size);
}

// The circle's columns on one row: a contiguous run, found by the exact
// per-pixel test at its ends.
class CircleRegion
{
public:
    // The grid is held by reference and must outlive the region.
    CircleRegion(const isRegionStatistics::Grid& grid, double cx, double cy, double radius)
        : _grid(grid), _cx(cx), _cy(cy), _r2(radius * radius), _radius(radius)
    {
    }
    void box(int32_t& row0, int32_t& row1) const
    {
        indexRange(_cy - _radius, _cy + _radius, _grid.spacingY, _grid.height, row0, row1);
    }
    void row(int32_t j, std::vector<Span>& spans) const
    {
        const double dy = centreOf(j, _grid.spacingY) - _cy;
        const double rest = _r2 - dy * dy;
        // The row passes above or below the circle; returning here also keeps the square root from
        // a negative argument.
        if (rest < 0.0) {
            return;
        }
        const double half = std::sqrt(rest);
        int32_t first = 0;
        int32_t last = 0;
        indexRange(_cx - half, _cx + half, _grid.spacingX, _grid.width, first, last);
        // The candidates are trimmed from both ends with the exact test. With spacing 1, cx 10,
        // radius 3 and dy 1, half is 2.83 and the candidates are 7 to 13; 7 and 13 fail because 9
        // + 1 > 9, leaving 8 to 12.
        while (first <= last && !inside(first, dy)) {
            ++first;
        }
        while (last >= first && !inside(last, dy)) {
            --last;
        }
        if (first <= last) {
            spans.push_back({j, first, last});
        }
    }

private:
    bool inside(int32_t i, double dy) const
    {
        const double dx = centreOf(i, _grid.spacingX) - _cx;
        // A centre exactly on the rim counts as inside.
        return dx * dx + dy * dy <= _r2;
    }

    const isRegionStatistics::Grid& _grid;
    double _cx;
    double _cy;
    double _r2;
    double _radius;
};

// The polygon's columns on one row from the sorted edge crossings: a column
// is inside when an odd number of crossings lie to the right of its centre,
// which is pointInPolygon's answer, crossing for crossing.
class PolygonRegion
{
public:
    PolygonRegion(const isRegionStatistics::Grid& grid, const cocos2d::Vec2* vertices, size_t count)
        : _grid(grid), _vertices(vertices), _count(count)
    {
        // Reads the first vertex unconditionally, so count must be at least 1; isFiniteOutline
        // checks that before a region is built.
        _minX = _maxX = vertices[0].x;
        _minY = _maxY = vertices[0].y;
        for (size_t i = 1; i < count; ++i) {
            _minX = std::min(_minX, static_cast<double>(vertices[i].x));
            _maxX = std::max(_maxX, static_cast<double>(vertices[i].x));
            _minY = std::min(_minY, static_cast<double>(vertices[i].y));
            _maxY = std::max(_maxY, static_cast<double>(vertices[i].y));
        }
    }
    void box(int32_t& row0, int32_t& row1) const { indexRange(_minY, _maxY, _grid.spacingY, _grid.height, row0, row1); }
    void columns(int32_t& first, int32_t& last) const
    {
        indexRange(_minX, _maxX, _grid.spacingX, _grid.width, first, last);
    }
    void row(int32_t j, std::vector<Span>& spans)
    {
        const double y = centreOf(j, _grid.spacingY);
        _crossings.clear();
        for (size_t i = 0; i < _count; ++i) {
            const cocos2d::Vec2& a = _vertices[i];
            // The previous vertex, wrapping at 0, so the closing edge from last to first is
            // included.
            const cocos2d::Vec2& b = _vertices[i == 0 ? _count - 1 : i - 1];
            const double ya = a.y;
            const double yb = b.y;
            // Each edge covers its lower end but not its upper one. A vertex at y 5 between edges
            // 0 to 5 and 5 to 10 is therefore counted once, by the second. Horizontal edges match
            // neither test, so the division below never has a zero divisor.
            if ((ya <= y && y < yb) || (yb <= y && y < ya)) {
                // Keep this expression identical to the one in pointInPolygon: a different
                // rounding could move a centre across an edge and make the two polygon rules
                // disagree.
                _crossings.push_back((static_cast<double>(b.x) - a.x) * (y - ya) / (yb - ya) + a.x);
            }
        }
        if (_crossings.empty()) {
            return;
        }
        std::sort(_crossings.begin(), _crossings.end());
        const size_t m = _crossings.size();
        // Columns with exactly k crossings at or left of their centre lie in
        // [c(k-1), c(k)); inside when m - k is odd.
        for (size_t k = 0; k <= m; ++k) {
            if ((m - k) % 2 == 0) {
                continue;
            }
            int32_t first = k > 0 ? firstAtOrRight(_crossings[k - 1]) : 0;
            int32_t last = k < m ? firstAtOrRight(_crossings[k]) - 1 : _grid.width - 1;
            // firstAtOrRight may answer up to one column before the slice or past its width, so
            // both ends are clamped before they are used as indices.
            first = std::max(first, 0);
            last = std::min(last, _grid.width - 1);
            if (first <= last) {
                spans.push_back({j, first, last});
            }
        }
    }

private:
    // The first column whose centre is at or right of x.
    int32_t firstAtOrRight(double x) const
    {
        // The division is only a first guess, since x / spacing and index * spacing round
        // differently. The loops below settle it with centreOf, the same product the point test
        // uses.
        const double guess = std::ceil(x / _grid.spacingX);
        // Far values are cut off before the cast, which could otherwise overflow. For x far to the
        // left the answer is -1: a run starting there is raised to 0, and a run ending there comes
        // out empty.
        if (guess < -1.0) {
            return -1;
        }
        if (guess > static_cast<double>(_grid.width) + 1.0) {
            return _grid.width + 1;
        }
        int32_t i = static_cast<int32_t>(guess);
        while (centreOf(i - 1, _grid.spacingX) >= x) {
            --i;
        }
        while (centreOf(i, _grid.spacingX) < x) {
            ++i;
        }
        return i;
    }

    const isRegionStatistics::Grid& _grid;
    const cocos2d::Vec2* _vertices;
    size_t _count;
    double _minX;
    double _maxX;
    double _minY;
    double _maxY;
    // Reused from row to row to save allocations; this is why row is not const here.
    std::vector<double> _crossings;
};

// Two passes over the region's runs: minimum, maximum and total, then the
// squared deviations from the mean.
template <typename Pixel>
void accumulate(const isRegionStatistics::Grid& grid, const std::vector<Span>& spans,
                isRegionStatistics::Result& out)
{
    // Pixels are read as row-major with no padding between rows, so row j starts at j * width.
    const Pixel* pixels = reinterpret_cast<const Pixel*>(grid.pixels);
    const size_t width = static_cast<size_t>(grid.width);
    double total = 0.0;
    int64_t count = 0;
    float minimum = 0.0f;
    float maximum = 0.0f;
    for (const Span& span : spans) {
        const Pixel* row = pixels + static_cast<size_t>(span.row) * width;
        for (int32_t i = span.first; i <= span.last; ++i) {
            const float v = static_cast<float>(row[i]);
            // Skips NaN and infinities in float images; for integer types the first operand is
            // false. The second pass must skip the same pixels, or the deviation would be divided
            // by a count that does not match.
            if (std::is_floating_point<Pixel>::value && !std::isfinite(v)) {
                continue;
            }
            // The first value starts both ends: no type's limits can leave
            // a region's own extremes unreported.
            if (count == 0 || v < minimum) {
                minimum = v;
            }
            if (count == 0 || v > maximum) {
                maximum = v;
            }
            total += v;
            ++count;
        }
    }
    // The result is reset first, so a region that holds no pixel reports the defaults, and the
    // call still succeeds.
    out = isRegionStatistics::Result();
    if (count == 0) {
        return;
    }
    // Values 2, 4 and 6 give total 12, mean 4 and squares 4 + 0 + 4 = 8; divided by 2, that is a
    // deviation of 2.
    const double mean = total / static_cast<double>(count);
    double squares = 0.0;
    for (const Span& span : spans) {
        const Pixel* row = pixels + static_cast<size_t>(span.row) * width;
        for (int32_t i = span.first; i <= span.last; ++i) {
            const double v = static_cast<double>(row[i]);
            if (std::is_floating_point<Pixel>::value && !std::isfinite(v)) {
                continue;
            }
            squares += (v - mean) * (v - mean);
        }
    }
    // The sample deviation divides by count - 1. A single pixel would divide by zero, so it uses 1
    // and gets a deviation of 0.
    const double divisor = count >= 2 ? static_cast<double>(count - 1) : 1.0;
    out.minimum = minimum;
    out.maximum = maximum;
    out.total = static_cast<float>(total);
    out.mean = static_cast<float>(mean);
    out.deviation = static_cast<float>(std::sqrt(squares / divisor));
    out.count = count;
}

// The kernel of one region kind over one pixel type.
template <typename Pixel, typename Region>
void kernel(const isRegionStatistics::Grid& grid, Region& region, isRegionStatistics::Result& out)
{
    // The runs are stored because accumulate needs them twice. Rows are visited in ascending
    // order, which keeps the pixel reads moving forward through memory.
    std::vector<Span> spans;
    int32_t row0 = 0;
    int32_t row1 = -1;
    region.box(row0, row1);
    for (int32_t j = row0; j <= row1; ++j) {
        region.row(j, spans);
    }
    accumulate<Pixel>(grid, spans, out);
}

template <typename Region>
bool dispatch(const isRegionStatistics::Grid& grid, Region& region, isRegionStatistics::Result& out)
{
    switch (grid.pixelType) {
    case IS_PIXEL_UINT8: kernel<uint8_t>(grid, region, out); return true;
    case IS_PIXEL_UINT16: kernel<uint16_t>(grid, region, out); return true;
    case IS_PIXEL_INT16: kernel<int16_t>(grid, region, out); return true;
    case IS_PIXEL_FLOAT32: kernel<float>(grid, region, out); return true;
    // An unknown pixel type leaves out untouched.
    default: return false;
    }
}

// Every column of the box through pointInPolygon.
class PlainPolygonRegion
{
public:
    PlainPolygonRegion(const isRegionStatistics::Grid& grid, const cocos2d::Vec2* vertices, size_t count)
        : _grid(grid), _vertices(vertices), _count(count), _bounds(grid, vertices, count)
    {
        // The bounds come from a PolygonRegion, so both polygon rules start from the same box.
        _bounds.columns(_first, _last);
    }
    void box(int32_t& row0, int32_t& row1) const { _bounds.box(row0, row1); }
    void row(int32_t j, std::vector<Span>& spans) const
    {
        const double y = centreOf(j, _grid.spacingY);
        for (int32_t i = _first; i <= _last; ++i) {
            if (isRegionStatistics::pointInPolygon(_vertices, _count, centreOf(i, _grid.spacingX), y)) {
                // One run per pixel: accumulate sees the pixels in the same order as with merged
                // runs, so the floating-point sums come out alike.
                spans.push_back({j, i, i});
            }
        }
    }

private:
    const isRegionStatistics::Grid& _grid;
    const cocos2d::Vec2* _vertices;
    size_t _count;
    PolygonRegion _bounds;
    int32_t _first = 0;
    int32_t _last = -1;
};

// Where the proper crossing of segments a-b and c-d lies, as its y; false
// when they are parallel or do not cross inside both.
bool crossingHeight(const cocos2d::Vec2& a, const cocos2d::Vec2& b, const cocos2d::Vec2& c, const cocos2d::Vec2& d,
                    double& y)
{
    const double rx = static_cast<double>(b.x) - a.x;
    const double ry = static_cast<double>(b.y) - a.y;
    const double sx = static_cast<double>(d.x) - c.x;
    const double sy = static_cast<double>(d.y) - c.y;
    const double denominator = rx * sy - ry * sx;
    // The cross product of the two directions is zero for parallel edges, including overlapping
    // ones on the same line.
    if (denominator == 0.0) {
        return false;
    }
    const double qx = static_cast<double>(c.x) - a.x;
    const double qy = static_cast<double>(c.y) - a.y;
    // t and u are the positions along a-b and c-d. For (0,0)-(4,4) and (0,4)-(4,0) the denominator
    // is -32 and both are -16 / -32 = 0.5, so y is 2.
    const double t = (qx * sy - qy * sx) / denominator;
    const double u = (qx * ry - qy * rx) / denominator;
    // Meetings at an end are left out: evenOddArea, which uses this, already lists the vertex
    // heights.
    if (t <= 0.0 || t >= 1.0 || u <= 0.0 || u >= 1.0) {
        return false;
    }
    y = a.y + t * ry;
    return true;
}

bool isFiniteOutline(const cocos2d::Vec2* vertices, size_t count)
{
    if (vertices == nullptr || count == 0) {
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        // A NaN coordinate would also break the ordering that std::sort needs for the crossings.
        if (!std::isfinite(vertices[i].x) || !std::isfinite(vertices[i].y)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool isRegionStatistics::isUsable(const Grid& grid)
{
    if (grid.pixels == nullptr || grid.width <= 0 || grid.height <= 0 || !isUsableSpacing(grid.spacingX) ||
        !isUsableSpacing(grid.spacingY)) {
        return false;
    }
    switch (grid.pixelType) {
    case IS_PIXEL_UINT8:
    case IS_PIXEL_UINT16:
    case IS_PIXEL_INT16:
    case IS_PIXEL_FLOAT32: return true;
    default: return false;
    }
}

bool isRegionStatistics::valueAt(const Grid& grid, double x, double y, float& value)
{
    if (!isUsable(grid)) {
        return false;
    }
    // Pixel c covers [(c - 0.5) s, (c + 0.5) s). Flooring, so a point before
    // the first half pixel reads nothing rather than pixel 0.
    const double column = std::floor(x / grid.spacingX + 0.5);
    const double row = std::floor(y / grid.spacingY + 0.5);
    // The negated form also refuses NaN, and the test precedes the casts. At spacing 0.5, x 0.7
    // gives floor(1.9) = column 1, while x -0.3 gives floor(-0.1) = -1 and is refused.
    if (!(column >= 0.0 && column < grid.width && row >= 0.0 && row < grid.height)) {
        return false;
    }
    // Widened before multiplying, so a large slice does not overflow 32 bits.
    const size_t at = static_cast<size_t>(row) * static_cast<size_t>(grid.width) + static_cast<size_t>(column);
    switch (grid.pixelType) {
    case IS_PIXEL_UINT8: value = static_cast<float>(grid.pixels[at]); return true;
    case IS_PIXEL_INT16: value = static_cast<float>(reinterpret_cast<const int16_t*>(grid.pixels)[at]); return true;
    case IS_PIXEL_FLOAT32: value = reinterpret_cast<const float*>(grid.pixels)[at]; return true;
    case IS_PIXEL_UINT16:
        value = static_cast<float>(reinterpret_cast<const uint16_t*>(grid.pixels)[at]);
        return true;
    default: return false;
    }
}

// Shoelace formula, with either winding giving the same result. Loops of opposite winding cancel:
// the bow tie (0,0), (4,4), (4,0), (0,4) gives 0, where evenOddArea gives 8. With no vertices the
// loop is skipped and the area is 0.
double isRegionStatistics::polygonArea(const cocos2d::Vec2* vertices, size_t count)
{
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const cocos2d::Vec2& a = vertices[i];
        const cocos2d::Vec2& b = vertices[(i + 1) % count];
        sum += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return std::fabs(sum) * 0.5;
}

double isRegionStatistics::evenOddArea(const cocos2d::Vec2* vertices, size_t count)
{
    if (count < 3) {
        return 0.0;
    }
    // Between two consecutive heights of vertices and edge crossings no two
    // edges swap sides, so each inside width is linear in y: the width at
    // the slab's middle times its height is its exact area.
    std::vector<double> heights;
    heights.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        heights.push_back(vertices[i].y);
    }
    // Each pair of edges is tested once. With many crossings the list grows quadratically, and the
    // slab loop goes through the edges again for each height, so this is costly for long outlines.
    for (size_t i = 0; i < count; ++i) {
        for (size_t k = i + 1; k < count; ++k) {
            double y = 0.0;
            if (crossingHeight(vertices[i], vertices[(i + 1) % count], vertices[k], vertices[(k + 1) % count], y)) {
                heights.push_back(y);
            }
        }
    }
    std::sort(heights.begin(), heights.end());
    heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
    double area = 0.0;
    std::vector<double> crossings;
    // For the bow tie the heights are 0, 2 and 4. At y 1 the sorted crossings are 0, 1, 3 and 4,
    // so the width is 1 + 1 = 2 and the slab adds 4; the upper slab adds another 4.
    for (size_t h = 1; h < heights.size(); ++h) {
        const double y = (heights[h - 1] + heights[h]) * 0.5;
        crossings.clear();
        for (size_t i = 0; i < count; ++i) {
            const cocos2d::Vec2& a = vertices[i];
            const cocos2d::Vec2& b = vertices[(i + 1) % count];
            const double ya = a.y;
            const double yb = b.y;
            if ((ya < y && y < yb) || (yb < y && y < ya)) {
                crossings.push_back((static_cast<double>(b.x) - a.x) * (y - ya) / (yb - ya) + a.x);
            }
        }
        std::sort(crossings.begin(), crossings.end());
        double width = 0.0;
        // Sorted crossings pair up as entry and exit, so the gap between two pairs is outside and
        // not added.
        for (size_t c = 1; c < crossings.size(); c += 2) {
            width += crossings[c] - crossings[c - 1];
        }
        area += width * (heights[h] - heights[h - 1]);
    }
    return area;
}

// Even-odd rule: each edge crossing to the right of the point flips the answer. For a square from
// 0 to 4, a point at x 0 has one crossing to its right and is inside; at x 4 it has none and is
// outside.
bool isRegionStatistics::pointInPolygon(const cocos2d::Vec2* vertices, size_t count, double x, double y)
{
    bool inside = false;
    for (size_t i = 0; i < count; ++i) {
        const cocos2d::Vec2& a = vertices[i];
        const cocos2d::Vec2& b = vertices[i == 0 ? count - 1 : i - 1];
        const double ya = a.y;
        const double yb = b.y;
        if ((ya <= y && y < yb) || (yb <= y && y < ya)) {
            const double crossing = (static_cast<double>(b.x) - a.x) * (y - ya) / (yb - ya) + a.x;
            if (crossing > x) {
                inside = !inside;
            }
        }
    }
    return inside;
}

// False leaves out untouched. With radius 0 only a pixel centred exactly on (cx, cy) can belong.
bool isRegionStatistics::circle(const Grid& grid, double cx, double cy, double radius, Result& out)
{
    if (!isUsable(grid) || !std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(radius)) {
        return false;
    }
    CircleRegion region(grid, cx, cy, radius);
    return dispatch(grid, region, out);
}

bool isRegionStatistics::polygon(const Grid& grid, const cocos2d::Vec2* vertices, size_t count, Result& out)
{
    if (!isUsable(grid) || !isFiniteOutline(vertices, count)) {
        return false;
    }
    // Works from the sorted crossings of each row, so its cost per row depends on the edges and
    // not on the pixels tested.
    PolygonRegion region(grid, vertices, count);
    return dispatch(grid, region, out);
}

bool isRegionStatistics::polygonByPoints(const Grid& grid, const cocos2d::Vec2* vertices, size_t count,
                                         Result& out)
{
    if (!isUsable(grid) || !isFiniteOutline(vertices, count)) {
        return false;
    }
    // Gives polygon's answer the slow way, testing each centre in the box against each edge, which
    // makes it a reference for the fast rule.
    PlainPolygonRegion region(grid, vertices, count);
    return dispatch(grid, region, out);
}

} // namespace isImageSDK
