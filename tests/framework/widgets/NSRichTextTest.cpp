/*
 * Checks how a rich text splits a string into one element per character, wraps them to a width,
 * scrolls past a height limit and maps between touches, caret indexes and positions. The fixture
 * looks for a font size with a whole-pixel character width, so expected positions are plain
 * multiples of charWidth and charHeight that compare exactly. setText sets the width, then pushes
 * the string, and the layout is read back with no frame stepped. The last line lies at y = 0 and
 * earlier ones above it.
 */
#include "NSRichText.h"

#include "NSRichElementText.h"
#include "UIScrollViewBase.h"

#include "2d/Label.h"
#include "2d/Scene.h"
#include "base/Director.h"
#include "base/Touch.h"

#include "HeadlessDirector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace cocos2d;
using NSUI::NSRichElementText;
using NSUI::NSRichText;
using testing_support::HeadlessDirector;

namespace {

const std::string kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

class NSRichTextTest : public ::testing::Test
{
public:
    NSRichTextTest()
    {
        // A size whose advance is whole pixels, read from the font itself.
        for (int size = 10; size <= 60; ++size) {
            Label* probe = Label::createWithTTF("a", kFont, static_cast<float>(size));
            const Size box = probe->getContentSize();
            // The smallest size that fits is taken. If none does, charWidth stays 0, which the
            // first test reports.
            if (box.width > 0 && std::floor(box.width) == box.width) {
                fontSize = static_cast<float>(size);
                charWidth = box.width;
                charHeight = box.height;
                break;
            }
        }
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        text = NSRichText::create();
        text->setPosition(Vec2(100, 100));
        scene->addChild(text);
    }

    // The new text is added to what is already there, so a test that sets text twice calls
    // removeAllElements in between. The width has to be set before the push; the height of 10
    // gives way to the laid-out height.
    void setText(const std::string& value, float width)
    {
        text->setContentSize(Size(width, 10));
        text->pushBackElement(NSRichElementText::create(1, value, kFont, fontSize, Color3B::WHITE, 255), true);
    }
    Vec2 positionOf(int index) const { return text->getElements().at(index)->renderer->getPosition(); }

