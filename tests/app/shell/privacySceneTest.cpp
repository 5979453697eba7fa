/*
 * Pushes a page scene over a home scene on a headless director, checks the address it loads and
 * its layout at 1000 by 700, then taps its back button and expects the home scene again. The
 * fixture saves the shared search paths before adding its own and restores them afterwards. Scene
 * changes take effect on the next frame, so a step follows each of them before anything is
 * checked.
 */
#include "privacyScene.h"

#include "AppConfig.h"

#include "NSWebView.h"
#include "UILocalConfig.h"

#include "HeadlessDirector.h"
#include "HeadlessInput.h"
#include "UserDefaultStoreTest.h"

#include "platform/FileUtils.h"
#include "studio/CSLoader.h"
#include "ui/Button.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

namespace {

class privacySceneTest : public testing_support::UserDefaultStoreTest
{
protected:
    void SetUp() override
    {
        UserDefaultStoreTest::SetUp();
        // The search paths belong to the FileUtils singleton, so they are copied before the change
        // and put back in TearDown for the tests that follow.
        savedSearchPaths = cocos2d::FileUtils::getInstance()->getSearchPaths();
        cocos2d::FileUtils::getInstance()->addSearchPath("res/pad");
        config = AppConfig::getInstance();
        // Paired with the release in TearDown, which also clears the pointer.
        config->retain();
        config->loadLanguage();
        NSUI::setServerBaseUrl("http://127.0.0.1:9");
    }

    void TearDown() override
    {
        cocostudio::destroyCocosStudio();
        CC_SAFE_RELEASE_NULL(config);
        cocos2d::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
        UserDefaultStoreTest::TearDown();
    }

    std::vector<std::string> savedSearchPaths;
    AppConfig* config = nullptr;
};

TEST_F(privacySceneTest, FramedPageBelowTheBarAndBackPops)
{
    testing_support::HeadlessDirector frames(cocos2d::Size(1000, 700));
    testing_support::HeadlessInput input(cocos2d::Size(1000, 700));
    cocos2d::Director* director = frames.director();
    cocos2d::Scene* home = cocos2d::Scene::create();
    director->runWithScene(home);
    frames.step();

    privacyScene* scene = privacyScene::create();
    ASSERT_NE(scene, nullptr);
    director->pushScene(scene);
    frames.step();
    ASSERT_EQ(director->getRunningScene(), scene);

    EXPECT_EQ(scene->getPageUrl(), "http://127.0.0.1:9/en/privacypolicy.html");
    NSUI::NSWebView* view = nullptr;
    for (cocos2d::Node* child : scene->getChildren()) {
        if (auto* found = dynamic_cast<NSUI::NSWebView*>(child)) view = found;
    }
    ASSERT_NE(view, nullptr);
    // The bar takes 60 of the 700 units of height, which leaves 640 for the page starting at the
    // bottom left corner.
    EXPECT_EQ(view->getContentSize(), cocos2d::Size(1000, 640));
    EXPECT_EQ(view->getPosition(), cocos2d::Vec2::ZERO);

    auto* title = dynamic_cast<cocos2d::ui::Text*>(scene->findChildByName("title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getString(), "Privacy Policy");
    auto* back = dynamic_cast<cocos2d::ui::Button*>(scene->findChildByName("goBack"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getTitleText(), "Back");
    cocos2d::Node* bar = scene->findChildByName("topBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getContentSize(), cocos2d::Size(1000, 60));

    const cocos2d::Size size = back->getContentSize();
    // The tap needs world coordinates, so the middle of the button is converted from the button's
    // own space.
    input.tap(back->convertToWorldSpace(cocos2d::Vec2(size.width / 2, size.height / 2)));
    frames.step();
    EXPECT_EQ(director->getRunningScene(), home);
}

} // namespace
