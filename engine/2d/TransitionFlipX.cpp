/*
 * Splits the duration into two halves with one action sequence per scene. The incoming scene waits
 * hidden through the first half, then appears and turns, and its last step calls finish.
 */
#include "2d/TransitionFlipX.h"

#include "2d/CallFunc.h"
#include "2d/DelayTime.h"
#include "2d/Hide.h"
#include "2d/RotateBy.h"
#include "2d/Sequence.h"
#include "2d/Show.h"

namespace cocos2d {

TransitionFlipX* TransitionFlipX::create(float duration, Scene* scene)
{
    auto* transition = new TransitionFlipX();
    if (!transition->initWithDuration(duration, scene)) {
        transition->release();
        return nullptr;
    }
    transition->autorelease();
    return transition;
}

void TransitionFlipX::onEnter()
{
    TransitionScene::onEnter();
    const float half = _duration / 2.0f;
    // Each scene is edge-on (90 degrees about y) when the other one shows.
    _inScene->setVisible(false);
    _inScene->setRotation3D(Vec3(0.0f, -90.0f, 0.0f));
    // With a duration of 2 it waits 1 second, then turns from -90 to 0 in the next.
    auto* turnIn = Sequence::create(DelayTime::create(half), Show::create(),
                                    RotateBy::create(half, Vec3(0.0f, 90.0f, 0.0f)),
                                    CallFunc::create([this] { finish(); }));
    // The tag lets TransitionScene::onExit stop the sequence, whose callback captures this
    // transition.
    turnIn->setTag(kTransitionActionTag);
    _inScene->runAction(turnIn);
    auto* turnAway = Sequence::create(RotateBy::create(half, Vec3(0.0f, 90.0f, 0.0f)), Hide::create());
    turnAway->setTag(kTransitionActionTag);
    _outScene->runAction(turnAway);
}

} // namespace cocos2d
