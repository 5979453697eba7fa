#include "vrKernels.h"

#include "vrEmptyStretch.h"
#include "vrSampleBatch.h"
#include "vrSampling.h"
#include "vrSegmentClip.h"
#include "vrSpaceLeaping.h"
#include "vrSpaceLeapingFloat.h"
#include "vrStepJump.h"
#include "vrVoxelDispatch.h"

#include "isImageTypes.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

using cocos2d::Vec3;

namespace isImageSDK {

namespace {

constexpr int kTableOffset = 32768;
constexpr float kEmptyMaximum = kSampleBatchEmptyMaximum;

void writeBackground(unsigned char rgb[3], const vrRenderTables& tables)
{
    rgb[0] = tables.backgroundColor[0];
    rgb[1] = tables.backgroundColor[1];
    rgb[2] = tables.backgroundColor[2];
}

unsigned char channelOf(float sum)
{
    return static_cast<unsigned char>(sum >= 255.0f ? 255 : (sum > 0.0f ? static_cast<int>(sum) : 0));
}

void writeSum(unsigned char rgb[3], const float sum[3])
{
    rgb[0] = channelOf(sum[0]);
    rgb[1] = channelOf(sum[1]);
    rgb[2] = channelOf(sum[2]);
}

void advance(float position[3], const float step[3])
{
    position[0] += step[0];
    position[1] += step[1];
    position[2] += step[2];
}

// What is left of the ray can no longer move a channel by a whole level.
bool nothingLeftToShow(float opacity)
{
    return (1.0f - opacity) * 255.0f < 1.0f;
}

// The common start of the box-clipping kernels: the ray is cut to the
// space-leaping box; the origin moves to the entry (nudged inside, plus half
// a voxel) and the step count to the samples that fit before the exit.
bool clipToBox(float origin[3], vrRayFrame& frame, const vrSpaceLeapingBase& leaping)
{
    const float farPoint[3] = {origin[0] + frame.farVector[0], origin[1] + frame.farVector[1],
                               origin[2] + frame.farVector[2]};
    float entry[3];
    float exit[3];
    if (!clipSegmentToBox(origin, farPoint, leaping.getBox(), entry, exit)) {
        return false;
    }
    const float dx = entry[0] - exit[0];
    const float dy = entry[1] - exit[1];
    const float dz = entry[2] - exit[2];
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    for (int axis = 0; axis < 3; ++axis) {
        origin[axis] = entry[axis] + frame.entryNudge[axis] + 0.5f;
    }
    frame.stepCount = static_cast<int32_t>((distance - frame.exitMargin) * frame.inverseStepLength);
    return true;
}

// The block coordinate of p along one axis as blockIndexOf takes it:
// truncate(p x 0.25) kept inside 0..blocks-1.
int32_t blockCoordinate(float p, float scale, int32_t blocks)
{
    const float c = p * scale;
    const int32_t last = blocks - 1;
    return !(c >= 1.0f) ? 0 : (c >= static_cast<float>(last) ? last : static_cast<int32_t>(c));
}

// The coordinates over which the block coordinate stays inside coarse cell
// `cell` of a level (4^level blocks a side; the first and last cells reach
// out to infinity, where the block coordinate is clamped).
void cellRange(int32_t cell, int level, float blockSize, int32_t blocks, float& lo, float& hi)
{
    const int32_t first = cell << (2 * level);
    const int32_t end = (cell + 1) << (2 * level);
    lo = first == 0 ? -HUGE_VALF : static_cast<float>(first) * blockSize;
    hi = end >= blocks ? HUGE_VALF : static_cast<float>(end) * blockSize;
}

// The smallest cube of empty blocks (radius in blocks) worth a jump: through
// a smaller one single steps cost less than working the jump out.
constexpr int32_t kSmallestJumpRadius = 2;

// Steps over leading blocks whose maximum lies below the window. The largest
// aligned cell around the position whose maximum is below the window is
// looked up once. A cell of a single block is walked in single steps: while
// the position stays inside it every step only adds. From a larger cell the
// stretch that lies below the window for certain, from cube to cube of empty
// blocks, is jumped over at once, landing on the float single steps reach.
template <typename Cell>
void skipBlocksBelowWindow(float position[3], const float step[3], int& steps,
                           const vrSpaceLeapingCells<Cell>& leaping, float windowLower)
{
    if (!leaping.isBuilt()) {
        return;
    }
    const float scale = leaping.getInverseBlockSize();
    const float blockSize = 1.0f / scale;
    const int32_t blocks[3] = {leaping.getBlocksX(), leaping.getBlocksY(), leaping.getBlocksZ()};
    float x = position[0];
    float y = position[1];
    float z = position[2];
    while (steps > 0) {
        const int32_t b[3] = {blockCoordinate(x, scale, blocks[0]), blockCoordinate(y, scale, blocks[1]),
                              blockCoordinate(z, scale, blocks[2])};
        int level = vrSpaceLeapingBase::kCoarseLevels - 1;
        for (; level >= 0; --level) {
            const int shift = 2 * level;
            const int32_t* cells = leaping.getLevelCells(level);
            const float m = static_cast<float>(
                leaping.getLevelMaxima(level)[((b[2] >> shift) * cells[1] + (b[1] >> shift)) * cells[0] +
                                              (b[0] >> shift)]);
            if (windowLower > m) {
                break;
            }
        }
        if (level < 0) {
            break;
        }
        if (level > 0) {
            float p[3] = {x, y, z};
            const int32_t below = leadingStepsBelow(p, step, steps, leaping, windowLower, kSmallestJumpRadius);
            if (below > 0) {
                stepJump::advanceExactly(p, step, below);
                steps -= below;
                x = p[0];
                y = p[1];
                z = p[2];
                continue;
            }
        }
        float lo[3];
        float hi[3];
        for (int axis = 0; axis < 3; ++axis) {
            cellRange(b[axis] >> (2 * level), level, blockSize, blocks[axis], lo[axis], hi[axis]);
        }
        do {
            x += step[0];
            y += step[1];
            z += step[2];
            --steps;
        } while (steps > 0 && x >= lo[0] && x < hi[0] && y >= lo[1] && y < hi[1] && z >= lo[2] && z < hi[2]);
    }
    position[0] = x;
    position[1] = y;
    position[2] = z;
}

template <typename Voxel, bool Clamp>
struct Trilinear
{
    static int16_t sample(const float p[3], const vrSampleVolume& volume)
    {
        return sampling::trilinear<Voxel, Clamp>(p[0], p[1], p[2], volume);
    }
};

template <typename Voxel, bool Clamp>
struct Nearest
{
    static int16_t sample(const float p[3], const vrSampleVolume& volume)
    {
        return sampling::nearest<Voxel, Clamp>(p[0], p[1], p[2], volume);
    }
};

// One sample added front to back.
inline void addSample(const vrTransferEntry& e, float& opacity, float& r, float& g, float& b)
{
    if (e.alpha > 0.0f) {
        const float a = (1.0f - opacity) * e.alpha;
        opacity += a;
        r += a * e.r;
        g += a * e.g;
        b += a * e.b;
    }
}

// One classified sample (see sampling::classified) added front to back: the
// same step as addSample with the colour r / alpha, written without the
// division.
inline void addClassifiedSample(const vrTransferEntry& s, float& opacity, float& r, float& g, float& b)
{
    if (s.alpha > 0.0f) {
        const float transmitted = 1.0f - opacity;
        opacity += transmitted * s.alpha;
        r += transmitted * s.r;
        g += transmitted * s.g;
        b += transmitted * s.b;
    }
}

// How mode 0 reads and adds a sample: the nearest voxel through the table,
// or the eight neighbours each through the table, then mixed.
template <typename Voxel, bool Clamp>
struct NearestSample
{
    static void add(const float p[3], const vrSampleVolume& volume, const vrTransferEntry* table, float& opacity,
                    float& r, float& g, float& b)
    {
        addSample(table[sampling::nearest<Voxel, Clamp>(p[0], p[1], p[2], volume) + kTableOffset], opacity, r, g, b);
    }
};

template <typename Voxel, bool Clamp>
struct ClassifiedSample
{
    static void add(const float p[3], const vrSampleVolume& volume, const vrTransferEntry* table, float& opacity,
                    float& r, float& g, float& b)
    {
        addClassifiedSample(sampling::classified<Voxel, Clamp>(p[0], p[1], p[2], volume, table), opacity, r, g, b);
    }
};

// Where a compositing walk ended and what it summed, handed back to its caller.
inline void endWalk(float position[3], float x, float y, float z, float sum[3], float r, float g, float b)
{
    position[0] = x;
    position[1] = y;
    position[2] = z;
    sum[0] = r;
    sum[1] = g;
    sum[2] = b;
}

// Front-to-back compositing through the mode 0 table.
template <typename Sample, bool EarlyStop>
int compositeDirect(float position[3], const float step[3], int steps, const vrSampleVolume& volume,
                    const vrTransferEntry* table, float sum[3])
{
    float opacity = 0.0f;
    float x = position[0];
    float y = position[1];
    float z = position[2];
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    int samples = 0;
    while (steps > 0 && opacity < 1.0f) {
        if (EarlyStop && nothingLeftToShow(opacity)) {
            break;
        }
        const float p[3] = {x, y, z};
        Sample::add(p, volume, table, opacity, r, g, b);
        x += step[0];
        y += step[1];
        z += step[2];
        --steps;
        ++samples;
    }
    endWalk(position, x, y, z, sum, r, g, b);
    return samples;
}

template <template <typename, bool> class Sample, typename Voxel>
int compositeDirectChecked(float position[3], const float step[3], int steps, const vrSampleVolume& volume,
                           const vrRenderTables& tables, float sum[3])
{
    const bool inside = sampling::staysInside(position, step, steps, volume.dimensions);
    const bool early = tables.stopRule == vrStopRule::EarlyStop;
    if (inside) {
        return early ? compositeDirect<Sample<Voxel, false>, true>(position, step, steps, volume, tables.workTable, sum)
                     : compositeDirect<Sample<Voxel, false>, false>(position, step, steps, volume, tables.workTable, sum);
    }
    return early ? compositeDirect<Sample<Voxel, true>, true>(position, step, steps, volume, tables.workTable, sum)
                 : compositeDirect<Sample<Voxel, true>, false>(position, step, steps, volume, tables.workTable, sum);
}

template <typename Function>
int withVoxels(const vrSampleVolume& volume, Function&& function);

// Mode 0 from the first position after the leading empty space: the sum of
// the samples composited, written as the ray's colour.
template <template <typename, bool> class Sample>
int compositeAndWrite(float position[3], const float step[3], int steps, const vrSampleVolume& volume,
                      const vrRenderTables& tables, unsigned char rgb[3])
{
    float sum[3] = {0.0f, 0.0f, 0.0f};
    const int samples = withVoxels(volume, [&](auto tag) {
        using Voxel = std::remove_const_t<std::remove_pointer_t<decltype(tag)>>;
        return compositeDirectChecked<Sample, Voxel>(position, step, steps, volume, tables, sum);
    });
    writeSum(rgb, sum);
    return samples;
}

template <typename Function>
int withVoxels(const vrSampleVolume& volume, Function&& function)
{
    int samples = 0;
    withVoxelType(volume.pixelType, [&](auto tag) {
        using Voxel = std::remove_const_t<std::remove_pointer_t<decltype(tag)>>;
        samples = function(static_cast<const Voxel*>(nullptr));
    });
    return samples;
}

// The maximum along the ray, every position sampled; once the maximum
// reaches the top of the window nothing can change the colour and the ray
// ends, which does not change the result.
template <typename Voxel, bool Clamp>
float maximumAlong(float position[3], const float step[3], int steps, const vrSampleVolume& volume,
                   const vrRenderTables& tables, int& samples)
{
    constexpr bool kIntegerSamples = !std::is_same<Voxel, float>::value;
    float maximum = kEmptyMaximum;
    for (; steps > 0; --steps) {
        const float value =
            kIntegerSamples ? static_cast<float>(sampling::trilinear<Voxel, Clamp>(position[0], position[1], position[2], volume))
                            : sampling::trilinearFloat<Voxel, Clamp>(position[0], position[1], position[2], volume);
        ++samples;
        if (value > maximum) {
            maximum = value;
            if (windowIndex(maximum, tables.windowLower, tables.windowScale) >= 255) {
                break;
            }
        }
        advance(position, step);
    }
    return maximum;
}

// A stretch of a ray whose samples all have their base voxel in one block.
struct BlockRun
{
    float start[3];
    int32_t steps;
    float bound; // no sample of the run exceeds it
};

constexpr int kMaxRuns = 1024;

// The samples of one run while they can still raise the maximum.
template <typename Voxel>
void sampleRun(const BlockRun& run, const float step[3], const vrSampleVolume& volume, float& maximum, int& samples)
{
    float p[3] = {run.start[0], run.start[1], run.start[2]};
    for (int k = 0; k < run.steps && run.bound > maximum; ++k) {
        const float value = static_cast<float>(sampling::trilinear<Voxel, false>(p[0], p[1], p[2], volume));
        ++samples;
        maximum = value > maximum ? value : maximum;
        advance(p, step);
    }
}

// The maximum of an integer volume's samples along a ray that stays inside
// (no clamping), found with fewer samples and the same result: the ray is
// first cut into runs of positions whose base voxel shares a block, each
// bounded by the block's neighbourhood maximum (plus one for the truncation
// of a negative sum); the run with the highest bound is sampled first, then
// the others in order, each only while its bound exceeds the maximum so far.
// The positions are the ones single steps reach: each run starts where the
// walk arrived. False, with nothing done, when the ray has too many runs.
template <typename Voxel>
bool maximumByRuns(const float position[3], const float step[3], int steps, const vrSampleVolume& volume,
                   const int16_t* neighbourhood, const vrSpaceLeapingBase& leaping, float& maximum, int& samples)
{
    static_assert(vrSpaceLeapingBase::kBlockSize == 4, "blocks of 4 voxels: a shift by 2");
    BlockRun runs[kMaxRuns];
    int count = 0;
    int brightest = 0;
    const int32_t blocksX = leaping.getBlocksX();
    const int32_t sliceStride = leaping.getSliceStride();
    float x = position[0];
    float y = position[1];
    float z = position[2];
    while (steps > 0) {
        if (count == kMaxRuns) {
            return false;
        }
        const int bx = static_cast<int>(x) >> 2;
        const int by = static_cast<int>(y) >> 2;
        const int bz = static_cast<int>(z) >> 2;
        BlockRun& run = runs[count];
        run.start[0] = x;
        run.start[1] = y;
        run.start[2] = z;
        run.bound = static_cast<float>(neighbourhood[bz * sliceStride + by * blocksX + bx]) + 1.0f;
        // Positions are >= 0 here, so the base voxel's block is x / 4 truncated.
        const float lo[3] = {4.0f * bx, 4.0f * by, 4.0f * bz};
        const float hi[3] = {lo[0] + 4.0f, lo[1] + 4.0f, lo[2] + 4.0f};
        int taken = 0;
        do {
            x += step[0];
            y += step[1];
            z += step[2];
            ++taken;
        } while (taken < steps && x >= lo[0] && x < hi[0] && y >= lo[1] && y < hi[1] && z >= lo[2] && z < hi[2]);
        run.steps = taken;
        steps -= taken;
        brightest = run.bound > runs[brightest].bound ? count : brightest;
        ++count;
    }
    maximum = kEmptyMaximum;
    if (count == 0) {
        return true;
    }
    sampleRun<Voxel>(runs[brightest], step, volume, maximum, samples);
    for (int i = 0; i < count; ++i) {
        if (i != brightest) {
            sampleRun<Voxel>(runs[i], step, volume, maximum, samples);
        }
    }
    return true;
}

// The common prologue of the windowed trilinear kernels: the ray cut to the
// box (the background written when nothing is left), blocks wholly below
// the window skipped, and the half-voxel shift of the sample positions,
// written once so that it cannot differ between kernels. False when the ray
// is done.
bool startWindowedRay(float origin[3], vrRayFrame& frame, const vrSpaceLeapingBase& leaping,
                      const vrRenderTables& tables, unsigned char rgb[3], int& steps)
{
    if (!clipToBox(origin, frame, leaping) || frame.stepCount <= 0) {
        writeBackground(rgb, tables);
        return false;
    }
    steps = frame.stepCount;
    visitCells(leaping, [&](const auto& cells) {
        skipBlocksBelowWindow(origin, frame.step, steps, cells, tables.windowLower);
    });
    origin[0] -= 0.5f;
    origin[1] -= 0.5f;
    origin[2] -= 0.5f;
    return true;
}

// Modes 3: the maximum of the trilinear samples inside the box, through the
// window; entryStride picks the colour entry of an index (1 for the 256
// control points of the float table, 257 for the diagonal of the 16-bit
// pre-integrated table, whose entry (i, i) is control point i).
int maximumIntensity(float origin[3], vrRayFrame& frame, unsigned char rgb[3], const vrSampleVolume& volume,
                     const vrRenderTables& tables, const vrSpaceLeapingBase& leaping, int entryStride)
{
    int steps = 0;
    if (!startWindowedRay(origin, frame, leaping, tables, rgb, steps)) {
        return 0;
    }
    const int16_t* neighbourhood = nullptr;
    if (leaping.getKind() == vrSpaceLeapingBase::Kind::Integer && leaping.isBuilt()) {
        neighbourhood = static_cast<const vrSpaceLeaping&>(leaping).getNeighbourhoodMaxima();
    }
    const vrMaximumAlongFunction along = maximumAlongFor(volume);
    int samples = 0;
    float maximum = kEmptyMaximum;
    withVoxels(volume, [&](auto tag) {
        using Voxel = std::remove_const_t<std::remove_pointer_t<decltype(tag)>>;
        const bool inside = sampling::staysInside(origin, frame.step, steps, volume.dimensions);
        // Eight samples at a time in order cost less than finding the
        // brightest run first: on noisy data the bounds prune few samples.
        if (inside && neighbourhood != nullptr && along != nullptr) {
            static_assert(vrSpaceLeapingBase::kBlockSize == 4, "the ray maximum takes blocks of 4 voxels");
            const vrBlockBounds bounds{neighbourhood, leaping.getBlocksX(), leaping.getSliceStride()};
            maximum = along(origin, frame.step, steps, volume, bounds, tables.windowLower, tables.windowScale,
                            samples);
            return samples;
        }
        if (inside && neighbourhood != nullptr && !std::is_same<Voxel, float>::value &&
            maximumByRuns<Voxel>(origin, frame.step, steps, volume, neighbourhood, leaping, maximum, samples)) {
            return samples;
        }
        maximum = inside ? maximumAlong<Voxel, false>(origin, frame.step, steps, volume, tables, samples)
                         : maximumAlong<Voxel, true>(origin, frame.step, steps, volume, tables, samples);
        return samples;
    });
    const vrTransferEntry& e =
        tables.workTable[windowIndex(maximum, tables.windowLower, tables.windowScale) * entryStride];
    rgb[0] = channelOf(e.r);
    rgb[1] = channelOf(e.g);
    rgb[2] = channelOf(e.b);
    return samples;
}

// Modes 1 and 2 march from the origin without the box: a position is inside
// when 0 <= x <= dimension x (and likewise y, z).
bool insideVolume(const float p[3], const vrSampleVolume& volume)
{
    return p[0] >= 0.0f && p[0] <= static_cast<float>(volume.dimensions[0]) && p[1] >= 0.0f &&
           p[1] <= static_cast<float>(volume.dimensions[1]) && p[2] >= 0.0f &&
           p[2] <= static_cast<float>(volume.dimensions[2]);
}

// Each coordinate moves monotonically along the ray (float addition of a
// fixed step is monotone), so a coordinate past its bound in the direction
// of travel never comes back: the ray cannot be inside again.
bool cannotBeInsideAgain(const float p[3], const float step[3], const vrSampleVolume& volume)
{
    for (int axis = 0; axis < 3; ++axis) {
        const float top = static_cast<float>(volume.dimensions[axis]);
        if (!(p[axis] == p[axis])) {
            return true;
        }
        if ((p[axis] > top && step[axis] >= 0.0f) || (p[axis] < 0.0f && step[axis] <= 0.0f)) {
            return true;
        }
    }
    return false;
}

struct ShadingInput
{
    bool shaded;
    float stepLength;
    cuLight* light;
};

template <typename Sample>
int compositeSegments(float position[3], const vrRayFrame& frame, unsigned char rgb[3], const vrSampleVolume& volume,
                      const vrRenderTables& tables, const ShadingInput& shading, Sample sample)
{
    const float* step = frame.step;
    int steps = frame.stepCount;
    while (steps > 0 && !insideVolume(position, volume)) {
        if (cannotBeInsideAgain(position, step, volume)) {
            writeBackground(rgb, tables);
            return 0;
        }
        advance(position, step);
        --steps;
    }
    if (steps <= 0) {
        writeBackground(rgb, tables);
        return 0;
    }
    int previous = windowIndex(static_cast<float>(sample(position)), tables.windowLower, tables.windowScale);
    int samples = 1;
    advance(position, step);
    --steps;
    if (steps <= 0) {
        writeBackground(rgb, tables);
        return samples;
    }
    const bool early = tables.stopRule == vrStopRule::EarlyStop;
    bool composited = false;
    float opacity = 0.0f;
    float sum[3] = {0.0f, 0.0f, 0.0f};
    const float l = shading.stepLength;
    while (steps > 0) {
        if (!insideVolume(position, volume)) {
            if (composited || cannotBeInsideAgain(position, step, volume)) {
                break;
            }
            advance(position, step);
            --steps;
            continue;
        }
        const int current = windowIndex(static_cast<float>(sample(position)), tables.windowLower, tables.windowScale);
        ++samples;
        const vrTransferEntry& e = tables.workTable[current * 256 + previous];
        bool lit = false;
        if (shading.shaded) {
            const float x = position[0];
            const float y = position[1];
            const float z = position[2];
            const float px[3] = {x - l, y, z};
            const float nx[3] = {x + l, y, z};
            const float py[3] = {x, y - l, z};
            const float ny[3] = {x, y + l, z};
            const float pz[3] = {x, y, z - l};
            const float nz[3] = {x, y, z + l};
            const Vec3 gradient(static_cast<float>(sample(px)) - static_cast<float>(sample(nx)),
                                static_cast<float>(sample(py)) - static_cast<float>(sample(ny)),
                                static_cast<float>(sample(pz)) - static_cast<float>(sample(nz)));
            if (std::fabs(gradient.x) + std::fabs(gradient.y) + std::fabs(gradient.z) >= 0.0001f) {
                const Vec3 normal = gradient / gradient.length();
                shading.light->setLightColor(Vec3(e.r / 255.0f, e.g / 255.0f, e.b / 255.0f));
                const Vec3 c = shading.light->shade(Vec3(x, y, z), normal);
                const float a = (1.0f - opacity) * e.alpha;
                opacity += a;
                sum[0] += 255.0f * c.x * a;
                sum[1] += 255.0f * c.y * a;
                sum[2] += 255.0f * c.z * a;
                lit = true;
            }
        }
        if (!lit) {
            const float a = (1.0f - opacity) * e.alpha;
            opacity += a;
            sum[0] += a * e.r;
            sum[1] += a * e.g;
            sum[2] += a * e.b;
        }
        composited = true;
        previous = current;
        if (opacity >= 1.0f || (early && nothingLeftToShow(opacity))) {
            break;
        }
        advance(position, step);
        --steps;
    }
    if (composited) {
        writeSum(rgb, sum);
    } else {
        writeBackground(rgb, tables);
    }
    return samples;
}

int compositeSegmentsOf(float origin[3], vrRayFrame& frame, unsigned char rgb[3], const vrSampleVolume& volume,
                        vrInterpolation sampler, const vrRenderTables& tables, const ShadingInput& shading)
{
    return withVoxels(volume, [&](auto tag) {
        using Voxel = std::remove_const_t<std::remove_pointer_t<decltype(tag)>>;
        if (sampler == vrInterpolation::Trilinear) {
            return compositeSegments(origin, frame, rgb, volume, tables, shading,
                                     [&](const float p[3]) { return Trilinear<Voxel, true>::sample(p, volume); });
        }
        return compositeSegments(origin, frame, rgb, volume, tables, shading,
                                 [&](const float p[3]) { return Nearest<Voxel, true>::sample(p, volume); });
    });
}

} // namespace

int windowIndex(float value, float windowLower, float windowScale)
{
    const float index = (value - windowLower) * windowScale;
    if (!(index > 0.0f)) {
        return 0;
    }
    return index >= 255.0f ? 255 : static_cast<int>(index);
}

int windowIndexRounded(float value, float windowLower, float windowScale)
{
    const float index = (value - windowLower) * windowScale + 0.5f;
    if (!(index > 0.0f)) {
        return 0;
    }
    return index >= 255.0f ? 255 : static_cast<int>(index);
}

int compositeNearest(float origin[3], vrRayFrame& frame, unsigned char rgb[3], const vrSampleVolume& volume,
                     vrInterpolation, const vrRenderTables& tables, cuLight&, const vrSpaceLeapingBase& leaping)
{
    if (!clipToBox(origin, frame, leaping)) {
        writeBackground(rgb, tables);
        return 0;
    }
    int steps = frame.stepCount;
    while (steps > 0 && leaping.isEmpty(origin)) {
        advance(origin, frame.step);
        --steps;
    }
    return compositeAndWrite<NearestSample>(origin, frame.step, steps, volume, tables, rgb);
}

int compositeTrilinear(float origin[3], vrRayFrame& frame, unsigned char rgb[3], const vrSampleVolume& volume,
                       vrInterpolation, const vrRenderTables& tables, cuLight&, const vrSpaceLeapingBase& leaping)
{
    if (frame.stepCount == kStepCountCrossesNoBlock) {
        // Every sample would lie in a block below the window: the walk would
        // skip them all and composite nothing.
        if (!clipToBox(origin, frame, leaping) || frame.stepCount <= 0) {
            writeBackground(rgb, tables);
            return 0;
        }
        const float nothing[3] = {0.0f, 0.0f, 0.0f};
        writeSum(rgb, nothing);
        return 0;
    }
    int steps = 0;
    if (!startWindowedRay(origin, frame, leaping, tables, rgb, steps)) {
        return 0;
    }
    return compositeAndWrite<ClassifiedSample>(origin, frame.step, steps, volume, tables, rgb);
}

int compositePreintegrated(float origin[3], vrRayFrame& frame, unsigned char rgb[3], const vrSampleVolume& volume,
                           vrInterpolation sampler, const vrRenderTables& tables, cuLight&,
                           const vrSpaceLeapingBase&)
{
    return compositeSegmentsOf(origin, frame, rgb, volume, sampler, tables, ShadingInput{false, 0.0f, nullptr});
}

int compositeShaded(float origin[3], vrRayFrame& frame, unsigned char rgb[3], const vrSampleVolume& volume,
                    vrInterpolation sampler, const vrRenderTables& tables, cuLight& light, const vrSpaceLeapingBase&)
{
    return compositeSegmentsOf(origin, frame, rgb, volume, sampler, tables,
                               ShadingInput{true, frame.stepLength, &light});
}

int maxIntensityFloat(float origin[3], vrRayFrame& frame, unsigned char rgb[3], const vrSampleVolume& volume,
                      vrInterpolation, const vrRenderTables& tables, cuLight&, const vrSpaceLeapingBase& leaping)
{
    return maximumIntensity(origin, frame, rgb, volume, tables, leaping, 1);
}

int maxIntensity(float origin[3], vrRayFrame& frame, unsigned char rgb[3], const vrSampleVolume& volume,
                 vrInterpolation, const vrRenderTables& tables, cuLight&, const vrSpaceLeapingBase& leaping)
{
    return maximumIntensity(origin, frame, rgb, volume, tables, leaping, 257);
}

vrKernel kernelFor(int32_t renderMode, int32_t pixelType, vrInterpolation sampler)
{
    switch (renderMode) {
    case 1: return compositePreintegrated;
    case 2: return compositeShaded;
    case 3: return pixelType == IS_PIXEL_FLOAT32 ? maxIntensityFloat : maxIntensity;
    default: return sampler == vrInterpolation::Trilinear ? compositeTrilinear : compositeNearest;
    }
}

} // namespace isImageSDK
