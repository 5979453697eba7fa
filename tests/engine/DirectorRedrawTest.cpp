// test-labels: gl
// Drawing on demand: on a real offscreen window, a still scene draws no frame
// however many turns the main loop makes, and each kind of change draws
// frames exactly while it lasts. Frames are counted, never timed.
#include "2d/CallFunc.h"
#include "2d/DelayTime.h"
#include "2d/Label.h"
#include "2d/LayerColor.h"
#include "2d/MoveBy.h"
#include "2d/Scene.h"
#include "2d/Sequence.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventListenerTouchOneByOne.h"
#include "base/Scheduler.h"
#include "platform/GLViewImpl.h"
#include "renderer/Image.h"
#include "renderer/ScreenCapture.h"
#include "HeadlessInput.h"
#include "OffscreenDirector.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace cocos2d;
using testing_support::HeadlessInput;
using testing_support::OffscreenDirector;

namespace {

// Turns long enough for every case below to have ended.
constexpr int kTurns = 90;

class DirectorRedrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(offscreen.isReady()) << "no offscreen GL window";
        scene = offscreen.startScene();
        block = LayerColor::create(Color4B(200, 40, 40, 255), 40, 40);
        block->setPosition(Vec2(10, 10));
        scene->addChild(block);
        label = Label::createWithSystemFont("still", "", 20);
        label->setPosition(Vec2(200, 200));
        scene->addChild(label);
        settle();
    }

    // Steps until the scene's own first frames are drawn and nothing is asked.
    void settle()
    {
        ASSERT_TRUE(offscreen.runUntil([this] { return director()->isIdle(); }, 10, "a still scene"));
    }

    Director* director() const { return offscreen.director(); }

    // Frames drawn over the next turns.
    int drawnOver(int turns)
    {
        const unsigned int before = director()->getDrawnFrames();
        offscreen.step(turns);
        return static_cast<int>(director()->getDrawnFrames() - before);
    }

    OffscreenDirector offscreen{Size(320, 240)};
    Scene* scene = nullptr;
    LayerColor* block = nullptr;
    Label* label = nullptr;
};

} // namespace

TEST_F(DirectorRedrawTest, AStillSceneDrawsNoFrameOverManyTurns)
{
    const unsigned int turnsBefore = director()->getTotalFrames();
    EXPECT_EQ(drawnOver(kTurns), 0);
    EXPECT_EQ(director()->getTotalFrames(), turnsBefore + kTurns) << "the loop still turns; it only draws nothing";
    EXPECT_TRUE(director()->isIdle());
}

TEST_F(DirectorRedrawTest, EachChangeDrawsFramesWhileItLasts)
{
    struct Case
    {
        std::string name;
        std::function<void()> start;
        int minFrames; // drawn over kTurns
        int maxFrames;
    };
    const std::vector<Case> cases = {
        {"a half-second move draws a frame per turn while it runs",
         [this] { block->runAction(MoveBy::create(0.5f, Vec2(60, 0))); }, 29, 31},
        {"a delay draws nothing, the move after it draws once",
         [this] {
             LayerColor* moved = block;
             block->runAction(Sequence::create(DelayTime::create(0.5f),
                                               CallFunc::create([moved] { moved->setPositionX(100); })));
         },
         1, 1},
        {"a scheduled callback that changes a label draws once or twice",
         [this] {
             Label* relabelled = label;
             scene->scheduleOnce([relabelled](float) { relabelled->setString("changed"); }, 0.3f, "relabel");
         },
         1, 2},
        {"a scheduled callback that changes nothing draws nothing",
         [this] { scene->scheduleOnce([](float) {}, 0.3f, "idle"); }, 0, 0},
        {"a function queued by another thread that moves a node draws once",
         [this] {
             LayerColor* moved = block;
             std::thread([moved] {
                 Director::performInMainLoopIfExists(nullptr, [moved] { moved->setPositionY(120); });
             }).join();
         },
         1, 1},
        // The glyphs are made while drawing: at most one frame more.
        {"a label's new text draws once or twice",
         [this] { label->setString("new text"); }, 1, 2},
        {"a hidden node's change draws nothing",
         [this] {
             block->setVisible(false);
             offscreen.step();
             block->setPositionX(150);
             block->setOpacity(100);
         },
         0, 0},
        {"a node outside the scene draws nothing",
         [this] {
             LayerColor* loose = LayerColor::create(Color4B::WHITE, 10, 10);
             loose->setPosition(Vec2(5, 5));
             loose->runAction(MoveBy::create(0.2f, Vec2(30, 0)));
         },
         0, 0},
        {"a child added and removed draws a frame each",
         [this] {
             LayerColor* child = LayerColor::create(Color4B::WHITE, 10, 10);
             scene->addChild(child);
             offscreen.step();
             scene->removeChild(child);
         },
         1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.start();
        const int drawn = drawnOver(kTurns);
        EXPECT_GE(drawn, c.minFrames);
        EXPECT_LE(drawn, c.maxFrames);
        EXPECT_EQ(drawnOver(kTurns), 0) << "still drawing after the change ended";
        EXPECT_TRUE(director()->isIdle());
        // The next case starts from a visible block at the same place.
        block->stopAllActions();
        block->setVisible(true);
        block->setOpacity(255);
        block->setPosition(Vec2(10, 10));
        settle();
    }
}

// Touch events take the window's road; what a listener changes is drawn,
// and a touch that changes nothing draws nothing.
TEST_F(DirectorRedrawTest, ATouchDrawsWhatItsListenerChanges)
{
    HeadlessInput input(offscreen.view());
    bool moves = false;
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [this, &moves](Touch*, Event*) {
        if (moves) {
            block->setPositionX(block->getPositionX() + 20);
        }
        return true;
    };
    director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, block);

    input.tap(Vec2(20, 20));
    EXPECT_EQ(drawnOver(kTurns), 0) << "a touch that changes nothing";

    moves = true;
    input.tap(Vec2(20, 20));
    EXPECT_EQ(drawnOver(kTurns), 1) << "a touch that moves the block";
}

// A still screen still serves a screen capture: the request draws its frame,
// and what it reads is the scene.
TEST_F(DirectorRedrawTest, AScreenCaptureOfAStillSceneGetsItsFrame)
{
    const unsigned int before = director()->getDrawnFrames();
    std::unique_ptr<Image> image = offscreen.drawAndRead();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(director()->getDrawnFrames(), before + 1);
    const Color4B pixel = OffscreenDirector::pixelAt(*image, 30, 30);
    EXPECT_EQ(pixel.r, 200);
    EXPECT_EQ(pixel.g, 40);
    EXPECT_EQ(drawnOver(kTurns), 0);
}

namespace {

// Turns a little whenever it is drawn, as a visit that rebuilds what it has
// just drawn does.
class RestlessNode : public Node
{
public:
    static RestlessNode* create()
    {
        auto* node = new RestlessNode();
        node->init();
        node->autorelease();
        return node;
    }
    void draw(Renderer*, const Mat4&, uint32_t) override { setRotation(getRotation() + 1.0f); }
};

} // namespace

TEST_F(DirectorRedrawTest, ANodeThatChangesWhileDrawnGetsOneMoreFrameThenRests)
{
    RestlessNode* restless = RestlessNode::create();
    scene->addChild(restless);
    EXPECT_EQ(drawnOver(kTurns), 2) << "its arrival, then the one frame that shows its turn";
    EXPECT_EQ(restless->getRotation(), 2.0f);
    EXPECT_TRUE(director()->isIdle());
}
