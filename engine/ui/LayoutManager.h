// LayoutManager: the arrangements behind Layout's layout types (see Layout.h
// for what each type does). Works on the layout's widget children only; plain
// nodes are never moved.
//
// Main thread only.
#pragma once

namespace cocos2d {
namespace ui {

class Layout;

class LayoutManager
{
public:
    // Places the widget children of the layout by its layout type.
    static void arrange(Layout* layout);

private:
    static void arrangeVertical(Layout* layout);
    static void arrangeRowFromLeft(Layout* layout);
    static void arrangeRowFromRight(Layout* layout);
    static void arrangeRelative(Layout* layout);
};

} // namespace ui
} // namespace cocos2d
