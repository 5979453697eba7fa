// NSNotificationObserver: one registration in the notification centre: a
// callback of one target for one id and one scope. Made and owned by
// NSNotificationCenter (its observer list holds one reference, each pending
// record one more); nobody else needs to make one.
//
// Threads: every field is set at creation and never changed, so any thread
// may read them; only the main loop calls the callback.
#pragma once

#include "NSNotificationData.h"

#include "base/Ref.h"

#include <functional>

namespace NSUI {

using NSNotificationCallback = std::function<void(cocos2d::Ref* sender, unsigned int id, NSNotificationData* data)>;

class NSNotificationObserver : public cocos2d::Ref
{
public:
    // Autoreleased. senderFilter null means any sender.
    static NSNotificationObserver* create(cocos2d::Ref* target, void* scope, const NSNotificationCallback& callback,
                                          unsigned int id, cocos2d::Ref* senderFilter = nullptr);

    const NSNotificationCallback& getCallback() const { return _callback; }
    unsigned int getId() const { return _id; }
    cocos2d::Ref* getSenderFilter() const { return _senderFilter; }
    void* getScope() const { return _scope; }
    // The observing object; not retained.
    cocos2d::Ref* getTarget() const { return _target; }

    // The centre's matching rule for one post.
    bool matches(cocos2d::Ref* sender, unsigned int id, void* scope) const;

private:
    friend class NSNotificationCenter; // makes them without autorelease, so a worker's pool never holds one

    NSNotificationObserver(cocos2d::Ref* target, void* scope, const NSNotificationCallback& callback,
                           unsigned int id, cocos2d::Ref* senderFilter);

    const NSNotificationCallback _callback;
    const unsigned int _id;
    cocos2d::Ref* const _senderFilter;
    void* const _scope;
    cocos2d::Ref* const _target;
};

} // namespace NSUI
