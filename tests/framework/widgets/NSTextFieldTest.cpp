/*
 * Drives a text field the way a user would, through text, key and touch input on a headless view,
 * and checks the stored string, the elements drawn and the events sent. The fixture puts one
 * focused field in a running scene, so a test can type at once. Its helpers feed the view, and
 * shown() reads back what the elements display, which differs from getString() for a placeholder
 * or a password. A parameterized variant runs a table of input modes over the same fixture. Events
 * gather in one vector, which some tests clear before the step they judge.
 */
#include "NSTextField.h"

#include "NSRichElementText.h"
#include "UIControlGenerater.h"
#include "UIScrollViewBase.h"

#include "2d/Scene.h"
#include "2d/Sprite.h"
#include "base/Director.h"
#include "base/IMEDispatcher.h"
#include "platform/GLView.h"

#include "HeadlessDirector.h"
#include "HeadlessInput.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace cocos2d;
using NSUI::NSTextField;
using testing_support::HeadlessDirector;
using testing_support::HeadlessInput;

namespace {

constexpr int kSdlBackspace = 8;
constexpr int kSdlReturn = 13;
const std::string kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// A field at (100, 100), 300 x 40, in the scene, focused through the input
// method; typing goes through the headless view.
class NSTextFieldTest : public ::testing::Test
{
public:
    NSTextFieldTest()
    {
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        field = NSTextField::create("Name", Size(300, 40));
        field->fontName = kFont;
        field->placeHolderFontName = kFont;
        field->setPosition(Vec2(100, 100));
        field->setEventCallback([this](Ref*, NSTextField::EventType type) { events.push_back(type); });
        scene->addChild(field);
        // runWithScene() only queues the scene. One frame makes it the running scene, so the field
        // has entered it before it is focused.
        frames.step();
        field->attachWithIME();
    }
    // Runs before the members are destroyed, so the field lets go of the input method while the
    // director, the view and the events vector its callback writes to still exist. The pointer
    // must hold a live field at this point, also after a test that gave its field away.
    ~NSTextFieldTest() override { field->detachWithIME(); }

    void type(const std::string& text) { input.view()->handleTextInput(text.c_str()); }
    void backspace() { input.view()->handleKeyDown(kSdlBackspace); }
    void enter() { input.view()->handleKeyDown(kSdlReturn); }
    std::string shown() const
    {
        // Joins the elements in order, one per character. The cast is unchecked, so it relies on
        // the field holding nothing but text elements.
        std::string out;
        for (NSUI::NSRichElement* element : field->getElements()) {
            out += static_cast<NSUI::NSRichElementText*>(element)->text;
        }
        return out;
    }

    // Declared first, so the director is built before the input helper and the constructor body,
    // and destroyed after them.
    HeadlessDirector frames;
    HeadlessInput input;
    Scene* scene = nullptr;
    NSTextField* field = nullptr;
    std::vector<NSTextField::EventType> events;
};

TEST_F(NSTextFieldTest, StartsWithThePlaceholder)
{
    EXPECT_TRUE(field->isPlaceHolderShown());
    EXPECT_EQ(shown(), "Name");
    EXPECT_EQ(field->getString(), "");
    // The touch rect is in the field's own space: it starts at 0, 0 although the field stands at
    // (100, 100).
    EXPECT_EQ(field->touchRect, Rect(0, 0, 300, 40));
    EXPECT_EQ(field->inputMode, NSTextField::kModeAny);
}

// Each space of a placeholder or of typed text takes its room: a label
// alone measures a space as nothing.
TEST_F(NSTextFieldTest, SpacesTakeTheirRoom)
{
    struct Case
    {
        std::string what;
        std::function<void()> fill;
    };
    const std::vector<Case> cases = {
        {"the placeholder", [this]() { field->setPlaceHolder("Nickname or Email"); }},
        {"typed text", [this]() { type("Nickname or Email"); }},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.what);
        // Resets what the case before left behind. The short placeholder makes sure the text
        // checked below comes from fill() and not from an earlier round.
        field->setString("");
        field->setPlaceHolder("x");
        one.fill();
        EXPECT_EQ(shown(), "Nickname or Email");
        const auto& elements = field->getElements();
        // Indexes of the two spaces: "Nickname" fills 0 to 7, so the first is 8, "or" is 9 and 10,
        // and the second is 11. Caret position n lies before character n, so the room of a space
        // is the distance from n to n + 1.
        for (int space : {8, 11}) {
            ASSERT_NE(elements.at(space)->renderer, nullptr);
            EXPECT_GT(elements.at(space)->renderer->getContentSize().width, 4.0f) << "the space at " << space;
            EXPECT_GT(field->getCaretPosition(space + 1).x, field->getCaretPosition(space).x + 4.0f);
        }
    }
}

