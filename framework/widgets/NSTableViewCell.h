// NSTableViewCell: one reusable row cell of a table view. The table places it
// at the start of its row and moves it between the rows in sight and the
// reuse queue; the delegate fills it.
//
// Main loop only.
#pragma once

#include "2d/Node.h"

#include <cstdint>

namespace NSUI {

class NSTableViewCell : public cocos2d::Node
{
public:
    static constexpr int64_t kInvalidIndex = -1;

    static NSTableViewCell* create();

    // The row shown, or kInvalidIndex while the cell waits for reuse.
    int64_t getIndex() const { return _index; }
    void setIndex(int64_t index) { _index = index; }
    // The row's size as the table last set it.
    const cocos2d::Size& getSize() const { return _size; }
    void setSize(const cocos2d::Size& size) { _size = size; }

protected:
    NSTableViewCell() = default;

private:
    int64_t _index = kInvalidIndex;
    cocos2d::Size _size;
};

} // namespace NSUI
