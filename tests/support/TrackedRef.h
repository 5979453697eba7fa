// TrackedRef: a Ref that counts its own destruction, for tests that check
// which pool or thread frees an object and that each is freed once.
//
// Any thread; the counter is the test's and outlives every TrackedRef.
#pragma once

#include "base/Ref.h"

#include <atomic>

namespace testing_support {

class TrackedRef : public cocos2d::Ref
{
public:
    explicit TrackedRef(std::atomic<int>* freed) : _freed(freed) {}
    ~TrackedRef() override { ++*_freed; }

private:
    std::atomic<int>* _freed; // not owned
};

} // namespace testing_support
