// A reference ray caster, written as plainly as the rules allow: one thread,
// one scalar loop per ray, a compositing ray ends only when "A < 1.0" fails,
// and nothing is skipped but what the rules skip. It reuses the caster's
// tables, box clipping, samplers and space-leaping grid (each tested on its
// own), and builds every ray from the caster's camera itself, so that the
// caster's job building, kernels and dispatch are checked against it. The
// benchmarks run it as the naive baseline.
//
// Use: after a caster's renderFrame(), castReference(caster) renders the same
// frame (same size, rectangle, tables and camera) into a new image. With
// Classify::MixedValue, mode 0's trilinear samples classify the mixed value
// instead of each voxel (the caster before it classified voxels), as tests
// compare.
//
// Threads: the calling thread only.
#pragma once

#include "isImageTypes.h"
#include "vrKernels.h"
#include "vrRayCaster.h"
#include "vrRayStartOffset.h"
#include "vrSamplers.h"
#include "vrSegmentClip.h"
#include "vrSpaceLeaping.h"
#include "vrSpaceLeapingFloat.h"

#include "math/Vec3.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace referenceCaster {

using cocos2d::Vec3;
using namespace isImageSDK;

// The rendered frame as tightly packed RGB bytes, row 0 at the top. The rays counted are those
// inside the screen rectangle; the samples leave out the extra ones taken for shading gradients.
struct Image
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    int64_t rays = 0;
    int64_t samples = 0;

    const unsigned char* pixel(int x, int row) const { return &rgb[(static_cast<size_t>(row) * width + x) * 3]; }
};

// One ray in voxel units, so lengths along axes of different spacing are not millimetres. Position
// and remaining steps are used up while casting, and the rest stays fixed once makeRay is done.
struct Ray
{
    float p[3];
    float step[3];
    float stepLength;
    float inverseStepLength;
    float direction[3];
    float farVector[3];
    float nudge[3];
    float margin;
    int steps;
};

// What a trilinear sample of mode 0 puts through the table.
enum class Classify
{
    EachVoxel,  // the eight voxels, then weighted (the caster's rule)
    MixedValue, // the weighted value
};

// Keeps references into the caster rather than copies, so the caster must outlive it and must not
// render or change its settings while cast() runs.
class Reference
{
public:
    // Dereferences the space-leaping grid at once, and cast() does the same with camera and
    // volume, so all three must exist beforehand.
    explicit Reference(const vrRayCaster& caster, Classify classify = Classify::EachVoxel)
        : _caster(caster)
        , _classify(classify)
        , _volume(caster.getSampleVolume())
        , _tables(caster.getRenderTables())
        , _leaping(*caster.getSpaceLeaping())
        , _mode(caster.getRenderMode())
        , _trilinear(caster.getSampleVolume().interpolation == 1)
    {
    }

