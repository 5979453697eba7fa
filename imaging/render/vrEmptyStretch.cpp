#include "vrEmptyStretch.h"

#include <algorithm>
#include <cmath>

namespace isImageSDK {

namespace {

// The block coordinate of a coordinate, as the kernels take it: truncate of
// a quarter, kept inside 0..last. Monotone, so the blocks of an interval are
// those of its ends and the ones between.
int32_t blockOf(double coordinate, double inverseBlockSize, int32_t last)
{
    const double c = coordinate * inverseBlockSize;
    if (!(c >= 1.0)) {
        return 0;
    }
    return c >= static_cast<double>(last) ? last : static_cast<int32_t>(c);
}

} // namespace

int32_t leadingStepsBelow(const float position[3], const float step[3], int32_t steps,
                          const vrSpaceLeapingBase& leaping, float value)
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
    if (!(reach < 1e7)) {
        return 0; // not finite, or too far out for the bound to be useful
    }
    const double margin = static_cast<double>(steps) * reach * 0x1p-23 + 1e-3;

    const double inverseBlockSize = leaping.getInverseBlockSize();
    const double blockSize = 1.0 / inverseBlockSize;
    const int32_t blocks[3] = {leaping.getBlocksX(), leaping.getBlocksY(), leaping.getBlocksZ()};
    const double origin[3] = {position[0], position[1], position[2]};
    const double direction[3] = {step[0], step[1], step[2]};

    int32_t k = 0;
    while (k < steps) {
        // The blocks the k-th sample may be in, per axis.
        int32_t first[3];
        int32_t last[3];
        for (int axis = 0; axis < 3; ++axis) {
            const double q = origin[axis] + static_cast<double>(k) * direction[axis];
            first[axis] = blockOf(q - margin, inverseBlockSize, blocks[axis] - 1);
            last[axis] = blockOf(q + margin, inverseBlockSize, blocks[axis] - 1);
        }
        // The coarsest level at which the cells holding those blocks (at most
        // two a side) are all below the value.
        int level = vrSpaceLeapingBase::kCoarseLevels - 1;
        int32_t lo[3];
        int32_t hi[3];
        for (; level >= 0; --level) {
            const int shift = 2 * level;
            bool spanned = true;
            for (int axis = 0; axis < 3; ++axis) {
                lo[axis] = first[axis] >> shift;
                hi[axis] = last[axis] >> shift;
                spanned = spanned && hi[axis] - lo[axis] <= 1;
            }
            if (!spanned) {
                continue;
            }
            const int32_t* cells = leaping.getLevelCells(level);
            const float* maxima = leaping.getLevelMaxima(level);
            bool below = true;
            for (int32_t cz = lo[2]; cz <= hi[2] && below; ++cz) {
                for (int32_t cy = lo[1]; cy <= hi[1] && below; ++cy) {
                    for (int32_t cx = lo[0]; cx <= hi[0] && below; ++cx) {
                        below = value > maxima[(cz * cells[1] + cy) * cells[0] + cx];
                    }
                }
            }
            if (below) {
                break;
            }
        }
        if (level < 0) {
            return k;
        }
        // The samples whose margin box stays inside those cells: the first
        // and last cells of an axis reach out to infinity (blocks clamp).
        const int shift = 2 * level;
        double next = static_cast<double>(steps);
        for (int axis = 0; axis < 3; ++axis) {
            if (direction[axis] > 0.0) {
                const int32_t end = (hi[axis] + 1) << shift;
                if (end < blocks[axis]) {
                    // q + margin < end x blockSize
                    const double bound = static_cast<double>(end) * blockSize - margin;
                    next = std::min(next, std::ceil((bound - origin[axis]) / direction[axis]) - 1.0);
                }
            } else if (direction[axis] < 0.0) {
                const int32_t start = lo[axis] << shift;
                if (start > 0) {
                    // q - margin >= start x blockSize
                    const double bound = static_cast<double>(start) * blockSize + margin;
                    next = std::min(next, std::floor((bound - origin[axis]) / direction[axis]) - 1.0);
                }
            }
        }
        // The k-th sample was placed above; one at least moves on.
        k = next > static_cast<double>(k) ? static_cast<int32_t>(std::min(next, static_cast<double>(steps))) : k + 1;
    }
    return steps;
}

} // namespace isImageSDK
