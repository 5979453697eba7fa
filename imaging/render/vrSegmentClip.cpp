#include "vrSegmentClip.h"

namespace isImageSDK {

namespace {

constexpr int kNoPlane = -1;

float clampTo(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// The point at t, on the chosen plane's axis exactly on the plane.
void pointOnSegment(const float p0[3], const float p1[3], const float box[6], float t, int plane, float out[3])
{
    for (int axis = 0; axis < 3; ++axis) {
        if (plane != kNoPlane && plane / 2 == axis) {
            out[axis] = box[plane];
        } else {
            out[axis] = clampTo((1.0f - t) * p0[axis] + t * p1[axis], box[2 * axis], box[2 * axis + 1]);
        }
    }
}

} // namespace

bool clipSegmentToBox(const float p0[3], const float p1[3], const float box[6], float entry[3], float exit[3])
{
    float tIn = 0.0f;
    float tOut = 1.0f;
    int entryPlane = kNoPlane;
    int exitPlane = kNoPlane;
    for (int plane = 0; plane < 6; ++plane) {
        const int axis = plane / 2;
        // Positive distances lie outside the plane: below a min plane, above a max plane.
        const float sign = plane % 2 == 0 ? 1.0f : -1.0f;
        const float d0 = sign * (box[plane] - p0[axis]);
        const float d1 = sign * (box[plane] - p1[axis]);
        if (d0 > 0.0f && d1 > 0.0f) {
            return false;
        }
        if ((d0 > 0.0f) == (d1 > 0.0f)) {
            continue;
        }
        const float t = d0 == 0.0f ? 0.0f : d0 / (d0 - d1);
        if (d0 > 0.0f) {
            if (t >= tIn) {
                tIn = t;
                entryPlane = plane;
            }
        } else if (t <= tOut) {
            tOut = t;
            exitPlane = plane;
        }
        const bool sameAxis = entryPlane != kNoPlane && exitPlane != kNoPlane && entryPlane / 2 == exitPlane / 2;
        if (tIn > tOut && !sameAxis) {
            return false;
        }
    }
    pointOnSegment(p0, p1, box, tIn, entryPlane, entry);
    pointOnSegment(p0, p1, box, tOut, exitPlane, exit);
    return true;
}

} // namespace isImageSDK
