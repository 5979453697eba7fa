/*
 * Sizes a node first and places it second, each axis on its own, from the parent's size and the
 * component's rules. The order matters because the edge and centre rules work from the scaled box
 * the node ends up with, and turn its low edge into an anchor position through anchorAt. The
 * component itself is only read, so it can be applied again after another resize.
 */
#include "ui/LayoutComponent.h"

#include "2d/Node.h"

#include <cmath>

namespace cocos2d {
namespace ui {

namespace {

// The anchor's coordinate on one axis for a box of extent `extent` (already
// scaled) whose low edge sits at `low`.
float anchorAt(float low, float extent, float anchor)
{
    return low + extent * anchor;
}

} // namespace

void LayoutComponent::apply(Node* node, const Size& parentSize) const
{
    if (node == nullptr) {
        return;
    }
    Size size = node->getContentSize();
    if (stretchWidth) {
        // Margins wider than the parent give 0 rather than a negative size; a parent 200 wide with
        // margins 20 and 30 gives 150.
        size.width = std::fmax(0.0f, parentSize.width - leftMargin - rightMargin);
    } else if (usePercentWidth) {
        size.width = parentSize.width * percentWidth;
    }
    if (stretchHeight) {
        size.height = std::fmax(0.0f, parentSize.height - topMargin - bottomMargin);
    } else if (usePercentHeight) {
        size.height = parentSize.height * percentHeight;
    }
    if (size != node->getContentSize()) {
        node->setContentSize(size);
    }

    // Widgets may report a size of their own; place by what they report.
    const Size shown = node->getContentSize();
    const float w = shown.width * std::fabs(node->getScaleX());
    const float h = shown.height * std::fabs(node->getScaleY());
    const Vec2 anchor = node->isIgnoreAnchorPointForPosition() ? Vec2::ZERO : node->getAnchorPoint();
    // Starting from the current position keeps the coordinate of an axis that no rule claims.
    Vec2 position = node->getPosition();

    if (stretchWidth || horizontalEdge == HorizontalEdge::LEFT) {
        position.x = anchorAt(leftMargin, w, anchor.x);
    } else if (horizontalEdge == HorizontalEdge::RIGHT) {
        // With parent width 200, right margin 10, w 50 and anchor 0.5, the low edge is 140 and x
        // becomes 165.
        position.x = anchorAt(parentSize.width - rightMargin - w, w, anchor.x);
    } else if (horizontalEdge == HorizontalEdge::CENTER) {
        position.x = anchorAt((parentSize.width - w) * 0.5f, w, anchor.x);
    } else if (usePercentX) {
        // Percent places the anchor itself, so the node's own extent plays no part.
        position.x = parentSize.width * percentX;
    }

    if (stretchHeight || verticalEdge == VerticalEdge::BOTTOM) {
        position.y = anchorAt(bottomMargin, h, anchor.y);
    } else if (verticalEdge == VerticalEdge::TOP) {
        position.y = anchorAt(parentSize.height - topMargin - h, h, anchor.y);
    } else if (verticalEdge == VerticalEdge::CENTER) {
        position.y = anchorAt((parentSize.height - h) * 0.5f, h, anchor.y);
    } else if (usePercentY) {
        position.y = parentSize.height * percentY;
    }
    node->setPosition(position);
}

} // namespace ui
} // namespace cocos2d
