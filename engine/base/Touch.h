// Touch: one finger (or the left mouse button) from its press to its release.
//
// The GL view makes one Touch per finger when it goes down, updates it on
// every move and drops it after the end or cancel event; interactors also make
// their own copies with setTouchInfo. Main thread only, except the static
// time stamp, which any thread may read.
//
// Coordinates: getLocation, getPreviousLocation and getStartLocation are GL
// coordinates of the design resolution, origin bottom-left, y up. The
// ...InView variants are the window's pixels, origin top-left, y down, as the
// platform reported them; a touch made with setTouchInfo alone has no view
// position and reports its GL location there too.
#pragma once

#include "base/Ref.h"
#include "math/Vec2.h"

#include <cstdint>

namespace cocos2d {

class Touch : public Ref
{
public:
    // How a Layer receives touches.
    enum class DispatchMode
    {
        ALL_AT_ONCE = 0,
        ONE_BY_ONE = 1,
    };

    Touch() = default;

    // The first call places the touch and its start; later calls move it,
    // keeping the former location as the previous one. x and y are GL
    // coordinates (origin bottom-left).
    void setTouchInfo(int id, float x, float y);
    // The same, also recording where the platform saw it in the window.
    void setTouchInfo(int id, float x, float y, const Vec2& locationInView);
    // Overwrites the current location only (previous and start are kept).
    void setLocation(const Vec2& location) { _point = location; }

    int getId() const { return _id; }
    Vec2 getLocation() const { return _point; }
    Vec2 getPreviousLocation() const { return _prevPoint; }
    Vec2 getStartLocation() const { return _startPoint; }
    Vec2 getDelta() const { return _point - _prevPoint; }

    Vec2 getLocationInView() const { return _pointInView; }
    Vec2 getPreviousLocationInView() const { return _prevPointInView; }
    Vec2 getStartLocationInView() const { return _startPointInView; }

    // Microseconds since the Unix epoch at the last touch event the GL view
    // handled; 0 before the first one.
    static int64_t getTimeStamp();
    // The GL view stamps every touch event it handles.
    static void stampTime();

private:
    int _id = 0;
    bool _placed = false;
    Vec2 _point;
    Vec2 _prevPoint;
    Vec2 _startPoint;
    Vec2 _pointInView;
    Vec2 _prevPointInView;
    Vec2 _startPointInView;
};

} // namespace cocos2d
