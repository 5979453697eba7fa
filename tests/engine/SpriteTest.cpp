/*
 * Checks how sprites and colour layers load, size, tint and draw, without a real window. Image
 * files are written for each test, and nodes that should be drawn are added to the fixture's
 * running scene. After a frame is stepped, the renderer's recorded commands show what was queued
 * for a node. Failed loads are checked through the captured log.
 */
#include "2d/LayerColor.h"
#include "2d/Scene.h"
#include "2d/Sprite.h"
#include "base/Director.h"
#include "HeadlessDirector.h"
#include "LogCapture.h"
#include "TestImageFiles.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

#include <gtest/gtest.h>

using namespace cocos2d;
using testing_support::HeadlessDirector;
using testing_support::LogCapture;
using testing_support::TestImageFiles;

namespace {

class SpriteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        frames.step();
    }

    // Finds the first command a node queued, or null if it queued none. A frame must be stepped
    // after the node is added. The pointer leads into the renderer's own list, so use it before
    // stepping again.
    const Renderer::RecordedCommand* recordedFor(const Node* node)
    {
        for (const auto& record : Director::getInstance()->getRenderer()->getRecordedCommands()) {
            if (record.owner == node) {
                return &record;
            }
        }
        return nullptr;
    }

    HeadlessDirector frames;
    TestImageFiles images;
    Scene* scene = nullptr;
};

} // namespace

TEST_F(SpriteTest, AFileThatCannotBeLoadedGivesNullAndItsNameInTheLog)
{
    const std::string notAnImage = images.writeBytes("notes.png", "these are not pixels");
    // The length is passed because the bytes contain zeros, at which a plain literal would be cut.
    // What is left is the 8-byte PNG signature and two more bytes, so the file looks like a PNG
    // but has no image.
    const std::string truncated = images.writeBytes("cut.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10));
    for (const std::string& file : {std::string("UIRes/no-such-image.png"), notAnImage, truncated}) {
        SCOPED_TRACE(file);
        // A fresh capture per file, so a name logged in an earlier round cannot satisfy this
        // check.
        LogCapture log;
        EXPECT_EQ(Sprite::create(file), nullptr);
        EXPECT_TRUE(log.contains(file)) << "the log must name the file";
    }
}

TEST_F(SpriteTest, ContentSizeIsTheTextureRectangle)
{
    const std::string png = images.writePng("wide.png", 30, 20);
    const std::string jpeg = images.writeJpeg("tall.jpg", 7, 45);

    Sprite* sprite = Sprite::create(png);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getContentSize(), Size(30, 20));
    EXPECT_EQ(sprite->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(sprite->getTextureRect(), Rect(0, 0, 30, 20));

    // Changing the texture also resets the rectangle to the whole new image, so the size goes from
    // 30 x 20 to 7 x 45.
    sprite->setTexture(jpeg);
    EXPECT_EQ(sprite->getContentSize(), Size(7, 45));
    EXPECT_EQ(sprite->getTexture()->getPixelsWide(), 7);

    // The content size follows the rectangle's width and height; its origin (1, 2) does not
    // matter.
    sprite->setTextureRect(Rect(1, 2, 5, 10));
    EXPECT_EQ(sprite->getContentSize(), Size(5, 10));

    LogCapture log;
    // A failed load clears the texture instead of keeping the previous one.
    sprite->setTexture("gone.png");
    EXPECT_EQ(sprite->getTexture(), nullptr);
    EXPECT_TRUE(log.contains("gone.png"));
}

// The pointers are compared, not the contents: both sprites must hold the very texture the cache
// keeps under the file's path.
TEST_F(SpriteTest, ATextureLoadsOnceAndIsShared)
{
    const std::string png = images.writePng("shared.png", 4, 6);
    Sprite* first = Sprite::create(png);
    Sprite* second = Sprite::create(png);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->getTexture(), second->getTexture());
    EXPECT_EQ(Director::getInstance()->getTextureCache()->getTextureForKey(png), first->getTexture());
}

