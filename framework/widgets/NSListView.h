// NSListView: the creatable table view every screen uses for its lists
// (patients, studies, the series strip, DICOM nodes, files, menu items). A
// clipping, touch-enabled, vertical table of zero size; the owner sets the
// size, the delegate, the direction for a horizontal strip, and the
// selection flags, then fills the rows.
//
// Main loop only.
#pragma once

#include "NSTableView.h"

namespace NSUI {

class NSListView : public NSTableView
{
public:
    static NSListView* create();
    bool init() override;
    void cleanup() override;

    void insertItem(int index, cocos2d::Ref* data) { insertRow(index, data); }
    // Removes the first row holding data (by identity); nothing when absent.
    void removeItem(cocos2d::Ref* data);
    // The row's visible cell; for a row out of sight a cell the delegate
    // builds and the list does not place; null for an invalid row or
    // without a delegate.
    NSTableViewCell* getItemCell(int index);

protected:
    NSListView() = default;
    ~NSListView() override;
};

} // namespace NSUI
