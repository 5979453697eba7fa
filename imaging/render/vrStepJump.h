// Moving a ray position over many samples at once and landing on exactly the
// float the sample-by-sample walk (p += step, one addition per sample) would
// reach: the kernels' results depend on those exact positions.
//
// Why it can be exact: while a coordinate and each sum stay inside one binade
// [2^e, 2^(e+1)) of magnitudes, every float there is a multiple of one ulp u,
// so each addition rounds to the same increment d = round(step / u) x u and k
// additions give p + k x d. Outside such a stretch (a binade crossing, a
// rounding tie that ties-to-even would break by parity, zero, denormals) the
// walk takes single steps, so the result never differs.
//
// Any thread: pure functions.
#pragma once

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace isImageSDK {
namespace stepJump {

constexpr int64_t kUnbounded = INT64_MAX / 4;
constexpr int kSingleSteps = 4;
constexpr int kFirstSingleSteps = 8;

// 2^k as a double (k well inside the double range).
inline double powerOfTwo(int k)
{
    const uint64_t bits = static_cast<uint64_t>(k + 1023) << 52;
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// The additions of `step` to `p` that each add the same increment, and that
// increment. 0 additions when the next one may round differently.
inline int64_t regularAdditions(float p, float step, double& increment)
{
    increment = 0.0;
    if (step == 0.0f) {
        return kUnbounded;
    }
    uint32_t bits = 0;
    std::memcpy(&bits, &p, sizeof(bits));
    const int biased = static_cast<int>((bits >> 23) & 0xffu);
    if (biased == 0 || biased == 0xff || !std::isfinite(step)) {
        return 0; // zero, denormal, infinite or not a number
    }
    // |p| in [low, 2 x low), where floats are multiples of low x 2^-23.
    const double low = powerOfTwo(biased - 127);
    const double high = 2.0 * low;
    const double ulp = powerOfTwo(biased - 150);
    const double a = std::fabs(static_cast<double>(p));
    const double s = std::fabs(static_cast<double>(step));
    const double units = s * powerOfTwo(150 - biased);
    const double whole = std::floor(units);
    if (units - whole == 0.5) {
        return 0;
    }
    const double magnitude = (units - whole < 0.5 ? whole : whole + 1.0) * ulp;
    const bool growing = (p > 0.0f) == (step > 0.0f);
    increment = step > 0.0f ? magnitude : -magnitude;
    // Room before an exact sum leaves the binade: growing, |p_k| + s < high;
    // shrinking, |p_k| - s >= low. One addition less than the quotient says,
    // against the rounding of the quotient itself.
    const double room = growing ? high - s - a : a - s - low;
    if (room < 0.0) {
        return 0;
    }
    if (magnitude == 0.0) {
        return kUnbounded;
    }
    const double count = std::floor(room / magnitude) - 1.0;
    return count <= 0.0 ? 0 : (count >= static_cast<double>(kUnbounded) ? kUnbounded : static_cast<int64_t>(count));
}

// The sample-by-sample walk of one ray, jumping where it can. Holds per axis
// the increment of the current binade stretch, its reciprocal and how many
// additions the stretch has left, so that crossing a cell costs a multiply
// per axis; a stretch is worked out again only when it runs out.
class Walker
{
public:
    Walker(const float step[3]) : _step{step[0], step[1], step[2]} {}

    // Exactly what
    //     do { p += step; --steps; } while (steps > 0 && lo <= p < hi on every axis);
    // leaves in p and steps (steps > 0 on entry).
    void walkOutOfCell(float p[3], int& steps, const float lo[3], const float hi[3])
    {
        // Most cells a ray crosses are left within a few steps: those cost
        // what they did before any jump was worked out.
        if (singleSteps(p, steps, lo, hi, kFirstSingleSteps)) {
            return;
        }
        for (;;) {
            int64_t jump = steps;
            for (int axis = 0; axis < 3 && jump > 1; ++axis) {
                if (_regularLeft[axis] <= 1) {
                    _regularLeft[axis] = regularAdditions(p[axis], _step[axis], _increment[axis]);
                    _inverse[axis] = _increment[axis] != 0.0 ? 1.0 / _increment[axis] : 0.0;
                }
                jump = std::min(jump, std::min(_regularLeft[axis], additionsInside(axis, p[axis], lo[axis], hi[axis])));
            }
            if (jump > 1) {
                for (int axis = 0; axis < 3; ++axis) {
                    p[axis] = static_cast<float>(static_cast<double>(p[axis]) + static_cast<double>(jump) * _increment[axis]);
                    _regularLeft[axis] -= jump;
                }
                steps -= static_cast<int>(jump);
                if (steps <= 0) {
                    return;
                }
                continue;
            }
            // A few single steps before looking again: stretches are short
            // only near zero and at binade crossings.
            if (singleSteps(p, steps, lo, hi, kSingleSteps)) {
                return;
            }
        }
    }

private:
    // Up to `count` single steps; true when the walk ended in them.
    bool singleSteps(float p[3], int& steps, const float lo[3], const float hi[3], int count)
    {
        bool ended = false;
        int taken = 0;
        while (taken < count) {
            p[0] += _step[0];
            p[1] += _step[1];
            p[2] += _step[2];
            --steps;
            ++taken;
            if (!(steps > 0 && p[0] >= lo[0] && p[0] < hi[0] && p[1] >= lo[1] && p[1] < hi[1] && p[2] >= lo[2] &&
                  p[2] < hi[2])) {
                ended = true;
                break;
            }
        }
        _regularLeft[0] -= taken;
        _regularLeft[1] -= taken;
        _regularLeft[2] -= taken;
        return ended;
    }

    // Of the positions p + k x increment, k = 1, 2, ..., how many in a row
    // lie in [lo, hi): counted two short against the rounding of the
    // reciprocal (0 when p is not inside).
    int64_t additionsInside(int axis, float p, float lo, float hi) const
    {
        if (!(p >= lo && p < hi)) {
            return 0;
        }
        const double increment = _increment[axis];
        double count = 0.0;
        if (increment > 0.0) {
            if (hi == HUGE_VALF) {
                return kUnbounded;
            }
            count = std::floor((static_cast<double>(hi) - p) * _inverse[axis]) - 2.0;
        } else if (increment < 0.0) {
            if (lo == -HUGE_VALF) {
                return kUnbounded;
            }
            count = std::floor((static_cast<double>(lo) - p) * _inverse[axis]) - 2.0;
        } else {
            return kUnbounded;
        }
        return count <= 0.0 ? 0 : (count >= static_cast<double>(kUnbounded) ? kUnbounded : static_cast<int64_t>(count));
    }

    float _step[3];
    double _increment[3] = {0.0, 0.0, 0.0};
    double _inverse[3] = {0.0, 0.0, 0.0};
    int64_t _regularLeft[3] = {0, 0, 0};
};

// One walk out of one cell (a fresh walker each call).
inline void walkOutOfCell(float p[3], const float step[3], int& steps, const float lo[3], const float hi[3])
{
    Walker walker(step);
    walker.walkOutOfCell(p, steps, lo, hi);
}

} // namespace stepJump
} // namespace isImageSDK