    HeadlessDirector frames;
    float fontSize = 0;
    float charWidth = 0;
    float charHeight = 0;
    Scene* scene = nullptr;
    NSRichText* text = nullptr;
};

TEST_F(NSRichTextTest, OneElementPerCharacterWithConsecutiveTags)
{
    ASSERT_GT(charWidth, 0) << "no size of the test font has a whole-pixel advance";
    setText("abc", 300);
    ASSERT_EQ(text->getElements().size(), 3);
    for (int i = 0; i < 3; ++i) {
        auto* element = dynamic_cast<NSRichElementText*>(text->getElements().at(i));
        EXPECT_EQ(element->text, std::string(1, static_cast<char>('a' + i)));
        EXPECT_NE(element->renderer, nullptr);
    }
    EXPECT_EQ(text->getElements().at(1)->tag, text->getElements().at(2)->tag - 1);
}

TEST_F(NSRichTextTest, MultiByteCharactersAreNeverSplit)
{
    // Two, three and one byte make three elements. A sequence cut short is kept too: the first two
    // bytes of a three-byte character stay together as one piece.
    setText("\xC3\xA9\xE6\xBC\xA2x", 300); // é漢x
    ASSERT_EQ(text->getElements().size(), 3);
    EXPECT_EQ(dynamic_cast<NSRichElementText*>(text->getElements().at(0))->text, "\xC3\xA9");
    EXPECT_EQ(dynamic_cast<NSRichElementText*>(text->getElements().at(1))->text, "\xE6\xBC\xA2");
    EXPECT_EQ(NSRichText::splitCharacters("a\xE6\xBC"), std::vector<std::string>({"a", "\xE6\xBC"}));
}

TEST_F(NSRichTextTest, ExactWidthStaysOnOneLineOnePixelLessWrapsTheLastCharacter)
{
    // Four characters fit into exactly four widths, so the wrap test allows equality. One pixel
    // less sends d to a new line at y = 0 and lifts abc to y = charHeight.
    setText("abcd", 4 * charWidth);
    EXPECT_EQ(positionOf(3), Vec2(3 * charWidth, 0));
    EXPECT_EQ(text->getContentSize().height, charHeight);

    text->removeAllElements();
    setText("abcd", 4 * charWidth - 1);
    EXPECT_EQ(positionOf(0), Vec2(0, charHeight));
    EXPECT_EQ(positionOf(2), Vec2(2 * charWidth, charHeight));
    EXPECT_EQ(positionOf(3), Vec2(0, 0));
    EXPECT_EQ(text->getContentSize().height, 2 * charHeight);
}

TEST_F(NSRichTextTest, ContentTallerThanMaxHeightScrolls)
{
    // Room for two and a half lines, while the text needs three. If a line were 14 high, the view
    // and its container would stop at 35 and the inner container would keep the full 42.
    text->setMaxHeight(static_cast<int>(2.5f * charHeight));
    setText("abcdef", 2 * charWidth); // three lines
    EXPECT_EQ(text->getContentSize().height, static_cast<int>(2.5f * charHeight));
    EXPECT_EQ(text->getContainer()->getContentSize().height, static_cast<int>(2.5f * charHeight));
    EXPECT_EQ(text->getContainer()->getInnerContainerSize().height, 3 * charHeight);
    text->setMaxHeight(0); // ignored
    EXPECT_EQ(text->getMaxHeight(), static_cast<int>(2.5f * charHeight));
}

TEST_F(NSRichTextTest, TouchGivesTheCaretIndexByHalves)
{
    setText("abcd", 300);
    // Puts the scrolled content at a known place before the touch points are worked out from the
    // third character.
    text->getContainer()->getInnerContainer()->setPosition(Vec2::ZERO);
    const Vec2 third = text->getElements().at(2)->renderer->convertToWorldSpace(Vec2::ZERO);
    Touch touch;
    // The touched character c has index 2. Three quarters across lies in its right half, so the
    // caret goes after it, at 3; one quarter across stays at 2. A touch off the line gives 4, the
    // end of the text.
    touch.setTouchInfo(1, third.x + charWidth * 0.75f, third.y + charHeight * 0.5f);
    EXPECT_EQ(text->getIndexAtTouch(&touch), 3);
    touch.setTouchInfo(1, third.x + charWidth * 0.25f, third.y + charHeight * 0.5f);
    EXPECT_EQ(text->getIndexAtTouch(&touch), 2);
    touch.setTouchInfo(1, third.x, third.y - 20);
    EXPECT_EQ(text->getIndexAtTouch(&touch), 4);

    text->removeAllElements();
    EXPECT_EQ(text->getIndexAtTouch(&touch), -1);
}

TEST_F(NSRichTextTest, CaretPositions)
{
    // An index out of range is not refused. Without text the answer is the origin, -4 counts as
    // the first character, and 9 as the place after d.
    EXPECT_EQ(text->getCaretPosition(3), Vec2::ZERO);
    setText("abcd", 3 * charWidth); // "abc" then "d"
    EXPECT_EQ(text->getCaretPosition(-4), positionOf(0));
    EXPECT_EQ(text->getCaretPosition(1), positionOf(1));
    EXPECT_EQ(text->getCaretPosition(9), Vec2(charWidth, 0)); // right of "d", on its line
}

TEST_F(NSRichTextTest, RemoveElementReformats)
{
    setText("abcd", 3 * charWidth);
    // Without a, the other three exactly fill one line, so d moves up from the second line and the
    // height falls back to one line.
    text->removeElement(0);
    ASSERT_EQ(text->getElements().size(), 3);
    EXPECT_EQ(positionOf(2), Vec2(2 * charWidth, 0));
    EXPECT_EQ(text->getContentSize().height, charHeight);
    text->removeElement(7); // nothing
    EXPECT_EQ(text->getElements().size(), 3);
}

TEST_F(NSRichTextTest, CleanupReleasesTheElements)
{
    setText("ab", 100);
    text->removeFromParent();
    // text can still be read here: no frame has run since it was created, so the autorelease pool
    // still holds it.
    EXPECT_TRUE(text->getElements().empty());
}

} // namespace
