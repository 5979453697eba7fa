// Show: shows the node at once (a step of a Sequence).
//
// Made with create(); main thread only.
#pragma once

#include "2d/ActionInstant.h"

namespace cocos2d {

class Show : public ActionInstant
{
public:
    static Show* create();

    void update(float t) override;

protected:
    Show() = default;
};

} // namespace cocos2d
