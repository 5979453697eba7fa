/*
 * Judges touches by comparing elapsed time and distance with the header's limits, keeping no state
 * between calls.
 */
#include "GestureRules.h"

namespace NSUI {

bool GestureRules::isDoubleTap(int64_t msSincePreviousBegin)
{
    return msSincePreviousBegin <= kDoubleTapMaxMs;
}

bool GestureRules::staysTapCandidate(float distanceFromStart)
{
    return distanceFromStart <= kTapSlop;
}

GestureRules::Release GestureRules::classifyRelease(int64_t durationMs, float distance)
{
    if (durationMs >= kFlickMinMs && durationMs <= kFlickMaxMs && distance > kFlickMinDistance &&
        distance < kFlickMaxDistance) {
        return Release::Flick;
    }
    if (durationMs < kTapMaxMs && distance < kTapMaxDistance) {
        return Release::Tap;
    }
    // For example, 60 ms over 100 points: too far for a tap, too short for a flick.
    return Release::None;
}

} // namespace NSUI
