/*
 * Cuts each left-anchored text of a row to the space before its next visible neighbour. For every
 * such text, clip compares its box with those of the other children, keeps the nearest left edge
 * as the limit and sets the ellipsis width from it.
 */
#include "TextColumns.h"

#include "2d/Node.h"
#include "ui/Text.h"

#include <algorithm>

namespace NSUI {

namespace {

struct Extent
{
    float left;
    float bottom;
    float top;
};

Extent extentOf(const cocos2d::Node* node, float height)
{
    // The anchor is a fraction of the size: a node at x 100, 80 wide and anchored at 0.5, starts
    // at 60.
    const cocos2d::Vec2 anchor = node->getAnchorPoint();
    const cocos2d::Vec2 position = node->getPosition();
    const float left = position.x - anchor.x * node->getContentSize().width;
    const float bottom = position.y - anchor.y * height;
    return Extent{left, bottom, bottom + height};
}

// An empty text has no height of its own; its font size stands for the line.
float lineHeightOf(const cocos2d::Node* node)
{
    if (const auto* text = dynamic_cast<const cocos2d::ui::Text*>(node)) {
        return std::max(text->getContentSize().height, text->getFontSize());
    }
    return node->getContentSize().height;
}

} // namespace

void TextColumns::clip(cocos2d::Node* row, float gap)
{
    if (row == nullptr) {
        return;
    }
    const auto& children = row->getChildren();
    for (cocos2d::Node* child : children) {
        auto* text = dynamic_cast<cocos2d::ui::Text*>(child);
        // Centred and right-aligned texts grow leftwards or both ways: their
        // rows give them room by design.
        if (text == nullptr || text->getAnchorPoint().x != 0.0f) {
            continue;
        }
        const Extent own = extentOf(text, lineHeightOf(text));
        float limit = row->getContentSize().width;
        for (cocos2d::Node* other : children) {
            if (other == child || !other->isVisible()) {
                continue;
            }
            const Extent next = extentOf(other, lineHeightOf(other));
            // Boxes that merely touch are on different lines; any real vertical overlap puts them
            // on the same one.
            const bool sameLine = next.bottom < own.top && own.bottom < next.top;
            if (sameLine && next.left > own.left) {
                limit = std::min(limit, next.left - gap);
            }
        }
        // In a row 600 wide, a text at 20 with a neighbour at 200 and a gap of 12 gets 168.
        // Cutting moves no left edge, since only texts anchored at 0 are cut. The width is at
        // least 1, even when the neighbour starts within the gap.
        text->setEllipsisWidth(std::max(limit - own.left, 1.0f));
    }
}

} // namespace NSUI