    Image cast()
    {
        const isCamera& camera = *_caster.getCamera();
        const vrVolumeInfo& info = *_caster.getVolume();
        Image image;
        image.width = _caster.getWidth();
        image.height = _caster.getHeight();
        image.rgb.assign(static_cast<size_t>(image.width) * image.height * 3, 0);
        const float spacing[3] = {info.spacingMm[0], info.spacingMm[1], info.spacingMm[2]};
        const float vw = camera.getViewportWidth();
        const float vh = camera.getViewportHeight();
        const int W = image.width;
        const int H = image.height;
        // The first and last pixel lie on the viewport's edges, so W pixels span W - 1 gaps: a
        // width of 63 at zoom 2 over 64 pixels gives 2 per pixel. A single pixel divides by 1
        // instead of 0.
        const float psx = static_cast<float>(vw * camera.getZoom() / static_cast<double>(W > 1 ? W - 1 : 1));
        const float psy = static_cast<float>(vh * camera.getZoom() / static_cast<double>(H > 1 ? H - 1 : 1));
        const vrScreenRect& rect = _caster.getScreenRect();

        Vec3 topLeft;
        camera.unproject(Vec3(0.0f, vh, 0.0f), topLeft);
        Vec3 up;
        Vec3::cross(camera.getRightVector(), camera.getViewDirection(), &up);
        const Vec3 right = camera.getRightVector();
        // Dividing by the spacing turns world millimetres into voxel units, axis by axis.
        float rowStart[3] = {topLeft.x / spacing[0], topLeft.y / spacing[1], topLeft.z / spacing[2]};
        const float rightStep[3] = {right.x * psx / spacing[0], right.y * psx / spacing[1], right.z * psx / spacing[2]};
        const float downStep[3] = {-up.x * psy / spacing[0], -up.y * psy / spacing[1], -up.z * psy / spacing[2]};

        for (int row = 0; row < H; ++row) {
            float p[3] = {rowStart[0], rowStart[1], rowStart[2]};
            for (int x = 0; x < W; ++x) {
                // Steps before the rectangle test below, because the position is a running sum:
                // skipping it for pixels outside would shift every later pixel of the row.
                if (x > 0) {
                    for (int a = 0; a < 3; ++a) {
                        p[a] += rightStep[a];
                    }
                }
                unsigned char* out = &image.rgb[(static_cast<size_t>(row) * W + x) * 3];
                // The rectangle's bounds are inclusive, and pixels outside it get the background
                // without counting as rays.
                if (row < rect.minY || row > rect.maxY || x < rect.minX || x > rect.maxX) {
                    for (int c = 0; c < 3; ++c) {
                        out[c] = _tables.backgroundColor[c];
                    }
                    continue;
                }
                Vec3 d = camera.getViewDirection();
                float origin[3] = {p[0], p[1], p[2]};
                // Perspective rays each have their own direction, so the running position is
                // replaced by the pixel's point at depth 0, and the direction leads from there to
                // depth 1. Window y grows upwards while rows grow downwards: with H = 101 and vh =
                // 100, row 0 gives wy = 100 and row 100 gives 0.
                if (camera.isPerspective()) {
                    const float wx = static_cast<float>(x) * (vw / static_cast<float>(W > 1 ? W - 1 : 1));
                    const float wy = static_cast<float>(H - 1 - row) * (vh / static_cast<float>(H > 1 ? H - 1 : 1));
                    Vec3 nearPoint;
                    Vec3 farPoint;
                    camera.unproject(Vec3(wx, wy, 0.0f), nearPoint);
                    camera.unproject(Vec3(wx, wy, 1.0f), farPoint);
                    d = (farPoint - nearPoint).getNormalized();
                    origin[0] = nearPoint.x / spacing[0];
                    origin[1] = nearPoint.y / spacing[1];
                    origin[2] = nearPoint.z / spacing[2];
                }
                Ray ray = makeRay(origin, d, spacing, x, row);
                image.samples += castOne(ray, out);
                ++image.rays;
            }
            for (int a = 0; a < 3; ++a) {
                rowStart[a] += downStep[a];
            }
        }
        return image;
    }

private:
    Ray makeRay(const float origin[3], const Vec3& d, const float spacing[3], int x, int row) const
    {
        Ray ray;
        const float dir[3] = {d.x, d.y, d.z};
        for (int a = 0; a < 3; ++a) {
            ray.p[a] = origin[a];
            // The direction is a unit vector in millimetres, so a 0.5 mm step along an axis with
            // 0.25 mm spacing moves 2 voxels.
            ray.step[a] = _caster.getSampleStepMm() * dir[a] / spacing[a];
        }
        // A negative limit stands for 100000 steps. This budget matters to segmentsRay alone,
        // since clip() replaces it for the other modes.
        ray.steps = _caster.getStepLimit() < 0 ? 100000 : _caster.getStepLimit();
        ray.stepLength = std::sqrt(ray.step[0] * ray.step[0] + ray.step[1] * ray.step[1] + ray.step[2] * ray.step[2]);
        ray.inverseStepLength = 1.0f / ray.stepLength;
        for (int a = 0; a < 3; ++a) {
            // Normalised in voxel space, so with unequal spacing it differs from the world
            // direction passed in.
            ray.direction[a] = ray.step[a] / ray.stepLength;
            ray.farVector[a] = 100000.0f * ray.direction[a];
            // A small push that clip() adds past the entry point: with direction 1 and spacing 0.5
            // it is 0.01 voxel.
            ray.nudge[a] = ray.direction[a] * 0.01f * 0.5f / spacing[a];
        }
        ray.margin = 0.01f;
        // Comes last because it is handed the step, position, nudge and margin set above.
        if (_caster.isRayStartOffset() && needsRayStartOffset(_caster.getCamera()->isPerspective(), ray.direction)) {
            offsetRayStart(rayStartFraction(x, row), ray.step, ray.stepLength, ray.p, ray.nudge, ray.margin);
        }
        return ray;
    }

