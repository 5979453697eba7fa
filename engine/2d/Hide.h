// Hide: hides the node at once (a step of a Sequence).
//
// Made with create(); main thread only.
#pragma once

#include "2d/ActionInstant.h"

namespace cocos2d {

class Hide : public ActionInstant
{
public:
    static Hide* create();

    void update(float t) override;

protected:
    Hide() = default;
};

} // namespace cocos2d