TEST_F(SpriteTest, FlippingSwapsTextureCoordinates)
{
    Sprite* sprite = Sprite::create(images.writePng("flip.png", 10, 10));
    ASSERT_NE(sprite, nullptr);
    // Copies, taken before the flips change the quad they are compared with.
    const Tex2F bl = sprite->getQuad().bl.texCoords;
    const Tex2F br = sprite->getQuad().br.texCoords;
    sprite->setFlippedX(true);
    EXPECT_EQ(sprite->getQuad().bl.texCoords.u, br.u);
    sprite->setFlipY(true);
    EXPECT_TRUE(sprite->isFlippedY());
    EXPECT_EQ(sprite->getQuad().bl.texCoords.v, 0.0f) << "y flipped: the bottom samples the first row";
    // The first row of the image has v 0, so an unflipped sprite has v 1 at its bottom edge.
    EXPECT_EQ(bl.v, 1.0f);
}

TEST_F(SpriteTest, DrawsOneQuadWithPremultipliedColour)
{
    Sprite* sprite = Sprite::create(images.writePng("tinted.png", 16, 16));
    ASSERT_NE(sprite, nullptr);
    sprite->setPosition(100, 100);
    sprite->setColor(Color3B(255, 128, 0));
    sprite->setOpacity(128);
    scene->addChild(sprite);
    frames.step();

    const auto* record = recordedFor(sprite);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->type, RenderCommand::Type::TRIANGLES);
    EXPECT_EQ(record->vertexCount, 4);
    EXPECT_EQ(record->color.a, 128);
    // Each channel is multiplied by 128 / 255: 255 becomes 128, 128 becomes 64 (64.25 cut down)
    // and 0 stays 0.
    EXPECT_EQ(record->color.r, 128) << "colour multiplied by the opacity";
    EXPECT_EQ(record->color.g, 64);
    EXPECT_EQ(record->color.b, 0);
}

TEST_F(SpriteTest, OpacityAndColourCascadeOnlyWhereEnabled)
{
    auto* parent = Node::create();
    Sprite* sprite = Sprite::create(images.writePng("child.png", 8, 8));
    ASSERT_NE(sprite, nullptr);
    parent->addChild(sprite);
    parent->setOpacity(100);
    EXPECT_EQ(sprite->getDisplayedOpacity(), 255) << "cascading is off by default";

    // Enabling the cascade applies the opacity the parent already has; it need not be set again.
    parent->setCascadeOpacityEnabled(true);
    EXPECT_EQ(sprite->getDisplayedOpacity(), 100);
    parent->setOpacity(51);
    sprite->setOpacity(128);
    // 51 * 128 / 255 is 25.6, cut down to 25. The sprite's own opacity stays 128, apart from the
    // displayed one.
    EXPECT_EQ(sprite->getDisplayedOpacity(), 25);
    EXPECT_EQ(sprite->getOpacity(), 128);

    parent->setCascadeColorEnabled(true);
    parent->setColor(Color3B(255, 0, 255));
    sprite->setColor(Color3B(255, 255, 0));
    // Colours cascade by multiplying channel by channel, so just red, full in both colours,
    // survives.
    EXPECT_EQ(sprite->getDisplayedColor(), Color3B(255, 0, 0));
}

// The sprite is in the running scene and visible, but far outside the window, so the missing
// record comes from its position.
TEST_F(SpriteTest, OffScreenSpritesAreNotQueued)
{
    Sprite* far = Sprite::create(images.writePng("far.png", 10, 10));
    ASSERT_NE(far, nullptr);
    far->setPosition(5000, 5000);
    scene->addChild(far);
    frames.step();
    EXPECT_EQ(recordedFor(far), nullptr);
}

TEST_F(SpriteTest, ALayerColorDrawsItsRectangleWithItsOpacity)
{
    auto* layer = LayerColor::create(Color4B(0, 0, 0, 0), 120, 40);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getContentSize(), Size(120, 40));
    // The layer is created fully transparent; setOpacity replaces that alpha, and the drawn colour
    // carries 200.
    layer->setOpacity(200);
    scene->addChild(layer);
    frames.step();
    const auto* record = recordedFor(layer);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->color.a, 200);

    // Without a size the layer takes the window's, and the alpha of its colour becomes its
    // opacity.
    auto* full = LayerColor::create(Color4B(88, 88, 88, 233));
    EXPECT_EQ(full->getContentSize(), Director::getInstance()->getWinSize());
    EXPECT_EQ(full->getOpacity(), 233);
    EXPECT_EQ(full->getColor(), Color3B(88, 88, 88));
}
