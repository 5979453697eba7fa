/*
 * Turns 256 colour control points into a table of mean values, one for each pair of front and back
 * values. setColors only stores the points and raises the dirty flag; build computes the table and
 * lowers the flag again. Until build has run, the table still holds the earlier colours, or all
 * zeros after construction, so build has to follow setColors before the entries are read.
 */
#include "vrTransferTable.h"

#include <algorithm>

namespace isImageSDK {

namespace {

float clampToByteScale(float value)
{
    return std::min(255.0f, std::max(0.0f, value));
}

} // namespace

vrTransferTable::vrTransferTable()
    : _controlPoints(kControlPoints)
    , _preintegrated(kPreintegratedEntries, vrTransferEntry{0.0f, 0.0f, 0.0f, 0.0f})
{
    for (int i = 0; i < kControlPoints; ++i) {
        const float v = static_cast<float>(i);
        _controlPoints[i] = {v, v, v, v};
    }
}

void vrTransferTable::setColors(const unsigned char rgb[768])
{
    for (int i = 0; i < kControlPoints; ++i) {
        _controlPoints[i] = {static_cast<float>(i), static_cast<float>(rgb[3 * i]),
                             static_cast<float>(rgb[3 * i + 1]), static_cast<float>(rgb[3 * i + 2])};
    }
    _dirty = true;
}

void vrTransferTable::build()
{
    // Without a colour change the 65,536 entries are still right, so repeated calls cost nothing.
    if (!_dirty) {
        return;
    }
    // Running trapezoid integrals of each channel over the control points; the
    // mean over a segment is then a difference and a division.
    std::vector<vrTransferEntry> integral(kControlPoints);
    // The starting value cancels in each difference below. On the grey ramp integral[0] is 0,
    // integral[1] is 0.5 and integral[2] is 2, so the mean over 0 to 2 is (2 - 0) / 2 = 1.
    // Byte-valued points keep the sums at multiples of 0.5 up to 65,025, which a float holds
    // exactly.
    integral[0] = _controlPoints[0];
    for (int k = 1; k < kControlPoints; ++k) {
        const vrTransferEntry& a = _controlPoints[k - 1];
        const vrTransferEntry& b = _controlPoints[k];
        const vrTransferEntry& previous = integral[k - 1];
        integral[k] = {previous.alpha + (a.alpha + b.alpha) / 2.0f, previous.r + (a.r + b.r) / 2.0f,
                       previous.g + (a.g + b.g) / 2.0f, previous.b + (a.b + b.b) / 2.0f};
    }
    for (int f = 0; f < kControlPoints; ++f) {
        for (int b = 0; b < kControlPoints; ++b) {
            // A segment of no length (f == b) has a span of 0 and cannot be divided, so it keeps
            // the control point itself.
            vrTransferEntry entry = _controlPoints[f];
            if (f != b) {
                // Ordering the pair keeps the span positive and gives (f, b) and (b, f) the same
                // mean.
                const int lo = std::min(f, b);
                const int hi = std::max(f, b);
                const float span = static_cast<float>(hi - lo);
                entry = {(integral[hi].alpha - integral[lo].alpha) / span, (integral[hi].r - integral[lo].r) / span,
                         (integral[hi].g - integral[lo].g) / span, (integral[hi].b - integral[lo].b) / span};
            }
            _preintegrated[f * kControlPoints + b] = {clampToByteScale(entry.alpha), clampToByteScale(entry.r),
                                                      clampToByteScale(entry.g), clampToByteScale(entry.b)};
        }
    }
    _dirty = false;
}

} // namespace isImageSDK
