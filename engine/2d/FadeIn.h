// FadeIn: fades a node to full opacity (255) over a duration, from its
// opacity when the action starts.
//
// Made with create(); main thread only.
#pragma once

#include "2d/FadeTo.h"

namespace cocos2d {

class FadeIn : public FadeTo
{
public:
    static FadeIn* create(float duration);

protected:
    FadeIn() = default;
};

} // namespace cocos2d
