#include "2d/CallFunc.h"

namespace cocos2d {

CallFunc* CallFunc::create(const std::function<void()>& function)
{
    auto* action = new CallFunc();
    action->_function = function;
    action->autorelease();
    return action;
}

void CallFunc::update(float)
{
    if (!_function) return;
    // The function may release the last other reference to this action.
    retain();
    _function();
    release();
}

} // namespace cocos2d
