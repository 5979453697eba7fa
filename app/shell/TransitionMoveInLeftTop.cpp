/*
 * Gives a scene transition a diagonal start: initScenes() sets only the starting corner, and the
 * movement is left to the base class.
 */
#include "TransitionMoveInLeftTop.h"

#include "base/Director.h"

TransitionMoveInLeftTop* TransitionMoveInLeftTop::create(float duration, cocos2d::Scene* scene)
{
    auto* transition = new TransitionMoveInLeftTop();
    if (!transition->initWithDuration(duration, scene)) {
        transition->release();
        return nullptr;
    }
    transition->autorelease();
    return transition;
}

void TransitionMoveInLeftTop::initScenes()
{
    const cocos2d::Size window = cocos2d::Director::getInstance()->getWinSize();
    // The y axis points up, so a positive height lies above the window.
    _inScene->setPosition(-window.width, window.height);
}
