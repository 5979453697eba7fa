/*
 * Creates autoreleased linear parameters, tagged LINEAR so that LayoutManager reads their gravity.
 */
#include "ui/LinearLayoutParameter.h"

namespace cocos2d {
namespace ui {

LinearLayoutParameter* LinearLayoutParameter::create()
{
    auto* parameter = new LinearLayoutParameter();
    parameter->autorelease();
    return parameter;
}

} // namespace ui
} // namespace cocos2d
