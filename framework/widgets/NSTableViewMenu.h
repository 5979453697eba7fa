// NSTableViewMenu: the swipe menu revealed beside a table cell. The table
// makes it 150 wide and as high as the cell, the delegate adds its buttons
// (or hides it, and then no menu opens), and it rides on the cell as a child
// named "leftMenu" or "rightMenu".
//
// A delegate fills it from a layout with fillFromLayout:
//   layout loaded        -> the menu takes the layout's width (the cell's
//                           height stays); each named button found carries
//                           the cell as user object, calls onClick, and sits
//                           above the table (table z + 1); a name the layout
//                           lacks is skipped
//   layout missing       -> the menu hides: no menu opens
// The buttons hold the cell: the table removes the menus before it recycles
// or lets go of a cell.
//
// Main loop only.
#pragma once

#include "ui/Widget.h"

#include <cstdint>
#include <string>
#include <vector>

namespace NSUI {

class NSLanguage;
class NSTableView;
class NSTableViewCell;

class NSTableViewMenu : public cocos2d::ui::Widget
{
public:
    static NSTableViewMenu* create();
    bool init() override;

    // Loads file into the menu and wires the buttons named (see above). The
    // layout's texts are translated with language when one is given.
    void fillFromLayout(const std::string& file, const std::vector<std::string>& buttons,
                        const ccWidgetClickCallback& onClick, const NSLanguage* language);

    int64_t rowIndex = -1;
    // The cell it was made for; not owned (the cell owns the menu).
    NSTableViewCell* cell = nullptr;
    // The table of that cell; not owned.
    NSTableView* table = nullptr;

protected:
    NSTableViewMenu() = default;
};

} // namespace NSUI
