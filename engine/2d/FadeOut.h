// FadeOut: fades a node to full transparency (0) over a duration, from its
// opacity when the action starts.
//
// Made with create(); main thread only.
#pragma once

#include "2d/FadeTo.h"

namespace cocos2d {

class FadeOut : public FadeTo
{
public:
    static FadeOut* create(float duration);

protected:
    FadeOut() = default;
};

} // namespace cocos2d
