// test-labels: gl
// A measurement's label drawn for real over black, water grey and bone
// white: its box stays dark and its text light over each, so that it reads.
#include "isNodeText.h"

#include "OffscreenDirector.h"

#include "2d/Scene.h"
#include "renderer/Image.h"
#include "ui/Layout.h"

#include <gtest/gtest.h>

#include <algorithm>

using isImageSDK::isNodeText;
using testing_support::OffscreenDirector;

namespace {

// The three weights add up to 1000, so the result keeps the channels' range: white gives 255000 /
// 1000 = 255 and black 0. Alpha is left out.
int luminance(const cocos2d::Color4B& c)
{
    return (299 * c.r + 587 * c.g + 114 * c.b) / 1000;
}

} // namespace

TEST(isNodeTextDrawTest, TheLabelReadsOverBlackWaterAndBone)
{
    OffscreenDirector director{cocos2d::Size(240, 120)};
    ASSERT_TRUE(director.isReady()) << "no offscreen GL window";
    struct Case
    {
        const char* what;
        uint8_t grey;
    };
    const Case cases[] = {{"black (air)", 0}, {"water at a soft-tissue window", 128}, {"bone", 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cocos2d::Scene* scene = director.startScene();
        cocos2d::ui::Layout* tissue = cocos2d::ui::Layout::create();
        tissue->setBackGroundColorType(cocos2d::ui::Layout::BackGroundColorType::SOLID);
        tissue->setBackGroundColor(cocos2d::Color3B(c.grey, c.grey, c.grey));
        tissue->setContentSize(cocos2d::Size(240, 120));
        // Added before the label and with the same default z order, so the label is drawn over it.
        scene->addChild(tissue);
        isNodeText* label = isNodeText::create();
        label->setFontSize(15.0f);
        label->setTextColor(cocos2d::Color4B::WHITE);
        // With the anchor at zero, the label's lower left corner lies at (20, 40), which the
        // sampling bounds below take for granted.
        label->setAnchorPoint(cocos2d::Vec2::ZERO);
        label->setString("MMMM 123.8mm");
        label->setPosition(cocos2d::Vec2(20, 40));
        scene->addChild(label);
        director.step();
        std::unique_ptr<cocos2d::Image> image = director.drawAndRead();
        ASSERT_NE(image, nullptr);
        if (c.grey == 255) {
            OffscreenDirector::writePng(*image, "label-over-bone.png");
        }
        const cocos2d::Size size = label->getContentSize();
        // A label without width would give the loops no pixel to visit and leave darkest and
        // lightest at their starting values.
        ASSERT_GT(size.width, 20.0f);
        int darkest = 255;
        int lightest = 0;
        // Both loops stay one pixel inside the box, so that its rim does not count: a label of 100
        // by 20 is sampled at x 21..118 and y 41..58.
        for (int y = 41; y < 40 + int(size.height) - 1; ++y) {
            for (int x = 21; x < 20 + int(size.width) - 1; ++x) {
                const int l = luminance(OffscreenDirector::pixelAt(*image, x, y));
                darkest = std::min(darkest, l);
                lightest = std::max(lightest, l);
            }
        }
        EXPECT_LE(darkest, 80) << "the box behind the text is dark";
        EXPECT_GE(lightest, 200) << "the text is light";
        // Stricter than the two limits together, which allow a gap of 120: a darkest value of 80
        // needs a lightest of at least 230.
        EXPECT_GE(lightest - darkest, 150) << "and they stand apart";
    }
}
