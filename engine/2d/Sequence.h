// Sequence: runs actions one after another; its duration is the sum of
// theirs. An instant action (CallFunc, Hide) runs once when its turn comes.
// A long frame may finish several actions in one step: each is completed (and
// stopped) in order before the next one starts.
//
// Made with create(a, b, ..., nullptr) (the trailing null is optional; the
// list ends at the first null); main thread only.
#pragma once

#include "2d/ActionInterval.h"

#include <initializer_list>
#include <vector>

namespace cocos2d {

class Sequence : public ActionInterval
{
public:
    template <class... Actions>
    static Sequence* create(Actions... actions)
    {
        return createWithList({static_cast<FiniteTimeAction*>(actions)...});
    }
    static Sequence* createWithList(std::initializer_list<FiniteTimeAction*> actions);
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);

    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

protected:
    Sequence() = default;
    ~Sequence() override;

private:
    std::vector<FiniteTimeAction*> _actions; // one reference each
    std::vector<float> _startTimes;          // seconds from the sequence's start
    size_t _current = 0;                     // the first action not finished yet
    bool _currentStarted = false;
};

} // namespace cocos2d
