// ActionEase: runs an interval action with its progress reshaped by an easing
// curve; the base of the ease actions. Same duration as the inner action.
//
// Main thread only.
#pragma once

#include "2d/ActionInterval.h"

namespace cocos2d {

class ActionEase : public ActionInterval
{
public:
    ActionInterval* getInnerAction() const { return _inner; }

    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

protected:
    ActionEase() = default;
    ~ActionEase() override;
    bool initWithAction(ActionInterval* action);
    // The eased progress for progress t; both run from 0 to 1.
    virtual float ease(float t) const = 0;

private:
    ActionInterval* _inner = nullptr; // one reference
};

} // namespace cocos2d
