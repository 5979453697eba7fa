/*
 * Checks a full-size window that keeps touches from what lies behind it, and the opening and
 * closing of a form inside such a window. openForm puts the form under a new window and picks one
 * of the two to take Escape. closeForm takes the window, or a form that has none, off its parent
 * at once but leaves the objects alive until the frame ends. The closing tests therefore look
 * twice: right after the close, and again after one more step, when trackers tied to the nodes
 * tell what was freed.
 */
#include "NSResponseWindow.h"

#include "2d/Layer.h"
#include "2d/Scene.h"
#include "base/Director.h"

#include "HeadlessDirector.h"
#include "HeadlessInput.h"
#include "TrackedRef.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

using namespace cocos2d;
using NSUI::NSResponseWindow;
using testing_support::HeadlessDirector;
using testing_support::HeadlessInput;
using Taker = NSResponseWindow::EscapeTaker;

namespace {

// Counts the touches that reach it.
class BehindLayer : public Layer
{
public:
    static BehindLayer* create()
    {
        auto* layer = new BehindLayer();
        layer->init();
        layer->autorelease();
        return layer;
    }
    bool onTouchBegan(Touch*, Event*) override
    {
        ++touches;
        return true;
    }
    int touches = 0;
};

TEST(NSResponseWindowTest, SwallowsTouchesStrictlyInsideOnly)
{
    HeadlessDirector frames(Size(400, 300));
    HeadlessInput input(Size(400, 300));
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    BehindLayer* behind = BehindLayer::create();
    behind->setTouchMode(Touch::DispatchMode::ONE_BY_ONE);
    behind->setTouchEnabled(true);
    scene->addChild(behind);
    NSResponseWindow* window = NSResponseWindow::create();
    scene->addChild(window, window->getLocalZOrder());
    // One frame lets the scene become the running one before the first tap is sent.
    frames.step();

    EXPECT_EQ(window->getLocalZOrder(), NSResponseWindow::kZOrder);
    EXPECT_EQ(window->getContentSize(), Size(400, 300));
    // The running count tells who got each tap. The centre is swallowed and leaves 0, the left
    // edge at x = 0 passes through and makes 1, and once the window is gone the centre counts
    // again and makes 2.
    input.tap(Vec2(200, 150));
    EXPECT_EQ(behind->touches, 0);
    input.tap(Vec2(0, 150)); // the very edge
    EXPECT_EQ(behind->touches, 1);

    window->removeFromParent();
    input.tap(Vec2(200, 150));
    EXPECT_EQ(behind->touches, 2);
}

constexpr int kSdlEscape = 27;

// Counts the end of node: its user object goes with it.
void countEnd(Node* node, std::atomic<int>* freed)
{
    // new gives one reference and setUserObject takes another. Dropping the first leaves node as
    // the owner, so the tracker ends with it. The counter behind freed must outlive node.
    auto* tracker = new testing_support::TrackedRef(freed);
    node->setUserObject(tracker);
    tracker->release();
}

// A form whose Escape closes it from inside its own handler, as the forms'
// back buttons and keys do.
class ClosingForm : public Node
{
public:
    static ClosingForm* create()
    {
        auto* form = new ClosingForm();
        form->init();
        form->autorelease();
        return form;
    }
    bool onResponseReturn() override
    {
        NSResponseWindow::closeForm(this);
        // Still alive: the close keeps it until the frame ends.
        touchedAfterClose = getParent() != nullptr ? 1 : 2;
        return true;
    }
    // Stays 0 until the handler has run, then holds 1 if the form still had a parent after
    // closeForm and 2 if it was already detached.
    int touchedAfterClose = 0;
};

class NSResponseWindowFormTest : public ::testing::Test
{
public:
    NSResponseWindowFormTest()
    {
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        frames.step();
    }

