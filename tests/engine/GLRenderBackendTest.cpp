// test-labels: gl
#include "2d/Camera.h"
#include "2d/ClippingProtocol.h"
#include "2d/LayerColor.h"
#include "2d/Scene.h"
#include "2d/Sprite.h"
#include "base/Director.h"
#include "OffscreenDirector.h"
#include "TestImageFiles.h"
#include "renderer/Image.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace cocos2d;
using testing_support::OffscreenDirector;
using testing_support::TestImageFiles;

namespace {

// The background the screens set.
const Color4F kScreenBackground(233 / 255.0f, 239 / 255.0f, 249 / 255.0f, 1.0f);

::testing::AssertionResult colourNear(const Color4B& actual, int r, int g, int b, int tolerance)
{
    if (std::abs(actual.r - r) <= tolerance && std::abs(actual.g - g) <= tolerance &&
        std::abs(actual.b - b) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "colour (" << int(actual.r) << ", " << int(actual.g) << ", "
                                         << int(actual.b) << ") is not within " << tolerance << " of (" << r << ", "
                                         << g << ", " << b << ")";
}

// A sprite whose clipping part turns the depth test on, drawn in queue order
// (opaque), so a depth test, not sorting, decides which of two wins.
class DepthSprite : public Sprite, public ClippingProtocol
{
public:
    static DepthSprite* createWithTexture(Texture2D* texture)
    {
        auto* sprite = new DepthSprite();
        sprite->initWithTexture(texture);
        sprite->setDepthTest(true);
        sprite->autorelease();
        return sprite;
    }
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override
    {
        Sprite::draw(renderer, transform, flags);
        _trianglesCommand.setTransparent(false);
    }
};

// Clips its children to a rectangle of the window.
class ClipNode : public Node
{
public:
    static ClipNode* create(const Rect& rect)
    {
        auto* node = new ClipNode();
        node->init();
        node->_rect = rect;
        node->autorelease();
        return node;
    }
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override
    {
        renderer->pushScissorRect(_rect);
        Node::visit(renderer, parentTransform, parentFlags);
        renderer->popScissorRect();
    }

private:
    Rect _rect;
};

class GLRenderBackendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(frames.isReady()) << "no offscreen GL window";
        Director::getInstance()->setClearColor(kScreenBackground);
        scene = frames.startScene();
    }

    Texture2D* whiteTexture()
    {
        const unsigned char white[4] = {255, 255, 255, 255};
        auto* texture = new Texture2D();
        texture->initWithData(white, sizeof(white), Texture2D::PixelFormat::RGBA8888, 1, 1, Size(1, 1));
        texture->autorelease();
        return texture;
    }

    // A solid square of side `side` whose bottom-left corner is at (x, y).
    Sprite* square(float x, float y, float side, const Color3B& colour)
    {
        Sprite* sprite = Sprite::createWithTexture(whiteTexture());
        sprite->setAnchorPoint(Vec2::ZERO);
        sprite->setScale(side);
        sprite->setPosition(x, y);
        sprite->setColor(colour);
        return sprite;
    }

    OffscreenDirector frames{Size(320, 240)};
    TestImageFiles images;
    Scene* scene = nullptr;
};

} // namespace

TEST_F(GLRenderBackendTest, AnEmptyFrameIsTheClearColourAndAHalfOpaqueLayerBlendsOverIt)
{
    auto empty = frames.drawAndRead();
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(colourNear(OffscreenDirector::pixelAt(*empty, 160, 120), 233, 239, 249, 0));
    EXPECT_TRUE(colourNear(OffscreenDirector::pixelAt(*empty, 0, 0), 233, 239, 249, 0));

    LayerColor* layer = LayerColor::create(Color4B(10, 200, 40, 128), 100, 80);
    layer->setPosition(50, 60);
    scene->addChild(layer);
    auto frame = frames.drawAndRead();
    ASSERT_NE(frame, nullptr);
    OffscreenDirector::writePng(*frame, "GLRenderBackendTest-layer.png");
    auto blended = [](int src, int dst) { return (src * 128 + dst * 127 + 127) / 255; };
    EXPECT_TRUE(colourNear(OffscreenDirector::pixelAt(*frame, 100, 100), blended(10, 233), blended(200, 239),
                           blended(40, 249), 1));
    EXPECT_TRUE(colourNear(OffscreenDirector::pixelAt(*frame, 45, 100), 233, 239, 249, 0));
    EXPECT_TRUE(colourNear(OffscreenDirector::pixelAt(*frame, 100, 145), 233, 239, 249, 0));
    EXPECT_GE(Director::getInstance()->getRenderer()->getDrawnBatches(), 1);
}

