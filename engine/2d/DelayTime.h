// DelayTime: does nothing for a duration; a pause inside a Sequence.
//
// Made with create(); main thread only.
#pragma once

#include "2d/ActionInterval.h"

namespace cocos2d {

class DelayTime : public ActionInterval
{
public:
    static DelayTime* create(float duration);

    void update(float) override {}

protected:
    DelayTime() = default;
};

} // namespace cocos2d
