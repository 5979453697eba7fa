// test-labels: gl
#include "2d/Label.h"
#include "2d/Scene.h"
#include "base/Director.h"
#include "HeadlessDirector.h"
#include "OffscreenDirector.h"
#include "renderer/Image.h"
#include "renderer/Renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace cocos2d;
using testing_support::HeadlessDirector;
using testing_support::OffscreenDirector;

// Metrics depend on the installed fonts: these tests compare relations
// (wraps or not, equal line heights), never pixel widths.

namespace {

constexpr float kFontSize = 20.0f;
// Only spaces offer a break here, so each wrap must fall between two of its nine words.
const std::string kSentence = "the quick brown fox jumps over the lazy dog";

class LabelTest : public ::testing::Test
{
protected:
    // A width of 0 leaves lines unbounded, and the height of 0 lets the box grow with its lines.
    // The check for null is not fatal, so a null label is still returned and a caller needs its
    // own ASSERT before using it.
    Label* systemLabel(const std::string& text, float width = 0.0f,
                       TextHAlignment align = TextHAlignment::LEFT)
    {
        Label* label = Label::createWithSystemFont(text, "", kFontSize, Size(width, 0), align);
        EXPECT_NE(label, nullptr) << "no label for \"" << text << "\"";
        return label;
    }

    HeadlessDirector frames;
};

} // namespace

TEST_F(LabelTest, OneLineTextIsOneLineHigh)
{
    Label* label = systemLabel("Welcome");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getStringNumLines(), 1);
    EXPECT_GT(label->getLineHeight(), 0.0f);
    // The box has no padding: one line of text makes it exactly one line height tall.
    EXPECT_EQ(label->getContentSize().height, label->getLineHeight());
    EXPECT_GT(label->getContentSize().width, 0.0f);
    EXPECT_EQ(label->getAnchorPoint(), Vec2(0.5f, 0.5f));
}

TEST_F(LabelTest, LineFeedsMakeLinesOfEqualHeight)
{
    Label* one = systemLabel("alpha");
    Label* three = systemLabel("alpha\nbeta\ngamma");
    ASSERT_NE(one, nullptr);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->getStringNumLines(), 3);
    EXPECT_FLOAT_EQ(three->getContentSize().height, 3.0f * one->getContentSize().height);

    // Each line's letters sit one line height below the previous line's.
    const auto& letters = three->getLetters();
    const auto firstOf = [&letters](int line) {
        return *std::find_if(letters.begin(), letters.end(), [line](const Label::Letter& l) { return l.line == line; });
    };
    // y grows upwards, so the earlier line has the larger y and the difference is positive.
    EXPECT_FLOAT_EQ(firstOf(0).position.y - firstOf(1).position.y, three->getLineHeight());
    EXPECT_FLOAT_EQ(firstOf(1).position.y - firstOf(2).position.y, three->getLineHeight());

    Label* trailing = systemLabel("alpha\n");
    EXPECT_EQ(trailing->getStringNumLines(), 2) << "a final line feed opens an empty line";
}

TEST_F(LabelTest, AFixedWidthWrapsAtSpacesOnlyWhenNeeded)
{
    Label* unbounded = systemLabel(kSentence);
    ASSERT_NE(unbounded, nullptr);
    // The limits below are derived from this measured width, which keeps the test independent of
    // the installed font.
    const float fullWidth = unbounded->getContentSize().width;

    // The ten extra units keep rounding from forcing a wrap.
    Label* roomy = systemLabel(kSentence, fullWidth + 10.0f);
    EXPECT_EQ(roomy->getStringNumLines(), 1);
    EXPECT_EQ(roomy->getContentSize().width, fullWidth + 10.0f) << "the box is the width set";

    // Lines of at most a third of the full width cannot hold the sentence in two, hence at least
    // three lines.
    const float narrow = fullWidth / 3.0f;
    Label* wrapped = systemLabel(kSentence, narrow);
    EXPECT_GE(wrapped->getStringNumLines(), 3);
    EXPECT_EQ(wrapped->getContentSize().width, narrow);
    EXPECT_FLOAT_EQ(wrapped->getContentSize().height,
                    static_cast<float>(wrapped->getStringNumLines()) * unbounded->getLineHeight());
    for (float width : wrapped->getLineWidths()) {
        EXPECT_LE(width, narrow);
    }
    // No word is cut: every line starts a word.
    for (const auto& letter : wrapped->getLetters()) {
        // x == 0 picks the first letter of a wrapped line. The space at which the line broke must
        // not be carried over to start the next one.
        if (letter.line > 0 && letter.position.x == 0.0f) {
            EXPECT_NE(letter.codepoint, U' ');
        }
    }
    // Joins the letters again with a bar wherever the line number changes, so a word cut in two
    // would show a bar inside it. The search then looks for one sample cut, after the second
    // letter of "quick".
    std::u32string rebuilt;
    int line = 0;
    for (const auto& letter : wrapped->getLetters()) {
        if (letter.line != line) {
            rebuilt += U'|';
            line = letter.line;
        }
        rebuilt += letter.codepoint;
    }
    EXPECT_EQ(rebuilt.find(U"qu|ick"), std::u32string::npos);
}

