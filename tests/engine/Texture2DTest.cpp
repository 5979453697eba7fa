// test-labels: gl
#include "2d/Scene.h"
#include "2d/Sprite.h"
#include "base/Director.h"
#include "LogCapture.h"
#include "OffscreenDirector.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/Image.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "TestImageFiles.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <vector>

using namespace cocos2d;
using testing_support::LogCapture;
using testing_support::OffscreenDirector;
using testing_support::TestImageFiles;

namespace {

// Shows a texture's two channels as they were stored: luminance in red,
// alpha in green, or the three colour channels as they are.
constexpr const char* kVertex = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
varying vec2 v_texCoord;
void main()
{
    gl_Position = CC_PMatrix * a_position;
    v_texCoord = a_texCoord;
}
)";

// An AI88 texture samples its first byte as luminance in r and its second as alpha. Moving alpha
// to green lets both be read from an opaque frame.
constexpr const char* kLuminanceAlphaFragment = R"(
varying vec2 v_texCoord;
void main()
{
    vec4 t = texture2D(CC_Texture0, v_texCoord);
    gl_FragColor = vec4(t.r, t.a, 0.0, 1.0);
}
)";

constexpr const char* kRgbFragment = R"(
varying vec2 v_texCoord;
void main()
{
    gl_FragColor = vec4(texture2D(CC_Texture0, v_texCoord).rgb, 1.0);
}
)";

// Draws a small texture in an offscreen window so that a test can compare frame pixels with the
// bytes it uploaded. A test makes a texture, passes it to show(), then calls frames.drawAndRead()
// and samples texel centres.
class Texture2DTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() keeps the test body from running, so the tests can rely on a
        // window and a scene.
        ASSERT_TRUE(frames.isReady()) << "no offscreen GL window";
        scene = frames.startScene();
    }

    // The 2x2 texture drawn 20 pixels a texel from (100, 100), nearest
    // sampling, through a program made from the fragment source.
    void show(Texture2D* texture, const char* fragment)
    {
        // Linear filtering would mix neighbouring texels, and the exact comparisons would fail.
        texture->setAliasTexParameters();
        Sprite* sprite = Sprite::createWithTexture(texture);
        // With the anchor at the lower left corner, two texels at scale 20 cover 100 to 140 on
        // both axes, which puts the texel centres at 110 and 130.
        sprite->setAnchorPoint(Vec2::ZERO);
        sprite->setPosition(100, 100);
        sprite->setScale(20);
        GLProgram* program = GLProgram::createWithByteArrays(kVertex, fragment);
        ASSERT_NE(program, nullptr);
        sprite->setGLProgramState(GLProgramState::getOrCreateWithGLProgram(program));
        // Without blending, the fragment's colour replaces the background unchanged.
        sprite->setBlendFunc(BlendFunc::DISABLE);
        scene->addChild(sprite);
    }

    OffscreenDirector frames{Size(320, 240)};
    Scene* scene = nullptr;
};

} // namespace

