/*
 * Checks how an actor hands its nodes to a render window and takes them back. Nodes are added to a
 * small actor subclass before or after it attaches, then looked up through their parent and
 * through the window's scene and overlay lists. The first test ends with an explicit detach, the
 * second by destroying the actor while still attached. The shared scene fixture supplies the
 * running scene and the queued notification delivery.
 */
#include "isActorObject.h"

#include "isRenderWindow.h"

#include "RenderWindowScene.h"

#include "NotificationIds.h"

#include <gtest/gtest.h>

#include <algorithm>

using isImageSDK::isActorObject;
using isImageSDK::isRenderWindow;
using namespace windowscene;
using cocos2d::Size;
using cocos2d::Vec2;

namespace {

class TestActor : public isActorObject
{
public:
    // Not autoreleased, unlike the nodes: the caller holds the creating reference, so each test's
    // final release destroys the actor at that line.
    static TestActor* create()
    {
        auto* actor = new TestActor();
        actor->init();
        return actor;
    }
    using isActorObject::addOverlayNode;
    int heard = 0;

protected:
    ~TestActor() override = default;
};

// True for exactly one occurrence, so a node listed twice fails just as a missing one does.
bool holds(const std::vector<cocos2d::Node*>& list, cocos2d::Node* node)
{
    return std::count(list.begin(), list.end(), node) == 1;
}

using isActorObjectTest = WindowSceneTest;

} // namespace

TEST_F(isActorObjectTest, NodesReachTheWindowOnceWhetherAddedBeforeOrAfterAttaching)
{
    auto* window = placeWindow<isRenderWindow>(scene, Vec2(0, 0), Size(200, 100));
    auto* otherWindow = placeWindow<isRenderWindow>(scene, Vec2(200, 0), Size(200, 100));
    TestActor* actor = TestActor::create();
    cocos2d::Node* early = cocos2d::Node::create();
    cocos2d::Node* earlyScene = cocos2d::Node::create();
    cocos2d::Node* overlay = cocos2d::Node::create();
    actor->addNode(early);
    actor->addNode(early);
    actor->addSceneNode(earlyScene);
    actor->addOverlayNode(overlay);
    EXPECT_EQ(early->getParent(), nullptr);

    actor->attachToWindow(window);
    actor->attachToWindow(otherWindow);
    EXPECT_EQ(actor->getWindow(), window) << "the first window stays";
    EXPECT_EQ(early->getParent(), window);
    EXPECT_EQ(earlyScene->getParent(), window);
    EXPECT_TRUE(holds(window->getSceneNodes(), earlyScene));
    EXPECT_TRUE(holds(window->getOverlayNodes(), overlay));
    EXPECT_TRUE(otherWindow->getOverlayNodes().empty());
    // Only the node given to addNode counts here, and adding it twice still gives one entry.
    EXPECT_EQ(actor->getLayoutNodes().size(), 1u);

    cocos2d::Node* late = cocos2d::Node::create();
    actor->addSceneNode(late);
    actor->addSceneNode(late);
    EXPECT_EQ(late->getParent(), window) << "added at once";
    EXPECT_TRUE(holds(window->getSceneNodes(), late));
    for (cocos2d::Node* node : {early, earlyScene, overlay, late}) {
        EXPECT_EQ(node->getTag(), static_cast<int>(actor->getRefID()));
    }

    actor->detachFromWindow();
    EXPECT_EQ(early->getParent(), nullptr);
    EXPECT_FALSE(holds(window->getSceneNodes(), late));
    EXPECT_TRUE(window->getOverlayNodes().empty());
    // The two are earlyScene and late; the repeated add of late left no second entry.
    EXPECT_EQ(actor->getSceneNodes().size(), 2u) << "the lists stay";
    EXPECT_EQ(actor->getWindow(), window);
    actor->release();
}

TEST_F(isActorObjectTest, DestroyingTheActorTakesItsNodesOutAndSilencesIt)
{
    auto* window = placeWindow<isRenderWindow>(scene, Vec2(0, 0), Size(200, 100));
    TestActor* actor = TestActor::create();
    cocos2d::Node* node = cocos2d::Node::create();
    // The test's own reference keeps the node alive once the actor and window let go, so its
    // parent and count can still be read.
    node->retain();
    actor->addSceneNode(node);
    actor->attachToWindow(window);
    // No frame is stepped before the count is read again, so the difference of 2 comes from
    // destroying the actor alone.
    const unsigned int held = node->getReferenceCount();
    NSUI::NSNotificationCenter::getInstance()->addObserver(
        actor, window, [actor](cocos2d::Ref*, unsigned int, NSUI::NSNotificationData*) { ++actor->heard; },
        NSUI::CMD_WINDOW_VISITED);
    actor->setVisible(false);
    EXPECT_FALSE(actor->isVisible());

    actor->release();
    EXPECT_EQ(node->getParent(), nullptr);
    EXPECT_TRUE(window->getSceneNodes().size() == 1u) << "only the background is left";
    EXPECT_EQ(node->getReferenceCount(), held - 2) << "the actor's and the window's references gone";
    EXPECT_FALSE(NSUI::NSNotificationCenter::getInstance()->hasObserver(NSUI::CMD_WINDOW_VISITED, window, actor));
    // The observer captured a raw actor pointer, so its registration has to be gone before queued
    // notifications are delivered here.
    deliver(frames);
    node->release();
}
