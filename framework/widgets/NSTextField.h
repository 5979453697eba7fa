// NSTextField: the one-line (wrapping when too long) text input: account
// names and passwords, node addresses and ports, window width and level. A
// rich text fed by the engine's input method: each typed character becomes
// one element, a caret blinks between characters, a touch places the caret,
// and an optional frame image beside the field shows focus. Owned by the
// screen that adds it; main loop only.
//
// Event sequence -> what happens
//   touch began strictly inside touchRect -> attached to the input method, the view's
//                                            text input opened, caret at the touched
//                                            character (shown at the next blink)
//   touch began anywhere else             -> detached, text input closed, caret hidden
//   typed text                            -> cut at the first line feed (Enter adds
//                                            nothing); refused when empty, when
//                                            maxLength characters are shown already, or
//                                            when the input mode refuses the whole
//                                            insertion; else inserted at the caret and
//                                            the callback gets INSERT_TEXT
//   Backspace                             -> with the caret after a character: it goes,
//                                            the callback gets DELETE_BACKWARD; the last
//                                            one brings the placeholder back
//   leaving the scene                     -> detached
// Every field sees every touch: onTouchBegan never claims one.
//
// Input modes: 0 "-" on an empty text, or digits; 1 digits; 2 "-" on an
// empty text, "." on a text without one, or digits; 3 "." after a text not
// ending in ".", or digits; any other value: anything.
#pragma once

#include "NSPlaceholderTarget.h"
#include "NSRichText.h"

#include "base/IMEDelegate.h"

#include <functional>
#include <string>

namespace cocos2d {
class Sprite;
namespace ui {
class Scale9Sprite;
}
} // namespace cocos2d

namespace NSUI {

class NSTextField : public NSRichText, public cocos2d::IMEDelegate, public NSPlaceholderTarget
{
public:
    enum EventType : int
    {
        INSERT_TEXT = 0,
        DELETE_BACKWARD = 1,
    };

    enum InputMode : int
    {
        kModeSignedInteger = 0,
        kModeDigits = 1,
        kModeSignedDecimal = 2,
        kModeDottedAddress = 3,
        kModeAny = 4,
    };

    using EventCallback = std::function<void(cocos2d::Ref* sender, EventType type)>;

    static constexpr int kCaretTag = 9824;
    static constexpr int kCaretZOrder = 120;
    static constexpr float kBlinkSeconds = 0.5f;
    static constexpr const char* kBlinkKey = "NSTextField.caretBlink";
    static constexpr const char* kFocusFrameImage = "editfocus.png";
    static constexpr const char* kNormalFrameImage = "editnormal.png";

    static NSTextField* create(const std::string& placeHolder, const cocos2d::Size& size);
    bool initWithPlaceHolder(const std::string& placeHolder, const cocos2d::Size& size);

    void setEventCallback(const EventCallback& callback) { _eventCallback = callback; }
    void setPlaceHolder(const std::string& text);
    const std::string& getPlaceHolder() const { return _placeHolder; }
    void setTranslatedPlaceholder(const std::string& text) override { setPlaceHolder(text); }
    void setString(const std::string& text);
    const std::string& getString() const { return _text; }
    // Inserts at the caret, unfiltered (setString and typed input end here).
    void insertText(const std::string& text);
    void renderPlainText(const std::string& text, const std::string& font, int size, const cocos2d::Color3B& color);
    void setMaxHeight(int height) override;
    void addFrame();
    void setZOrder(int z) override;

    bool isPlaceHolderShown() const { return _placeHolderShown; }
    int getCaretIndex() const { return _caretIndex; }
    const cocos2d::Vec2& getCaretPositionShown() const { return _caretPosition; }
    // Reached by its tag: removing all elements may have taken it away.
    cocos2d::Sprite* getCaret() const;
    cocos2d::ui::Scale9Sprite* getFrame() const { return _frame; }
    bool isFramed() const { return _framed; }
    // Whether the input mode lets typed text s be added to the current text.
    bool acceptsInsertion(const std::string& s) const;

    bool onTouchBegan(cocos2d::Touch* touch, cocos2d::Event* event) override;
    void interceptTouchEvent(TouchEventType event, cocos2d::ui::Widget* sender, cocos2d::Touch* touch) override;
    void onExit() override;

    bool attachWithIME() override;
    bool detachWithIME() override;
    bool canAttachWithIME() override { return true; }
    bool canDetachWithIME() override { return true; }
    void didDetachWithIME() override;
    void insertText(const char* text, size_t length) override;
    void deleteBackward() override;
    const std::string& getContentText() override { return _text; }
    void keyboardWillShow(cocos2d::IMEKeyboardNotificationInfo&) override {}
    void keyboardDidShow(cocos2d::IMEKeyboardNotificationInfo&) override {}
    void keyboardWillHide(cocos2d::IMEKeyboardNotificationInfo&) override {}
    void keyboardDidHide(cocos2d::IMEKeyboardNotificationInfo&) override {}

    // Set directly by the screens.
    bool maxLengthEnabled = false;
    int maxLength = 0;
    bool passwordEnabled = false;
    std::string passwordText = "*";
    std::string fontName;
    std::string placeHolderFontName;
    int fontSize = 25;
    int placeHolderFontSize = 25;
    cocos2d::Color3B textColor = cocos2d::Color3B::BLUE;
    cocos2d::Color3B placeHolderColor = cocos2d::Color3B::GRAY;
    std::string caretImage = "UIRes/cursorBlack.png";
    cocos2d::Rect touchRect;
    int inputMode = kModeAny;

protected:
    NSTextField() = default;
    ~NSTextField() override;

    void handleFocusTouch(cocos2d::Touch* touch);
    void blink();
    void hideCaret();
    void applyFrame(const char* image);
    void notify(EventType type);

    bool _framed = false;
    cocos2d::ui::Scale9Sprite* _frame = nullptr; // in the field's parent; retained
    cocos2d::Vec2 _caretPosition;
    int _caretIndex = 0;
    bool _placeHolderShown = false;
    std::string _text;
    std::string _placeHolder = " ";
    EventCallback _eventCallback;
};

} // namespace NSUI
