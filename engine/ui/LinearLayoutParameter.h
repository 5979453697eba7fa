// LinearLayoutParameter: a widget's margin and its gravity across the flow of
// a vertical layout (left, centred or right within the layout's width) or a
// row (top, centred or bottom within the row's height).
#pragma once

#include "ui/LayoutParameter.h"

namespace cocos2d {
namespace ui {

class LinearLayoutParameter : public LayoutParameter
{
public:
    enum class LinearGravity : int
    {
        NONE = 0,
        LEFT = 1,
        TOP = 2,
        RIGHT = 3,
        BOTTOM = 4,
        CENTER_VERTICAL = 5,
        CENTER_HORIZONTAL = 6,
    };

    static LinearLayoutParameter* create();

    void setGravity(LinearGravity gravity) { _gravity = gravity; }
    LinearGravity getGravity() const { return _gravity; }

protected:
    LinearLayoutParameter() : LayoutParameter(Type::LINEAR) {}

    LinearGravity _gravity = LinearGravity::NONE;
};

} // namespace ui
} // namespace cocos2d
