#include "NSResponseWindow.h"

#include "2d/Layer.h"
#include "2d/Scene.h"
#include "base/Director.h"

#include "HeadlessDirector.h"
#include "HeadlessInput.h"

#include <gtest/gtest.h>

using namespace cocos2d;
using NSUI::NSResponseWindow;
using testing_support::HeadlessDirector;
using testing_support::HeadlessInput;

namespace {

// Counts the touches that reach it.
class BehindLayer : public Layer
{
public:
    static BehindLayer* create()
    {
        auto* layer = new BehindLayer();
        layer->init();
        layer->autorelease();
        return layer;
    }
    bool onTouchBegan(Touch*, Event*) override
    {
        ++touches;
        return true;
    }
    int touches = 0;
};

TEST(NSResponseWindowTest, SwallowsTouchesStrictlyInsideOnly)
{
    HeadlessDirector frames(Size(400, 300));
    HeadlessInput input(Size(400, 300));
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    BehindLayer* behind = BehindLayer::create();
    behind->setTouchMode(Touch::DispatchMode::ONE_BY_ONE);
    behind->setTouchEnabled(true);
    scene->addChild(behind);
    NSResponseWindow* window = NSResponseWindow::create();
    scene->addChild(window, window->getLocalZOrder());
    frames.step();

    EXPECT_EQ(window->getLocalZOrder(), NSResponseWindow::kZOrder);
    EXPECT_EQ(window->getContentSize(), Size(400, 300));
    input.tap(Vec2(200, 150));
    EXPECT_EQ(behind->touches, 0);
    input.tap(Vec2(0, 150)); // the very edge
    EXPECT_EQ(behind->touches, 1);

    window->removeFromParent();
    input.tap(Vec2(200, 150));
    EXPECT_EQ(behind->touches, 2);
}

} // namespace