// One insertion under one mode: the text already there, what is typed at its end, and whether it
// goes in.
struct ModeCase
{
    int mode;
    const char* before;
    const char* insertion;
    bool accepted;
};

class NSTextFieldModeTest : public NSTextFieldTest, public ::testing::WithParamInterface<ModeCase>
{
};

TEST_P(NSTextFieldModeTest, TheModeJudgesTheWholeInsertion)
{
    const ModeCase& c = GetParam();
    field->setString(c.before);
    // Set after the starting text, so only the typed insertion is put to the mode.
    field->inputMode = c.mode;
    type(c.insertion);
    // A refusal is all or nothing: "1a" in mode 0 leaves the field empty instead of keeping the
    // "1".
    EXPECT_EQ(field->getString(), c.accepted ? std::string(c.before) + c.insertion : std::string(c.before));
    // Exactly one event for an accepted insertion, however many characters it has. Focusing the
    // field and setString() must send none, or the count would be off.
    EXPECT_EQ(events.size(), c.accepted ? 1u : 0u);
}

// What the table pins down: mode 0 takes digits, and a minus only at the start. Mode 1 takes
// digits alone. Mode 2 adds one point, which may not come first, yet refuses "2.5" after "1"
// although "12.5" would read as a number. Mode 3 takes several points, but not first and not two
// in a row. Modes 4 and 7 let through letters, signs and a two-byte character.
INSTANTIATE_TEST_SUITE_P(Modes, NSTextFieldModeTest,
                         ::testing::Values(ModeCase{0, "", "-", true}, ModeCase{0, "1", "-", false},
                                           ModeCase{0, "", "123", true}, ModeCase{0, "", "1a", false},
                                           ModeCase{1, "", "42", true}, ModeCase{1, "", "-", false},
                                           ModeCase{1, "4", ".", false}, ModeCase{2, "", "-", true},
                                           ModeCase{2, "-", "-", false}, ModeCase{2, "", ".", false},
                                           ModeCase{2, "1", ".", true}, ModeCase{2, "1.5", ".", false},
                                           ModeCase{2, "1", "2.5", false}, ModeCase{3, "", ".", false},
                                           ModeCase{3, "192", ".", true}, ModeCase{3, "192.", ".", false},
                                           ModeCase{3, "192.168", ".", true}, ModeCase{3, "1", "..", false},
                                           ModeCase{4, "", "a-.!", true}, ModeCase{7, "x", "\xC3\xA9", true}));

TEST_F(NSTextFieldTest, TypingAtTheCaretSplitsBetweenCharacters)
{
    type("12");
    ASSERT_EQ(field->getCaretIndex(), 2);
    // Touch between "1" and "2": the right half of "1".
    const Node* one = field->getElements().at(0)->renderer;
    // Three quarters across the glyph is nearer its right edge, so the caret goes behind it, to
    // index 1.
    const Vec2 at = one->convertToWorldSpace(Vec2(one->getContentSize().width * 0.75f, 5));
    input.tap(at);
    ASSERT_EQ(field->getCaretIndex(), 1);
    type("3");
    EXPECT_EQ(field->getString(), "132");
    EXPECT_EQ(shown(), "132");

    field->setString("\xC3\xA9\xC3\xA8"); // éè
    // Looked up again, as the pointer above belongs to an element of the earlier text.
    const Node* first = field->getElements().at(0)->renderer;
    input.tap(first->convertToWorldSpace(Vec2(first->getContentSize().width * 0.75f, 5)));
    // A three-byte character between two of two bytes each: the insertion must land at byte 2 and
    // the backspace must take away three bytes, or the string would hold broken UTF-8.
    type("\xE6\xBC\xA2");
    EXPECT_EQ(field->getString(), "\xC3\xA9\xE6\xBC\xA2\xC3\xA8");
    backspace();
    EXPECT_EQ(field->getString(), "\xC3\xA9\xC3\xA8");
}

