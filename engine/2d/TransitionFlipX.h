// TransitionFlipX: the outgoing scene turns away about the vertical axis for
// the first half of the duration, then the incoming scene turns in for the
// second half.
//
// Made with create(duration, scene); main thread only.
#pragma once

#include "2d/TransitionScene.h"

namespace cocos2d {

class TransitionFlipX : public TransitionScene
{
public:
    // Null when initWithDuration fails.
    static TransitionFlipX* create(float duration, Scene* scene);

    void onEnter() override;

protected:
    TransitionFlipX() = default;
};

} // namespace cocos2d
