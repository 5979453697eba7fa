/*
 * Checks how the sprite node builds its matrix, which differs from an ordinary cocos2d sprite.
 * From the outside in, the product is the node transform, the scale, and then either the
 * half-texel shift of the chosen origin or an additional transform. Anchor point and global z
 * order have no effect on the placement. The expected matrices are put together independently and
 * compared element by element, without a frame being drawn.
 */
#include "isNodeSprite.h"

#include "isGeometry.h"

#include "HeadlessDirector.h"

#include "renderer/Texture2D.h"

#include <gtest/gtest.h>

using isImageSDK::isNodeSprite;

namespace {

void expectNear(const cocos2d::Mat4& a, const cocos2d::Mat4& b)
{
    // Naming the element shows at once which part is off: in cocos2d's column order 12 to 14 are
    // the translation.
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(a.m[k], b.m[k], 1e-4f) << "element " << k;
}

} // namespace

TEST(isNodeSpriteTest, InitMakesTheNodeThreeDimensionalAndHidesItFromTheDefaultCamera)
{
    testing_support::HeadlessDirector frames;
    isNodeSprite* sprite = isNodeSprite::create();
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sprite->getDepthTest());
    // Flag 1 is cocos2d's default camera, so the sprite appears only through a camera whose flag
    // it is given.
    EXPECT_FALSE(sprite->hasCameraMask(1));
}

TEST(isNodeSpriteTest, TheTransformIsRotationTimesScaleWithThePositionThenTheAdditionalTransform)
{
    testing_support::HeadlessDirector frames;
    isNodeSprite* sprite = isNodeSprite::create();
    cocos2d::Mat4 m;
    isImageSDK::eulerAnglesToMatrix(cocos2d::Vec3(10, -20, 30), 25.0, -40.0, 70.0, m);
    // Set to 5 on purpose; the getter is expected to go on returning 0.
    sprite->setGlobalZOrder(5.0f);
    sprite->setNodeTransform(m);
    sprite->setScale(2.0f, 3.0f);
    sprite->setAnchorPoint(cocos2d::Vec2(0.5f, 0.5f)); // plays no part
    EXPECT_EQ(sprite->getGlobalZOrder(), 0.0f);
    cocos2d::Mat4 scale;
    cocos2d::Mat4::createScale(2.0f, 3.0f, 1.0f, &scale);
    // The scale stands on the right, so it acts along the sprite's own axes before the rotation,
    // and the position in m is not scaled.
    expectNear(sprite->getNodeToParentTransform(), m * scale);

    cocos2d::Mat4 extra;
    cocos2d::Mat4::createTranslation(1.0f, 2.0f, 3.0f, &extra);
    sprite->setAdditionalTransform(extra);
    // The additional transform is rightmost and so applied first: its shift of (1, 2, 3) is scaled
    // to (2, 6, 3) before m rotates it.
    expectNear(sprite->getNodeToParentTransform(), m * scale * extra);
}

// An image slice's position is its first pixel's centre: texel (0.5, 0.5)
// lands on the matrix's translation; a sprite covering an area keeps its
// corner there.
TEST(isNodeSpriteTest, TheFirstTexelsCentreOriginShiftsHalfATexelAlongRowsAndColumns)
{
    testing_support::HeadlessDirector frames;
    isNodeSprite* sprite = isNodeSprite::create();
    // The corner is the default, so an image node has to ask for the texel centre itself.
    EXPECT_EQ(sprite->getOrigin(), isNodeSprite::Origin::CORNER);
    cocos2d::Mat4 m;
    isImageSDK::eulerAnglesToMatrix(cocos2d::Vec3(10, -20, 30), 25.0, -40.0, 70.0, m);
    sprite->setNodeTransform(m);
    sprite->setScale(2.0f, 3.0f);
    cocos2d::Mat4 scale;
    cocos2d::Mat4::createScale(2.0f, 3.0f, 1.0f, &scale);
    expectNear(sprite->getNodeToParentTransform(), m * scale);

    sprite->setOrigin(isNodeSprite::Origin::FIRST_TEXEL_CENTRE);
    cocos2d::Mat4 halfTexel;
    cocos2d::Mat4::createTranslation(-0.5f, -0.5f, 0.0f, &halfTexel);
    // The shift is made in texels, before the scale. With scales 2 and 3, half a texel becomes 1
    // along the rows and 1.5 along the columns.
    expectNear(sprite->getNodeToParentTransform(), m * scale * halfTexel);
    cocos2d::Vec3 firstCentre(0.5f, 0.5f, 0.0f);
    sprite->getNodeToParentTransform().transformPoint(&firstCentre);
    // Elements 12 to 14 are the translation of m, which is where the first texel's centre has to
    // land.
    EXPECT_NEAR(firstCentre.distance(cocos2d::Vec3(m.m[12], m.m[13], m.m[14])), 0.0f, 1e-4f);
}

TEST(isNodeSpriteTest, ATextureFileResetsThePlacementAndThePlaceholderIsAmongTheResources)
{
    testing_support::HeadlessDirector frames;
    isNodeSprite* sprite = isNodeSprite::create();
    cocos2d::Mat4 moved;
    cocos2d::Mat4::createTranslation(4.0f, 5.0f, 6.0f, &moved);
    sprite->setNodeTransform(moved);
    // Loading by file name sets the node transform back to identity, so a caller has to place the
    // sprite after this call, not before.
    sprite->setTexture("imageSDK/spriteExample.png");
    ASSERT_NE(sprite->getTexture(), nullptr) << "the build generates the placeholder";
    EXPECT_EQ(sprite->getTexture()->getPixelsWide(), 64);
    expectNear(sprite->getNodeToParentTransform(), cocos2d::Mat4::IDENTITY);
    expectNear(sprite->getNodeTransform(), cocos2d::Mat4::IDENTITY);
}