TEST_F(Texture2DTest, SixteenBitValuesSplitLowThenHighComeBackFromTheirTwoChannels)
{
    // Texels top row first: 32608 (0x7F60), 0, 65535, 258 (0x0102).
    const uint16_t values[4] = {32608, 0, 65535, 258};
    std::vector<unsigned char> bytes;
    // Low byte first: 32608 gives 0x60 then 0x7F, and 258 gives 0x02 then 0x01. The low byte
    // therefore lands in luminance and the high byte in alpha.
    for (uint16_t v : values) {
        bytes.push_back(static_cast<unsigned char>(v & 0xFF));
        bytes.push_back(static_cast<unsigned char>(v >> 8));
    }
    auto* texture = new Texture2D();
    ASSERT_TRUE(texture->initWithData(bytes.data(), bytes.size(), Texture2D::PixelFormat::AI88, 2, 2, Size(2, 2)));
    // Hands the reference from new to the autorelease pool; the sprite made in show() holds its
    // own.
    texture->autorelease();
    EXPECT_NE(texture->getName(), 0u);
    show(texture, kLuminanceAlphaFragment);
    auto frame = frames.drawAndRead();
    ASSERT_NE(frame, nullptr);
    // Texel centres: the top row is at y 130, the bottom row at y 110.
    const Color4B first = OffscreenDirector::pixelAt(*frame, 110, 130);
    EXPECT_EQ(first.r, 0x60);
    EXPECT_EQ(first.g, 0x7F);
    const Color4B second = OffscreenDirector::pixelAt(*frame, 130, 130);
    EXPECT_EQ(second.r, 0);
    EXPECT_EQ(second.g, 0);
    // Screen y grows upwards while the data starts with the top row, so the third value is found
    // at the lower y.
    const Color4B third = OffscreenDirector::pixelAt(*frame, 110, 110);
    EXPECT_EQ(third.r, 0xFF);
    EXPECT_EQ(third.g, 0xFF);
    const Color4B fourth = OffscreenDirector::pixelAt(*frame, 130, 110);
    EXPECT_EQ(fourth.r, 0x02);
    EXPECT_EQ(fourth.g, 0x01);
}

TEST_F(Texture2DTest, RgbBytesComeBackAsUploaded)
{
    // Two by two with odd row lengths (6 bytes): unpacking must not pad rows.
    const unsigned char rgb[12] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 200, 210, 220};
    auto* texture = new Texture2D();
    // With OpenGL's default four-byte row alignment the second row would be read from offset 8
    // instead of 6, and the lower left texel would come out as 90, 200, 210 rather than 70, 80,
    // 90.
    ASSERT_TRUE(texture->initWithData(rgb, sizeof(rgb), Texture2D::PixelFormat::RGB888, 2, 2, Size(2, 2)));
    texture->autorelease();
    show(texture, kRgbFragment);
    auto frame = frames.drawAndRead();
    ASSERT_NE(frame, nullptr);
    // Each entry pairs a texel's centre in the frame with the index of its red byte: the lower
    // left texel is the third one stored, so its bytes start at 6.
    const struct
    {
        int x, y, first;
    } texels[] = {{110, 130, 0}, {130, 130, 3}, {110, 110, 6}, {130, 110, 9}};
    for (const auto& t : texels) {
        const Color4B c = OffscreenDirector::pixelAt(*frame, t.x, t.y);
        EXPECT_EQ(c.r, rgb[t.first]) << "texel at " << t.x << ", " << t.y;
        EXPECT_EQ(c.g, rgb[t.first + 1]);
        EXPECT_EQ(c.b, rgb[t.first + 2]);
    }
}

// New pixels for part of a texture keep its GL name and leave the rest as
// it was; a rectangle reaching outside the texture changes nothing.
TEST_F(Texture2DTest, UpdatedPixelsReplaceTheirRectangleOnly)
{
    const unsigned char rgb[12] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 200, 210, 220};
    auto* texture = new Texture2D();
    ASSERT_TRUE(texture->initWithData(rgb, sizeof(rgb), Texture2D::PixelFormat::RGB888, 2, 2, Size(2, 2)));
    texture->autorelease();
    const unsigned int name = texture->getName();
    // The top-left texel only (the first row stored is the top).
    const unsigned char one[3] = {1, 2, 3};
    EXPECT_TRUE(texture->updateWithData(one, 0, 0, 1, 1));
    // Column 2 is already outside, as the columns are 0 and 1.
    EXPECT_FALSE(texture->updateWithData(one, 2, 0, 1, 1));
    // Three texels would take 9 bytes and the array has 3, so the rectangle has to be refused
    // before any pixel is read.
    EXPECT_FALSE(texture->updateWithData(one, 0, 0, 3, 1));
    EXPECT_EQ(texture->getName(), name);
    show(texture, kRgbFragment);
    auto frame = frames.drawAndRead();
    ASSERT_NE(frame, nullptr);
    const struct
    {
        int x, y;
        unsigned char r, g, b;
    } texels[] = {{110, 130, 1, 2, 3}, {130, 130, 40, 50, 60}, {110, 110, 70, 80, 90}, {130, 110, 200, 210, 220}};
    for (const auto& t : texels) {
        const Color4B c = OffscreenDirector::pixelAt(*frame, t.x, t.y);
        EXPECT_EQ(c.r, t.r) << "texel at " << t.x << ", " << t.y;
        EXPECT_EQ(c.g, t.g);
        EXPECT_EQ(c.b, t.b);
    }
}