    HeadlessDirector frames{Size(400, 300)};
    HeadlessInput input{Size(400, 300)};
    Scene* scene = nullptr;
};

TEST_F(NSResponseWindowFormTest, NoWindowWithoutTheFormOrItsPanel)
{
    Node* panel = Node::create();
    EXPECT_EQ(NSResponseWindow::openForm(nullptr, panel, Taker::WINDOW), nullptr);
    EXPECT_EQ(NSResponseWindow::openForm(Node::create(), nullptr, Taker::FORM), nullptr);
}

TEST_F(NSResponseWindowFormTest, ThePanelHangsFromTheTopCentreAndOneNodeTakesEscape)
{
    for (Taker taker : {Taker::WINDOW, Taker::FORM}) {
        SCOPED_TRACE(taker == Taker::WINDOW ? "window" : "form");
        Node* form = Node::create();
        Node* panel = Node::create();
        panel->setContentSize(Size(200, 100));
        form->addChild(panel);
        NSResponseWindow* window = NSResponseWindow::openForm(form, panel, taker);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(form->getParent(), window);
        EXPECT_EQ(window->getPosition(), Vec2::ZERO);
        EXPECT_EQ(panel->getAnchorPoint(), Vec2(0.5f, 1.0f));
        // The window is 400 by 300, so its top centre is (200, 300). With the anchor at (0.5, 1)
        // the panel spans x 100 to 300 and hangs down to y = 200.
        EXPECT_EQ(panel->getPosition(), Vec2(200, 300));
        // One flag is on and the other off in both passes. With both on, a single Escape would
        // have two takers.
        EXPECT_EQ(window->isAndroidReturnKeyEnabled(), taker == Taker::WINDOW);
        EXPECT_EQ(form->isAndroidReturnKeyEnabled(), taker == Taker::FORM);
    }
}

// However it is closed, the window is off the screen at once and freed with
// its form when the frame ends.
TEST_F(NSResponseWindowFormTest, ClosedWindowLeavesAtOnceAndGoesAfterTheFrame)
{
    struct Case
    {
        std::string how;
        Taker taker;
        std::function<void(HeadlessInput&, Node*)> close;
    };
    const auto escape = [](HeadlessInput& keys, Node*) {
        keys.keyDown(kSdlEscape);
        keys.keyUp(kSdlEscape);
    };
    // The cases differ in who starts the close and how often. Where closeForm comes after an
    // earlier close, the window has already left the scene, and the second call must change
    // nothing: freed still goes from 0 to 2.
    const std::vector<Case> cases = {
        {"closeForm", Taker::FORM, [](HeadlessInput&, Node* form) { NSResponseWindow::closeForm(form); }},
        {"closeForm twice", Taker::FORM,
         [](HeadlessInput&, Node* form) {
             NSResponseWindow::closeForm(form);
             NSResponseWindow::closeForm(form);
         }},
        {"Escape taken by the window", Taker::WINDOW, escape},
        {"Escape taken by the form", Taker::FORM, escape},
        {"Escape, then closeForm", Taker::WINDOW,
         [escape](HeadlessInput& keys, Node* form) {
             escape(keys, form);
             NSResponseWindow::closeForm(form);
         }},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.how);
        // Declared before the nodes are made and still in scope when the last step frees them,
        // because their trackers write to it as they end.
        std::atomic<int> freed{0};
        ClosingForm* form = ClosingForm::create();
        Node* panel = Node::create();
        countEnd(form, &freed);
        countEnd(panel, &freed);
        form->addChild(panel);
        NSResponseWindow* window = NSResponseWindow::openForm(form, panel, one.taker);
        ASSERT_NE(window, nullptr);
        scene->addChild(window);
        frames.step();
        one.close(input, form);
        // Reading window after its close works because nothing is freed before the next step.
        EXPECT_EQ(window->getParent(), nullptr) << "off the screen at once";
        EXPECT_EQ(freed, 0) << "alive until the frame ends";
        frames.step();
        EXPECT_EQ(freed, 2) << "form and panel freed after the frame";
    }
}

TEST_F(NSResponseWindowFormTest, AFormWithoutAWindowLeavesByTheSameRule)
{
    std::atomic<int> freed{0};
    ClosingForm* form = ClosingForm::create();
    countEnd(form, &freed);
    scene->addChild(form);
    // openForm, which would choose a taker for Escape, is not used here, so the key is switched on
    // by hand.
    form->enableAndroidReturnKey(true);
    frames.step();
    input.keyDown(kSdlEscape);
    input.keyUp(kSdlEscape);
    EXPECT_EQ(form->touchedAfterClose, 2) << "off its parent, still alive in its own handler";
    // The form carries the one tracker, so the count goes from 0 to 1. With no window around it,
    // closeForm removes the form itself from the scene.
    EXPECT_EQ(freed, 0);
    frames.step();
    EXPECT_EQ(freed, 1);
}

} // namespace
