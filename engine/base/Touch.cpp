/*
 * Records a touch's positions, shifting the current one into the previous one at each move, and
 * keeps one time stamp shared by the whole process for the latest touch event.
 */
#include "base/Touch.h"

#include <atomic>
#include <chrono>

namespace cocos2d {

namespace {
std::atomic<int64_t> lastTouchMicroseconds{0};
}

void Touch::setTouchInfo(int id, float x, float y)
{
    setTouchInfo(id, x, y, Vec2(x, y));
}

void Touch::setTouchInfo(int id, float x, float y, const Vec2& locationInView)
{
    _id = id;
    const Vec2 location(x, y);
    // The first placement makes start, previous and current the same point, so getDelta() is zero
    // right after it.
    if (!_placed) {
        _placed = true;
        _startPoint = _prevPoint = location;
        _startPointInView = _prevPointInView = locationInView;
    } else {
        _prevPoint = _point;
        _prevPointInView = _pointInView;
    }
    _point = location;
    _pointInView = locationInView;
}

int64_t Touch::getTimeStamp()
{
    return lastTouchMicroseconds.load(std::memory_order_relaxed);
}

void Touch::stampTime()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    lastTouchMicroseconds.store(std::chrono::duration_cast<std::chrono::microseconds>(now).count(),
                                std::memory_order_relaxed);
}

} // namespace cocos2d
