// GestureRules: which one-finger sequences count as a double tap, a tap or a
// flick, for every interactor (the widgets' NSInteractorImage and the render
// windows' isInteractorBase). Pure functions of times and distances; each
// interactor keeps its own touch owner and clock.
//
// Times are whole milliseconds, distances in screen points.
//   begin <= 180 ms after the previous begin                -> double tap
//   release 26..129 ms after the begin, 150 < distance < 400 -> flick
//   otherwise, release < 100 ms after the begin, distance < 50 -> tap
//   a finger that strays more than 2 points stops being a tap candidate
// Any thread.
#pragma once

#include <cstdint>

namespace NSUI {

class GestureRules
{
public:
    static constexpr int64_t kDoubleTapMaxMs = 180;     // inclusive
    static constexpr int64_t kFlickMinMs = 26;          // inclusive
    static constexpr int64_t kFlickMaxMs = 129;         // inclusive
    static constexpr float kFlickMinDistance = 150.0f;  // exclusive
    static constexpr float kFlickMaxDistance = 400.0f;  // exclusive
    static constexpr int64_t kTapMaxMs = 100;           // exclusive
    static constexpr float kTapMaxDistance = 50.0f;     // exclusive
    static constexpr float kTapSlop = 2.0f;

    enum class Release
    {
        None,
        Tap,
        Flick,
    };

    static bool isDoubleTap(int64_t msSincePreviousBegin);
    // Whether a finger this far from where it went down still may be a tap.
    static bool staysTapCandidate(float distanceFromStart);
    // What a one-finger release completes, a flick before a tap.
    static Release classifyRelease(int64_t durationMs, float distance);
};

} // namespace NSUI