TEST_F(LabelTest, AWordWiderThanTheLineIsCut)
{
    // There is no space to break at, so the only way to keep to 40 units is to break inside the
    // word.
    Label* label = systemLabel("Pneumonoultramicroscopic", 40.0f);
    ASSERT_NE(label, nullptr);
    EXPECT_GT(label->getStringNumLines(), 1);
    for (float width : label->getLineWidths()) {
        EXPECT_LE(width, 40.0f);
    }
    // All 24 letters must still be counted after the cuts, and no hyphen may be added to the
    // count.
    EXPECT_EQ(label->getStringLength(), 24) << "no letter is lost";
}

TEST_F(LabelTest, CjkTextUsesTheCjkFontAndWrapsBetweenCharacters)
{
    const std::string chinese = "\xE6\x82\xA3\xE8\x80\x85\xE5\x88\x97\xE8\xA1\xA8\xE5\xBD\xB1\xE5\x83\x8F"
                                "\xE6\x9F\xA5\xE7\x9C\x8B\xE5\x99\xA8"; // nine characters, no spaces
    Label* label = systemLabel(chinese);
    ASSERT_NE(label, nullptr);
    EXPECT_NE(label->getFontFile().find("wqy"), std::string::npos) << label->getFontFile();
    // Length counts characters, not bytes: the literal holds 27 bytes, three for each character.
    EXPECT_EQ(label->getStringLength(), 9);

    // With half the measured width and no spaces in the text, a second line can only come from a
    // break between two characters.
    Label* wrapped = systemLabel(chinese, label->getContentSize().width / 2.0f);
    EXPECT_GE(wrapped->getStringNumLines(), 2);

    Label* latin = systemLabel("Patients");
    EXPECT_NE(latin->getFontFile().find("DejaVuSans"), std::string::npos) << latin->getFontFile();

    Label* named = Label::createWithTTF("x", "DFPGB_H3.TTF", kFontSize);
    ASSERT_NE(named, nullptr);
    EXPECT_NE(named->getFontFile().find("wqy"), std::string::npos) << "the unshippable font maps to a free one";
}

TEST_F(LabelTest, AlignmentPlacesShorterLines)
{
    // With no width set, the longer first line decides the box width, so only the second line has
    // room to move.
    const std::string text = "a much longer first line\nshort";
    Label* left = systemLabel(text, 0.0f, TextHAlignment::LEFT);
    Label* centre = systemLabel(text, 0.0f, TextHAlignment::CENTER);
    Label* right = systemLabel(text, 0.0f, TextHAlignment::RIGHT);
    // Gives the x of the first letter stored for the second line. If that line has no letters the
    // result is -1, which fails the checks below instead of passing as a left-aligned 0.
    const auto startOfLine1 = [](Label* label) {
        for (const auto& letter : label->getLetters()) {
            if (letter.line == 1) {
                return letter.position.x;
            }
        }
        return -1.0f;
    };
    EXPECT_EQ(startOfLine1(left), 0.0f);
    EXPECT_GT(startOfLine1(centre), 0.0f);
    EXPECT_GT(startOfLine1(right), startOfLine1(centre));
    // The end of the short line, its start plus its width, must touch the right edge of the box.
    EXPECT_FLOAT_EQ(startOfLine1(right) + right->getLineWidths()[1], right->getContentSize().width);
}

