// TextColumns: list rows lay their texts out side by side at fixed places,
// without widths, so a long value (a 10,000-character patient name) would run
// over the columns to its right and off the row. Each left-aligned text of a
// row is cut where the nearest item to its right on the same line begins (less
// a gap), or at the row's right edge, and ends in an ellipsis. The texts keep
// their whole strings; only what is drawn is cut.
//
// Call it after the row's texts are set: a right-aligned neighbour's left edge
// depends on its own text.
//
// Main loop only.
#pragma once

namespace cocos2d {
class Node;
}

namespace NSUI {

class TextColumns
{
public:
    static constexpr float kGap = 12.0f;

    static void clip(cocos2d::Node* row, float gap = kGap);
};

} // namespace NSUI
