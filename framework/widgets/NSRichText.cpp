/*
 * Cuts text into single characters, gives each a label and lays the labels out in lines. An
 * insertion runs through insertElement, splitCharacters, addOne and createRenderer; formatText
 * then turns the label sizes into positions. The order of _elements is the reading order, while
 * the container holds the labels. Caret and touch lookups read the positions and sizes that
 * formatText left on the labels, so insertions made with format false need a formatText before
 * either lookup.
 */
#include "NSRichText.h"

#include "NSRichElementText.h"
#include "UIScrollViewBase.h"

#include "2d/Label.h"
#include "base/Touch.h"
#include "platform/FileUtils.h"

#include <algorithm>

namespace NSUI {

namespace {

// Bytes of the UTF-8 character that starts with lead; 1 for a stray byte.
size_t characterLength(unsigned char lead)
{
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    // Bytes 0xF8 to 0xFF fail the test above and arrive here too; the inner check gives them 1. A
    // lead of 0xE2 gives 3.
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

} // namespace

// Each pass takes at least one byte, so the loop ends and the pieces joined together equal the
// input. Empty text gives an empty list.
std::vector<std::string> NSRichText::splitCharacters(const std::string& text)
{
    std::vector<std::string> characters;
    size_t at = 0;
    while (at < text.size()) {
        size_t length = std::min(characterLength(static_cast<unsigned char>(text[at])), text.size() - at);
        // A cut-short sequence: take only the bytes that continue it.
        for (size_t i = 1; i < length; ++i) {
            // For the bytes E2 82 41 the lead promises three, but 0x41 is no continuation byte, so
            // the length drops to 2 and 0x41 starts the next character.
            if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
                length = i;
                break;
            }
        }
        characters.push_back(text.substr(at, length));
        at += length;
    }
    return characters;
}

NSRichText* NSRichText::create()
{
    auto* text = new NSRichText();
    if (!text->init()) {
        text->release();
        return nullptr;
    }
    text->autorelease();
    return text;
}

bool NSRichText::init()
{
    if (!Widget::init()) {
        return false;
    }
    setControlRoot(this);
    _maxHeight = kDefaultMaxHeight;
    _container = UIScrollViewBase::create();
    _container->setLayoutType(cocos2d::ui::Layout::Type::ABSOLUTE);
    _container->setDirection(UIScrollViewBase::kDirectionVertical);
    _container->setAnchorPoint(cocos2d::Vec2::ZERO);
    _container->setPosition(cocos2d::Vec2::ZERO);
    addChild(_container);
    return true;
}

void NSRichText::cleanup()
{
    Widget::cleanup();
    // From here on getCaretPosition answers zero and getIndexAtTouch -1, as for a text without
    // elements.
    _elements.clear();
}

void NSRichText::setMaxHeight(int height)
{
    // The new limit shows at the next formatText; zero or a negative height keeps the old one.
    if (height > 0) {
        _maxHeight = height;
    }
}

// ---- Elements --------------------------------------------------------------------

void NSRichText::pushBackElement(NSRichElement* element, bool format)
{
    insertElement(element, static_cast<int>(_elements.size()), format);
}

void NSRichText::insertElement(NSRichElement* element, int index, bool format)
{
    // With five elements an index of -3 becomes 0 and 99 becomes 5, which appends.
    index = std::max(0, std::min(index, static_cast<int>(_elements.size())));
    auto* text = dynamic_cast<NSRichElementText*>(element);
    const std::vector<std::string> characters =
        text != nullptr ? splitCharacters(text->text) : std::vector<std::string>();
    // Elements that are not text, and texts of one character or none, go in unchanged as a single
    // element.
    if (characters.size() < 2) {
        addOne(element, index);
    } else {
        // One element per character: the element keeps the first, new ones
        // take the rest (no recursion, so a long paste cannot exhaust the stack).
        text->text = characters[0];
        addOne(text, index);
        for (size_t i = 1; i < characters.size(); ++i) {
            // Inserting "abc" at 2 among five elements puts the characters at 2, 3 and 4. The tag
            // is the element count after the insertion, not the position: here "b" gets 7 and "c"
            // gets 8.
            NSRichElementText* next =
                NSRichElementText::create(static_cast<int>(_elements.size()) + 1, characters[i], text->fontName,
                                          text->fontSize, text->color, text->opacity);
            addOne(next, index + static_cast<int>(i));
        }
    }
    if (format) {
        formatText();
    }
}

void NSRichText::addOne(NSRichElement* element, int index)
{
    _elements.insert(index, element);
    createRenderer(element);
}

void NSRichText::createRenderer(NSRichElement* element)
{
    auto* text = dynamic_cast<NSRichElementText*>(element);
    if (text == nullptr) {
        return;
    }
    // A label's width leaves out trailing spaces, so a space alone would take
    // no room ("NicknameorEmail"): it is drawn as the no-break space, which
    // is as wide and is measured.
    const std::string shown = text->text == " " ? std::string("\xC2\xA0") : text->text;
    // A font name that exists as a file is loaded as TrueType, anything else is taken as a system
    // font. The zero size sets no bounds, so the label measures its natural width, which the line
    // breaking relies on.
    cocos2d::Label* label =
        cocos2d::FileUtils::getInstance()->isFileExist(text->fontName)
            ? cocos2d::Label::createWithTTF(shown, text->fontName, text->fontSize, cocos2d::Size::ZERO)
            : cocos2d::Label::createWithSystemFont(shown, text->fontName, text->fontSize, cocos2d::Size::ZERO);
    if (label == nullptr) {
        // The element stays in the list without a renderer and counts as zero-sized, so indexes
        // still match the characters.
        return;
    }
    label->setColor(text->color);
    label->setOpacity(text->opacity);
    // A character typed into a dialog raised above the screen
    // (updateChildrenToHighZOrder) must draw at the dialog's height too.
    label->setGlobalZOrder(getGlobalZOrder());
    _container->addChild(label, kRendererZOrder);
    element->renderer = label;
}

void NSRichText::removeElement(int index)
{
    if (index < 0 || index >= static_cast<int>(_elements.size())) {
        return;
    }
    NSRichElement* element = _elements.at(index);
    // The renderer goes first, since erasing may free the element. Its pointer is cleared because
    // an element held elsewhere outlives the label.
    if (element->renderer != nullptr) {
        _container->removeChild(element->renderer, true);
        element->renderer = nullptr;
    }
    _elements.erase(index);
    formatText();
}

void NSRichText::removeAllElements()
{
    _elements.clear();
    _container->removeAllChildren();
}

// ---- Layout ----------------------------------------------------------------------

void NSRichText::formatText()
{
    // Without elements the widget and container keep the size they last had.
    if (_elements.empty()) {
        return;
    }
    const float width = getContentSize().width;
    auto sizeOf = [](const NSRichElement* element) {
        return element->renderer != nullptr ? element->renderer->getContentSize() : cocos2d::Size::ZERO;
    };

    // Measure: the integer room walk decides the line breaks.
    std::vector<float> lineHeights(1, 0.0f);
    int room = static_cast<int>(width);
    for (const NSRichElement* element : _elements) {
        const cocos2d::Size size = sizeOf(element);
        // The room is cut to an integer at every step. At width 100 with characters 30.5 wide it
        // runs 69, 38, 7, then -23, so the fourth starts a new line. An overrun of less than one
        // unit is cut to 0 and still fits.
        room = static_cast<int>(static_cast<float>(room) - size.width);
        if (room >= 0) {
            lineHeights.back() = std::max(lineHeights.back(), size.height);
        } else {
            lineHeights.push_back(size.height);
            room = static_cast<int>(width - size.width);
        }
    }
    float contentHeight = 0.0f;
    for (float height : lineHeights) {
        contentHeight += height;
    }

    // Place: the same walk again.
    size_t line = 0;
    float y = contentHeight - lineHeights[0];
    float x = 0.0f;
    room = static_cast<int>(width);
    for (NSRichElement* element : _elements) {
        const cocos2d::Size size = sizeOf(element);
        // This arithmetic must match the measuring walk exactly, or line could run past the end of
        // lineHeights.
        room = static_cast<int>(static_cast<float>(room) - size.width);
        if (room < 0) {
            ++line;
            y -= lineHeights[line];
            x = 0.0f;
            room = static_cast<int>(width - size.width);
        }
        if (element->renderer != nullptr) {
            element->renderer->setAnchorPoint(cocos2d::Vec2::ZERO);
            element->renderer->setPosition(cocos2d::Vec2(x, y));
            // The width stays as measured, so breaks do not shift; the height becomes the line's,
            // so a touch above a short character still hits it.
            element->renderer->setContentSize(cocos2d::Size(size.width, lineHeights[line]));
        }
        x += size.width;
    }

    // With a limit of 100, content 140 high shows 100 and the inner container keeps the full 140
    // to scroll.
    const float shown = contentHeight > static_cast<float>(_maxHeight) ? static_cast<float>(_maxHeight) : contentHeight;
    setContentSize(cocos2d::Size(width, shown));
    _container->setContentSize(cocos2d::Size(width, shown));
    _container->setInnerContainerSize(cocos2d::Size(width, contentHeight));
}

cocos2d::Vec2 NSRichText::getCaretPosition(int index) const
{
    if (_elements.empty()) {
        return cocos2d::Vec2::ZERO;
    }
    const int count = static_cast<int>(_elements.size());
    // A character that begins a wrapped line gives the start of that line, not the end of the one
    // before. An index at or past the count gives the right edge of the last character.
    if (index < count) {
        const cocos2d::Node* renderer = _elements.at(std::max(index, 0))->renderer;
        return renderer != nullptr ? renderer->getPosition() : cocos2d::Vec2::ZERO;
    }
    const cocos2d::Node* last = _elements.back()->renderer;
    return last != nullptr ? last->getPosition() + cocos2d::Vec2(last->getContentSize().width, 0.0f)
                           : cocos2d::Vec2::ZERO;
}

int NSRichText::getIndexAtTouch(cocos2d::Touch* touch) const
{
    if (_elements.empty()) {
        return -1;
    }
    for (ssize_t i = 0; i < _elements.size(); ++i) {
        const cocos2d::Node* renderer = _elements.at(i)->renderer;
        if (renderer == nullptr) {
            continue;
        }
        const cocos2d::Vec2 local = renderer->convertToNodeSpace(touch->getLocation());
        const cocos2d::Size size = renderer->getContentSize();
        if (cocos2d::Rect(0.0f, 0.0f, size.width, size.height).containsPoint(local)) {
            // The right half of a character means the caret after it: on character 4, 10 wide, x 3
            // gives 4 and x 7 gives 5.
            return static_cast<int>(i) + (local.x > size.width * 0.5f ? 1 : 0);
        }
    }
    return static_cast<int>(_elements.size());
}

} // namespace NSUI
