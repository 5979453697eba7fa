/*
 * Walks node trees recursively, either to apply layout components from the top down or to find the
 * first matching widget. Plain nodes do not stop either walk, so widgets below them are still
 * reached.
 */
#include "ui/Helper.h"

#include "ui/Widget.h"

namespace cocos2d {
namespace ui {

void Helper::doLayout(Node* root)
{
    if (root == nullptr) {
        return;
    }
    // Root's own component is not applied; its size is taken as given.
    const Size parentSize = root->getContentSize();
    for (Node* child : root->getChildren()) {
        auto* widget = dynamic_cast<Widget*>(child);
        if (widget != nullptr && widget->hasLayoutComponent()) {
            widget->getLayoutComponent().apply(widget, parentSize);
        }
        // Must follow apply, since the recursion reads the child's content size as the parent size
        // of the next level.
        doLayout(child);
    }
}

namespace {

// Root first, then depth-first in child order.
template <class Match>
Widget* seekWidget(Node* root, const Match& match)
{
    if (root == nullptr) {
        return nullptr;
    }
    auto* widget = dynamic_cast<Widget*>(root);
    if (widget != nullptr && match(widget)) {
        return widget;
    }
    for (Node* child : root->getChildren()) {
        if (Widget* found = seekWidget(child, match)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

Widget* Helper::seekWidgetByName(Node* root, const std::string& name)
{
    return seekWidget(root, [&name](const Widget* widget) { return widget->getName() == name; });
}

Widget* Helper::seekWidgetByTag(Node* root, int tag)
{
    return seekWidget(root, [tag](const Widget* widget) { return widget->getTag() == tag; });
}

} // namespace ui
} // namespace cocos2d
