// CallFunc: calls a function once, when its turn comes (at the first step, or
// at its place in a Sequence).
//
// Made with create(); the function runs on the main thread and may stop or
// remove the node's actions, this one included.
#pragma once

#include "2d/ActionInstant.h"

#include <functional>

namespace cocos2d {

class CallFunc : public ActionInstant
{
public:
    static CallFunc* create(const std::function<void()>& function);

    void update(float t) override;

protected:
    CallFunc() = default;

private:
    std::function<void()> _function;
};

} // namespace cocos2d