    void background(unsigned char* out) const
    {
        for (int c = 0; c < 3; ++c) {
            out[c] = _tables.backgroundColor[c];
        }
    }

    // Truncates rather than rounds, so 254.9 becomes 254. Clamping comes before the cast to int,
    // and a NaN fails both comparisons and gives 0.
    static void store(unsigned char* out, const float s[3])
    {
        for (int c = 0; c < 3; ++c) {
            out[c] = static_cast<unsigned char>(s[c] >= 255.0f ? 255 : (s[c] > 0.0f ? static_cast<int>(s[c]) : 0));
        }
    }

    // Position and step budget change together; the loops that test the steps rely on this to end.
    void advance(Ray& ray) const
    {
        for (int a = 0; a < 3; ++a) {
            ray.p[a] += ray.step[a];
        }
        --ray.steps;
    }

    // Cuts the ray to the grid's box and replaces its step budget. On a miss it returns false with
    // the ray unchanged. A hit may still leave no steps, when the path inside is shorter than one
    // step.
    bool clip(Ray& ray) const
    {
        const float farPoint[3] = {ray.p[0] + ray.farVector[0], ray.p[1] + ray.farVector[1],
                                   ray.p[2] + ray.farVector[2]};
        float entry[3];
        float exit[3];
        if (!clipSegmentToBox(ray.p, farPoint, _leaping.getBox(), entry, exit)) {
            return false;
        }
        const float dx = entry[0] - exit[0];
        const float dy = entry[1] - exit[1];
        const float dz = entry[2] - exit[2];
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        for (int a = 0; a < 3; ++a) {
            // The added half voxel suits the block lookups and the nearest sampler; trilinear
            // callers take it off again before sampling.
            ray.p[a] = entry[a] + ray.nudge[a] + 0.5f;
        }
        // Rounds down after taking off the margin, so the last sample stays short of the exit: a
        // distance of 10 with margin 0.01 and step length 0.5 gives 19.98, hence 19 steps instead
        // of 20.
        ray.steps = static_cast<int>((distance - ray.margin) * ray.inverseStepLength);
        return true;
    }

    // Reads the value of the block around p as a float, whichever grid is in use. The kind has to
    // be tested first, since each static_cast is valid for its own grid type only. Expects the
    // position with clip()'s half voxel still added.
    float blockMax(const float p[3]) const
    {
        const int32_t block = _leaping.blockIndexOf(p[0], p[1], p[2]);
        if (_leaping.getKind() == vrSpaceLeapingBase::Kind::Float) {
            return static_cast<const vrSpaceLeapingFloat&>(_leaping).getGrid()[block];
        }
        return static_cast<const vrSpaceLeaping&>(_leaping).getGrid()[block];
    }

    // Maps a value into 0 to 255 across the window: with lower -160 and scale 0.6375, 40 gives
    // 127.5 and so 127. Values at or below the lower end give 0, and large ones are capped before
    // the cast.
    static int index(float value, float lower, float scale)
    {
        const float i = (value - lower) * scale;
        return i > 0.0f ? (i >= 255.0f ? 255 : static_cast<int>(i)) : 0;
    }

    int16_t sample(const float p[3]) const
    {
        return _trilinear ? sampleTrilinear(p[0], p[1], p[2], _volume) : sampleNearest(p[0], p[1], p[2], _volume);
    }

    // Picks the ray routine by mode; a mode other than 0, 1 and 2 takes the maximum. Each routine
    // writes all three bytes of out and returns its sample count.
    int castOne(Ray& ray, unsigned char* out) const
    {
        switch (_mode) {
        case 0: return _trilinear ? compositeTrilinearRay(ray, out) : compositeNearestRay(ray, out);
        case 1:
        case 2: return segmentsRay(ray, out, _mode == 2);
        default: return maximumRay(ray, out);
        }
    }

    int compositeNearestRay(Ray& ray, unsigned char* out) const
    {
        if (!clip(ray)) {
            background(out);
            return 0;
        }
        // Skips empty blocks only up to the first that isn't; from there on every step is sampled.
        while (ray.steps > 0 && _leaping.isEmpty(ray.p)) {
            advance(ray);
        }
        return composite(ray, out, false);
    }