TEST_F(NSTextFieldTest, MaxLengthRefusesAnEleventhCharacterButNotAPaste)
{
    field->maxLengthEnabled = true;
    field->maxLength = 10;
    type("123456789");
    // The field holds 9 of 10 characters, so the insertion goes in whole and leaves 11. At 11, and
    // at exactly 10 below, one more character is refused.
    type("ab");
    EXPECT_EQ(field->getString(), "123456789ab");
    type("c");
    EXPECT_EQ(field->getString(), "123456789ab");
    field->setString("1234567890");
    type("x");
    EXPECT_EQ(field->getString(), "1234567890");
}

TEST_F(NSTextFieldTest, PasswordKeepsTheTextAndShowsStars)
{
    field->passwordEnabled = true;
    type("s3cr");
    EXPECT_EQ(field->getString(), "s3cr");
    EXPECT_EQ(shown(), "****");
}

TEST_F(NSTextFieldTest, DeletingTheLastCharacterBringsThePlaceholderBack)
{
    type("ab");
    backspace();
    backspace();
    EXPECT_TRUE(field->isPlaceHolderShown());
    EXPECT_EQ(shown(), "Name");
    EXPECT_EQ(field->getString(), "");
    EXPECT_EQ(field->getCaretIndex(), 0);
    // Drops the events of the typing above, so that only the next backspace counts.
    events.clear();
    backspace(); // on the placeholder
    EXPECT_TRUE(events.empty());
}

TEST_F(NSTextFieldTest, DeleteAtCaretZeroAndEnterSendNothing)
{
    type("ab");
    events.clear();
    enter();
    // The text is cut at the line break: "c" goes in, "d" is lost. The single event counted below
    // is that of "c", so enter() before it sent none.
    type("c\nd");
    EXPECT_EQ(field->getString(), "abc");
    ASSERT_EQ(events.size(), 1u);
    events.clear();
    const Node* a = field->getElements().at(0)->renderer;
    // One unit from the left edge of "a" puts the caret before it.
    input.tap(a->convertToWorldSpace(Vec2(1, 5)));
    ASSERT_EQ(field->getCaretIndex(), 0);
    backspace();
    EXPECT_EQ(field->getString(), "abc");
    EXPECT_TRUE(events.empty());
}

TEST_F(NSTextFieldTest, SetStringEmptyShowsAnEmptyField)
{
    // Unlike deleting the last character, setting an empty string does not bring the placeholder
    // back.
    field->setString("");
    EXPECT_FALSE(field->isPlaceHolderShown());
    EXPECT_TRUE(field->getElements().empty());
    EXPECT_EQ(field->getString(), "");
}

TEST_F(NSTextFieldTest, TouchesAttachAndDetach)
{
    field->detachWithIME();
    EXPECT_FALSE(input.view()->isIMEKeyboardOpen());
    type("x");
    EXPECT_EQ(field->getString(), "");

    // 50 right of and 10 above the field's position, so inside its 300 x 40 touch rect; (50, 50)
    // further down is outside it.
    input.tap(Vec2(150, 110));
    EXPECT_TRUE(input.view()->isIMEKeyboardOpen());
    type("x");
    EXPECT_EQ(field->getString(), "x");

    input.tap(Vec2(50, 50));
    EXPECT_FALSE(input.view()->isIMEKeyboardOpen());
    type("y");
    EXPECT_EQ(field->getString(), "x");
    // Lets frames pass, so a caret that went on blinking would have the chance to show again.
    frames.step(60);
    EXPECT_TRUE(field->getCaret() == nullptr || !field->getCaret()->isVisible());
}

TEST_F(NSTextFieldTest, TwoFieldsTheTouchedOneTakesTheInput)
{
    NSTextField* other = NSTextField::create("Other", Size(300, 40));
    other->setPosition(Vec2(100, 300));
    scene->addChild(other);
    input.tap(Vec2(150, 310));
    type("o");
    input.tap(Vec2(150, 110));
    type("f");
    EXPECT_EQ(other->getString(), "o");
    EXPECT_EQ(field->getString(), "f");
    // The fixture's destructor detaches only its own field.
    other->detachWithIME();
}

