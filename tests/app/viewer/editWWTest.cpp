// test-labels: gl
// The window/level dialog on an offscreen window, driven by taps, typed text
// and Escape as a user would: the prefill, the pairs kept in step while
// typing, refused values, acceptance and the dialog without its layout.
#include "editWW.h"

#include "AppConfig.h"

#include "NSNotificationCenter.h"
#include "NSResponseWindow.h"
#include "NSTextField.h"
#include "NotificationIds.h"
#include "UIControlBase.h"

#include "FlatJson.h"
#include "HeadlessInput.h"
#include "NotificationRecorder.h"
#include "OffscreenDirector.h"
#include "UserDefaultStoreTest.h"

#include "2d/LayerColor.h"
#include "2d/Scene.h"
#include "platform/FileUtils.h"
#include "platform/GLViewImpl.h"
#include "renderer/Image.h"
#include "studio/CSLoader.h"
#include "ui/Button.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace cocos2d;
using testing_support::HeadlessInput;
using testing_support::OffscreenDirector;

namespace {

// Taps and keys go through HeadlessInput into the view that OffscreenDirector draws, frames are
// stepped by hand, and the outcome is read from the field texts, the message box, the recorded
// posts and the pixels. The fixture sets up search paths, language, scene and recorder before a
// dialog exists, and open() then adds a window and fills it in. The expected texts follow one
// rule: minimum and maximum are the level minus and plus half the width. An accepted dialog is
// recognised by its window being gone and one post being heard, a refused one by the window
// staying with no post.
constexpr int kSdlEscape = 27;
constexpr int kSdlBackspace = 8;
// The program's resource search paths.
const std::vector<std::string> kSearchPaths = {"res/pad", "imageSDK", "dcmtk", "UIRes", "test"};

class editWWTest : public testing_support::UserDefaultStoreTest
{
protected:
    // frames is declared before input, so the view that input is built on already exists.
    editWWTest() : frames(Size(1280, 800)), input(frames.view()) {}

    // The search paths are replaced before the language and the scene are loaded, and the old ones
    // kept for TearDown. The recorder listens before a test can open a dialog, so no post is
    // missed.
    void SetUp() override
    {
        UserDefaultStoreTest::SetUp();
        savedPaths = FileUtils::getInstance()->getSearchPaths();
        FileUtils::getInstance()->setSearchPaths(kSearchPaths);
        config = AppConfig::getInstance();
        // The fixture takes its own reference, which TearDown gives back.
        config->retain();
        config->loadLanguage();
        scene = frames.startScene();
        // A flat grey behind everything gives the pixel checks a known colour around the panel.
        scene->addChild(LayerColor::create(Color4B(128, 128, 128, 255)), -1);
        recorder = std::make_unique<testing_support::NotificationRecorder>();
        recorder->listen(NSUI::CMD_WL_ENTERED, nullptr);
        frames.step(40); // past the notification centre's first-delivery delay
    }

    // Undoes SetUp from the top down: the nodes go first, then the recorder while the centre it
    // listens to still exists, then the centre itself, and the base class last.
    void TearDown() override
    {
        scene->removeAllChildren(); // while the pictures are still on the search paths
        recorder.reset();
        NSUI::NSNotificationCenter::destroyInstance();
        cocostudio::destroyCocosStudio();
        CC_SAFE_RELEASE_NULL(config);
        FileUtils::getInstance()->setSearchPaths(savedPaths);
        UserDefaultStoreTest::TearDown();
    }

    // As a viewer screen opens it: the window added, then the prefill.
    editWW* open(float width, float level)
    {
        Node* window = editWW::createWindow();
        EXPECT_NE(window, nullptr);
        if (window == nullptr) return nullptr;
        scene->addChild(window, NSUI::NSResponseWindow::kZOrder);
        // The scene owns the window and the window owns the dialog, so the returned pointer is
        // good only until the window is removed.
        auto* dialog = dynamic_cast<editWW*>(window->getChildByName(editWW::kNodeName));
        EXPECT_NE(dialog, nullptr);
        if (dialog != nullptr) dialog->setWindowLevel(width, level);
        frames.step();
        return dialog;
    }

    // Looked up by name at every call; null means that the dialog has closed.
    Node* window() const { return scene->getChildByName(editWW::kWindowName); }

