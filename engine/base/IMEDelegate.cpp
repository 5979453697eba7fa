#include "base/IMEDelegate.h"

#include "base/IMEDispatcher.h"

namespace cocos2d {

IMEDelegate::~IMEDelegate()
{
    IMEDispatcher::sharedDispatcher()->removeDelegate(this);
}

bool IMEDelegate::attachWithIME()
{
    return IMEDispatcher::sharedDispatcher()->attachDelegateWithIME(this);
}

bool IMEDelegate::detachWithIME()
{
    return IMEDispatcher::sharedDispatcher()->detachDelegateWithIME(this);
}

void IMEDelegate::insertText(const char*, size_t) {}

const std::string& IMEDelegate::getContentText()
{
    static const std::string empty;
    return empty;
}

void IMEDelegate::keyboardWillShow(IMEKeyboardNotificationInfo&) {}
void IMEDelegate::keyboardDidShow(IMEKeyboardNotificationInfo&) {}
void IMEDelegate::keyboardWillHide(IMEKeyboardNotificationInfo&) {}
void IMEDelegate::keyboardDidHide(IMEKeyboardNotificationInfo&) {}

} // namespace cocos2d