TEST_F(LabelTest, SetStringAndDimensionsRelayOut)
{
    Label* label = systemLabel("one");
    ASSERT_NE(label, nullptr);
    const float oneWidth = label->getContentSize().width;
    label->setString("one two three");
    EXPECT_GT(label->getContentSize().width, oneWidth);
    // Wide enough for "one" with two units to spare but not for all three words, so the text set
    // before must be laid out again and wrap.
    label->setDimensions(oneWidth + 2.0f, 100.0f);
    EXPECT_GT(label->getStringNumLines(), 1);
    EXPECT_EQ(label->getContentSize().height, 100.0f) << "a height set is the box's height";
    label->setString("");
    // An empty string has no line at all, unlike "alpha\n", whose final line feed counts as a
    // second one.
    EXPECT_EQ(label->getStringNumLines(), 0);
    // The fixed size has to be cleared first, since a set height of 100 would hold the box open
    // even without text.
    label->setDimensions(0, 0);
    EXPECT_EQ(label->getContentSize(), Size(0, 0)) << "an empty text has an empty box";
}

TEST_F(LabelTest, MalformedUtf8IsLaidOutWithReplacements)
{
    // The seven bytes hold three kinds of damage: C3 announces a second byte but "(" follows, FF
    // is never valid in UTF-8, and E2 82 is a three-byte character without its end. The explicit
    // length passes exactly these bytes.
    Label* label = systemLabel(std::string("ok\xC3(\xFF\xE2\x82", 7));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getStringNumLines(), 1);
    // "o", "k" and "(" must survive, and at least one replacement must stand for the broken bytes.
    // The exact number of replacements is left open.
    EXPECT_GE(label->getStringLength(), 4);
}

// The codepoints of a line as drawn, left to right.
std::u32string drawnLeftToRight(const Label& label, int line = 0)
{
    // The letters are copied and sorted by x because their stored order need not be the order on
    // screen, which is what the right-to-left tests are about.
    std::vector<Label::Letter> letters;
    for (const Label::Letter& letter : label.getLetters()) {
        if (letter.line == line) {
            letters.push_back(letter);
        }
    }
    // A stable sort keeps letters that share an x in their stored order, so the result does not
    // vary between runs.
    std::stable_sort(letters.begin(), letters.end(),
                     [](const Label::Letter& a, const Label::Letter& b) { return a.position.x < b.position.x; });
    std::u32string out;
    for (const Label::Letter& letter : letters) {
        out.push_back(letter.codepoint);
    }
    return out;
}

TEST_F(LabelTest, AnEllipsisWidthCutsOnlyWhatDoesNotFitAndKeepsTheString)
{
    const std::string longName(10000, 'M');
    Label* label = systemLabel(longName);
    ASSERT_NE(label, nullptr);
    // Kept to show later that removing the limit restores the full width exactly.
    const float whole = label->getContentSize().width;
    label->setEllipsisWidth(200.0f);
    EXPECT_LE(label->getContentSize().width, 200.0f);
    // Without this lower bound, a label cut down to the ellipsis alone would pass too.
    EXPECT_GT(label->getContentSize().width, 150.0f) << "the cut keeps what fits";
    EXPECT_TRUE(label->isEllipsized());
    EXPECT_EQ(label->getString(), longName) << "only what is drawn is cut";
    ASSERT_FALSE(label->getLetters().empty());
    EXPECT_EQ(label->getLetters().back().codepoint, U'\u2026');

    // The limit of 200 stays set through setString and is applied to the new text, which fits and
    // so gets no ellipsis.
    label->setString("short");
    EXPECT_FALSE(label->isEllipsized());
    EXPECT_EQ(drawnLeftToRight(*label), U"short");
    label->setString(longName);
    // A width of 0 switches the limit off, so the text set just before is drawn whole again.
    label->setEllipsisWidth(0.0f);
    EXPECT_FALSE(label->isEllipsized());
    EXPECT_EQ(label->getContentSize().width, whole);

    // Each line of a multi-line text is cut on its own.
    label->setString("first line that is far too long for the width\nok");
    label->setEllipsisWidth(60.0f);
    ASSERT_EQ(label->getStringNumLines(), 2);
    EXPECT_LE(label->getLineWidths()[0], 60.0f);
    // The first line is too long for 60 units, but its cut must not touch the second, which fits.
    EXPECT_EQ(drawnLeftToRight(*label, 1), U"ok");
}

