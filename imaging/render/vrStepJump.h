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
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace isImageSDK {
namespace stepJump {

constexpr int64_t kUnbounded = INT64_MAX / 4;
constexpr int kSingleSteps = 4;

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
        increment = step; // keeps the sign a zero gets from adding a signed zero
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
    if (!(units < 0x1p52)) {
        return 0; // a step of many binades: single steps carry p away
    }
    const double whole = static_cast<double>(static_cast<int64_t>(units)); // floor: units >= 0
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
    // room < 2^(e+1) and magnitude >= 2^(e-23): the quotient is below 2^24.
    const double count = static_cast<double>(static_cast<int64_t>(room / magnitude)) - 1.0;
    return count <= 0.0 ? 0 : (count >= static_cast<double>(kUnbounded) ? kUnbounded : static_cast<int64_t>(count));
}

// Exactly what `count` times { p[0] += step[0]; p[1] += step[1]; p[2] += step[2]; }
// leaves in p, in one multiply-add per axis and binade stretch.
inline void advanceExactly(float p[3], const float step[3], int64_t count)
{
    while (count > 0) {
        double increment[3];
        int64_t jump = count;
        for (int axis = 0; axis < 3; ++axis) {
            jump = std::min(jump, regularAdditions(p[axis], step[axis], increment[axis]));
        }
        if (jump > 1) {
            for (int axis = 0; axis < 3; ++axis) {
                p[axis] = static_cast<float>(static_cast<double>(p[axis]) + static_cast<double>(jump) * increment[axis]);
            }
            count -= jump;
            continue;
        }
        // A few single steps before looking again: stretches are short only
        // near zero and at binade crossings.
        for (int single = 0; single < kSingleSteps && count > 0; ++single, --count) {
            p[0] += step[0];
            p[1] += step[1];
            p[2] += step[2];
        }
    }
}

} // namespace stepJump
} // namespace isImageSDK
