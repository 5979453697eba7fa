/*
 * Creates autoreleased relative parameters, which start unaligned and with no sibling named.
 */
#include "ui/RelativeLayoutParameter.h"

namespace cocos2d {
namespace ui {

RelativeLayoutParameter* RelativeLayoutParameter::create()
{
    auto* parameter = new RelativeLayoutParameter();
    parameter->autorelease();
    return parameter;
}

} // namespace ui
} // namespace cocos2d
