// Helpers of the render window tests: a window placed in a running scene
// with its camera looking down +z at the origin (world y down the screen),
// an observer that records deliveries, and delivery of queued notifications.
#pragma once

#include "isCamera.h"
#include "isRenderWindow.h"

#include "HeadlessDirector.h"
#include "NotificationDelivery.h"
#include "NotificationRecorder.h"

#include "NSNotificationCenter.h"
#include "NSNotificationData.h"

#include "2d/Scene.h"
#include "base/Director.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace windowscene {

constexpr float kEyeDistance = 1000.0f;

inline cocos2d::Scene* startScene()
{
    cocos2d::Scene* scene = cocos2d::Scene::create();
    cocos2d::Director::getInstance()->runWithScene(scene);
    return scene;
}

// Orthographic, eye kEyeDistance in front of the origin.
inline void aimAtOrigin(isImageSDK::isRenderWindowBase* window)
{
    window->setCameraPosition(cocos2d::Vec3(0.0f, 0.0f, -kEyeDistance));
    window->setCameraLookAt(cocos2d::Vec3::ZERO, cocos2d::Vec3(0.0f, -1.0f, 0.0f));
}

template <typename Window>
Window* placeWindow(cocos2d::Node* parent, const cocos2d::Vec2& position, const cocos2d::Size& size)
{
    Window* window = Window::create();
    window->setPosition(position);
    window->setContentSize(size);
    parent->addChild(window);
    aimAtOrigin(window);
    return window;
}

// The viewers' focal plane: the window point unprojected at the target's depth.
class FocalWindow : public isImageSDK::isRenderWindow
{
public:
    static FocalWindow* create()
    {
        auto* window = new FocalWindow();
        window->init();
        window->autorelease();
        return window;
    }
    bool windowToFocalPlane(const cocos2d::Vec2& screenPoint, cocos2d::Vec3& worldPoint) override
    {
        cocos2d::Vec3 target;
        getSceneCamera()->project(getCameraTarget(), target);
        const cocos2d::Vec2 local = convertToNodeSpace(screenPoint);
        getSceneCamera()->unproject(cocos2d::Vec3(local.x, local.y, target.z), worldPoint);
        return true;
    }
};

using testing_support::deliver;

using Recorder = testing_support::NotificationRecorder;

// A running scene on a headless director, a recorder, and the notification
// centre destroyed afterwards so tests do not hear each other.
class WindowSceneTest : public ::testing::Test
{
protected:
    explicit WindowSceneTest(const cocos2d::Size& winSize = cocos2d::Size(400, 300)) : frames(winSize) {}
    void SetUp() override
    {
        scene = startScene();
        frames.step();
    }
    void TearDown() override
    {
        scene->removeAllChildren();
        recorder->release();
        frames.step();
        NSUI::NSNotificationCenter::destroyInstance();
    }

    testing_support::HeadlessDirector frames;
    cocos2d::Scene* scene = nullptr;
    Recorder* recorder = new Recorder();
};

} // namespace windowscene
