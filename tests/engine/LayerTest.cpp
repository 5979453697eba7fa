/*
 * Checks how a layer takes part in touch and key dispatch, and what it lets through to a listener
 * behind it. The fixture runs a scene holding a layer that logs its callbacks, and registers a
 * second listener, the pane, that logs what gets past the layer. Each test sets the layer's mode,
 * sends made-up events straight to the dispatcher and compares the two logs. No window input is
 * involved.
 */
#include "2d/Layer.h"
#include "2d/Scene.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventKeyboard.h"
#include "base/EventListenerTouchAllAtOnce.h"
#include "base/EventListenerTouchOneByOne.h"
#include "base/EventTouch.h"
#include "base/Touch.h"

#include "HeadlessDirector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cocos2d;

namespace {

// A backdrop that takes only touches strictly inside it, as modal backdrops do.
class Backdrop : public Layer
{
public:
    static Backdrop* create()
    {
        auto* layer = new Backdrop();
        layer->init();
        // Hands the first reference to the autorelease pool, so the layer lives on only if
        // something retains it, as the scene does through addChild.
        layer->autorelease();
        return layer;
    }
    bool onTouchBegan(Touch* touch, Event*) override
    {
        const Vec2 p = convertTouchToNodeSpace(touch);
        // The comparisons are strict, so a touch on the border, such as x = 0, counts as outside.
        const bool inside = p.x > 0 && p.x < getContentSize().width && p.y > 0 && p.y < getContentSize().height;
        log.push_back(std::string("began ") + (inside ? "inside" : "outside"));
        // The returned value is the claim: true makes this layer the owner of the touch, and false
        // lets the dispatcher offer it to others.
        return inside;
    }
    void onTouchEnded(Touch*, Event*) override { log.push_back("ended"); }
    void onTouchesBegan(const std::vector<Touch*>& touches, Event*) override
    {
        log.push_back("all began " + std::to_string(touches.size()));
    }
    void onKeyPressed(EventKeyboard::KeyCode code, Event*) override
    {
        log.push_back("key " + std::to_string(static_cast<int>(code)));
    }

    std::vector<std::string> log;
};

class LayerFixture : public ::testing::Test
{
protected:
    LayerFixture()
    {
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        // runWithScene only queues the scene; this step makes it the running one before the layer
        // joins it.
        frames.step();
        layer = Backdrop::create();
        scene->addChild(layer, 10);
        auto* pane = EventListenerTouchAllAtOnce::create();
        pane->onTouchesBegan = [this](const std::vector<Touch*>&, Event*) { paneLog.push_back("pane began"); };
        // Listeners tied to the scene graph count as priority 0, so a positive number puts the
        // pane after the layer, as if it lay behind it.
        dispatcher()->addEventListenerWithFixedPriority(pane, 100);
    }
    ~LayerFixture() override
    {
        // Gives back the reference each Touch got from new. Holding them until the test ends keeps
        // them valid throughout dispatch.
        for (Touch* touch : touches) touch->release();
    }

    EventDispatcher* dispatcher() const { return Director::getInstance()->getEventDispatcher(); }

    void touch(EventTouch::EventCode code, float x, float y)
    {
        auto* t = new Touch();
        // The id is the number of touches made so far, so the first gets 0, the next 1, and no two
        // in a test share one.
        t->setTouchInfo(static_cast<int>(touches.size()), x, y);
        touches.push_back(t);
        EventTouch event;
        event.setEventCode(code);
        event.setTouches({t});
        dispatcher()->dispatchEvent(&event);
    }

    // The window size sets the 1024 x 768 expected of the layer, and puts (300, 200) well inside
    // it.
    testing_support::HeadlessDirector frames{Size(1024, 768)};
    Scene* scene = nullptr;
    Backdrop* layer = nullptr;
    std::vector<std::string> paneLog;
    std::vector<Touch*> touches;
};

TEST_F(LayerFixture, FillsTheWindowFromItsCorner)
{
    EXPECT_EQ(layer->getContentSize().width, 1024);
    EXPECT_EQ(layer->getContentSize().height, 768);
    EXPECT_TRUE(layer->isIgnoreAnchorPointForPosition());
    // With the anchor ignored, the position is that of the lower left corner, so the box starts at
    // the origin and not half a window away.
    EXPECT_EQ(layer->getBoundingBox().origin, Vec2::ZERO);
    EXPECT_FALSE(layer->isTouchEnabled());
}

TEST_F(LayerFixture, SwallowingBackdropKeepsInsideTouchesFromWhatIsBehind)
{
    layer->setTouchMode(Touch::DispatchMode::ONE_BY_ONE);
    layer->setTouchEnabled(true);
    touch(EventTouch::EventCode::BEGAN, 300, 200);
    // On the very edge: not claimed, so it reaches the pane behind.
    touch(EventTouch::EventCode::BEGAN, 0, 200);
    EXPECT_EQ(layer->log, (std::vector<std::string>{"began inside", "began outside"}));
    // Two touches but one entry: the first was claimed and swallowed, the second was refused and
    // passed on.
    EXPECT_EQ(paneLog, (std::vector<std::string>{"pane began"}));
}

TEST_F(LayerFixture, WithoutSwallowingTheClaimedTouchStillReachesThePane)
{
    layer->setTouchMode(Touch::DispatchMode::ONE_BY_ONE);
    layer->setTouchEnabled(true);
    // Changed after touch was enabled, so it must take effect on a layer already registered. The
    // count at the end shows that this leaves one listener, not two.
    layer->setSwallowsTouches(false);
    touch(EventTouch::EventCode::BEGAN, 300, 200);
    EXPECT_EQ(layer->log, (std::vector<std::string>{"began inside"}));
    EXPECT_EQ(paneLog, (std::vector<std::string>{"pane began"}));
    EXPECT_EQ(dispatcher()->getListenerCount(EventListenerTouchOneByOne::LISTENER_ID), 1u);
}

TEST_F(LayerFixture, AllAtOnceIsTheDefaultMode)
{
    layer->setTouchEnabled(true);
    touch(EventTouch::EventCode::BEGAN, 300, 200);
    EXPECT_EQ(layer->log, (std::vector<std::string>{"all began 1"}));
}

TEST_F(LayerFixture, DisablingTouchUnregisters)
{
    layer->setTouchMode(Touch::DispatchMode::ONE_BY_ONE);
    layer->setTouchEnabled(true);
    layer->setTouchEnabled(false);
    EXPECT_EQ(dispatcher()->getListenerCount(EventListenerTouchOneByOne::LISTENER_ID), 0u);
    touch(EventTouch::EventCode::BEGAN, 300, 200);
    EXPECT_TRUE(layer->log.empty());
    // The pane still gets the touch, so the layer's silence is due to its own removal and not to a
    // failed dispatch.
    EXPECT_EQ(paneLog.size(), 1u);
}

TEST_F(LayerFixture, KeysReachTheLayerWhileEnabled)
{
    layer->setKeyboardEnabled(true);
    EventKeyboard press(EventKeyboard::KeyCode::KEY_CTRL, true);
    dispatcher()->dispatchEvent(&press);
    layer->setKeyboardEnabled(false);
    // The same press is sent again after disabling, so a second entry in the log would mean the
    // key listener was still registered.
    dispatcher()->dispatchEvent(&press);
    // 14 is the numeric value of KEY_CTRL, so reordering the key codes would break this line.
    EXPECT_EQ(layer->log, (std::vector<std::string>{"key 14"}));
}

} // namespace
