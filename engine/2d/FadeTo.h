// FadeTo: changes a node's opacity (0-255) to a value over a duration, from
// its opacity when the action starts; values in between are rounded.
//
// Made with create(); main thread only.
#pragma once

#include "2d/ActionInterval.h"

#include <cstdint>

namespace cocos2d {

class FadeTo : public ActionInterval
{
public:
    static FadeTo* create(float duration, uint8_t opacity);

    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    FadeTo() = default;
    bool initWithDuration(float duration, uint8_t opacity);

private:
    uint8_t _toOpacity = 255;
    uint8_t _fromOpacity = 255;
};

} // namespace cocos2d
