// IMEDispatcher: routes typed text to the one attached IMEDelegate.
//
// A process-wide singleton made on first use; it lives until exit and holds
// no references (a dying delegate detaches itself). Main thread only: the GL
// view calls the dispatch operations from its input handling.
//
// Attaching a second delegate first detaches the first: the first gets
// didDetachWithIME(), the second didAttachWithIME(). Either may refuse
// (canDetachWithIME / canAttachWithIME false), and then nothing changes.
#pragma once

#include <cstddef>
#include <string>

namespace cocos2d {

class IMEDelegate;

class IMEDispatcher
{
public:
    static IMEDispatcher* sharedDispatcher();

    bool attachDelegateWithIME(IMEDelegate* delegate);
    bool detachDelegateWithIME(IMEDelegate* delegate);
    // Forgets the delegate without calling it (it is being destroyed).
    void removeDelegate(IMEDelegate* delegate);

    bool isAnyDelegateAttachedWithIME() const { return _attached != nullptr; }
    IMEDelegate* getAttachedDelegate() const { return _attached; }

    // To the attached delegate; nothing without one or for empty text.
    void dispatchInsertText(const char* text, size_t length);
    void dispatchDeleteBackward();
    // The attached delegate's text, or an empty string.
    const std::string& getContentText();

private:
    IMEDispatcher() = default;

    IMEDelegate* _attached = nullptr; // not owned
};

} // namespace cocos2d
