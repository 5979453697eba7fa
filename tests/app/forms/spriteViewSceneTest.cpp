// test-labels: gl
#include "FormsFixture.h"

#include "spriteViewScene.h"

#include "NSSpriteView.h"

#include "base/Director.h"
#include "renderer/Image.h"
#include "ui/Text.h"

#include <cstdlib>

namespace {

using formstest::FormsFixture;

// SDL's keycode for Escape equals the ASCII code, 27; key down and key up must both carry it.
constexpr int kSdlEscape = 27;

// Each test gets its picture from pictureOf(), which writes it as a file because the sprite view
// takes a path and not pixels.
class spriteViewSceneTest : public FormsFixture
{
protected:
    // A 64 x 32 PNG of one colour below the test's folder.
    std::string pictureOf(const cocos2d::Color3B& colour)
    {
        // The name is fixed, so a second call in one test overwrites the first picture.
        const std::string path = temp() + "/picture.png";
        // Four bytes a pixel, rows without padding: 64 x 32 x 4 = 8192 bytes.
        std::vector<unsigned char> pixels(64 * 32 * 4);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = colour.r;
            pixels[i + 1] = colour.g;
            pixels[i + 2] = colour.b;
            pixels[i + 3] = 255;
        }
        cocos2d::Image image;
        EXPECT_TRUE(image.initWithRawData(pixels.data(), pixels.size(), 64, 32, 8));
        EXPECT_TRUE(image.saveToFile(path));
        return path;
    }
};

// The picture fills the window below the frame's bar; "goBack" and Escape
// pop the scene.
TEST_F(spriteViewSceneTest, ShowsThePictureBelowTheBarAndPops)
{
    const std::string file = pictureOf(cocos2d::Color3B(220, 30, 30));
    cocos2d::Director* director = cocos2d::Director::getInstance();
    // Each pass builds its own scene over the same file, because the way back pops it.
    for (bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Escape" : "goBack");
        spriteViewScene* form = spriteViewScene::createScene();
        ASSERT_NE(form, nullptr);
        auto* view = dynamic_cast<NSUI::NSSpriteView*>(form->findChildByTag(spriteViewScene::kViewTag));
        ASSERT_NE(view, nullptr);
        view->setImageFile(file);
        director->pushScene(form);
        // The sprite view loads its picture on its own tick.
        EXPECT_TRUE(until(
            [this] {
                std::unique_ptr<cocos2d::Image> frame = loop.drawAndRead();
                return frame != nullptr && testing_support::OffscreenDirector::pixelAt(*frame, 640, 370).r > 180;
            },
            "the picture to be drawn"));
        // The bar takes 60 of 800 points, so the view is 740 high and its middle is y = 370, the
        // sampled pixel.
        EXPECT_EQ(view->getContentSize(), cocos2d::Size(1280, 800 - 60));
        EXPECT_EQ(view->convertToWorldSpace(cocos2d::Vec2::ZERO), cocos2d::Vec2::ZERO);
        writePicture("sprite-view-scene.png");
        const cocos2d::Color4B middle = testing_support::OffscreenDirector::pixelAt(*lastImage, 640, 370);
        EXPECT_GT(middle.r, 180);
        EXPECT_LT(middle.g, 80) << "the picture is not in the middle of the window";
        const cocos2d::Color4B bar = testing_support::OffscreenDirector::pixelAt(*lastImage, 640, 800 - 5);
        // The three channel distances are summed: (47, 47, 47) gives 9 and passes, (48, 48, 48)
        // gives 12 and fails.
        EXPECT_LT(std::abs(bar.r - 44) + std::abs(bar.g - 44) + std::abs(bar.b - 44), 12) << "no bar at the top";

        cocos2d::Node* back = form->findChildByName("goBack");
        ASSERT_NE(back, nullptr);
        if (byKey) {
            input->keyDown(kSdlEscape);
            input->keyUp(kSdlEscape);
            loop.step(3);
        } else {
            tap(back);
            loop.step(2);
        }
        // The second pass relies on this too: it pushes its scene over the same one.
        EXPECT_EQ(director->getRunningScene(), scene) << "the picture scene stayed";
    }
}

} // namespace
