// RepeatForever: restarts an interval action each time it ends, carrying the
// time that overran the end into the next round; never done.
//
// Made with create(); main thread only.
#pragma once

#include "2d/ActionInterval.h"

namespace cocos2d {

class RepeatForever : public ActionInterval
{
public:
    static RepeatForever* create(ActionInterval* action);

    ActionInterval* getInnerAction() const { return _inner; }

    bool isDone() const override { return false; }
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;

protected:
    RepeatForever() = default;
    ~RepeatForever() override;

private:
    // A long frame wraps a short action around at most this often.
    static constexpr int kMaxRoundsPerStep = 100;

    ActionInterval* _inner = nullptr; // one reference
};

} // namespace cocos2d