    // The order is width, level, minimum, maximum, and the expected lists are written in it. A
    // missing field gets a marker of its own so that it can't pass for an empty one.
    std::vector<std::string> texts(editWW* dialog) const
    {
        std::vector<std::string> out;
        for (const char* name : {editWW::kWidthField, editWW::kLevelField, editWW::kMinField, editWW::kMaxField}) {
            NSUI::NSTextField* field = dialog->getField(name);
            out.push_back(field != nullptr ? field->getString() : "<no field>");
        }
        return out;
    }

    // A tap on the field's right end (the caret goes after its text), its
    // text taken away key by key and the new text typed one key at a time.
    void retype(editWW* dialog, const char* name, const std::string& text)
    {
        NSUI::NSTextField* field = dialog->getField(name);
        ASSERT_NE(field, nullptr);
        const Size size = field->getContentSize();
        input.tap(field->convertToWorldSpace(Vec2(size.width - 4.0f, size.height * 0.5f)));
        frames.step();
        // The length is taken once, since the string shrinks under the loop. It counts bytes,
        // which equals key presses here because the fields hold plain digits, signs and points:
        // "-140" takes four backspaces.
        const size_t length = field->getString().size();
        for (size_t i = 0; i < length; ++i) input.keyDown(kSdlBackspace);
        for (char c : text) frames.view()->handleTextInput(std::string(1, c).c_str());
        frames.step();
    }

    void escape()
    {
        input.keyDown(kSdlEscape);
        input.keyUp(kSdlEscape);
        frames.step(3);
    }

    // A hidden box gives an empty string, while a visible box without its text node gives a
    // marker, so the two can't be confused.
    std::string message() const
    {
        Node* box = scene->getChildByName(NSUI::UIControlBase::kMessageBoxName);
        if (box == nullptr || !box->isVisible()) return "";
        auto* text = dynamic_cast<ui::Text*>(box->getChildByName(NSUI::UIControlBase::kMessageTextName));
        return text != nullptr ? text->getString() : "<no text>";
    }

    // A parse error comes back in angle brackets, so the failed comparison in the test shows its
    // reason.
    static std::string jsonValue(const std::string& json, const std::string& key)
    {
        testing_support::FlatJsonMembers members;
        std::string error;
        if (!testing_support::parseFlatJson(json, members, error)) return "<" + error + ">";
        return testing_support::flatJsonValue(members, key);
    }

    OffscreenDirector frames;
    HeadlessInput input;
    std::vector<std::string> savedPaths;
    AppConfig* config = nullptr;
    Scene* scene = nullptr;
    std::unique_ptr<testing_support::NotificationRecorder> recorder;
};

TEST_F(editWWTest, PrefillShowsFourFramedReadableFieldsAtTheTopCentre)
{
    ASSERT_TRUE(frames.isReady());
    editWW* dialog = open(400.0f, 60.0f);
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->getPanel(), nullptr) << "editWW.csb did not load";
    // Half of 400 is 200, so level 60 gives 60 - 200 = -140 and 60 + 200 = 260.
    EXPECT_EQ(texts(dialog), (std::vector<std::string>{"400", "60", "-140", "260"}));
    EXPECT_EQ(dialog->getPanel()->getAnchorPoint(), Vec2(0.5f, 1.0f));
    // With the anchor at the top middle, this position puts the panel's upper edge on the window's
    // top, 800, and its centre at 1280 / 2 = 640.
    EXPECT_EQ(dialog->getPanel()->getPosition(), Vec2(640.0f, 800.0f));
    EXPECT_EQ(window()->getName(), editWW::kWindowName);

