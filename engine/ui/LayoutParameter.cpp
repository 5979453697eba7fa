/*
 * Defines the zero margin and creates autoreleased plain parameters, which a keeper must retain.
 */
#include "ui/LayoutParameter.h"

namespace cocos2d {
namespace ui {

const Margin Margin::ZERO = Margin();

LayoutParameter* LayoutParameter::create()
{
    auto* parameter = new LayoutParameter();
    parameter->autorelease();
    return parameter;
}

} // namespace ui
} // namespace cocos2d
