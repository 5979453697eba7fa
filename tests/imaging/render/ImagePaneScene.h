// A test fixture of the image interactor: a pane whose focal plane is known
// (FocalWindow) at (100, 100) of an 800 x 600 screen, with an image
// interactor, the touch owner reset around each test, and one-finger strokes
// given in window points.
#pragma once

#include "isInteractorImage.h"

#include "RenderWindowScene.h"

#include "base/Clock.h"
#include "base/Touch.h"

#include <vector>

namespace windowscene {

class ImagePaneTest : public WindowSceneTest
{
protected:
    static constexpr float kPaneX = 100.0f;
    static constexpr float kPaneY = 100.0f;

    ImagePaneTest() : WindowSceneTest(cocos2d::Size(800, 600)) {}
    void SetUp() override
    {
        WindowSceneTest::SetUp();
        isImageSDK::isInteractorBase::resetTouchOwner();
        window = placeWindow<FocalWindow>(scene, cocos2d::Vec2(kPaneX, kPaneY), cocos2d::Size(300, 200));
        interactor = isImageSDK::isInteractorImage::create();
        interactor->setRenderWindow(window);
        window->setInteractor(interactor);
        interactor->release();
    }
    void TearDown() override
    {
        isImageSDK::isInteractorBase::resetTouchOwner();
        WindowSceneTest::TearDown();
    }
    // One finger down at the first point a second after the last stroke,
    // held holdMs, moved through the others, lifted at the last.
    void stroke(const std::vector<cocos2d::Vec2>& points, int holdMs = 400)
    {
        cocos2d::Clock::advance(1.0);
        cocos2d::Touch finger;
        finger.setTouchInfo(1, kPaneX + points[0].x, kPaneY + points[0].y);
        window->onTouchesBegan({&finger}, nullptr);
        cocos2d::Clock::advance(holdMs / 1000.0);
        for (size_t i = 1; i < points.size(); ++i) {
            finger.setTouchInfo(1, kPaneX + points[i].x, kPaneY + points[i].y);
            window->onTouchesMoved({&finger}, nullptr);
        }
        window->onTouchesEnded({&finger}, nullptr);
    }

    FocalWindow* window = nullptr;
    isImageSDK::isInteractorImage* interactor = nullptr;
};

} // namespace windowscene