    std::unique_ptr<Image> image = frames.drawAndRead();
    ASSERT_NE(image, nullptr);
    OffscreenDirector::writePng(*image, "editWW_prefill_400_60.png");
    // The grey scene around the panel, the panel's dark ground beside the fields.
    EXPECT_EQ(OffscreenDirector::pixelAt(*image, 100, 100), Color4B(128, 128, 128, 255));
    const Vec2 ground = dialog->getPanel()->convertToWorldSpace(Vec2(100, 30));
    const Color4B panel = OffscreenDirector::pixelAt(*image, static_cast<int>(ground.x), static_cast<int>(ground.y));
    EXPECT_LT(panel.r, 90);
    for (const char* name : {editWW::kWidthField, editWW::kLevelField, editWW::kMinField, editWW::kMaxField}) {
        SCOPED_TRACE(name);
        NSUI::NSTextField* field = dialog->getField(name);
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(field->isFramed());
        // White ground at the field's far end, dark text at its start.
        const Vec2 end = field->convertToWorldSpace(Vec2(280, field->getContentSize().height * 0.5f));
        EXPECT_EQ(OffscreenDirector::pixelAt(*image, static_cast<int>(end.x), static_cast<int>(end.y)),
                  Color4B(255, 255, 255, 255));
        const Vec2 start = field->convertToWorldSpace(Vec2::ZERO);
        // The exact place of a stroke depends on the font and its smoothing, so a strip 40 pixels
        // wide is searched and more than ten dark pixels count as text.
        int dark = 0;
        for (int y = 0; y < static_cast<int>(field->getContentSize().height); ++y) {
            for (int x = 0; x < 40; ++x) {
                const Color4B c = OffscreenDirector::pixelAt(*image, static_cast<int>(start.x) + x,
                                                             static_cast<int>(start.y) + y);
                if (c.r < 90 && c.g < 90 && c.b < 90) ++dark;
            }
        }
        EXPECT_GT(dark, 10) << "no readable text in the field";
    }
}

TEST_F(editWWTest, TypingKeepsThePairsInStepAndEscapeAcceptsWhatStands)
{
    ASSERT_TRUE(frames.isReady());
    editWW* dialog = open(400.0f, 60.0f);
    ASSERT_NE(dialog, nullptr);
    struct Step
    {
        const char* field;
        const char* typed;
        std::vector<std::string> shown;
    };
    // The steps share one dialog, so each starts from the texts of the one before. Maximum 300
    // against minimum -220.5 gives width 300 + 220.5 = 520.5 and level (300 - 220.5) / 2 = 39.75;
    // minimum 100 then gives width 200 and level 200. In the last step the maximum only comes as
    // far as the minimum, which leaves width and level as they were.
    const std::vector<Step> steps = {
        {editWW::kWidthField, "401", {"401", "60", "-140.5", "260.5"}},
        {editWW::kLevelField, "-20", {"401", "-20", "-220.5", "180.5"}},
        {editWW::kMaxField, "300", {"520.5", "39.75", "-220.5", "300"}},
        {editWW::kMinField, "100", {"200", "200", "100", "300"}},
        // "260" on the way passes through "26" and "2" (below min: nothing), then equals min.
        {editWW::kMaxField, "100", {"200", "200", "100", "100"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.field) + " <- " + step.typed);
        retype(dialog, step.field, step.typed);
        EXPECT_EQ(texts(dialog), step.shown);
    }
    // Typing alone must not post; only accepting does.
    EXPECT_TRUE(recorder->heard.empty());
    escape();
    frames.step(3);
    ASSERT_EQ(recorder->heard.size(), 1u);
    // Minimum and maximum both show 100 here, yet the dialog is accepted and posts the 200 and 200
    // still standing in the width and level fields.
    EXPECT_EQ(jsonValue(recorder->heard[0].text, "ww"), "200.000000");
    EXPECT_EQ(jsonValue(recorder->heard[0].text, "wl"), "200.000000");
    // Position 1 is right behind the opening brace.
    EXPECT_EQ(recorder->heard[0].text.find("\"ww\""), 1u) << "ww comes first";
    EXPECT_EQ(window(), nullptr);
    EXPECT_EQ(message(), "");
}

