// The send, query and tag-list pop-ups as drawn: opaque, so that what lies
// below them (rows, overlay text) never shows through, and with a "Back" the
// size of the lists' "Favorites".
// test-labels: gl
#include "FormsFixture.h"

#include "dcmFinder.h"
#include "dcmInfoList.h"
#include "dcmSend.h"

#include "2d/LayerColor.h"
#include "studio/CSLoader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using formstest::FormsFixture;
using testing_support::OffscreenDirector;

// Compares pixels and sizes of the real pop-ups instead of trusting layout values. The first test
// opens the pop-ups one after another over a full-screen ground, draws the same frame with the
// ground white and then black, and compares a grid of points. The second loads the layout files
// directly and compares the scaled size of their back buttons with that of the favourites button.
class popUpLayoutTest : public FormsFixture
{
};

// Each panel is drawn over a white and over a black ground: every sampled
// pixel inside it comes out the same.
TEST_F(popUpLayoutTest, NothingBelowAPopUpShowsThrough)
{
    struct Case
    {
        std::string what;
        // Held as a function so that a window is created in its own turn of the loop, not while
        // the table is built.
        std::function<cocos2d::Node*()> open;
        std::string panel;
    };
    const std::vector<Case> cases = {
        {"the send pop-up", []() { return dcmSend::createWindow(); }, dcmSend::kPanelFile},
        {"the query pop-up", []() { return dcmFinder::createWindow(); }, dcmFinder::kPanelFile},
        {"the tag list", []() { return dcmInfoList::createWindow(); }, dcmInfoList::kPanelFile},
    };
    auto* ground = cocos2d::LayerColor::create(cocos2d::Color4B::WHITE);
    // Order -1 puts the ground behind the windows, which are added at the default order 0.
    scene->addChild(ground, -1);
    for (const Case& one : cases) {
        SCOPED_TRACE(one.what);
        cocos2d::Node* window = one.open();
        ASSERT_NE(window, nullptr);
        scene->addChild(window);
        loop.step(2);
        cocos2d::Node* panel = window->findChildByName(one.panel);
        ASSERT_NE(panel, nullptr);
        // A grid over the panel, its edges left out.
        std::vector<cocos2d::Vec2> points;
        const cocos2d::Size size = panel->getContentSize();
        // Sevenths of the way are not used: the steps are eighths, 1/8 to 7/8 both ways, giving 49
        // points. A panel 800 wide is sampled at x = 100, 200 and so on to 700.
        for (int i = 1; i < 8; ++i) {
            for (int j = 1; j < 8; ++j) {
                points.push_back(panel->convertToWorldSpace(cocos2d::Vec2(size.width * i / 8, size.height * j / 8)));
            }
        }
        // Changing the colour leaves the layer's opacity at 255, so the ground is the one thing
        // that differs between the two drawings.
        ground->setColor(cocos2d::Color3B::WHITE);
        const std::unique_ptr<cocos2d::Image> overWhite = loop.drawAndRead();
        ground->setColor(cocos2d::Color3B::BLACK);
        const std::unique_ptr<cocos2d::Image> overBlack = loop.drawAndRead();
        ASSERT_NE(overWhite, nullptr);
        ASSERT_NE(overBlack, nullptr);
        int shownThrough = 0;
        for (const cocos2d::Vec2& at : points) {
            const cocos2d::Color4B a = OffscreenDirector::pixelAt(*overWhite, int(at.x), int(at.y));
            const cocos2d::Color4B b = OffscreenDirector::pixelAt(*overBlack, int(at.x), int(at.y));
            // Exact equality is wanted: a panel at 90 % opacity would differ by about 25 between
            // the grounds.
            if (a.r != b.r || a.g != b.g || a.b != b.b) {
                ++shownThrough;
                ADD_FAILURE() << "at (" << at.x << ", " << at.y << "): " << int(a.r) << " over white, " << int(b.r)
                              << " over black";
            }
        }
        EXPECT_EQ(shownThrough, 0);
        // The window has to go before the next turn, or the next panel would be drawn together
        // with it.
        window->removeFromParent();
        loop.step(2);
    }
}

TEST_F(popUpLayoutTest, BackIsTheSizeOfFavorites)
{
    // Returns a zero size when the file or the button is missing. The check is an EXPECT because
    // an ASSERT cannot be used in a function that returns a value.
    auto boxOf = [](const std::string& file, const std::string& name) {
        cocos2d::Node* root = cocos2d::CSLoader::createNode(file);
        cocos2d::Node* button = root != nullptr ? root->findChildByName(name) : nullptr;
        EXPECT_NE(button, nullptr) << name << " in " << file;
        if (button == nullptr) {
            return cocos2d::Size::ZERO;
        }
        const cocos2d::Size size = button->getContentSize();
        // The content size ignores scaling, so a 200 x 100 button at scale 0.5 counts as 100 x 50.
        return cocos2d::Size(size.width * button->getScaleX(), size.height * button->getScaleY());
    };
    const cocos2d::Size favorites = boxOf("studyList.csb", "btnFavorite");
    // Stops here on a zero height, which would otherwise equal the zero size of a missing back
    // button.
    ASSERT_GT(favorites.height, 0.0f);
    const std::vector<std::pair<std::string, std::string>> backs = {
        {"studyList.csb", "goBack"}, {"dcmInfo.csb", "btn_back"}, {"dcmNode.csb", "btn_back"}, {"dcmFind.csb", "btn_back"}};
    for (const auto& [file, name] : backs) {
        const cocos2d::Size back = boxOf(file, name);
        EXPECT_FLOAT_EQ(back.height, favorites.height) << file;
        // Width has only a lower bound: with a height of 60, any width from 60 up passes.
        EXPECT_GE(back.width, favorites.height) << file << ": a button, not a sliver";
    }
}

} // namespace
