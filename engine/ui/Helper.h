// Helper: operations over a tree of widgets: applying the layout components
// after the root was resized, and finding a widget by name or tag.
//
// Main thread only.
#pragma once

#include <string>

namespace cocos2d {

class Node;

namespace ui {

class Widget;

class Helper
{
public:
    // Applies the layout component of every widget below root against its
    // parent's size, parents before their children, so a root sized to the
    // window carries its children along.
    static void doLayout(Node* root);
    // Root itself first, then depth-first in child order; null when none.
    static Widget* seekWidgetByName(Node* root, const std::string& name);
    static Widget* seekWidgetByTag(Node* root, int tag);
};

} // namespace ui
} // namespace cocos2d
