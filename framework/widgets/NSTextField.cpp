/*
 * Turns input-method typing and touches into an editable rich text with its own caret, placeholder
 * and optional frame. While real text shows, each character of _text has one rich text element and
 * _caretIndex counts those characters, so insertText() and deleteBackward() must change all three
 * together. Typed input passes the length limit and acceptsInsertion(), then is laid out and
 * reported through notify(); setString() skips those checks. A touch inside asks for focus and
 * places the caret, a touch elsewhere gives focus up, and blink() shows the caret in between.
 */
#include "NSTextField.h"

#include "NSRichElementText.h"
#include "NodeVisibility.h"
#include "UIScrollViewBase.h"

#include "2d/Sprite.h"
#include "base/Director.h"
#include "base/Scheduler.h"
#include "base/Touch.h"
#include "platform/GLView.h"
#include "ui/Scale9Sprite.h"

#include <algorithm>

namespace NSUI {

namespace {

const cocos2d::Rect kFrameInsets(20.0f, 20.0f, 10.0f, 10.0f);
constexpr float kCaretHeightUnit = 20.0f;
const cocos2d::Vec2 kPlaceHolderCaret(2.0f, 0.0f);
constexpr float kFramePadX = 2.0f;
constexpr float kFrameGrowWidth = 4.0f;
constexpr float kFrameGrowHeight = 10.0f;
constexpr int kFramedZOrder = 10;

// An empty string passes; the typing path turns empty input away before it asks.
bool digitsOnly(const std::string& s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string join(const std::vector<std::string>& characters, size_t from, size_t to)
{
    std::string out;
    for (size_t i = from; i < to && i < characters.size(); ++i) {
        out += characters[i];
    }
    return out;
}

} // namespace

NSTextField::~NSTextField()
{
    CC_SAFE_RELEASE_NULL(_frame);
}

NSTextField* NSTextField::create(const std::string& placeHolder, const cocos2d::Size& size)
{
    auto* field = new NSTextField();
    if (!field->initWithPlaceHolder(placeHolder, size)) {
        field->release();
        return nullptr;
    }
    field->autorelease();
    if (!placeHolder.empty()) {
        field->setPlaceHolder(placeHolder);
    }
    return field;
}

bool NSTextField::initWithPlaceHolder(const std::string& placeHolder, const cocos2d::Size& size)
{
    if (!NSRichText::init()) {
        return false;
    }
    _placeHolder = placeHolder;
    setContentSize(size);
    touchRect = cocos2d::Rect(cocos2d::Vec2::ZERO, size);
    setPlaceHolder(placeHolder);
    _placeHolderShown = true;
    setTouchEnabled(true);
    return true;
}

// ---- Text ------------------------------------------------------------------------

void NSTextField::setPlaceHolder(const std::string& text)
{
    // A lone space leaves one character to lay out when the placeholder is empty.
    _placeHolder = text.empty() ? " " : text;
    // Text already typed stays on screen; the new placeholder waits until deletion empties the
    // field.
    if (!_elements.empty() && !_placeHolderShown) {
        return;
    }
    renderPlainText(_placeHolder, placeHolderFontName, placeHolderFontSize, placeHolderColor);
    _placeHolderShown = true;
}

void NSTextField::setString(const std::string& text)
{
    _text.clear();
    _caretIndex = 0;
    removeAllElements();
    insertText(text);
}

void NSTextField::renderPlainText(const std::string& text, const std::string& font, int size,
                                  const cocos2d::Color3B& color)
{
    removeAllElements();
    int tag = 1;
    for (const std::string& character : splitCharacters(text)) {
        pushBackElement(
            NSRichElementText::create(tag++, character, font, static_cast<float>(size), color, 255), false);
    }
    formatText();
    _container->setInnerContainerPosition(cocos2d::Vec2(_container->getInnerContainerPosition().x, 0.0f));
}

void NSTextField::setMaxHeight(int height)
{
    NSRichText::setMaxHeight(height);
    if (_placeHolderShown) {
        setPlaceHolder(_placeHolder);
    } else {
        setString(_text);
    }
}

cocos2d::Sprite* NSTextField::getCaret() const
{
    return dynamic_cast<cocos2d::Sprite*>(_container->getChildByTag(kCaretTag));
}

void NSTextField::hideCaret()
{
    if (cocos2d::Sprite* caret = getCaret()) {
        caret->setVisible(false);
    }
}

void NSTextField::insertText(const std::string& s)
{
    const std::vector<std::string> characters = splitCharacters(_text);
    // Split before anything changes, and kept within the text: with "abd" and the caret at 2,
    // inserting "c" joins "ab", "c" and "d" and leaves the caret at 3.
    const size_t split = _caretIndex < 1 ? 0 : std::min(static_cast<size_t>(_caretIndex), characters.size());
    const std::string before = join(characters, 0, split);
    const std::string after = join(characters, split, characters.size());

    // blink() places the caret only when turning it visible, so hiding it here makes the next
    // blink use the new position.
    hideCaret();
    cocos2d::ui::Layout* inner = _container->getInnerContainer();
    const bool wasPlaceHolder = _placeHolderShown;
    const cocos2d::Vec2 oldPosition = inner->getPosition();
    const float oldHeight = inner->getContentSize().height;
    if (wasPlaceHolder) {
        removeAllElements();
        _placeHolderShown = false;
        _caretIndex = 0;
    }
    for (const std::string& character : splitCharacters(s)) {
        // In password mode the element shows passwordText while _text keeps the real characters.
        auto* element =
            NSRichElementText::create(static_cast<int>(_elements.size()) + 1, passwordEnabled ? passwordText : character,
                                      fontName, static_cast<float>(fontSize), textColor, 255);
        insertElement(element, _caretIndex, false);
        ++_caretIndex;
    }
    formatText();

    const float newHeight = inner->getContentSize().height;
    // Once the text is taller than _maxHeight, growth from 100 to 120 lowers the container by 20.
    if (!wasPlaceHolder && newHeight > static_cast<float>(_maxHeight)) {
        // The text above the caret stays where it was.
        inner->setPositionY(oldPosition.y - (newHeight - oldHeight));
    }
    _caretPosition = getCaretPosition(_caretIndex);
    // A caret below the visible bottom pulls the text up until it sits on that edge: a caret at 10
    // with the container at -20 moves the container to -10.
    if (_caretPosition.y + inner->getPositionY() < 0.0f) {
        inner->setPositionY(-_caretPosition.y);
    }
    _text = before + s + after;
}

// Judges the new piece against the present text: in signed decimal mode "." is taken after "12"
// but refused after "1.2" or in an empty field.
bool NSTextField::acceptsInsertion(const std::string& s) const
{
    switch (inputMode) {
    case kModeSignedInteger: return (s == "-" && _text.empty()) || digitsOnly(s);
    case kModeDigits: return digitsOnly(s);
    case kModeSignedDecimal:
        return (s == "-" && _text.empty()) || (s == "." && !_text.empty() && _text.find('.') == std::string::npos) ||
               digitsOnly(s);
    case kModeDottedAddress: return (s == "." && !_text.empty() && _text.back() != '.') || digitsOnly(s);
    default: return true;
    }
}

// Entry for typed input, with the filters and the event that the string overload leaves out.
// Everything from the first line feed on is dropped, so a lone line feed inserts nothing and
// raises no event.
void NSTextField::insertText(const char* text, size_t length)
{
    std::string typed(text, length);
    const size_t lineFeed = typed.find('\n');
    if (lineFeed != std::string::npos) {
        typed.resize(lineFeed);
    }
    // Placeholder elements do not count towards maxLength.
    const int shown = _placeHolderShown ? 0 : static_cast<int>(_elements.size());
    if (typed.empty() || (maxLengthEnabled && shown >= maxLength) || !acceptsInsertion(typed)) {
        return;
    }
    insertText(typed);
    notify(INSERT_TEXT);
}

void NSTextField::deleteBackward()
{
    if (_placeHolderShown || _elements.empty() || _caretIndex == 0) {
        return;
    }
    _caretIndex = std::min(_caretIndex, static_cast<int>(_elements.size()));
    hideCaret();
    cocos2d::ui::Layout* inner = _container->getInnerContainer();
    const float oldHeight = inner->getContentSize().height;
    const cocos2d::Vec2 oldPosition = inner->getPosition();

    // With "abc" and the caret at 2, element 1 goes, _text becomes "ac" and the caret moves to 1.
    removeElement(_caretIndex - 1);
    const std::vector<std::string> characters = splitCharacters(_text);
    _text = join(characters, 0, static_cast<size_t>(_caretIndex) - 1) +
            join(characters, static_cast<size_t>(_caretIndex), characters.size());
    --_caretIndex;

    const float newHeight = inner->getContentSize().height;
    if (newHeight > static_cast<float>(_maxHeight)) {
        inner->setPositionY(oldPosition.y - (newHeight - oldHeight));
    }
    if (_elements.empty()) {
        renderPlainText(_placeHolder, placeHolderFontName, placeHolderFontSize, placeHolderColor);
        _placeHolderShown = true;
        _text.clear();
        _caretIndex = 0;
    }
    _caretPosition = getCaretPosition(_caretIndex);
    const float height = getContentSize().height;
    // Keeps the caret's line from passing the top edge: with height 60, font size 20 and the
    // container at -30, a caret at 80 exceeds the limit of 70, so the container moves to -39 and
    // the caret shows at 41.
    if (_caretPosition.y > height - inner->getPositionY() - static_cast<float>(fontSize)) {
        inner->setPositionY(height - static_cast<float>(fontSize) - _caretPosition.y + 1.0f);
    }
    notify(DELETE_BACKWARD);
}

void NSTextField::notify(EventType type)
{
    if (!_eventCallback) {
        return;
    }
    // The callback may remove the field from the scene; the extra reference keeps it alive until
    // the call returns.
    retain();
    _eventCallback(this, type);
    release();
}

// ---- Frame -----------------------------------------------------------------------

void NSTextField::addFrame()
{
    _framed = true;
    CC_SAFE_RELEASE_NULL(_frame);
    _frame = cocos2d::ui::Scale9Sprite::create(kFrameInsets, kNormalFrameImage);
    if (_frame == nullptr) {
        return;
    }
    // This reference is the field's own, since applyFrame() uses the frame later; the destructor
    // gives it back.
    _frame->retain();
    applyFrame(kNormalFrameImage);
    setLocalZOrder(kFramedZOrder);
    _frame->setLocalZOrder(kFramedZOrder - 1);
    // The frame is a sibling one step below the field, so the field needs a parent at this point
    // for the frame to be shown.
    if (getParent() != nullptr) {
        getParent()->addChild(_frame, kFramedZOrder - 1);
    }
}

void NSTextField::applyFrame(const char* image)
{
    if (_frame == nullptr) {
        return;
    }
    // Re-initialising from the file keeps the insets and the size.
    _frame->initWithFile(image);
    const cocos2d::Size size = getContentSize();
    // A field at x 100, 200 wide and anchored left gets a frame at 98, 204 wide, which adds 2 on
    // each side.
    _frame->setPosition(cocos2d::Vec2(getPositionX() - kFramePadX, getPositionY()));
    _frame->setContentSize(cocos2d::Size(size.width + kFrameGrowWidth, size.height + kFrameGrowHeight));
    _frame->setAnchorPoint(getAnchorPoint());
    _frame->setLocalZOrder(getLocalZOrder() - 1);
}

// Use this rather than setLocalZOrder() on a framed field, or the frame does not follow until the
// next applyFrame().
void NSTextField::setZOrder(int z)
{
    setLocalZOrder(z);
    if (_frame != nullptr) {
        _frame->setLocalZOrder(z - 1);
    }
}

// ---- Focus -----------------------------------------------------------------------

bool NSTextField::attachWithIME()
{
    if (_framed) {
        applyFrame(kFocusFrameImage);
    }
    const bool attached = IMEDelegate::attachWithIME();
    if (attached) {
        if (cocos2d::GLView* view = cocos2d::Director::getInstance()->getOpenGLView()) {
            view->setIMEKeyboardState(true);
        }
        // Each touch inside attaches again; a blink already running must not be scheduled anew.
        if (!isScheduled(kBlinkKey)) {
            schedule([this](float) { blink(); }, kBlinkSeconds, cocos2d::CC_REPEAT_FOREVER, kBlinkSeconds,
                     kBlinkKey);
        }
    }
    return attached;
}

bool NSTextField::detachWithIME()
{
    if (_framed) {
        applyFrame(kNormalFrameImage);
    }
    const bool detached = IMEDelegate::detachWithIME();
    // A touch outside ends up here also for fields without focus. Only one that really let go of
    // the input method may close the keyboard, or it would close another field's.
    if (detached) {
        if (cocos2d::GLView* view = cocos2d::Director::getInstance()->getOpenGLView()) {
            view->setIMEKeyboardState(false);
        }
    }
    unschedule(kBlinkKey);
    hideCaret();
    return detached;
}

void NSTextField::didDetachWithIME()
{
    // Another field took the input method: this caret stops blinking and
    // this frame loses the focus look, so that one frame shows where typing goes.
    if (_framed) {
        applyFrame(kNormalFrameImage);
    }
    unschedule(kBlinkKey);
    hideCaret();
}

void NSTextField::blink()
{
    cocos2d::Sprite* caret = getCaret();
    if (caret == nullptr) {
        // A missing image gives an empty caret, as an empty path does.
        caret = caretImage.empty() ? nullptr : cocos2d::Sprite::create(caretImage);
        if (caret == nullptr) {
            caret = cocos2d::Sprite::create();
        }
        caret->setVisible(false);
        caret->setAnchorPoint(cocos2d::Vec2::ZERO);
        caret->setScaleX(1.0f);
        caret->setGlobalZOrder(getGlobalZOrder());
        _container->addChild(caret, kCaretZOrder, kCaretTag);
    }
    // Font size 20 keeps the image's own height and 30 stretches it by 1.5; set on each tick, so a
    // changed font size takes effect.
    caret->setScaleY(static_cast<float>(fontSize) / kCaretHeightUnit);
    if (!caret->isVisible()) {
        caret->setPosition(_placeHolderShown ? kPlaceHolderCaret : _caretPosition);
        caret->setVisible(true);
    } else {
        caret->setVisible(false);
    }
}

void NSTextField::handleFocusTouch(cocos2d::Touch* touch)
{
    const cocos2d::Vec2 local = convertToNodeSpace(touch->getLocation());
    const bool inside = local.x > touchRect.getMinX() && local.x < touchRect.getMaxX() &&
                        local.y > touchRect.getMinY() && local.y < touchRect.getMaxY();
    // Every field sees every touch, hidden ones too (a panel put away by
    // hiding it): a field the user cannot see must not take the typing.
    if (!inside || !NodeVisibility::isShown(*this)) {
        detachWithIME();
        return;
    }
    attachWithIME();
    _caretIndex = std::max(0, getIndexAtTouch(touch));
    _caretPosition = getCaretPosition(_caretIndex);
    hideCaret();
}

bool NSTextField::onTouchBegan(cocos2d::Touch* touch, cocos2d::Event*)
{
    handleFocusTouch(touch);
    // The touch is not claimed, so its moves and end do not come here; focus is settled on first
    // contact.
    return false;
}

// Touches that begin on an inner widget arrive this way and settle the focus too.
void NSTextField::interceptTouchEvent(TouchEventType event, cocos2d::ui::Widget*, cocos2d::Touch* touch)
{
    if (event == TouchEventType::BEGAN) {
        handleFocusTouch(touch);
    }
}

void NSTextField::onExit()
{
    // A field leaving the scene must give up the keyboard and its blink timer.
    detachWithIME();
    NSRichText::onExit();
}

} // namespace NSUI
