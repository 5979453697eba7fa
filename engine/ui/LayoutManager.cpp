/*
 * Places a layout's widget children by the layout's type. arrange picks one arrangement; each
 * takes a snapshot of the children through itemsOf, works with scaled boxes whose y grows upwards,
 * and hands a bottom-left corner to Item::placeAt, which turns it into an anchor position. The
 * linear arrangements run one cursor along the flow, while the relative one resolves references
 * between siblings by recursion. Sizes and margins are read once per pass, so a later change to a
 * widget needs another arrange.
 */
#include "ui/LayoutManager.h"

#include "ui/Layout.h"
#include "ui/LinearLayoutParameter.h"
#include "ui/RelativeLayoutParameter.h"

#include <cmath>
#include <functional>
#include <set>
#include <vector>

namespace cocos2d {
namespace ui {

namespace {

// A child as the arrangements see it: its scaled box and its anchor.
struct Item
{
    // Not retained here: an Item is meant to live for one pass only.
    Widget* widget = nullptr;
    float width = 0.0f;
    float height = 0.0f;
    Vec2 anchor;
    Margin margin;
    LinearLayoutParameter::LinearGravity gravity = LinearLayoutParameter::LinearGravity::NONE;

    // Places the box with its bottom-left corner at (left, bottom).
    void placeAt(float left, float bottom) const
    {
        widget->setPosition(Vec2(left + width * anchor.x, bottom + height * anchor.y));
    }
};

Item itemOf(Widget* widget)
{
    Item item;
    item.widget = widget;
    const Size size = widget->getContentSize();
    // fabs keeps the extent positive for a widget flipped by a negative scale.
    item.width = size.width * std::fabs(widget->getScaleX());
    item.height = size.height * std::fabs(widget->getScaleY());
    item.anchor = widget->isIgnoreAnchorPointForPosition() ? Vec2::ZERO : widget->getAnchorPoint();
    // A widget without a parameter keeps zero margins and gravity NONE. The type tag is what makes
    // the static_cast below valid.
    if (LayoutParameter* parameter = widget->getLayoutParameter()) {
        item.margin = parameter->getMargin();
        if (parameter->getLayoutType() == LayoutParameter::Type::LINEAR) {
            item.gravity = static_cast<LinearLayoutParameter*>(parameter)->getGravity();
        }
    }
    return item;
}

std::vector<Item> itemsOf(Layout* layout)
{
    // The flow follows the order of getChildren, so pending reordering has to be settled before
    // the snapshot is taken.
    layout->sortAllChildren();
    std::vector<Item> items;
    for (Node* child : layout->getChildren()) {
        if (auto* widget = dynamic_cast<Widget*>(child)) {
            items.push_back(itemOf(widget));
        }
    }
    return items;
}

// The box a widget covers in its parent's space, as it is placed now.
Rect boxOf(const Item& item)
{
    const Vec2 position = item.widget->getPosition();
    return Rect(position.x - item.width * item.anchor.x, position.y - item.height * item.anchor.y, item.width,
                item.height);
}

} // namespace

void LayoutManager::arrange(Layout* layout)
{
    switch (layout->getLayoutType()) {
    // Absolute children keep the positions they already have.
    case Layout::Type::ABSOLUTE:
        break;
    case Layout::Type::VERTICAL:
        arrangeVertical(layout);
        break;
    case Layout::Type::ROW_FROM_LEFT:
        arrangeRowFromLeft(layout);
        break;
    case Layout::Type::ROW_FROM_RIGHT:
        arrangeRowFromRight(layout);
        break;
    case Layout::Type::RELATIVE:
        arrangeRelative(layout);
        break;
    }
}

void LayoutManager::arrangeVertical(Layout* layout)
{
    using Gravity = LinearLayoutParameter::LinearGravity;
    const Size size = layout->getContentSize();
    // The cursor starts at the top edge and moves down: in a height of 100, a first item 30 high
    // with top margin 5 and bottom margin 10 gets its bottom at 65 and leaves the cursor at 55.
    float top = size.height;
    for (const Item& item : itemsOf(layout)) {
        top -= item.margin.top;
        float left = item.margin.left;
        if (item.gravity == Gravity::RIGHT) {
            left = size.width - item.margin.right - item.width;
        } else if (item.gravity == Gravity::CENTER_HORIZONTAL) {
            left = (size.width - item.width) * 0.5f;
        }
        item.placeAt(left, top - item.height);
        top -= item.height + item.margin.bottom;
    }
}

void LayoutManager::arrangeRowFromLeft(Layout* layout)
{
    const float height = layout->getContentSize().height;
    float x = 0.0f;
    for (const Item& item : itemsOf(layout)) {
        x += item.margin.left;
        item.placeAt(x, (height - item.height) * 0.5f);
        x += item.width + item.margin.right;
    }
}

void LayoutManager::arrangeRowFromRight(Layout* layout)
{
    const Size size = layout->getContentSize();
    float x = size.width;
    for (const Item& item : itemsOf(layout)) {
        // The first child lands rightmost: in a width of 200, an item 40 wide with right margin 10
        // and left margin 5 starts at 150 and leaves the cursor at 145.
        x -= item.margin.right + item.width;
        item.placeAt(x, (size.height - item.height) * 0.5f);
        x -= item.margin.left;
    }
}

void LayoutManager::arrangeRelative(Layout* layout)
{
    using Align = RelativeLayoutParameter::RelativeAlign;
    const std::vector<Item> items = itemsOf(layout);
    const Rect parentBox(Vec2::ZERO, layout->getContentSize());
    std::set<const Widget*> placed;
    std::set<const Widget*> inProgress; // breaks cycles of widgets relative to each other

    // A std::function, because the lambda has to call itself. If A and B name each other, placing
    // A reaches B, whose call back to A returns at once; B is then placed against A's old box, and
    // A against B's new one.
    std::function<void(const Item&)> place = [&](const Item& item) {
        if (placed.count(item.widget) != 0 || inProgress.count(item.widget) != 0) {
            return;
        }
        auto* parameter = dynamic_cast<RelativeLayoutParameter*>(item.widget->getLayoutParameter());
        if (parameter == nullptr || parameter->getAlign() == Align::NONE) {
            // The widget stays put, but siblings can still use it as a reference where it stands.
            placed.insert(item.widget);
            return;
        }
        inProgress.insert(item.widget);
        // The parent's box stays in use when the name is empty or matches no other widget child.
        // With duplicate names the first match in child order wins.
        Rect box = parentBox;
        if (!parameter->getRelativeName().empty()) {
            for (const Item& sibling : items) {
                if (sibling.widget != item.widget && sibling.widget->getName() == parameter->getRelativeName()) {
                    place(sibling); // the reference goes first
                    box = boxOf(sibling);
                    break;
                }
            }
        }
        // Alignments run row by row from 1: RIGHT_CENTER is 6, giving column 5 % 3 = 2 and row 5 /
        // 3 = 1. NONE has already returned above, so align - 1 does not go negative for it.
        const int align = static_cast<int>(parameter->getAlign());
        const int column = (align - 1) % 3; // 0 left, 1 centre, 2 right
        const int row = (align - 1) / 3;    // 0 top, 1 centre, 2 bottom
        const Margin& m = item.margin;
        float left = 0.0f;
        if (column == 0) {
            left = box.getMinX() + m.left;
        } else if (column == 1) {
            left = box.getMidX() - item.width * 0.5f;
        } else {
            left = box.getMaxX() - m.right - item.width;
        }
        float bottom = 0.0f;
        if (row == 0) {
            bottom = box.getMaxY() - m.top - item.height;
        } else if (row == 1) {
            bottom = box.getMidY() - item.height * 0.5f;
        } else {
            bottom = box.getMinY() + m.bottom;
        }
        item.placeAt(left, bottom);
        inProgress.erase(item.widget);
        placed.insert(item.widget);
    };
    for (const Item& item : items) {
        place(item);
    }
}

} // namespace ui
} // namespace cocos2d
