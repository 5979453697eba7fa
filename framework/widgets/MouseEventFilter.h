// MouseEventFilter: the test every mouse-driven widget of the kit runs before
// it reacts to a mouse event: the node and all its ancestors are visible, the
// camera visited last is one the node is drawn by (its flag among the node's
// camera masks), and the pointer lies strictly inside the node
// (0 < x < width, 0 < y < height; a point on an edge is outside).
//
// Main loop only.
#pragma once

#include "math/Vec2.h"

namespace cocos2d {
class EventMouse;
class Node;
} // namespace cocos2d

namespace NSUI {

class MouseEventFilter
{
public:
    // True when the event is for the node; local is then the pointer in the
    // node's space.
    static bool accepts(const cocos2d::Node& node, const cocos2d::EventMouse& event, cocos2d::Vec2& local);
};

} // namespace NSUI