namespace {

// 40x40: red top-left, green top-right, blue bottom-left, yellow
// bottom-right quadrant; the 4x4 top-left corner white.
std::vector<unsigned char> quadrants(int channels, unsigned char alpha = 255)
{
    std::vector<unsigned char> pixels(40 * 40 * static_cast<size_t>(channels));
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            unsigned char rgb[3];
            const bool top = y < 20;
            const bool left = x < 20;
            if (top && left) { rgb[0] = 255; rgb[1] = 0; rgb[2] = 0; }
            else if (top) { rgb[0] = 0; rgb[1] = 255; rgb[2] = 0; }
            else if (left) { rgb[0] = 0; rgb[1] = 0; rgb[2] = 255; }
            else { rgb[0] = 255; rgb[1] = 255; rgb[2] = 0; }
            if (x < 4 && y < 4) { rgb[0] = rgb[1] = rgb[2] = 255; }
            unsigned char* p = &pixels[(static_cast<size_t>(y) * 40 + x) * channels];
            p[0] = rgb[0];
            p[1] = rgb[1];
            p[2] = rgb[2];
            if (channels == 4) p[3] = alpha;
        }
    }
    return pixels;
}

} // namespace

TEST_F(GLRenderBackendTest, ASpriteOfAnImageFileLandsTheRightWayUpAndInPlace)
{
    const std::string png = images.writePng("quadrants.png", 40, 40, quadrants(3), false);
    const std::string jpeg = images.writeJpeg("quadrants.jpg", 40, 40, quadrants(3));
    Sprite* fromPng = Sprite::create(png);
    Sprite* fromJpeg = Sprite::create(jpeg);
    ASSERT_NE(fromPng, nullptr);
    ASSERT_NE(fromJpeg, nullptr);
    fromPng->setPosition(120, 100); // covers x 100..140, y 80..120
    fromJpeg->setPosition(220, 100); // covers x 200..240
    scene->addChild(fromPng);
    scene->addChild(fromJpeg);
    auto frame = frames.drawAndRead();
    ASSERT_NE(frame, nullptr);
    OffscreenDirector::writePng(*frame, "GLRenderBackendTest-quadrants.png");

    struct Probe
    {
        int x, y, r, g, b;
    };
    const Probe probes[] = {
        {110, 110, 255, 0, 0},   // top-left quadrant: red
        {130, 110, 0, 255, 0},   // top-right: green
        {110, 90, 0, 0, 255},    // bottom-left: blue
        {130, 90, 255, 255, 0},  // bottom-right: yellow
        {101, 118, 255, 255, 255}, // the marked corner, top-left
        {99, 110, 233, 239, 249},  // just outside
        {141, 90, 233, 239, 249},
    };
    for (const Probe& p : probes) {
        EXPECT_TRUE(colourNear(OffscreenDirector::pixelAt(*frame, p.x, p.y), p.r, p.g, p.b, 0))
            << "PNG at (" << p.x << ", " << p.y << ")";
        // The same picture through JPEG, within the codec's error.
        EXPECT_TRUE(colourNear(OffscreenDirector::pixelAt(*frame, p.x + 100, p.y), p.r, p.g, p.b, 24))
            << "JPEG at (" << p.x + 100 << ", " << p.y << ")";
    }
}

TEST_F(GLRenderBackendTest, APngWithAlphaBlendsPremultiplied)
{
    const std::string png = images.writePng("half.png", 40, 40, quadrants(4, 128), true);
    Sprite* sprite = Sprite::create(png);
    ASSERT_NE(sprite, nullptr);
    sprite->setPosition(120, 100);
    scene->addChild(sprite);
    auto frame = frames.drawAndRead();
    ASSERT_NE(frame, nullptr);
    // Red at alpha 128 over the background: red x 128/255 + background x 127/255.
    auto over = [](int src, int dst) { return (src * 128 + dst * 127) / 255; };
    EXPECT_TRUE(colourNear(OffscreenDirector::pixelAt(*frame, 110, 110), over(255, 233), over(0, 239),
                           over(0, 249), 2));
    EXPECT_TRUE(colourNear(OffscreenDirector::pixelAt(*frame, 130, 90), over(255, 233), over(255, 239),
                           over(0, 249), 2));
}

TEST_F(GLRenderBackendTest, EachCameraDrawsItsOwnNodesAndTheDefaultCameraDrawsLast)
{
    // Camera 3 looks 50 pixels further right than the window's own view.
    Camera* camera2 = Camera::create();
    camera2->setCameraFlag(static_cast<CameraFlag>(2));
    Camera* camera3 = Camera::create();
    camera3->setCameraFlag(static_cast<CameraFlag>(3));
    camera3->setPosition3D(camera3->getPosition3D() + Vec3(50, 0, 0));
    scene->addChild(camera2);
    scene->addChild(camera3);

    Sprite* red = square(20, 100, 40, Color3B::RED);   // camera 2: x 20..60
    red->setCameraMask(2);
    Sprite* green = square(150, 100, 40, Color3B::GREEN); // camera 3: seen at x 100..140
    green->setCameraMask(3);
    Sprite* blue = square(40, 100, 40, Color3B::BLUE); // default camera, over the red one's right half
    scene->addChild(blue);
    scene->addChild(red);
    scene->addChild(green);

    auto frame = frames.drawAndRead();
    ASSERT_NE(frame, nullptr);
    OffscreenDirector::writePng(*frame, "GLRenderBackendTest-cameras.png");
    EXPECT_TRUE(colourNear(OffscreenDirector::pixelAt(*frame, 30, 120), 255, 0, 0, 0));
    EXPECT_TRUE(colourNear(OffscreenDirector::pixelAt(*frame, 50, 120), 0, 0, 255, 0)) << "default camera last";
    EXPECT_TRUE(colourNear(OffscreenDirector::pixelAt(*frame, 120, 120), 0, 255, 0, 0));
    EXPECT_TRUE(colourNear(OffscreenDirector::pixelAt(*frame, 170, 120), 233, 239, 249, 0))
        << "camera 2 must not draw the camera-3 node";
    EXPECT_TRUE(colourNear(OffscreenDirector::pixelAt(*frame, 5, 120), 233, 239, 249, 0))
        << "camera 3 must not draw the camera-2 node";
}

