/*
 * Makes autoreleased row cells: a caller must parent or retain one to keep it.
 */
#include "NSTableViewCell.h"

namespace NSUI {

NSTableViewCell* NSTableViewCell::create()
{
    auto* cell = new NSTableViewCell();
    if (!cell->init()) {
        cell->release();
        return nullptr;
    }
    cell->autorelease();
    return cell;
}

} // namespace NSUI
