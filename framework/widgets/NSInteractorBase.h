// NSInteractorBase: the gesture operations a picture view's interactor
// offers; the touch dispatch of a concrete interactor calls them, and
// subclasses override the ones they react to. Defaults do nothing.
//
// Main loop only.
#pragma once

#include "base/Ref.h"
#include "math/Vec2.h"

#include <vector>

namespace cocos2d {
class Touch;
}

namespace NSUI {

class NSSpriteView;

class NSInteractorBase : public cocos2d::Ref
{
public:
    ~NSInteractorBase() override = default;

    virtual void twoTouchBegan(const std::vector<cocos2d::Touch*>& touches) {}
    virtual void twoTouchMoved(const std::vector<cocos2d::Touch*>& touches) {}
    virtual void twoTouchEnded(const std::vector<cocos2d::Touch*>& touches) {}
    virtual void twoTouchCancelled(const std::vector<cocos2d::Touch*>& touches) {}
    virtual void setSpriteView(NSSpriteView* view) {}
    virtual void cleanup() {}
    virtual bool init() { return true; }
    virtual void singleTouchBegan(cocos2d::Touch* touch) {}
    virtual void singleTouchMoved(cocos2d::Touch* touch) {}
    virtual void singleTouchEnded(cocos2d::Touch* touch) {}
    virtual void singleTouchCancelled(cocos2d::Touch* touch) {}
    // Points are in the view's space; movements and deltas in screen units.
    virtual void doubleTap(const cocos2d::Vec2& point) {}
    virtual void twoFingerPan(const cocos2d::Vec2& delta) {}
    virtual void pinch(float factor) {}
    virtual void flick(const cocos2d::Vec2& point, const cocos2d::Vec2& movement) {}
    virtual void tap(const cocos2d::Vec2& point) {}
    virtual void singleDrag(const cocos2d::Vec2& delta) {}

protected:
    NSInteractorBase() = default;
};

} // namespace NSUI