TEST_F(GLRenderBackendTest, TheNearer3DCommandWinsWhateverTheOrderAndA2DCommandLiesOverBoth)
{
    DepthSprite* nearer = DepthSprite::createWithTexture(whiteTexture());
    DepthSprite* farther = DepthSprite::createWithTexture(whiteTexture());
    for (DepthSprite* s : {nearer, farther}) {
        s->setAnchorPoint(Vec2::ZERO);
        s->setScale(60);
    }
    nearer->setColor(Color3B::RED);
    nearer->setPosition3D(Vec3(100, 80, 20));
    farther->setColor(Color3B::BLUE);
    farther->setPosition3D(Vec3(100, 80, -20));
    Sprite* flat = square(140, 120, 60, Color3B::GREEN);
    // Queue order: nearer first, so only the depth test keeps it in front.
    scene->addChild(nearer);
    scene->addChild(farther);
    scene->addChild(flat);

    auto frame = frames.drawAndRead();
    ASSERT_NE(frame, nullptr);
    OffscreenDirector::writePng(*frame, "GLRenderBackendTest-depth.png");
    EXPECT_TRUE(colourNear(OffscreenDirector::pixelAt(*frame, 130, 110), 255, 0, 0, 0)) << "nearer wins";
    EXPECT_TRUE(colourNear(OffscreenDirector::pixelAt(*frame, 150, 130), 0, 255, 0, 0)) << "2D on top";

    // The other queue order gives the same picture.
    nearer->retain();
    nearer->removeFromParent();
    scene->addChild(nearer);
    nearer->release();
    auto again = frames.drawAndRead();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(colourNear(OffscreenDirector::pixelAt(*again, 130, 110), 255, 0, 0, 0));
}

TEST_F(GLRenderBackendTest, OneRectangleCutsA2DSpriteAndA3DCommandAndNestedRectanglesIntersect)
{
    ClipNode* outer = ClipNode::create(Rect(50, 50, 100, 100));
    ClipNode* inner = ClipNode::create(Rect(100, 20, 100, 60)); // with outer: x 100..150, y 50..80
    scene->addChild(outer);
    outer->addChild(square(0, 0, 320, Color3B::RED));
    DepthSprite* deep = DepthSprite::createWithTexture(whiteTexture());
    deep->setAnchorPoint(Vec2::ZERO);
    deep->setScale(320);
    deep->setColor(Color3B::BLUE);
    deep->setPosition(0, 0);
    ClipNode* deepClip = ClipNode::create(Rect(200, 150, 50, 50));
    scene->addChild(deepClip);
    deepClip->addChild(deep);
    outer->addChild(inner);
    inner->addChild(square(0, 0, 320, Color3B::GREEN));

    auto frame = frames.drawAndRead();
    ASSERT_NE(frame, nullptr);
    OffscreenDirector::writePng(*frame, "GLRenderBackendTest-scissor.png");
    EXPECT_TRUE(colourNear(OffscreenDirector::pixelAt(*frame, 60, 140), 255, 0, 0, 0));
    EXPECT_TRUE(colourNear(OffscreenDirector::pixelAt(*frame, 45, 140), 233, 239, 249, 0));
    EXPECT_TRUE(colourNear(OffscreenDirector::pixelAt(*frame, 60, 155), 233, 239, 249, 0));
    EXPECT_TRUE(colourNear(OffscreenDirector::pixelAt(*frame, 120, 60), 0, 255, 0, 0)) << "inside both";
    EXPECT_TRUE(colourNear(OffscreenDirector::pixelAt(*frame, 120, 90), 255, 0, 0, 0)) << "outer only";
    EXPECT_TRUE(colourNear(OffscreenDirector::pixelAt(*frame, 160, 60), 233, 239, 249, 0)) << "inner only";
    EXPECT_TRUE(colourNear(OffscreenDirector::pixelAt(*frame, 220, 170), 0, 0, 255, 0)) << "3D inside";
    EXPECT_TRUE(colourNear(OffscreenDirector::pixelAt(*frame, 260, 170), 233, 239, 249, 0)) << "3D cut";
    EXPECT_TRUE(colourNear(OffscreenDirector::pixelAt(*frame, 220, 140), 233, 239, 249, 0)) << "3D cut";
}
