// IMEDelegate: the receiver of typed text (a text field). At most one
// delegate is attached to the IMEDispatcher at a time; it gets the typed text,
// the backspaces and Enter (as "\n").
//
// Implemented by widgets on the main thread; a delegate that dies while
// attached detaches itself.
#pragma once

#include "math/Rect.h"

#include <cstddef>
#include <string>

namespace cocos2d {

// Where the on-screen keyboard was and will be; no desktop platform sends it,
// but delegates may still implement the notifications.
struct IMEKeyboardNotificationInfo
{
    Rect begin;
    Rect end;
    float duration = 0;
};

class IMEDelegate
{
public:
    virtual ~IMEDelegate();

    // Becomes the attached delegate when both this delegate and the one now
    // attached (if any) agree; true when attached afterwards.
    virtual bool attachWithIME();
    // True when this delegate was attached and agreed to leave.
    virtual bool detachWithIME();

    virtual bool canAttachWithIME() { return false; }
    virtual void didAttachWithIME() {}
    virtual bool canDetachWithIME() { return false; }
    virtual void didDetachWithIME() {}

    // UTF-8 bytes, not terminated; Enter arrives as "\n".
    virtual void insertText(const char* text, size_t length);
    virtual void deleteBackward() {}
    virtual const std::string& getContentText();

    virtual void keyboardWillShow(IMEKeyboardNotificationInfo& info);
    virtual void keyboardDidShow(IMEKeyboardNotificationInfo& info);
    virtual void keyboardWillHide(IMEKeyboardNotificationInfo& info);
    virtual void keyboardDidHide(IMEKeyboardNotificationInfo& info);

protected:
    IMEDelegate() = default;
};

} // namespace cocos2d
