// isPaneParking: how a pane of the multi-pane viewer gives the viewer's area
// to another pane (9100 `CMD_MAXIMIZE_VIEWER` naming someone else) and how it
// takes the area itself (9100 naming it). Either way the pane's rectangle is
// kept and put back by the next 9100.
//
//   event                       -> the pane
//   park                        -> at (10000, 10000), 128 x 128: out of sight, still
//                                  small enough to cost nothing to draw
//   maximiseTo(origin, size)    -> at origin, size (the viewer's area)
//   restore                     -> back at the kept rectangle
// The flag (isAway) is up from park or maximiseTo until restore.
//
// Origins are in the pane's parent space: the owner passes where the viewer's
// origin is there (an image pane sits in its browser, a volume pane in the
// viewer). What the owner's view needs around a move (its camera, overlay,
// cross-line frame) stays with the owner.
//
// Owner: a member of the pane; the pane is passed in, not kept. Main loop only.
#pragma once

#include "math/Size.h"
#include "math/Vec2.h"

#include <string>

namespace cocos2d {
class Node;
}

namespace isImageSDK {

class isPaneParking
{
public:
    static constexpr float kParkedPosition = 10000.0f;
    static constexpr float kParkedSize = 128.0f;

    void park(cocos2d::Node& pane);
    void maximiseTo(cocos2d::Node& pane, const cocos2d::Vec2& origin, const cocos2d::Size& size);
    void restore(cocos2d::Node& pane);
    bool isAway() const { return _away; }

    // The area of 9100's data: "w" and "h", 0 when missing.
    static cocos2d::Size areaOf(const std::string& json);

private:
    void keep(const cocos2d::Node& pane);

    bool _away = false;
    cocos2d::Vec2 _keptPosition;
    cocos2d::Size _keptSize;
};

} // namespace isImageSDK
