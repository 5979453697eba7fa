#include "vrEmptyStretch.h"

#include <algorithm>
#include <cmath>

namespace isImageSDK {

namespace {

// The block coordinate of a coordinate, as the kernels take it: truncate of
// a quarter, kept inside 0..last.
int32_t blockOf(double coordinate, double inverseBlockSize, int32_t last)
{
    const double c = coordinate * inverseBlockSize;
    if (!(c >= 1.0)) {
        return 0;
    }
    return c >= static_cast<double>(last) ? last : static_cast<int32_t>(c);
}

// floor(v) for v in 0..limit, as a double; below 0 any value below 0, above
// the limit the limit. (No library call: the bounds keep the conversion in
// range.)
double wholeBelow(double v, int32_t limit)
{
    if (!(v >= 0.0)) {
        return -1.0;
    }
    return v >= static_cast<double>(limit) ? static_cast<double>(limit) : static_cast<double>(static_cast<int32_t>(v));
}

} // namespace

template <typename Cell>
int32_t leadingStepsBelow(const float position[3], const float step[3], int32_t steps,
                          const vrSpaceLeapingCells<Cell>& leaping, float value, int32_t smallestRadius)
{
    if (!leaping.isBuilt() || steps <= 0) {
        return 0;
    }
    // Each float addition rounds by at most half an ulp of its sum, which is
    // at most |sum| x 2^-24; no sum exceeds `reach`. Twice that per step, and
    // a floor for the doubles' own rounding below.
    double reach = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        reach = std::max(reach, std::fabs(static_cast<double>(position[axis])) +
                                    static_cast<double>(steps) * std::fabs(static_cast<double>(step[axis])));
    }
    const double margin = static_cast<double>(steps) * reach * 0x1p-23 + 1e-3;
    const double blockSize = vrSpaceLeapingBase::kBlockSize;
    if (!(margin < 0.5 * blockSize)) {
        return 0; // not finite, or too far out for the bound to be useful
    }
    const double inverseBlockSize = 1.0 / blockSize;
    const int32_t blocks[3] = {leaping.getBlocksX(), leaping.getBlocksY(), leaping.getBlocksZ()};
    const int64_t strides[3] = {1, blocks[0], static_cast<int64_t>(blocks[0]) * blocks[1]};
    const double origin[3] = {position[0], position[1], position[2]};
    const double direction[3] = {step[0], step[1], step[2]};
    double inverse[3];
    for (int axis = 0; axis < 3; ++axis) {
        inverse[axis] = direction[axis] != 0.0 ? 1.0 / direction[axis] : 0.0;
    }

    int32_t k = 0;
    while (k < steps) {
        // The block of the k-th sample on the exact line. The sample itself
        // lies within the margin of it, less than half a block: inside any
        // cube of radius 1 or more around that block.
        int32_t b[3];
        int64_t index = 0;
        for (int axis = 0; axis < 3; ++axis) {
            b[axis] = blockOf(origin[axis] + static_cast<double>(k) * direction[axis], inverseBlockSize,
                              blocks[axis] - 1);
            index += b[axis] * strides[axis];
        }
        const Cell* cube = leaping.getCubeMaxima(static_cast<int32_t>(index));
        int i = vrSpaceLeapingBase::kCubeRadii - 1;
        while (i >= 0 && !(value > static_cast<float>(cube[i]))) {
            --i;
        }
        const int32_t radius = i < 0 ? 0 : (1 << i);
        if (radius < smallestRadius || radius == 0) {
            return k;
        }
        // The samples whose margin box stays inside the cube: at the grid's
        // sides it reaches out to infinity (blocks clamp there).
        double next = static_cast<double>(steps);
        for (int axis = 0; axis < 3; ++axis) {
            if (direction[axis] > 0.0 && b[axis] + radius < blocks[axis] - 1) {
                // q + margin < (b + radius + 1) x blockSize
                const double bound = static_cast<double>(b[axis] + radius + 1) * blockSize - margin;
                next = std::min(next, wholeBelow((bound - origin[axis]) * inverse[axis], steps) - 1.0);
            } else if (direction[axis] < 0.0 && b[axis] - radius > 0) {
                // q - margin >= (b - radius) x blockSize
                const double bound = static_cast<double>(b[axis] - radius) * blockSize + margin;
                next = std::min(next, wholeBelow((bound - origin[axis]) * inverse[axis], steps) - 1.0);
            }
        }
        // The k-th sample was placed above; one at least moves on.
        k = next > static_cast<double>(k) ? static_cast<int32_t>(std::min(next, static_cast<double>(steps))) : k + 1;
    }
    return steps;
}

template int32_t leadingStepsBelow(const float[3], const float[3], int32_t, const vrSpaceLeapingCells<int16_t>&,
                                   float, int32_t);
template int32_t leadingStepsBelow(const float[3], const float[3], int32_t, const vrSpaceLeapingCells<float>&,
                                   float, int32_t);

int32_t leadingStepsBelow(const float position[3], const float step[3], int32_t steps,
                          const vrSpaceLeapingBase& leaping, float value, int32_t smallestRadius)
{
    return visitCells(leaping, [&](const auto& cells) {
        return leadingStepsBelow(position, step, steps, cells, value, smallestRadius);
    });
}

} // namespace isImageSDK
