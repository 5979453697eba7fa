/*
 * Checks the text labels drawn over a pane, which show a value between a prefix and a suffix and
 * can follow one notification id. setContent sets the starting text and chooses the id; for a
 * followed id, a later post in the pane's scope replaces the value and is formatted by that id's
 * own rule. Ids that are not followed leave the text fixed. Some values hide the label, and a
 * touchable window and level label posts a request for input when tapped. Each post is delivered
 * by stepping frames before the text is read.
 */
#include "isNodeOverlayText.h"

#include "OverlayScene.h"

#include "HeadlessDirector.h"
#include "HeadlessInput.h"

#include "NotificationIds.h"

#include <gtest/gtest.h>

using isImageSDK::isNodeOverlayText;
using namespace overlayscene;
using namespace windowscene;

namespace {

class isNodeOverlayTextTest : public WindowSceneTest
{
protected:
    void SetUp() override
    {
        WindowSceneTest::SetUp();
        pane = cocos2d::Node::create();
        // Raised so that the touch test can tell the label's own order, one above the pane's, from
        // a plain default.
        pane->setGlobalZOrder(5.0f);
        scene->addChild(pane);
        text = isNodeOverlayText::create();
        text->setScope(pane);
        pane->addChild(text);
        frames.step();
    }

    cocos2d::Node* pane = nullptr;
    isNodeOverlayText* text = nullptr;
};

// One row for each followed id. A null json means that number is posted as a float; otherwise
// number is unused.
struct FedCase
{
    const char* what;
    unsigned int id;
    const char* json; // posted as text, unless floatValue is used
    float number;
    const char* shown;
};

} // namespace

TEST_F(isNodeOverlayTextTest, EachFollowedIdShowsItsValueBetweenPrefixAndSuffix)
{
    // Each row is set up with the prefix < and the suffix >, and the expected text shows which ids
    // drop them. Where the suffix is kept, a space comes before it. Cursor values are cut to one
    // decimal, so 1.234 shows as 1.2, and thickness to two, so 2.345 shows as 2.35.
    const FedCase cases[] = {
        {"cursor", NSUI::CMD_CURSOR_VALUE, "{\"x\":\"1.234\",\"y\":\"-5\",\"z\":\"0\"}", 0, "<x:1.2,y:-5.0,z:0.0 >"},
        {"window and level", NSUI::CMD_OVERLAY_WW_WL, "{\"ww\":\"400\",\"wl\":\"40\"}", 0, "<400 40 >"},
        {"slice count", NSUI::CMD_SLICE_COUNT_TEXT, "{\"index\":\"3\",\"count\":\"20\"}", 0, "<3/20 >"},
        {"plane name, no suffix", NSUI::CMD_OVERLAY_PLANE_NAME, "Axial", 0, "<Axial"},
        {"position, no suffix", NSUI::CMD_OVERLAY_POSITION, "12.5 mm", 0, "<12.5 mm"},
        {"thickness", NSUI::CMD_OVERLAY_THICKNESS, nullptr, 2.345f, "<2.35"},
        {"percentage, no prefix or suffix", NSUI::CMD_OVERLAY_ROI_TEXT, nullptr, 0.5f, "(50%) "},
    };
    for (const FedCase& c : cases) {
        // One label serves all rows, so this also has to drop the previous row's id. The starting
        // text has both prefix and suffix, even for ids whose later values leave them out.
        text->setContent("start", "<", ">", c.id, false);
        EXPECT_EQ(text->getString(), "<start>") << c.what;
        EXPECT_EQ(text->getCommandId(), c.id) << c.what;
        if (c.json != nullptr) {
            postText(c.id, c.json, pane);
        } else {
            postFloat(c.id, c.number, pane);
        }
        // Posted after the real value, so if the scope were ignored this one would replace the
        // expected text.
        postText(c.id, "{}", nullptr); // another scope: not heard
        deliver(frames);
        EXPECT_EQ(text->getString(), c.shown) << c.what;
        EXPECT_TRUE(text->isVisible()) << c.what;
    }
}

