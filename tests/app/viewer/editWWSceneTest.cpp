// test-labels: gl
#include "PhoneFixture.h"

#include "editWW.h"
#include "editWWScene.h"

#include "NSNotificationData.h"
#include "NotificationIds.h"
#include "UIControlBase.h"

#include "ui/Text.h"

using namespace phonetest;

namespace {

// The 9024 posts that reach scope 0.
class WindowPosts : public cocos2d::Ref
{
public:
    // The object is its own observer key and the callback captures this, so it must stay at one
    // address while subscribed.
    WindowPosts()
    {
        NSUI::NSNotificationCenter::getInstance()->addObserver(
            this, nullptr,
            [this](cocos2d::Ref*, unsigned int, NSUI::NSNotificationData* data) {
                // A post without data is kept as an empty text, so it still counts in
                // texts.size().
                texts.push_back(data != nullptr ? data->getStringValue() : "");
            },
            NSUI::CMD_WL_ENTERED);
    }
    // Unsubscribes before texts is destroyed; a later delivery would otherwise write into a dead
    // object.
    ~WindowPosts() override { NSUI::NSNotificationCenter::getInstance()->removeAllObservers(this); }
    std::vector<std::string> texts;
};

} // namespace

class editWWSceneTest : public PhoneFixture
{
protected:
    // Returns null with a failure recorded, so callers assert on it. The director owns the pushed
    // scene: after a pop the pointer is good for comparing at most.
    editWWScene* pushDialog()
    {
        editWWScene* form = editWWScene::createScene();
        EXPECT_NE(form, nullptr);
        if (form != nullptr) {
            director()->pushScene(form);
            loop.step(3);
        }
        return form;
    }
    // A missing or hidden box both read as an empty string, so a toast counts only while it is
    // visible.
    std::string toast() const
    {
        cocos2d::Node* box = running()->getChildByName(NSUI::UIControlBase::kMessageBoxName);
        if (box == nullptr || !box->isVisible()) {
            return "";
        }
        auto* text = dynamic_cast<cocos2d::ui::Text*>(box->getChildByName(NSUI::UIControlBase::kMessageTextName));
        return text != nullptr ? text->getString() : "";
    }
};

// The scene form: the dialog below the frame (tag 100) with the phone's
// fields; refused values keep the scene with the message, valid ones post
// one 9024 and pop it.
TEST_F(editWWSceneTest, AcceptingPostsOnceAndPopsRefusingStays)
{
    WindowPosts posts;
    editWWScene* form = pushDialog();
    ASSERT_NE(form, nullptr);
    editWW* dialog = form->getDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getParent(), form->getChildByTag(editWWScene::kFrameTag));
    EXPECT_EQ(dialog->getContentSize(), cocos2d::Size(720, 1280 - 60));
    ASSERT_NE(dialog->getField(editWW::kWidthField), nullptr);
    EXPECT_EQ(dialog->getField(editWW::kWidthField)->fontSize, 30);
    // The panel just under the bar, in the middle.
    cocos2d::Node* panel = dialog->getPanel();
    // The top middle is taken in the panel's own coordinates, which makes the check independent of
    // its anchor: 720 / 2 = 360 across, and 1280 less the 60 of the bar, 1220, up.
    const Vec2 top = panel->convertToWorldSpace(Vec2(panel->getContentSize().width / 2, panel->getContentSize().height));
    EXPECT_FLOAT_EQ(top.x, 360.0f);
    EXPECT_FLOAT_EQ(top.y, 1280.0f - 60.0f);

    dialog->setWindowLevel(0.0f, 60.0f);
    press(form->findChildByName("goBack"));
    EXPECT_EQ(running(), form) << "a zero width was accepted";
    EXPECT_EQ(toast(), config->getString("editWWError"));

    dialog->setWindowLevel(400.0f, 60.0f);
    backKey();
    EXPECT_EQ(running(), scene) << "valid values did not pop the scene";
    // Extra frames let the post be delivered, and would also bring in a second one if accepting
    // had posted twice.
    loop.step(3);
    ASSERT_EQ(posts.texts.size(), 1u);
    // The whole text is compared, which fixes the order of ww and wl, the quotes around the
    // numbers and their six decimals.
    EXPECT_EQ(posts.texts[0], "{\"ww\":\"400.000000\",\"wl\":\"60.000000\"}");
}

// The dialog's own back button posts and removes the dialog; the scene then
// has nothing to accept and goes with "goBack".
TEST_F(editWWSceneTest, TheDialogsBackButtonLeavesAnEmptySceneThatGoBackPops)
{
    WindowPosts posts;
    editWWScene* form = pushDialog();
    ASSERT_NE(form, nullptr);
    editWW* dialog = form->getDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->setWindowLevel(80.0f, 40.0f);
    press(dialog->getPanel()->getChildByName(editWW::kBackButton));
    loop.step(3);
    // The dialog is asked for again because the earlier pointer may be dead once the button has
    // removed it.
    EXPECT_EQ(form->getDialog(), nullptr) << "the dialog stayed";
    EXPECT_EQ(running(), form);
    EXPECT_EQ(posts.texts.size(), 1u);
    // With no dialog left there are no values to check, so goBack must pop at once and leave the
    // count at the one post the button made.
    press(form->findChildByName("goBack"));
    EXPECT_EQ(running(), scene);
    EXPECT_EQ(posts.texts.size(), 1u) << "the empty scene posted again";
}