TEST_F(NSTextFieldTest, AHiddenFieldTakesNoInput)
{
    // A panel put away by hiding it: its field stays in the scene.
    Node* panel = Node::create();
    // Only the parent is hidden. The field's own flag stays visible, so the field has to look at
    // its ancestors too.
    panel->setVisible(false);
    scene->addChild(panel);
    NSTextField* hidden = NSTextField::create("Hidden", Size(300, 40));
    hidden->setPosition(Vec2(100, 300));
    panel->addChild(hidden);
    // Closes the keyboard first, so that finding it open after the tap could only be the hidden
    // field's doing.
    field->detachWithIME();

    input.tap(Vec2(150, 310));
    EXPECT_FALSE(input.view()->isIMEKeyboardOpen());
    type("h");
    EXPECT_EQ(hidden->getString(), "");

    field->setVisible(false);
    input.tap(Vec2(150, 110));
    EXPECT_FALSE(input.view()->isIMEKeyboardOpen());
    type("f");
    EXPECT_EQ(field->getString(), "");

    field->setVisible(true);
    input.tap(Vec2(150, 110));
    type("f");
    EXPECT_EQ(field->getString(), "f");
}

TEST_F(NSTextFieldTest, CaretBlinksEveryHalfSecondAndSurvivesRemovingAllElements)
{
    // The caret shows after the first half second and is gone after the second.
    frames.stepWithDt(0.5f);
    Sprite* caret = field->getCaret();
    ASSERT_NE(caret, nullptr); // an empty sprite: the caret image does not exist here
    EXPECT_TRUE(caret->isVisible());
    EXPECT_EQ(caret->getPosition(), Vec2(2, 0));
    EXPECT_FLOAT_EQ(caret->getScaleY(), 25.0f / 20.0f);
    frames.stepWithDt(0.5f);
    EXPECT_FALSE(caret->isVisible());

    // The placeholder's removal takes the caret with it; it must be found by
    // its tag again, not through a stale pointer.
    type("ab");
    backspace();
    field->setString("");
    type("c");
    // Three half seconds give on, off, on, so the caret ends visible.
    frames.stepWithDt(0.5f);
    frames.stepWithDt(0.5f);
    frames.stepWithDt(0.5f);
    ASSERT_NE(field->getCaret(), nullptr);
    EXPECT_TRUE(field->getCaret()->isVisible());
    EXPECT_EQ(field->getCaret()->getPosition(), field->getCaretPositionShown());
}

TEST_F(NSTextFieldTest, LeavingTheSceneDetaches)
{
    // The scene holds the field's last lasting reference; without this, removal would free it
    // before release() below.
    field->retain();
    field->removeFromParent();
    EXPECT_FALSE(input.view()->isIMEKeyboardOpen());
    EXPECT_FALSE(IMEDispatcher::sharedDispatcher()->isAnyDelegateAttachedWithIME());
    field->release();
    // Gives the destructor a live field to detach. It is autoreleased, so no frame may run after
    // this.
    field = NSTextField::create("x", Size(10, 10));
}

TEST_F(NSTextFieldTest, CreateTextFieldSizesAndPlaces)
{
    NSTextField* made = NSUI::UIControlGenerater::createTextField("Port", Vec2(10, 20), 18, Vec2(0, 0.5f));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->touchRect.size, Size(150, 18));
    EXPECT_EQ(made->getPosition(), Vec2(10, 20));
    EXPECT_EQ(made->getAnchorPoint(), Vec2(0, 0.5f));
    EXPECT_EQ(made->fontSize, 18);
    EXPECT_TRUE(made->isPlaceHolderShown());
    // The caller has to add the field to a parent, which then keeps it alive.
    EXPECT_EQ(made->getParent(), nullptr);
}

TEST_F(NSTextFieldTest, TranslationSetsAndShowsThePlaceholder)
{
    NSUI::NSPlaceholderTarget* target = field;
    target->setTranslatedPlaceholder("Nom");
    EXPECT_EQ(shown(), "Nom");
    type("a");
    // With text in the field a new placeholder is stored but not shown.
    target->setTranslatedPlaceholder("Name");
    EXPECT_EQ(shown(), "a");
    EXPECT_EQ(field->getPlaceHolder(), "Name");
}

} // namespace
