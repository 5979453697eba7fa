/*
 * Slides the incoming scene to the origin with an eased move, then calls finish. onEnter ties the
 * overridable steps together: initScenes sets the start, action makes the move, and
 * easeActionWithAction wraps it.
 */
#include "2d/TransitionMoveInL.h"

#include "2d/CallFunc.h"
#include "2d/EaseCubicActionOut.h"
#include "2d/MoveTo.h"
#include "2d/Sequence.h"
#include "base/Director.h"

namespace cocos2d {

TransitionMoveInL* TransitionMoveInL::create(float duration, Scene* scene)
{
    auto* transition = new TransitionMoveInL();
    if (!transition->initWithDuration(duration, scene)) {
        transition->release();
        return nullptr;
    }
    transition->autorelease();
    return transition;
}

void TransitionMoveInL::initScenes()
{
    _inScene->setPosition(-Director::getInstance()->getWinSize().width, 0.0f);
}

ActionInterval* TransitionMoveInL::action()
{
    return MoveTo::create(_duration, Vec2::ZERO);
}

ActionInterval* TransitionMoveInL::easeActionWithAction(ActionInterval* action)
{
    return EaseCubicActionOut::create(action);
}

void TransitionMoveInL::onEnter()
{
    TransitionScene::onEnter();
    // Comes before the slide runs, because the move has only an end point and begins wherever the
    // scene then stands.
    initScenes();
    auto* slide = Sequence::create(easeActionWithAction(action()), CallFunc::create([this] { finish(); }));
    slide->setTag(kTransitionActionTag);
    _inScene->runAction(slide);
}

} // namespace cocos2d