TEST_F(Texture2DTest, ATextureAboveTheDriversLargestSizeIsRefusedWithALogLine)
{
    LogCapture log;
    // Gives 32768, and the test needs a driver whose limit is lower. A8 takes one byte a texel, so
    // the row has exactly the bytes required and only the width can be the cause of the refusal.
    const int tooWide = 16384 * 2;
    std::vector<unsigned char> row(static_cast<size_t>(tooWide), 0);
    auto* texture = new Texture2D();
    EXPECT_FALSE(texture->initWithData(row.data(), row.size(), Texture2D::PixelFormat::A8, tooWide, 1,
                                       Size(tooWide, 1)));
    // A refused texture still carries the reference from new, and it was never put in the
    // autorelease pool.
    texture->release();
    EXPECT_TRUE(log.contains("refused a 32768 x 1 A8 texture"));
}

TEST_F(Texture2DTest, TooFewBytesForTheSizeAreRefused)
{
    LogCapture log;
    const unsigned char three[3] = {1, 2, 3};
    auto* texture = new Texture2D();
    // One RGBA8888 texel takes 4 bytes, so this is one byte short.
    EXPECT_FALSE(texture->initWithData(three, sizeof(three), Texture2D::PixelFormat::RGBA8888, 1, 1, Size(1, 1)));
    texture->release();
    EXPECT_TRUE(log.contains("from 3 bytes: 4 are needed"));
}

TEST_F(Texture2DTest, AnImageLoadedInTheBackgroundIsUploadedOnTheMainLoop)
{
    TestImageFiles images;
    const std::string png = images.writePng("async.png", 6, 4);
    Texture2D* loaded = nullptr;
    // Kept apart from the pointer because a failed load also calls back, with null; the wait needs
    // to know only that the call came.
    bool called = false;
    Director::getInstance()->getTextureCache()->addImageAsync(png, [&](Texture2D* texture) {
        loaded = texture;
        called = true;
    });
    ASSERT_TRUE(frames.waitUntil([&] { return called; }, 5000, "the background load calling back"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(loaded->getName(), 0u);
    EXPECT_EQ(loaded->getContentSize(), Size(6, 4));
}

// Does without the fixture because it needs two windows, one after the other, with a texture that
// lives across both.
TEST(Texture2DContexts, ATextureThatOutlivesItsWindowIsFreedWithoutTouchingTheNextOne)
{
    const unsigned char white[4] = {255, 255, 255, 255};
    Texture2D* survivor = new Texture2D();
    {
        // The inner scope destroys the first window, and its GL context with it, while the
        // survivor still holds a name from that context.
        OffscreenDirector first(Size(64, 64));
        ASSERT_TRUE(first.isReady());
        ASSERT_TRUE(survivor->initWithData(white, 4, Texture2D::PixelFormat::RGBA8888, 1, 1, Size(1, 1)));
    }
    OffscreenDirector second(Size(64, 64));
    ASSERT_TRUE(second.isReady());
    auto* fresh = new Texture2D();
    ASSERT_TRUE(fresh->initWithData(white, 4, Texture2D::PixelFormat::RGBA8888, 1, 1, Size(1, 1)));
    // The new context may hand out the same name; the old texture must not delete it.
    survivor->release();
    // Asks the second context, which is current here, whether the name still belongs to a texture.
    EXPECT_EQ(glIsTexture(fresh->getName()), GL_TRUE);
    // Released while the second window, declared earlier, still exists.
    fresh->release();
}