TEST_F(LabelTest, RightToLeftScriptIsDrawnInDisplayOrder)
{
    struct Case
    {
        const char* text;
        // Codepoints from left to right on screen, whereas text holds them in reading order.
        std::u32string drawn;
    };
    const Case cases[] = {
        {"abc", U"abc"},
        // Hebrew reads right to left: its first letter is drawn rightmost.
        {"\u05e9\u05e8\u05d4", U"\u05d4\u05e8\u05e9"},
        // A left-to-right paragraph keeps its Latin run first and turns the Hebrew one.
        {"Ann \u05e9\u05e8\u05d4", U"Ann \u05d4\u05e8\u05e9"},
        // A Hebrew paragraph puts its Latin run at the left end.
        {"\u05e9\u05e8\u05d4 Ann", U"Ann \u05d4\u05e8\u05e9"},
        // Digits inside right-to-left text keep their own order.
        {"\u05e9 12", U"12 \u05e9"},
    };
    for (const Case& c : cases) {
        Label* label = systemLabel(c.text);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(drawnLeftToRight(*label), c.drawn) << c.text;
        // Reordering affects only the drawn letters; the stored string keeps its reading order.
        EXPECT_EQ(label->getString(), c.text);
    }

    // Arabic letters are joined: the word's last letter, dal, is drawn at the
    // left end in its final form.
    Label* arabic = systemLabel("\u0645\u062d\u0645\u062f");
    ASSERT_NE(arabic, nullptr);
    const std::u32string drawn = drawnLeftToRight(*arabic);
    ASSERT_EQ(drawn.size(), 4u);
    // Shaping may report the plain letter, U+062F, or its joined final form, U+FEAA, so either is
    // accepted.
    EXPECT_TRUE(drawn.front() == U'\u062f' || drawn.front() == U'\ufeaa') << std::hex << drawn.front();

    // A name in two scripts (ISO_IR 192): both words turned, the paragraph
    // taken as right to left from its first letter.
    Label* name = systemLabel("\u05db\u05d4\u05df^\u05e9\u05e8\u05d4");
    ASSERT_NE(name, nullptr);
    // The whole line is mirrored: the second word lies at the left, the caret stays in the middle
    // and the first word ends up at the right, each with its letters reversed.
    EXPECT_EQ(drawnLeftToRight(*name), U"\u05d4\u05e8\u05e9^\u05df\u05d4\u05db");
}

TEST_F(LabelTest, DrawsTheShadowBeforeTheText)
{
    auto* scene = Scene::create();
    Label* label = systemLabel("shadowed");
    label->enableShadow(Color4B::BLACK, Size(2, -2), 0);
    label->setTextColor(Color4B::WHITE);
    label->setPosition(200, 200);
    scene->addChild(label);
    Director::getInstance()->runWithScene(scene);
    // The scene's draw commands are recorded while a frame runs, so they can be read only after
    // this step.
    frames.step();
    const auto& recorded = Director::getInstance()->getRenderer()->getRecordedCommands();
    // Fatal, because both entries are indexed below. A shadowed label makes two commands, and the
    // later one is painted over the earlier, so the text must come second.
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].color, Color4B(0, 0, 0, 255));
    EXPECT_EQ(recorded[1].color, Color4B(255, 255, 255, 255));
}

