// LayoutComponent: how a widget keeps its place and size when its parent is
// resized (a layout file made for one window size shown in another). It is a
// value the layout loader fills and ui::Helper::doLayout applies, parent
// first, after the caller has sized the root to the window.
//
// Position (of the anchor point), per axis, first rule that applies:
//   both edges kept (stretch)  -> the box spans the parent less both margins
//   one edge kept              -> the box keeps its margin to that edge
//   centre                     -> the box is centred on the parent
//   percent                    -> the anchor sits at that fraction of the parent
//   none                       -> the position is left as it is
// Size, per axis: stretch wins over percent; otherwise the size stays.
#pragma once

#include "math/Size.h"

namespace cocos2d {

class Node;

namespace ui {

struct LayoutComponent
{
    enum class HorizontalEdge : int
    {
        NONE = 0,
        LEFT = 1,
        RIGHT = 2,
        CENTER = 3,
    };
    enum class VerticalEdge : int
    {
        NONE = 0,
        BOTTOM = 1,
        TOP = 2,
        CENTER = 3,
    };

    HorizontalEdge horizontalEdge = HorizontalEdge::NONE;
    VerticalEdge verticalEdge = VerticalEdge::NONE;
    float leftMargin = 0.0f;
    float rightMargin = 0.0f;
    float topMargin = 0.0f;
    float bottomMargin = 0.0f;
    bool stretchWidth = false;
    bool stretchHeight = false;
    bool usePercentX = false;
    bool usePercentY = false;
    float percentX = 0.0f;
    float percentY = 0.0f;
    bool usePercentWidth = false;
    bool usePercentHeight = false;
    float percentWidth = 0.0f;
    float percentHeight = 0.0f;

    // Sizes and places node inside a parent of parentSize.
    void apply(Node* node, const Size& parentSize) const;
};

} // namespace ui
} // namespace cocos2d
