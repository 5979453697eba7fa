// NSRichText: a run of text shown as one node per character, each with its
// own font, size, colour and opacity, wrapped into lines inside a vertically
// scrolling container. One node per character lets the text field place a
// caret between any two characters, hit-test touches per character and add
// or remove one character without rendering the whole text again. Meant for
// short texts such as input fields: every formatting lays out every node.
//
// Layout: lines fill left to right and stack top to bottom in the
// container's inner space (origin bottom-left), no spacing, no
// justification; a character wider than the widget takes a line of its own.
// Content taller than maxHeight scrolls inside the container.
//
// Main loop only.
#pragma once

#include "NSRichElement.h"
#include "UIControlBase.h"

#include "base/Vector.h"
#include "ui/Widget.h"

#include <string>
#include <vector>

namespace cocos2d {
class Touch;
}

namespace NSUI {

class UIScrollViewBase;

class NSRichText : public cocos2d::ui::Widget, public UIControlBase
{
public:
    static constexpr int kDefaultMaxHeight = 100;
    static constexpr int kRendererZOrder = 1;

    static NSRichText* create();
    bool init() override;
    void cleanup() override;
    // The size is the caller's; renderers never resize the widget.
    void ignoreContentAdaptWithSize(bool ignore) override {}
    // Stores a height greater than 0.
    virtual void setMaxHeight(int height);
    int getMaxHeight() const { return _maxHeight; }

    // A text of several characters is cut into one element per character.
    void insertElement(NSRichElement* element, int index, bool format);
    void pushBackElement(NSRichElement* element, bool format);
    void removeElement(int index);
    void removeAllElements();
    void formatText();

    // The point before character index, in the container's inner space.
    cocos2d::Vec2 getCaretPosition(int index) const;
    // The caret index for a touch: -1 without elements; the element count
    // when the touch is on no character.
    int getIndexAtTouch(cocos2d::Touch* touch) const;

    const cocos2d::Vector<NSRichElement*>& getElements() const { return _elements; }
    UIScrollViewBase* getContainer() const { return _container; }

    // The UTF-8 characters of text (a malformed byte counts as one).
    static std::vector<std::string> splitCharacters(const std::string& text);

protected:
    NSRichText() = default;

    void addOne(NSRichElement* element, int index);
    void createRenderer(NSRichElement* element);

    cocos2d::Vector<NSRichElement*> _elements;
    UIScrollViewBase* _container = nullptr; // a child
    int _maxHeight = kDefaultMaxHeight;
};

} // namespace NSUI
