// NSObject: the framework's plain reference-counted object, the base of the
// framework's own small value types (thread requests among them). It adds
// nothing to cocos2d::Ref but the create()/init() convention; any thread may
// make, retain and release one.
#pragma once

#include "base/Ref.h"

namespace NSUI {

class NSObject : public cocos2d::Ref
{
public:
    // Autoreleased into the calling thread's current pool.
    static NSObject* create();

    NSObject() = default;
    ~NSObject() override = default;

    virtual bool init();
};

} // namespace NSUI
