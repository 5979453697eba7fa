// ViewerSceneFixture: the offscreen scene the viewer-pane tests draw in. Each
// test gets a real GL window of the suite's size, a running scene, the actor
// maker installed and the colour tables on the search path, as the
// application's launch leaves them; at its end the scene is emptied and the
// singletons the panes fill (touch owner, measurement manager, notification
// centre) are released, so no test sees another's observers or measurements.
// Header only, for the tests that link imaging/viewer. Main thread.
#pragma once

#include "isActorManager.h"
#include "isInteractorBase.h"
#include "isROIManager.h"

#include "NotificationDelivery.h"
#include "OffscreenDirector.h"

#include "NSNotificationCenter.h"

#include "2d/Scene.h"
#include "math/Size.h"
#include "platform/FileUtils.h"

#include <gtest/gtest.h>

namespace testing_support {

class ViewerSceneFixture : public ::testing::Test
{
protected:
    explicit ViewerSceneFixture(const cocos2d::Size& windowSize) : director(windowSize) {}

    // A suite that adds to these calls them first, through
    // ASSERT_NO_FATAL_FAILURE, so a window that could not be made stops it.
    void SetUp() override
    {
        ASSERT_TRUE(director.isReady()) << "no offscreen GL window";
        isImageSDK::isActorManager::installMaker();
        isImageSDK::isInteractorBase::resetTouchOwner();
        cocos2d::FileUtils::getInstance()->addSearchPath("imageSDK");
        scene = director.startScene();
        director.step();
    }
    void TearDown() override
    {
        if (scene != nullptr) {
            scene->removeAllChildrenWithCleanup(true);
        }
        director.step(2);
        isImageSDK::isInteractorBase::resetTouchOwner();
        isImageSDK::isROIManager::destroyInstance();
        NSUI::NSNotificationCenter::destroyInstance();
    }

    OffscreenDirector director;
    cocos2d::Scene* scene = nullptr;
};

} // namespace testing_support