    int compositeTrilinearRay(Ray& ray, unsigned char* out) const
    {
        if (!clip(ray) || ray.steps <= 0) {
            background(out);
            return 0;
        }
        // Passes over leading blocks whose value lies below the window. This must come before the
        // half voxel is taken off, as the lookup expects it.
        while (ray.steps > 0 && _tables.windowLower > blockMax(ray.p)) {
            advance(ray);
        }
        for (int a = 0; a < 3; ++a) {
            ray.p[a] -= 0.5f;
        }
        return composite(ray, out, true);
    }

    // Composites front to back, with A the opacity gathered so far: two samples of alpha 0.5 give
    // 0.5, then 0.75. A ray that meets no opacity stores black, as the background is written by
    // the callers alone, before they get here.
    int composite(Ray& ray, unsigned char* out, bool trilinear) const
    {
        float A = 0.0f;
        float S[3] = {0.0f, 0.0f, 0.0f};
        int samples = 0;
        while (ray.steps > 0 && A < 1.0f) {
            if (trilinear && _classify == Classify::EachVoxel) {
                // Colours come weighted by opacity.
                const vrTransferEntry c = sampleClassified(ray.p[0], ray.p[1], ray.p[2], _volume, _tables.workTable);
                if (c.alpha > 0.0f) {
                    // Taken before A grows, so that this sample is dimmed only by those in front
                    // of it. The colours are not multiplied by alpha again.
                    const float T = 1.0f - A;
                    A += T * c.alpha;
                    S[0] += T * c.r;
                    S[1] += T * c.g;
                    S[2] += T * c.b;
                }
                advance(ray);
                ++samples;
                continue;
            }
            const int16_t v = trilinear ? sampleTrilinear(ray.p[0], ray.p[1], ray.p[2], _volume)
                                        : sampleNearest(ray.p[0], ray.p[1], ray.p[2], _volume);
            // The offset moves the signed 16-bit range to 0 to 65535, so -1000 reads entry 31768.
            const vrTransferEntry& e = _tables.workTable[v + 32768];
            if (e.alpha > 0.0f) {
                const float a = (1.0f - A) * e.alpha;
                A += a;
                S[0] += a * e.r;
                S[1] += a * e.g;
                S[2] += a * e.b;
            }
            advance(ray);
            ++samples;
        }
        store(out, S);
        return samples;
    }

    // Takes the largest sample along the ray. Opacity plays no part, so no ray ends early.
    int maximumRay(Ray& ray, unsigned char* out) const
    {
        if (!clip(ray) || ray.steps <= 0) {
            background(out);
            return 0;
        }
        while (ray.steps > 0 && _tables.windowLower > blockMax(ray.p)) {
            advance(ray);
        }
        for (int a = 0; a < 3; ++a) {
            ray.p[a] -= 0.5f;
        }
        const bool floatVolume = _volume.pixelType == IS_PIXEL_FLOAT32;
        // Lies below every 16-bit value. If all blocks were skipped it remains, and index() turns
        // it into 0.
        float M = -1e7f;
        int samples = 0;
        while (ray.steps > 0) {
            const float s = floatVolume ? sampleTrilinearFloat(ray.p[0], ray.p[1], ray.p[2], _volume)
                                        : static_cast<float>(sampleTrilinear(ray.p[0], ray.p[1], ray.p[2], _volume));
            M = s > M ? s : M;
            advance(ray);
            ++samples;
        }
        const int i = index(M, _tables.windowLower, _tables.windowScale);
        // A float volume's table is read by the plain index. Otherwise the table is the one by
        // pairs, and its diagonal stands for equal values at both ends: 2 reads entry 514.
        const vrTransferEntry& e = _tables.workTable[floatVolume ? i : i * 256 + i];
        // Cast without store()'s clamp, which relies on table colours within 0 to 255.
        out[0] = static_cast<unsigned char>(e.r);
        out[1] = static_cast<unsigned char>(e.g);
        out[2] = static_cast<unsigned char>(e.b);
        return samples;
    }

    // Both ends are inclusive, and the position is the plain one without clip()'s half voxel,
    // because segmentsRay never clips.
    bool inside(const float p[3]) const
    {
        return p[0] >= 0.0f && p[0] <= _volume.dimensions[0] && p[1] >= 0.0f && p[1] <= _volume.dimensions[1] &&
               p[2] >= 0.0f && p[2] <= _volume.dimensions[2];
    }

