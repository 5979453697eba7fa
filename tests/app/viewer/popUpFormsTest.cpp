// test-labels: gl
// The four pop-up forms and the account layer in a window, closed every way a
// user can: each leaves the screen at once and is freed once the frame ends,
// never while its own handler still runs (the sanitizer build catches a use
// after free). A form whose layout is missing opens no window.
#include "../forms/FormsFixture.h"

#include "dcmFinder.h"
#include "dcmInfoList.h"
#include "dcmSend.h"
#include "editWW.h"
#include "login.h"

#include "NSResponseWindow.h"

#include "TrackedRef.h"

#include "ui/Button.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace {

using formstest::FormsFixture;

constexpr int kSdlEscape = 27;

struct Form
{
    std::string what;
    // The window holding the form, added to parent; null when none opened.
    std::function<cocos2d::Node*(cocos2d::Node* parent)> open;
    std::string formName;
    std::string closeButton;
};

cocos2d::Node* added(cocos2d::Node* parent, cocos2d::Node* window)
{
    if (window != nullptr) {
        parent->addChild(window);
    }
    return window;
}

const std::vector<Form>& forms()
{
    static const std::vector<Form> all = {
        {"the send pop-up", [](cocos2d::Node* parent) { return added(parent, dcmSend::createWindow()); },
         dcmSend::kNodeName, "btn_back"},
        {"the query pop-up", [](cocos2d::Node* parent) { return added(parent, dcmFinder::createWindow()); },
         dcmFinder::kNodeName, "btn_back"},
        {"the tag list", [](cocos2d::Node* parent) { return added(parent, dcmInfoList::createWindow()); },
         dcmInfoList::kNodeName, dcmInfoList::kBackButton},
        {"the window/level dialog",
         [](cocos2d::Node* parent) {
             cocos2d::Node* window = added(parent, editWW::createWindow());
             if (auto* dialog = window != nullptr ? dynamic_cast<editWW*>(window->getChildByName(editWW::kNodeName))
                                                  : nullptr) {
                 dialog->setWindowLevel(400.0f, 40.0f); // values it accepts on closing
             }
             return window;
         },
         editWW::kNodeName, editWW::kBackButton},
        {"the account layer in a window",
         [](cocos2d::Node* parent) -> cocos2d::Node* {
             NSUI::NSResponseWindow* window = NSUI::NSResponseWindow::create();
             parent->addChild(window);
             if (login::create(window) == nullptr) {
                 window->removeFromParent();
                 return nullptr;
             }
             return window;
         },
         login::kLayerName, "skip"},
    };
    return all;
}

class popUpFormsTest : public FormsFixture
{
protected:
    void escape()
    {
        input->keyDown(kSdlEscape);
        input->keyUp(kSdlEscape);
    }

    // Whichever node of the pop-up answers Escape, called as the key calls it.
    static void escapeHandler(cocos2d::Node* window, cocos2d::Node* form)
    {
        (window->isAndroidReturnKeyEnabled() ? window : form)->onResponseReturn();
    }

    void clickClose(cocos2d::Node* form, const std::string& button)
    {
        cocos2d::Node* control = form->findChildByName(button);
        ASSERT_NE(control, nullptr) << button;
        input->tap(centreOf(control));
    }
};

TEST_F(popUpFormsTest, EveryWayOfClosingTakesTheWindowAtOnceAndFreesItAfterTheFrame)
{
    enum class Close
    {
        BUTTON,
        ESCAPE,
        BUTTON_THEN_ESCAPE_HANDLER,
    };
    const std::pair<Close, const char*> ways[] = {
        {Close::BUTTON, "by its button"},
        {Close::ESCAPE, "by Escape"},
        {Close::BUTTON_THEN_ESCAPE_HANDLER, "twice in one frame"},
    };
    for (const Form& form : forms()) {
        for (const auto& [way, how] : ways) {
            SCOPED_TRACE(form.what + ", " + how);
            cocos2d::Node* window = form.open(scene);
            ASSERT_NE(window, nullptr);
            cocos2d::Node* shown = window->getChildByName(form.formName);
            ASSERT_NE(shown, nullptr);
            // The window's user object goes with it.
            std::atomic<int> freed{0};
            auto* tracker = new testing_support::TrackedRef(&freed);
            window->setUserObject(tracker);
            tracker->release();
            loop.step(2);
            ASSERT_EQ(openWindows(), 1u);

            if (way == Close::ESCAPE) {
                escape();
            } else {
                clickClose(shown, form.closeButton);
            }
            if (way == Close::BUTTON_THEN_ESCAPE_HANDLER) {
                escapeHandler(window, shown);
            }
            EXPECT_EQ(window->getParent(), nullptr) << "off the screen at once";
            EXPECT_EQ(openWindows(), 0u);
            EXPECT_EQ(freed, 0) << "alive until the frame ends";
            loop.step();
            EXPECT_EQ(freed, 1) << "freed once the frame has ended";
            loop.step();
        }
    }
}

// Without the layouts (no "res/pad" on the search paths) nothing opens: an
// empty window would swallow every touch of the screen below.
TEST_F(popUpFormsTest, AFormWhoseLayoutIsMissingLeavesNoWindow)
{
    cocos2d::FileUtils::getInstance()->setSearchPaths({"UIRes"});
    for (const Form& form : forms()) {
        SCOPED_TRACE(form.what);
        EXPECT_EQ(form.open(scene), nullptr);
        EXPECT_EQ(openWindows(), 0u);
        loop.step();
    }
}

} // namespace
