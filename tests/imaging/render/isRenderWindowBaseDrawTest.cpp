// test-labels: gl
#include "isRenderWindow.h"

#include "isNodeSprite.h"

#include "RenderWindowScene.h"

#include "OffscreenDirector.h"

#include "NSNotificationCenter.h"

#include "renderer/Image.h"

#include <gtest/gtest.h>

using isImageSDK::isNodeSprite;
using isImageSDK::isRenderWindow;
using namespace windowscene;
using cocos2d::Color3B;
using cocos2d::Color4B;
using cocos2d::Size;
using cocos2d::Vec2;
using cocos2d::Vec3;

namespace {

constexpr int kW = 320;
constexpr int kH = 240;

// A square of side world units from corner in the z = 0 plane, in colour.
isNodeSprite* square(const Vec3& corner, float side, const Color3B& colour)
{
    isNodeSprite* sprite = isNodeSprite::create();
    sprite->setTexture(isImageSDK::isRenderWindowBase::kWhiteBackground);
    cocos2d::Mat4 placement;
    cocos2d::Mat4::createTranslation(corner, &placement);
    sprite->setNodeTransform(placement);
    sprite->setScale(side / 22.0f);
    sprite->setColor(colour);
    return sprite;
}

bool isColour(const Color4B& c, const Color3B& wanted)
{
    // The channels are promoted to int, so a difference may be negative before std::abs. Alpha is
    // not compared.
    return std::abs(c.r - wanted.r) < 40 && std::abs(c.g - wanted.g) < 40 && std::abs(c.b - wanted.b) < 40;
}

class isRenderWindowBaseDraw : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body but not TearDown(), which therefore has to cope
        // with a scene that is still null.
        ASSERT_TRUE(frames.isReady());
        scene = frames.startScene();
    }
    void TearDown() override
    {
        if (scene != nullptr) {
            // The windows leave the scene before the shared notification centre is destroyed.
            scene->removeAllChildren();
        }
        frames.step();
        NSUI::NSNotificationCenter::destroyInstance();
    }

    testing_support::OffscreenDirector frames{Size(kW, kH)};
    cocos2d::Scene* scene = nullptr;
};

} // namespace

TEST_F(isRenderWindowBaseDraw, SceneNodesStayInTheirPaneAndOverlayNodesDrawOnTop)
{
    // Left pane 0..160, right pane 170..320 (a grey gap between them).
    auto* left = placeWindow<isRenderWindow>(scene, Vec2(0, 0), Size(160, kH));
    auto* right = placeWindow<isRenderWindow>(scene, Vec2(170, 0), Size(150, kH));
    // Far larger than the pane: the pane cuts it.
    left->addSceneNode(square(Vec3(-1000, -1000, 0), 2000, Color3B::RED));
    right->addSceneNode(square(Vec3(-20, -20, 0), 40, Color3B::GREEN));
    auto* overlay = square(Vec3(-10, -10, -100), 20, Color3B::BLUE);
    // The test holds its own reference over the frames, so the pointer is still good for
    // removeOverlayNode(); the release() at the end balances it.
    overlay->retain();
    left->addOverlayNode(overlay);
    frames.step(2);

    auto frame = frames.drawAndRead();
    ASSERT_NE(frame, nullptr);
    testing_support::OffscreenDirector::writePng(*frame, "isRenderWindowBaseTest-panes.png");
    const auto at = [&frame](int x, int y) { return testing_support::OffscreenDirector::pixelAt(*frame, x, y); };
    EXPECT_TRUE(isColour(at(5, 5), Color3B::RED)) << "the left pane's corner";
    EXPECT_TRUE(isColour(at(155, 235), Color3B::RED)) << "the left pane's far corner";
    EXPECT_FALSE(isColour(at(165, 120), Color3B::RED)) << "the gap: the red square is cut at the pane";
    // The middle of the 160 by 240 pane, where the red and the blue square both lie, so blue here
    // shows the drawing order.
    EXPECT_TRUE(isColour(at(80, 120), Color3B::BLUE)) << "the overlay over the scene";
    // The pane starts at 170 and is 150 wide: 170 + 75 = 245.
    EXPECT_TRUE(isColour(at(245, 120), Color3B::GREEN)) << "the right pane's centre";
    // Five pixels into the right pane and away from its green square. The left pane's red square
    // would reach this point too if it were not cut.
    EXPECT_TRUE(isColour(at(175, 5), Color3B::BLACK)) << "the right pane's background";

    left->removeOverlayNode(overlay);
    overlay->release();
}

TEST_F(isRenderWindowBaseDraw, AHiddenContentPutsTheBackgroundInFront)
{
    auto* window = placeWindow<isRenderWindow>(scene, Vec2(0, 0), Size(kW, kH));
    window->addSceneNode(square(Vec3(-40, -40, 0), 80, Color3B::RED));
    frames.step(2);
    // Draws a new frame at each call, so every check sees the state set just before it. Without a
    // frame it returns the default colour, which fails the red and white checks instead of reading
    // through null.
    const auto centre = [this]() {
        auto frame = frames.drawAndRead();
        return frame != nullptr ? testing_support::OffscreenDirector::pixelAt(*frame, kW / 2, kH / 2) : Color4B();
    };
    EXPECT_TRUE(isColour(centre(), Color3B::RED));
    window->setVisible(false);
    // cocos2d does not visit an invisible node, so a window hidden that way could not draw the
    // background that covers its scene.
    EXPECT_TRUE(window->isVisible()) << "the node itself stays visible";
    EXPECT_TRUE(isColour(centre(), Color3B::BLACK)) << "the background in front";
    window->setWhiteBackground(true);
    EXPECT_TRUE(isColour(centre(), Color3B::WHITE)) << "the white background in front";
    // The background is still white here; only its place behind the scene changes back.
    window->setVisible(true);
    EXPECT_TRUE(isColour(centre(), Color3B::RED)) << "behind the scene again";
}
