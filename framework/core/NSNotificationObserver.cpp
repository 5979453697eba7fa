/*
 * Fixes a registration's callback, id, scope, target and optional sender filter at construction,
 * then tests posts against them without changing any state.
 */
#include "NSNotificationObserver.h"

namespace NSUI {

NSNotificationObserver* NSNotificationObserver::create(cocos2d::Ref* target, void* scope,
                                                       const NSNotificationCallback& callback, unsigned int id,
                                                       cocos2d::Ref* senderFilter)
{
    auto* observer = new NSNotificationObserver(target, scope, callback, id, senderFilter);
    observer->autorelease();
    return observer;
}

NSNotificationObserver::NSNotificationObserver(cocos2d::Ref* target, void* scope,
                                               const NSNotificationCallback& callback, unsigned int id,
                                               cocos2d::Ref* senderFilter)
    : _callback(callback)
    , _id(id)
    , _senderFilter(senderFilter)
    , _scope(scope)
    , _target(target)
{
}

bool NSNotificationObserver::matches(cocos2d::Ref* sender, unsigned int id, void* scope) const
{
    // A target never matches its own post. A null filter admits any other sender, but a null scope
    // is no wildcard: it matches only a post whose scope is null too.
    return _target != sender && _id == id && (_senderFilter == nullptr || _senderFilter == sender) && _scope == scope;
}

} // namespace NSUI
