// One statistics request of a measurement, as a dragged handle asks once per
// frame (16 ms at 60 frames a second): a 200-vertex polygon covering a
// 512 x 512 and a 1024 x 1024 slice, and a circle of 150 mm radius on a
// 0.3 mm grid. Each runs beside its plain rule (every pixel of the bounding
// box through the inside test), and both are checked to count the same
// pixels with the same total before timing.
#include "isRegionStatistics.h"

#include "isImageTypes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using isImageSDK::isRegionStatistics;

namespace {

// Holds the pixels together with a grid that points into them. Moving a Slice keeps the vector's
// buffer and so the pointer, but a copy's grid would still point at the buffer of the Slice it was
// copied from.
struct Slice
{
    std::vector<int16_t> pixels;
    isRegionStatistics::Grid grid;
};

Slice makeSlice(int size, float spacing)
{
    Slice slice;
    slice.pixels.resize(static_cast<size_t>(size) * size);
    for (size_t i = 0; i < slice.pixels.size(); ++i) {
        // The multiply scatters neighbouring indices, and the same index gives the same value on
        // every run. The remainder is 0 to 3000, so pixels lie in -1000 to 2000. The subtraction
        // is unsigned and wraps below 1000, and the narrowing cast brings the negative value back:
        // index 0 gives -1000, index 1 gives 244 - 1000 = -756.
        slice.pixels[i] = static_cast<int16_t>((i * 2654435761u) % 3001 - 1000);
    }
    slice.grid.pixels = reinterpret_cast<const unsigned char*>(slice.pixels.data());
    slice.grid.pixelType = isImageSDK::IS_PIXEL_INT16;
    slice.grid.width = size;
    slice.grid.height = size;
    slice.grid.spacingX = spacing;
    slice.grid.spacingY = spacing;
    return slice;
}

// A wavy ring of 200 vertices filling most of the slice.
std::vector<cocos2d::Vec2> outline(const Slice& slice)
{
    const float half = slice.grid.width * slice.grid.spacingX * 0.5f;
    std::vector<cocos2d::Vec2> vertices;
    for (int k = 0; k < 200; ++k) {
        const double a = 2.0 * M_PI * k / 200.0;
        // The radius swings between 0.75 and 0.95 of half the width, in seven waves. For 512
        // pixels at spacing 1, half is 256 and the radius runs from 192 to 243.2, so the ring
        // stays inside the slice. It is concave between the waves, so one pixel row can cross the
        // outline more than twice.
        const double r = half * (0.85 + 0.1 * std::sin(7.0 * a));
        vertices.emplace_back(static_cast<float>(half + r * std::cos(a)), static_cast<float>(half + r * std::sin(a)));
    }
    return vertices;
}

// Ends the whole program on a mismatch, so no timing is reported for rules that select different
// pixels. Mean and deviation are not compared. Exact equality suits the totals because the pixels
// are integers, whose sum in a double does not depend on the order of adding.
void same(const isRegionStatistics::Result& a, const isRegionStatistics::Result& b, const char* what)
{
    if (a.count != b.count || a.total != b.total || a.minimum != b.minimum || a.maximum != b.maximum) {
        std::fprintf(stderr, "%s: the two rules disagree (%lld vs %lld pixels)\n", what,
                     static_cast<long long>(a.count), static_cast<long long>(b.count));
        std::abort();
    }
}

// The plain circle rule: every box pixel through the distance test.
isRegionStatistics::Result plainCircle(const isRegionStatistics::Grid& grid, double cx, double cy, double r)
{
    const auto* pixels = reinterpret_cast<const int16_t*>(grid.pixels);
    std::vector<float> values;
    double total = 0.0;
    isRegionStatistics::Result out;
    // The bounding box is rounded outwards and clamped to the grid, and the distance test below
    // makes the decision. For centre 150, radius 150 and spacing 0.3 the columns come out as 0 to
    // 1000, and the clamp makes the last one 999.
    const int i0 = std::max(0, static_cast<int>(std::floor((cx - r) / grid.spacingX)));
    const int i1 = std::min(grid.width - 1, static_cast<int>(std::ceil((cx + r) / grid.spacingX)));
    const int j0 = std::max(0, static_cast<int>(std::floor((cy - r) / grid.spacingY)));
    const int j1 = std::min(grid.height - 1, static_cast<int>(std::ceil((cy + r) / grid.spacingY)));
    for (int j = j0; j <= j1; ++j) {
        for (int i = i0; i <= i1; ++i) {
            const double dx = static_cast<double>(i) * grid.spacingX - cx;
            const double dy = static_cast<double>(j) * grid.spacingY - cy;
            // Pixel (i, j) is tested at the point (i * spacingX, j * spacingY), without a
            // half-pixel offset, and a point exactly on the circle counts as inside.
            if (dx * dx + dy * dy <= r * r) {
                const float v = pixels[static_cast<size_t>(j) * grid.width + i];
                // An empty list marks the first pixel inside, which seeds both extremes; the
                // push_back therefore has to come after these two lines.
                out.minimum = values.empty() ? v : std::min(out.minimum, v);
                out.maximum = values.empty() ? v : std::max(out.maximum, v);
                values.push_back(v);
                total += v;
            }
        }
    }
    out.count = static_cast<int64_t>(values.size());
    out.total = static_cast<float>(total);
    // With no pixel inside, the mean and the deviation keep the values a new Result has.
    if (!values.empty()) {
        const double mean = total / values.size();
        double squares = 0.0;
        for (float v : values) {
            squares += (v - mean) * (v - mean);
        }
        out.mean = static_cast<float>(mean);
        // Sample deviation, dividing by n - 1. The lower bound of 1 keeps a single pixel from
        // dividing by zero and gives it a deviation of 0.
        out.deviation = static_cast<float>(std::sqrt(squares / std::max<size_t>(1, values.size() - 1)));
    }
    return out;
}

void BM_Polygon(benchmark::State& state, bool plain)
{
    const Slice slice = makeSlice(static_cast<int>(state.range(0)), 1.0f);
    const std::vector<cocos2d::Vec2> vertices = outline(slice);
    isRegionStatistics::Result fast;
    isRegionStatistics::Result reference;
    // Both rules run once here, ahead of the timed loop, so the check costs no measured time.
    isRegionStatistics::polygon(slice.grid, vertices.data(), vertices.size(), fast);
    isRegionStatistics::polygonByPoints(slice.grid, vertices.data(), vertices.size(), reference);
    same(fast, reference, "polygon");
    for (auto _ : state) {
        isRegionStatistics::Result result;
        if (plain) {
            isRegionStatistics::polygonByPoints(slice.grid, vertices.data(), vertices.size(), result);
        } else {
            isRegionStatistics::polygon(slice.grid, vertices.data(), vertices.size(), result);
        }
        benchmark::DoNotOptimize(result);
    }
    state.counters["pixels"] = static_cast<double>(fast.count);
}

void BM_Circle(benchmark::State& state, bool plain)
{
    // The grid is 1000 x 0.3 = 300 mm wide, so the circle touches its borders and its box is the
    // whole slice. About 785,000 of the 1,000,000 pixels are inside, so the plain rule rejects
    // only about a fifth of what it tests.
    const Slice slice = makeSlice(1000, 0.3f);
    const double centre = 150.0;
    const double radius = 150.0;
    isRegionStatistics::Result fast;
    isRegionStatistics::circle(slice.grid, centre, centre, radius, fast);
    same(fast, plainCircle(slice.grid, centre, centre, radius), "circle");
    for (auto _ : state) {
        isRegionStatistics::Result result;
        if (plain) {
            result = plainCircle(slice.grid, centre, centre, radius);
        } else {
            isRegionStatistics::circle(slice.grid, centre, centre, radius, result);
        }
        benchmark::DoNotOptimize(result);
    }
    state.counters["pixels"] = static_cast<double>(fast.count);
}

} // namespace

// The argument is the side of the slice in pixels, so 1024 has four times the pixels of 512. Both
// polygon rows take the same sizes and can be compared pair by pair.
BENCHMARK_CAPTURE(BM_Polygon, spans, false)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Polygon, everyBoxPixel, true)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Circle, spans, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Circle, everyBoxPixel, true)->Unit(benchmark::kMillisecond);