TEST_F(editWWTest, RefusedValuesShowTheirMessageAndKeepTheDialogAndTheText)
{
    ASSERT_TRUE(frames.isReady());
    struct Case
    {
        const char* field;
        const char* typed;
        const char* messageKey;
    };
    // An empty width is refused with the same message as zero or a negative one. Minimum 300 lies
    // above the prefilled maximum of 260 and gets the message for that pair.
    const Case cases[] = {
        {editWW::kWidthField, "0", "editWWError"},
        {editWW::kWidthField, "", "editWWError"},
        {editWW::kWidthField, "-5", "editWWError"},
        {editWW::kMinField, "300", "editMinMaxError"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- \"" + c.typed + "\"");
        editWW* dialog = open(400.0f, 60.0f);
        ASSERT_NE(dialog, nullptr);
        retype(dialog, c.field, c.typed);
        // Taken after the typing and before Escape, so the comparison shows that a refusal leaves
        // the user's text alone.
        const std::vector<std::string> before = texts(dialog);
        escape();
        EXPECT_EQ(message(), config->getString(c.messageKey));
        EXPECT_FALSE(message().empty());
        ASSERT_NE(window(), nullptr) << "the dialog closed on a refused value";
        EXPECT_EQ(texts(dialog), before);
        // "btn_back" refuses alike.
        auto* back = dynamic_cast<ui::Button*>(dialog->getPanel()->findChildByName(editWW::kBackButton));
        ASSERT_NE(back, nullptr);
        // A node's position is given in its parent's coordinates, so the parent does the
        // conversion to the window.
        input.tap(back->getParent()->convertToWorldSpace(back->getPosition() + Vec2(20, 0)));
        frames.step(3);
        ASSERT_NE(window(), nullptr);
        EXPECT_TRUE(recorder->heard.empty());
        // A refused dialog stays open, so it is removed by hand; otherwise the next case would add
        // a second window of the same name and window() could find the old one.
        window()->removeFromParent();
        frames.step();
    }
}

TEST_F(editWWTest, OnlyASignedDecimalCanBeTypedAndHalfAWidthIsAccepted)
{
    ASSERT_TRUE(frames.isReady());
    editWW* dialog = open(400.0f, 60.0f);
    ASSERT_NE(dialog, nullptr);
    // The minus is dropped because it isn't the first character, and the second point because one
    // is already there: 1, 12, 12., 12.5, 12.53.
    retype(dialog, editWW::kLevelField, "1-2.5.3");
    EXPECT_EQ(dialog->getField(editWW::kLevelField)->getString(), "12.53");
    // A "." needs a character before it.
    retype(dialog, editWW::kLevelField, ".7");
    EXPECT_EQ(dialog->getField(editWW::kLevelField)->getString(), "7");
    retype(dialog, editWW::kWidthField, "0.5");
    // A width below 1 is valid: half of 0.5 is 0.25, so level 7 gives 6.75 and 7.25.
    EXPECT_EQ(texts(dialog), (std::vector<std::string>{"0.5", "7", "6.75", "7.25"}));

    // "btn_back" accepts like Escape.
    auto* back = dynamic_cast<ui::Button*>(dialog->getPanel()->findChildByName(editWW::kBackButton));
    ASSERT_NE(back, nullptr);
    input.tap(back->getParent()->convertToWorldSpace(back->getPosition() + Vec2(20, 0)));
    frames.step(3);
    ASSERT_EQ(recorder->heard.size(), 1u);
    EXPECT_EQ(jsonValue(recorder->heard[0].text, "ww"), "0.500000");
    EXPECT_EQ(jsonValue(recorder->heard[0].text, "wl"), "7.000000");
    EXPECT_EQ(window(), nullptr);
}

// An empty window would swallow every touch until Escape: none opens.
TEST_F(editWWTest, WithoutItsLayoutNoWindowOpensAndNothingIsPosted)
{
    ASSERT_TRUE(frames.isReady());
    // Leaves a path on which the dialog's layout isn't found; TearDown puts the saved paths back.
    FileUtils::getInstance()->setSearchPaths({"UIRes"});
    EXPECT_EQ(editWW::createWindow(), nullptr);
    EXPECT_EQ(window(), nullptr);
    // Unlike createWindow, create still returns a dialog without its layout, so the calls below
    // must cope with a missing panel and missing fields.
    editWW* dialog = editWW::create();
    ASSERT_NE(dialog, nullptr);
    scene->addChild(dialog);
    EXPECT_EQ(dialog->getPanel(), nullptr);
    EXPECT_EQ(dialog->getField(editWW::kWidthField), nullptr);
    EXPECT_FALSE(dialog->apply());
    // Called directly because there is no field to send the event; it has to return without
    // touching the absent ones.
    dialog->onFieldEvent(dialog, NSUI::NSTextField::INSERT_TEXT);
    // Escape has no values to judge here, so it must bring neither a post nor an error message.
    escape();
    frames.step(3);
    EXPECT_TRUE(recorder->heard.empty());
    EXPECT_EQ(message(), "");
}

} // namespace
