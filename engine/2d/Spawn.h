// Spawn: runs actions at the same time; its duration is the longest of
// theirs. Each action finishes (and stops) at its own end.
//
// Made with create(a, b, ..., nullptr) (the trailing null is optional; the
// list ends at the first null); main thread only.
#pragma once

#include "2d/ActionInterval.h"

#include <initializer_list>
#include <vector>

namespace cocos2d {

class Spawn : public ActionInterval
{
public:
    template <class... Actions>
    static Spawn* create(Actions... actions)
    {
        return createWithList({static_cast<FiniteTimeAction*>(actions)...});
    }
    static Spawn* createWithList(std::initializer_list<FiniteTimeAction*> actions);
    static Spawn* create(const std::vector<FiniteTimeAction*>& actions);

    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

protected:
    Spawn() = default;
    ~Spawn() override;

private:
    std::vector<FiniteTimeAction*> _actions; // one reference each
    std::vector<bool> _finished;
};

} // namespace cocos2d
