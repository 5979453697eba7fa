// RelativeLayoutParameter: where a widget sits in a relative layout (type 5):
// one of nine positions inside a reference box, kept off the box's edges by
// the margin. The box is the parent layout, or the sibling whose node name is
// the relative name (when such a sibling exists).
//
//   align   position in the box        margins used
//   1 2 3   top-left, top-centre, top-right         top (+ left / right)
//   4 5 6   left-centre, centre, right-centre       left / right
//   7 8 9   bottom-left, bottom-centre, bottom-right bottom (+ left / right)
// 0 leaves the widget where it was placed.
#pragma once

#include "ui/LayoutParameter.h"

#include <string>

namespace cocos2d {
namespace ui {

class RelativeLayoutParameter : public LayoutParameter
{
public:
    enum class RelativeAlign : int
    {
        NONE = 0,
        TOP_LEFT = 1,
        TOP_CENTER = 2,
        TOP_RIGHT = 3,
        LEFT_CENTER = 4,
        CENTER = 5,
        RIGHT_CENTER = 6,
        BOTTOM_LEFT = 7,
        BOTTOM_CENTER = 8,
        BOTTOM_RIGHT = 9,
    };

    static RelativeLayoutParameter* create();

    void setAlign(RelativeAlign align) { _align = align; }
    RelativeAlign getAlign() const { return _align; }
    // The sibling to align within; "" aligns within the parent.
    void setRelativeName(const std::string& name) { _relativeName = name; }
    const std::string& getRelativeName() const { return _relativeName; }

protected:
    RelativeLayoutParameter() : LayoutParameter(Type::RELATIVE) {}

    RelativeAlign _align = RelativeAlign::NONE;
    std::string _relativeName;
};

} // namespace ui
} // namespace cocos2d
