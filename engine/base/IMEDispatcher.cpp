#include "base/IMEDispatcher.h"

#include "base/IMEDelegate.h"

namespace cocos2d {

IMEDispatcher* IMEDispatcher::sharedDispatcher()
{
    static IMEDispatcher dispatcher;
    return &dispatcher;
}

bool IMEDispatcher::attachDelegateWithIME(IMEDelegate* delegate)
{
    if (!delegate) return false;
    if (delegate == _attached) return true;
    if (_attached && !_attached->canDetachWithIME()) return false;
    if (!delegate->canAttachWithIME()) return false;
    IMEDelegate* previous = _attached;
    _attached = delegate;
    if (previous) previous->didDetachWithIME();
    delegate->didAttachWithIME();
    return true;
}

bool IMEDispatcher::detachDelegateWithIME(IMEDelegate* delegate)
{
    if (!delegate || delegate != _attached) return false;
    if (!delegate->canDetachWithIME()) return false;
    _attached = nullptr;
    delegate->didDetachWithIME();
    return true;
}

void IMEDispatcher::removeDelegate(IMEDelegate* delegate)
{
    if (delegate && delegate == _attached) _attached = nullptr;
}

void IMEDispatcher::dispatchInsertText(const char* text, size_t length)
{
    if (!_attached || !text || length == 0) return;
    _attached->insertText(text, length);
}

void IMEDispatcher::dispatchDeleteBackward()
{
    if (_attached) _attached->deleteBackward();
}

const std::string& IMEDispatcher::getContentText()
{
    static const std::string empty;
    return _attached ? _attached->getContentText() : empty;
}

} // namespace cocos2d