namespace {

// Where a frame's pixels pass a test, as a box in window pixels.
struct LitBox
{
    // The minimums start beyond any frame used here and the maximums below 0, so the first pixel
    // added sets all four. A box that got no pixel keeps these values, so check count before
    // trusting the edges.
    int minX = 100000, minY = 100000, maxX = -1, maxY = -1, count = 0;
    void add(int x, int y)
    {
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
        ++count;
    }
};

// Scans every pixel of the frame and boxes those whose colour passes the test, which takes a
// Color4B and returns a bool. y counts upwards from the bottom of the window, as the label
// positions do, so a shadow that lies lower has the smaller minY.
template <typename Test>
LitBox litBox(const Image& frame, Test test)
{
    LitBox box;
    for (int y = 0; y < frame.getHeight(); ++y) {
        for (int x = 0; x < frame.getWidth(); ++x) {
            if (test(OffscreenDirector::pixelAt(frame, x, y))) box.add(x, y);
        }
    }
    return box;
}

class LabelPixelsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so scene is not used while it
        // is still null.
        ASSERT_TRUE(frames.isReady()) << "no offscreen GL window";
        scene = frames.startScene();
    }

    OffscreenDirector frames{Size(320, 240)};
    Scene* scene = nullptr;
};

} // namespace

TEST_F(LabelPixelsTest, TextLightsPixelsOnlyInsideItsBoxAndItsShadowLiesTwoRightTwoDown)
{
    Label* label = Label::createWithSystemFont("Glenarch 42", "", 24.0f);
    ASSERT_NE(label, nullptr);
    // Puts the lower left corner of the box at the position, in place of the default centre, so
    // the box starts at exactly (60, 100).
    label->setAnchorPoint(Vec2::ZERO);
    label->setPosition(60, 100);
    scene->addChild(label);
    auto plain = frames.drawAndRead();
    ASSERT_NE(plain, nullptr);
    const Size box = label->getContentSize();
    // Any light at all counts, so even the faint edges of the letters must stay inside the box.
    const LitBox text = litBox(*plain, [](const Color4B& c) { return c.r > 0 || c.g > 0 || c.b > 0; });
    ASSERT_GT(text.count, 50) << "the text lights pixels";
    EXPECT_GE(text.minX, 60);
    EXPECT_GE(text.minY, 100);
    EXPECT_LE(text.maxX, 60 + static_cast<int>(box.width));
    EXPECT_LE(text.maxY, 100 + static_cast<int>(box.height));
    EXPECT_TRUE(label->getGlyphTexture() != nullptr);

    // No offset is passed: the two pixels right and down checked below come from the default.
    label->enableShadow(Color4B(255, 0, 0, 255));
    auto shadowed = frames.drawAndRead();
    ASSERT_NE(shadowed, nullptr);
    OffscreenDirector::writePng(*shadowed, "LabelTest-shadow.png");
    // White picks the solid parts of the text and red the parts of the shadow it leaves uncovered.
    // The gap between the two thresholds leaves out blended edge pixels, which belong to neither.
    const LitBox white = litBox(*shadowed, [](const Color4B& c) { return c.r > 200 && c.g > 200 && c.b > 200; });
    const LitBox red = litBox(*shadowed, [](const Color4B& c) { return c.r > 100 && c.g < 40 && c.b < 40; });
    ASSERT_GT(red.count, 0) << "the shadow shows";
    // The shadow has the shape of the text, so its outermost solid pixels are those of the text
    // moved by 2. With white ending at x = 180, red would end at 182.
    EXPECT_EQ(red.maxX, white.maxX + 2);
    EXPECT_EQ(red.minY, white.minY - 2);
}

TEST_F(LabelPixelsTest, ACjkLabelLightsPixelsToo)
{
    Label* label = Label::createWithSystemFont("\xe5\xbd\xb1\xe5\x83\x8f", "", 24.0f); // two Han characters
    ASSERT_NE(label, nullptr);
    // The default anchor is the centre, so this places the label in the middle of the 320 x 240
    // window.
    label->setPosition(160, 120);
    scene->addChild(label);
    auto frame = frames.drawAndRead();
    ASSERT_NE(frame, nullptr);
    const LitBox text = litBox(*frame, [](const Color4B& c) { return c.r > 128; });
    EXPECT_GT(text.count, 50);
    // One character at size 24 is about 24 pixels wide, so a spread above 30 needs both of them.
    EXPECT_GT(text.maxX - text.minX, 30) << "two characters side by side";
}
