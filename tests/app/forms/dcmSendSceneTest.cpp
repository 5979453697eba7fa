// test-labels: gl
#include "FormsFixture.h"

#include "dcmSend.h"
#include "dcmSendScene.h"

#include "base/Director.h"
#include "ui/Text.h"

namespace {

using formstest::FormsFixture;

// Checks the scene form of the send screen: dcmSendScene must hold a built dcmSend with its
// source, place its panel under the bar and leave by either way out. Each pass creates the form,
// sets the source, pushes the scene and steps frames before looking, since the director changes
// scenes between frames.
constexpr int kSdlEscape = 27;

// Adds nothing to FormsFixture; it gives the test a suite name of its own.
class dcmSendSceneTest : public FormsFixture
{
};

// The send screen under the frame: titled as the send panel, its own back
// button hidden, the source kept; "goBack" and Escape pop the scene.
TEST_F(dcmSendSceneTest, HoldsTheSendScreenBelowTheBarAndPops)
{
    cocos2d::Director* director = cocos2d::Director::getInstance();
    for (bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Escape" : "goBack");
        dcmSendScene* form = dcmSendScene::createScene();
        ASSERT_NE(form, nullptr);
        auto* send = dynamic_cast<dcmSend*>(form->findChildByName(dcmSend::kNodeName));
        ASSERT_NE(send, nullptr);
        // Set before the scene is pushed; the check below shows that building the screen keeps it.
        send->setSource(temp(), "favoriteDicom");
        director->pushScene(form);
        loop.step(3);
        EXPECT_EQ(send->getSourcePath(), temp());
        ASSERT_NE(send->getNodeList(), nullptr) << "the screen was not built";
        EXPECT_EQ(send->getLocalRowCount(), 2);
        auto* title = dynamic_cast<cocos2d::ui::Text*>(form->findChildByName("title"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->getString(), text(dcmSendScene::kTitleKey));
        cocos2d::Node* panel = send->getPanel();
        const cocos2d::Vec2 top =
            panel->convertToWorldSpace(cocos2d::Vec2(panel->getContentSize().width / 2, panel->getContentSize().height));
        EXPECT_FLOAT_EQ(top.x, 640.0f);
        // The view is 800 high and the bar takes 60, so the panel's top edge lies at 740.
        EXPECT_FLOAT_EQ(top.y, 800.0f - 60.0f) << "the panel does not start under the bar";
        EXPECT_FALSE(panel->getChildByName("btn_back")->isVisible());

        if (byKey) {
            input->keyDown(kSdlEscape);
            input->keyUp(kSdlEscape);
            loop.step(3);
        } else {
            tap(form->findChildByName("goBack"));
            loop.step(2);
        }
        EXPECT_EQ(director->getRunningScene(), scene) << "the send scene stayed";
    }
}

} // namespace
