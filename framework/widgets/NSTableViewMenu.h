// NSTableViewMenu: the swipe menu revealed beside a table cell. The table
// makes it 150 wide and as high as the cell, the delegate adds its buttons
// (or hides it, and then no menu opens), and it rides on the cell as a child
// named "leftMenu" or "rightMenu".
//
// Main loop only.
#pragma once

#include "ui/Widget.h"

#include <cstdint>

namespace NSUI {

class NSTableViewCell;

class NSTableViewMenu : public cocos2d::ui::Widget
{
public:
    static NSTableViewMenu* create();
    bool init() override;

    int64_t rowIndex = -1;
    // The cell it was made for; not owned (the cell owns the menu).
    NSTableViewCell* cell = nullptr;

protected:
    NSTableViewMenu() = default;
};

} // namespace NSUI