    // Walks from the ray's own start under the step limit, without box clipping or block skipping.
    // Each pair of neighbouring samples forms a segment whose colour comes from the table by
    // pairs.
    int segmentsRay(Ray& ray, unsigned char* out, bool shaded) const
    {
        while (ray.steps > 0 && !inside(ray.p)) {
            advance(ray);
        }
        if (ray.steps <= 0) {
            background(out);
            return 0;
        }
        // The first sample only opens a segment, so a ray that runs out of steps right after it
        // shows the background.
        int previous = index(sample(ray.p), _tables.windowLower, _tables.windowScale);
        int samples = 1;
        advance(ray);
        if (ray.steps <= 0) {
            background(out);
            return samples;
        }
        // A copy, because its colour is set anew for each shaded sample and the caster's own light
        // must stay as it is.
        cuLight light = _caster.getLight();
        bool composited = false;
        float A = 0.0f;
        float S[3] = {0.0f, 0.0f, 0.0f};
        const float L = ray.stepLength;
        while (ray.steps > 0) {
            if (!inside(ray.p)) {
                // Having left the box, a straight ray cannot enter it again, so it can stop.
                // Without a finished segment it walks on until its steps run out and ends as
                // background.
                if (composited) {
                    break;
                }
                advance(ray);
                continue;
            }
            const int current = index(sample(ray.p), _tables.windowLower, _tables.windowScale);
            ++samples;
            // The order of the pair matters: current 3 after previous 2 reads entry 770, the
            // reverse reads 515.
            const vrTransferEntry& e = _tables.workTable[current * 256 + previous];
            const float x = ray.p[0];
            const float y = ray.p[1];
            const float z = ray.p[2];
            bool lit = false;
            if (shaded) {
                const float q[6][3] = {{x - L, y, z}, {x + L, y, z}, {x, y - L, z},
                                       {x, y + L, z}, {x, y, z - L}, {x, y, z + L}};
                // Lower side minus upper side, so the vector points towards falling values: 100
                // before and 40 after along x give +60.
                const Vec3 G(static_cast<float>(sample(q[0])) - static_cast<float>(sample(q[1])),
                             static_cast<float>(sample(q[2])) - static_cast<float>(sample(q[3])),
                             static_cast<float>(sample(q[4])) - static_cast<float>(sample(q[5])));
                // Samples are whole numbers, so this rejects exactly the all-zero gradient, which
                // has no direction to normalise. Such a sample takes the unlit colour below.
                if (std::fabs(G.x) + std::fabs(G.y) + std::fabs(G.z) >= 0.0001f) {
                    const Vec3 N = G / G.length();
                    // The light works with colours scaled by 1/255, which is why the shaded result
                    // is multiplied by 255 when it is added up.
                    light.setLightColor(Vec3(e.r / 255.0f, e.g / 255.0f, e.b / 255.0f));
                    const Vec3 c = light.shade(Vec3(x, y, z), N);
                    const float a = (1.0f - A) * e.alpha;
                    A += a;
                    S[0] += 255.0f * c.x * a;
                    S[1] += 255.0f * c.y * a;
                    S[2] += 255.0f * c.z * a;
                    lit = true;
                }
            }
            if (!lit) {
                const float a = (1.0f - A) * e.alpha;
                A += a;
                S[0] += a * e.r;
                S[1] += a * e.g;
                S[2] += a * e.b;
            }
            // Set even for a fully transparent segment, so a ray through clear voxels ends black
            // rather than in the background colour.
            composited = true;
            previous = current;
            if (A >= 1.0f) {
                break;
            }
            advance(ray);
        }
        if (composited) {
            store(out, S);
        } else {
            background(out);
        }
        return samples;
    }

    const vrRayCaster& _caster;
    Classify _classify;
    const vrSampleVolume& _volume;
    const vrRenderTables& _tables;
    const vrSpaceLeapingBase& _leaping;
    int _mode;
    bool _trilinear;
};

// The image returned owns its bytes, so it can be kept and compared after the caster renders
// again.
inline Image castReference(const vrRayCaster& caster, Classify classify = Classify::EachVoxel)
{
    return Reference(caster, classify).cast();
}

} // namespace referenceCaster
