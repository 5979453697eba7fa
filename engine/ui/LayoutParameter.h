// LayoutParameter: what a widget tells its parent Layout about its own
// placement: a margin, and in the subclasses a gravity (linear layouts) or an
// alignment (relative layouts). The plain parameter carries the margin only.
//
// Ref-counted; a widget retains the one it is given. Main thread only.
#pragma once

#include "base/Ref.h"
#include "ui/Margin.h"

namespace cocos2d {
namespace ui {

class LayoutParameter : public Ref
{
public:
    enum class Type : int
    {
        NONE = 0,
        LINEAR = 1,
        RELATIVE = 2,
    };

    static LayoutParameter* create();

    void setMargin(const Margin& margin) { _margin = margin; }
    const Margin& getMargin() const { return _margin; }
    Type getLayoutType() const { return _type; }

protected:
    explicit LayoutParameter(Type type = Type::NONE) : _type(type) {}

    Margin _margin;
    Type _type;
};

} // namespace ui
} // namespace cocos2d
