/*
 * Checks how the shared dispatcher passes text, deletions and window key events to the delegate
 * that is attached, and to no other. A fake delegate logs its attach and detach notices in one
 * list and its input in another, so tests can compare order as well as the resulting text. Its two
 * flags let a test refuse either step of a handover. The dispatcher is shared by all the tests, so
 * each one ends with nothing attached, by detaching or by destroying the delegate.
 */
#include "base/IMEDelegate.h"
#include "base/IMEDispatcher.h"
#include "platform/GLView.h"

#include "HeadlessDirector.h"

#include <SDL2/SDL_keycode.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace cocos2d;

namespace {

// A text delegate that keeps what it receives and whether it may come and go.
class FakeField : public IMEDelegate
{
public:
    explicit FakeField(std::string name) : _name(std::move(name)) {}

    bool canAttachWithIME() override { return mayAttach; }
    bool canDetachWithIME() override { return mayDetach; }
    void didAttachWithIME() override { events.push_back(_name + " attached"); }
    void didDetachWithIME() override { events.push_back(_name + " detached"); }
    void insertText(const char* bytes, size_t length) override
    {
        // Exactly length bytes are taken, so the input needs no terminator.
        text.append(bytes, length);
        received.push_back("insert " + std::string(bytes, length));
    }
    void deleteBackward() override
    {
        // The guard matters because pop_back on an empty string is undefined. It removes one byte,
        // not one character, so the window test, which deletes after a three-byte character,
        // compares received and not text.
        if (!text.empty()) text.pop_back();
        // Counted even when text is empty, so a stray delete still shows.
        ++deletes;
        received.push_back("delete");
    }
    const std::string& getContentText() override { return text; }

    bool mayAttach = true;
    bool mayDetach = true;
    std::string text;
    int deletes = 0;
    std::vector<std::string> events;
    std::vector<std::string> received;

private:
    std::string _name;
};

IMEDispatcher* ime()
{
    return IMEDispatcher::sharedDispatcher();
}

TEST(IMEDispatcherTest, TextGoesOnlyToTheAttachedDelegate)
{
    FakeField user("user");
    FakeField port("port");
    EXPECT_TRUE(user.attachWithIME());
    ime()->dispatchInsertText("ab", 2);
    ime()->dispatchDeleteBackward();
    // text goes from "ab" to "a" with the delete and then to "ac".
    ime()->dispatchInsertText("c", 1);
    EXPECT_EQ(user.text, "ac");
    EXPECT_EQ(port.text, "");
    EXPECT_EQ(ime()->getContentText(), "ac");
    EXPECT_TRUE(user.detachWithIME());
}

TEST(IMEDispatcherTest, AttachingASecondDelegateDetachesTheFirst)
{
    FakeField user("user");
    FakeField port("port");
    ASSERT_TRUE(user.attachWithIME());
    ASSERT_TRUE(port.attachWithIME());
    EXPECT_EQ(ime()->getAttachedDelegate(), &port);
    EXPECT_EQ(user.events, (std::vector<std::string>{"user attached", "user detached"}));
    EXPECT_EQ(port.events, (std::vector<std::string>{"port attached"}));
    // The first can no longer detach: it is not attached.
    EXPECT_FALSE(user.detachWithIME());
    // Attaching the attached one again changes nothing.
    EXPECT_TRUE(port.attachWithIME());
    EXPECT_EQ(port.events.size(), 1u);
    EXPECT_TRUE(port.detachWithIME());
    EXPECT_FALSE(ime()->isAnyDelegateAttachedWithIME());
}

TEST(IMEDispatcherTest, EitherSideMayRefuse)
{
    FakeField sticky("sticky");
    FakeField other("other");
    // A handover needs the consent of the current holder first: while it refuses, the newcomer
    // fails although it may attach.
    sticky.mayDetach = false;
    ASSERT_TRUE(sticky.attachWithIME());
    EXPECT_FALSE(other.attachWithIME());
    EXPECT_FALSE(sticky.detachWithIME());
    EXPECT_EQ(ime()->getAttachedDelegate(), &sticky);

    sticky.mayDetach = true;
    other.mayAttach = false;
    EXPECT_FALSE(other.attachWithIME());
    EXPECT_EQ(ime()->getAttachedDelegate(), &sticky);
    EXPECT_TRUE(sticky.detachWithIME());
    // Neither failed attempt may have notified the newcomer.
    EXPECT_TRUE(other.events.empty());
}

TEST(IMEDispatcherTest, ADestroyedDelegateLeavesNothingBehind)
{
    auto field = std::make_unique<FakeField>("gone");
    ASSERT_TRUE(field->attachWithIME());
    // Destroyed while still attached, with no detach call. The dispatcher must have dropped its
    // pointer by now, or the two dispatches below would go through a dangling one.
    field.reset();
    EXPECT_FALSE(ime()->isAnyDelegateAttachedWithIME());
    ime()->dispatchInsertText("x", 1);
    ime()->dispatchDeleteBackward();
    EXPECT_EQ(ime()->getContentText(), "");
}

TEST(IMEDispatcherTest, NothingAttachedOrEmptyTextDeliversNothing)
{
    FakeField field("field");
    // Input with no delegate is dropped, not queued: the field attached afterwards must not
    // receive it.
    ime()->dispatchInsertText("lost", 4);
    ime()->dispatchDeleteBackward();
    ASSERT_TRUE(field.attachWithIME());
    ime()->dispatchInsertText("", 0);
    // A null pointer with a non-zero length must be stopped before the delegate, whose append
    // would read from it.
    ime()->dispatchInsertText(nullptr, 3);
    EXPECT_EQ(field.text, "");
    EXPECT_EQ(field.deletes, 0);
    EXPECT_TRUE(field.detachWithIME());
}

TEST(IMEDispatcherTest, WindowInputBecomesInsertDeleteAndLineFeed)
{
    testing_support::HeadlessDirector frames;
    GLView* view = GLView::create(Size(800, 600));
    FakeField field("field");
    ASSERT_TRUE(field.attachWithIME());

    view->handleTextInput("1");
    view->handleTextInput("\xE4\xB8\xAD"); // one three-byte character, whole
    view->handleKeyDown(SDLK_BACKSPACE);
    view->handleKeyUp(SDLK_BACKSPACE);
    view->handleTextInput("2");
    view->handleKeyDown(SDLK_RETURN);
    view->handleKeyDown(SDLK_KP_ENTER);
    view->handleKeyDown(SDLK_LCTRL);

    // Eight calls give six entries: the key-up of backspace and the control key add nothing, and
    // both enter keys give the same line feed.
    EXPECT_EQ(field.received, (std::vector<std::string>{"insert 1", "insert \xE4\xB8\xAD", "delete", "insert 2",
                                                        "insert \n", "insert \n"}));
    EXPECT_TRUE(field.detachWithIME());
}

} // namespace
