#include "NSWebView.h"

#include "NSActivity.h"
#include "NSResponseWindow.h"

#include "2d/Scene.h"
#include "base/Director.h"

#include "HeadlessDirector.h"

#include <gtest/gtest.h>

using namespace cocos2d;
using NSUI::NSWebView;
using testing_support::HeadlessDirector;

namespace {

// Drawn last among its siblings: over the dialogs and the spinner, even
// those added after it.
TEST(NSWebViewTest, CoversTheWindowAboveTheDialogsAndTheSpinner)
{
    HeadlessDirector frames(Size(1000, 600));
    Scene* scene = Scene::create();
    NSWebView* view = NSWebView::create();
    ASSERT_NE(view, nullptr);
    scene->addChild(view);
    scene->addChild(Node::create(), NSUI::NSResponseWindow::kZOrder);
    scene->addChild(Node::create(), NSUI::NSActivity::kZOrder);
    scene->sortAllChildren();
    EXPECT_EQ(scene->getChildren().back(), view);
    EXPECT_EQ(view->getBoundingBox(), Rect(0, 0, 1000, 600));
}

// A page calls back by loading one of these addresses: the pages are written
// against them, so they stay as they are.
TEST(NSWebViewTest, ActionAddressesAreThoseThePagesLoad)
{
    HeadlessDirector frames;
    NSWebView* view = NSWebView::create();
    EXPECT_EQ(view->getUpdateApkURL(), "http://127.0.0.1/updateapk.html");
    EXPECT_EQ(view->getOpenURLURL(), "http://127.0.0.1/openurl.html");
    EXPECT_EQ(view->getRetryURL(), "http://127.0.0.1/retry.html");
    EXPECT_EQ(view->getBackToMainURL(), "http://127.0.0.1/backToMain.html");
    EXPECT_EQ(view->getRemoveURL(), "http://127.0.0.1/remove.html");
}

TEST(NSWebViewTest, FirstEnterLastsUntilTheTransitionFinished)
{
    HeadlessDirector frames;
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    NSWebView* view = NSWebView::create();
    EXPECT_TRUE(view->isFirstEnter());
    scene->addChild(view); // the scene is not running yet
    EXPECT_TRUE(view->isFirstEnter());
    frames.step();
    EXPECT_FALSE(view->isFirstEnter());
}

TEST(NSWebViewTest, ShowsNoPageAndRefusesEveryAddress)
{
    HeadlessDirector frames;
    NSWebView* view = NSWebView::create();
    view->loadURL("http://198.51.100.7/en/privacypolicy.html");
    EXPECT_EQ(view->getPageText(), "");
    EXPECT_FALSE(view->shouldLoadURL(view->getRetryURL()));
    EXPECT_FALSE(view->shouldLoadURL("http://198.51.100.7/"));
    EXPECT_TRUE(view->isShown());
    view->setVisible(false);
    EXPECT_FALSE(view->isShown());
    view->addChild(Node::create());
    view->cleanup();
    EXPECT_EQ(view->getChildrenCount(), 0);
}

} // namespace