TEST_F(isNodeOverlayTextTest, AnUnfollowedIdStaysStaticAndNewContentDropsTheOldId)
{
    text->setContent("Study A", "Exam: ", ".", NSUI::CMD_OVERLAY_EXAM, false);
    // An id that is not followed is not kept; the label reports the plain label id instead.
    EXPECT_EQ(text->getCommandId(), NSUI::CMD_OVERLAY_LABEL);
    postText(NSUI::CMD_OVERLAY_EXAM, "other", pane);
    deliver(frames);
    EXPECT_EQ(text->getString(), "Exam: Study A.");

    text->setContent("", "", "", NSUI::CMD_OVERLAY_PLANE_NAME, false);
    // The plane name was followed a moment ago. The post below would overwrite the text if its
    // observer had survived the new content.
    text->setContent("fixed", "", "", NSUI::CMD_OVERLAY_EXAM, false);
    postText(NSUI::CMD_OVERLAY_PLANE_NAME, "Axial", pane);
    deliver(frames);
    EXPECT_EQ(text->getString(), "fixed");
    text->setValue("v");
    EXPECT_EQ(text->getString(), "v");
    // setValue changes what is shown but not the stored value, which still comes from setContent.
    EXPECT_EQ(text->getValue(), "fixed");
}

TEST_F(isNodeOverlayTextTest, SliceCountHidesOnAnEmptyPairAndReturnsWithTheNext)
{
    text->setContent("", "", "", NSUI::CMD_SLICE_COUNT_TEXT, false);
    postText(NSUI::CMD_SLICE_COUNT_TEXT, "{\"index\":\"1\",\"count\":\"9\"}", pane);
    deliver(frames);
    postText(NSUI::CMD_SLICE_COUNT_TEXT, "{\"index\":\"-1\",\"count\":\"0\"}", pane);
    deliver(frames);
    EXPECT_FALSE(text->isVisible());
    // Hiding leaves the last text in place, here with the space that precedes an empty suffix. The
    // next valid pair replaces it and shows the label again.
    EXPECT_EQ(text->getString(), "1/9 ");
    postText(NSUI::CMD_SLICE_COUNT_TEXT, "{\"index\":\"2\",\"count\":\"9\"}", pane);
    deliver(frames);
    EXPECT_TRUE(text->isVisible());
    EXPECT_EQ(text->getString(), "2/9 ");
}

TEST_F(isNodeOverlayTextTest, AWholePercentageHidesAndEmptiesTheText)
{
    text->setContent("", "", "", NSUI::CMD_OVERLAY_ROI_TEXT, false);
    postFloat(NSUI::CMD_OVERLAY_ROI_TEXT, 1.0f, pane);
    deliver(frames);
    EXPECT_FALSE(text->isVisible());
    // Unlike the slice count, a value of 1 also clears the text, so no old percentage is left
    // behind.
    EXPECT_EQ(text->getString(), "");
}

TEST_F(isNodeOverlayTextTest, TouchingTheWindowLevelTextAsksForInputInItsPaneOnly)
{
    testing_support::HeadlessInput input{cocos2d::Size(400, 300)};
    auto* otherPane = cocos2d::Node::create();
    scene->addChild(otherPane);
    recorder->listen(NSUI::CMD_WL_EDIT, pane);
    // Listens for the same id under another pane, to show that a tap is not heard outside the
    // label's own scope.
    auto* otherRecorder = new Recorder();
    otherRecorder->listen(NSUI::CMD_WL_EDIT, otherPane);
    text->setString("400 40");
    text->setPosition(cocos2d::Vec2(100, 100));
    text->setContent("400 40", "", "", NSUI::CMD_OVERLAY_WW_WL, true);
    // The pane's 5 plus 1, so the label lies above its pane.
    EXPECT_FLOAT_EQ(text->getGlobalZOrder(), 6.0f);
    frames.step();
    // The size depends on the text, so it is read after setContent and a frame. Half of it added
    // to the position puts the tap in the middle of the label.
    const cocos2d::Size size = text->getContentSize();
    input.tap(cocos2d::Vec2(100 + size.width / 2, 100 + size.height / 2));
    deliver(frames);
    EXPECT_EQ(recorder->count(NSUI::CMD_WL_EDIT), 1);
    EXPECT_EQ(otherRecorder->count(NSUI::CMD_WL_EDIT), 0);
    otherRecorder->release();
}

TEST_F(isNodeOverlayTextTest, CleanupDropsTheObserversAndTheTexts)
{
    text->setContent("x", "a", "b", NSUI::CMD_OVERLAY_PLANE_NAME, true);
    EXPECT_TRUE(NSUI::NSNotificationCenter::getInstance()->hasObserver(NSUI::CMD_OVERLAY_PLANE_NAME, pane, text));
    // Called directly while the pane still holds the label, so the label can be queried
    // afterwards.
    text->cleanup();
    EXPECT_FALSE(NSUI::NSNotificationCenter::getInstance()->hasObserver(NSUI::CMD_OVERLAY_PLANE_NAME, pane, text));
    EXPECT_FALSE(text->isTouchEnabled());
    EXPECT_EQ(text->getValue(), "");
}
