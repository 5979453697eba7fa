// The actor manager on real render windows: the maker the viewer layer
// installs, actors made on first use and attached to the window, released
// on new data, and the window, manager and actors all gone after the
// window's cleanup.
#include "isActorManager.h"

#include "isActorCrossLine.h"
#include "isActorImage.h"
#include "isActorOverlay.h"
#include "isActorROI.h"
#include "isActorVR.h"
#include "isImageData.h"
#include "isRenderWindow.h"
#include "isRenderWindowActors.h"

#include "HeadlessDirector.h"

#include "NSNotificationCenter.h"

#include "2d/DrawNode.h"
#include "2d/Scene.h"
#include "base/Director.h"
#include "base/Ref.h"

#include <gtest/gtest.h>

#include <algorithm>

using isImageSDK::isActorCrossLine;
using isImageSDK::isActorImage;
using isImageSDK::isActorManager;
using isImageSDK::isActorOverlay;
using isImageSDK::isActorROI;
using isImageSDK::isRenderWindowROILayer;
using isImageSDK::isActorVR;
using isImageSDK::isRenderWindow;
using isImageSDK::isRenderWindowActors;

namespace {

// The tests run on real render windows, which get their manager from a maker installed for the
// whole process. Nearly all of them reach the manager through its window, as the viewer does, and
// then compare pointers and reference counts.
class isActorManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The maker must be in place before a window is asked for its manager, or managerOf()
        // would find no isActorManager.
        isActorManager::installMaker();
        scene = cocos2d::Scene::create();
        cocos2d::Director::getInstance()->runWithScene(scene);
        frames.step(2);
    }
    void TearDown() override
    {
        // The maker is static and would outlive the test, so it is taken out again. Windows in
        // later tests then do not get this manager unless they ask for it.
        isRenderWindowActors::setMaker(nullptr);
        NSUI::NSNotificationCenter::destroyInstance();
    }

    // The scene owns the returned window. The pointer is good until the window is removed from the
    // scene, and a test needs no release of its own.
    isRenderWindow* addWindow()
    {
        isRenderWindow* window = isRenderWindow::create();
        window->setContentSize(cocos2d::Size(200, 100));
        scene->addChild(window);
        return window;
    }

    // The window knows its manager only by a base type. The cast gives null when there is no
    // manager or one of another class, which is why callers assert on the result.
    static isActorManager* managerOf(isRenderWindow* window)
    {
        return dynamic_cast<isActorManager*>(window->getActorManager());
    }

    // Looks at the window's direct children only; a node deeper in the tree counts as not in the
    // window.
    static bool inWindow(isRenderWindow* window, cocos2d::Node* node)
    {
        const auto& children = window->getChildren();
        return std::find(children.begin(), children.end(), node) != children.end();
    }

    testing_support::HeadlessDirector frames{cocos2d::Size(640, 480)};
    cocos2d::Scene* scene = nullptr;
};

} // namespace

TEST_F(isActorManagerTest, WithoutAWindowNothingIsMadeOrReleased)
{
    // Made by hand and not through a window, which is the one way here to get a manager that has
    // no window.
    isActorManager* manager = isActorManager::create();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->getWindow(), nullptr);
    EXPECT_EQ(manager->getCrossLineActor(), nullptr);
    EXPECT_EQ(manager->getOverlayActor(), nullptr);
    EXPECT_EQ(manager->getVRActor(), nullptr);
    EXPECT_EQ(manager->getROIActor(), nullptr);
    manager->setCrossLineFrameVisible(true);
    manager->showCrossLineCornerMark();
    manager->showCrossLineLine();
    manager->setTextVisible(false);
    EXPECT_EQ(manager->getCrossLineActor(), nullptr) << "the forwarders make nothing either";
    EXPECT_EQ(manager->getOverlayActor(), nullptr);

    isActorImage* image = isActorImage::create();
    manager->setImageActor(image);
    EXPECT_EQ(manager->getImageActor(), nullptr) << "the image slot stays empty without a window";
    // Nothing was ever made, so both releases have to cope with empty slots.
    manager->releaseActors();
    manager->releaseOverlayActor();
}

TEST_F(isActorManagerTest, EveryWindowGetsAManagerThatMakesItsActorsOnceAndAttachesThem)
{
    isRenderWindow* window = addWindow();
    isActorManager* manager = managerOf(window);
    ASSERT_NE(manager, nullptr) << "the installed maker gives render windows an isActorManager";
    EXPECT_EQ(manager->getWindow(), window);
    isActorROI* layer = manager->getROILayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getWindow(), window);
    // The window hands out the layer by its base type, so the pointer is cast to that type before
    // comparing. Window and manager must lead to one and the same layer.
    EXPECT_EQ(window->getROIActor(), static_cast<isRenderWindowROILayer*>(layer)) << "made once";
    EXPECT_EQ(layer->getOrientation(), -1);
    EXPECT_EQ(layer->getSliceIndex(), -1);

    isActorCrossLine* crossLine = manager->getCrossLineActor();
    ASSERT_NE(crossLine, nullptr);
    EXPECT_EQ(crossLine->getWindow(), window);
    EXPECT_EQ(manager->getCrossLineActor(), crossLine) << "made once";
    // The same three calls that did nothing without a window now reach the actor made above, and
    // the checks below read the result from that actor.
    manager->setCrossLineFrameVisible(true);
    manager->showCrossLineCornerMark();
    manager->showCrossLineLine();
    EXPECT_TRUE(crossLine->isFrameShown());
    EXPECT_TRUE(crossLine->isCornerMarkDrawn());
    EXPECT_TRUE(crossLine->isLinesShown());
    EXPECT_TRUE(inWindow(window, crossLine->getFrameNode()));

    isActorOverlay* overlay = manager->getOverlayActor();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->getWindow(), window);
    EXPECT_EQ(manager->getOverlayActor(), overlay);

    isActorVR* vr = manager->getVRActor();
    ASSERT_NE(vr, nullptr);
    EXPECT_EQ(vr->getWindow(), window);
    EXPECT_EQ(manager->getVRActor(), vr);
    // No frame has been stepped since the actor was made, so a reference waiting in the
    // autorelease pool would still be counted. A count of 1 means that the manager took over the
    // reference without adding its own.
    EXPECT_EQ(vr->getReferenceCount(), 1u) << "the manager holds the one reference create handed over";

    isActorImage* image = isActorImage::create();
    // The image actor is the one the caller makes. It is attached by hand, and then the manager is
    // given it to keep.
    image->attachToWindow(window);
    manager->setImageActor(image);
    EXPECT_EQ(manager->getImageActor(), image);
}

TEST_F(isActorManagerTest, AfterReleaseActorsTheOverlayActorIsNewAndOnTheSameWindow)
{
    isRenderWindow* window = addWindow();
    isActorManager* manager = managerOf(window);
    ASSERT_NE(manager, nullptr);
    isActorOverlay* first = manager->getOverlayActor();
    ASSERT_NE(first, nullptr);
    // The test's own reference keeps the old actor alive past releaseActors(), so its count can
    // still be read. The cross line and image actors below are held for the same reason.
    first->retain();
    first->addTopLeftText("Axial");
    cocos2d::Node* container = first->getContainer(isActorOverlay::kTopLeft);
    ASSERT_NE(container, nullptr);
    EXPECT_TRUE(inWindow(window, container));
    isActorCrossLine* crossLine = manager->getCrossLineActor();
    crossLine->retain();
    isActorImage* image = isActorImage::create();
    image->retain();
    image->attachToWindow(window);
    manager->setImageActor(image);
    frames.step(1); // the autorelease pool lets go of what create made

    // After the frame step, the references left are those of the test and of the manager side.
    // Those of the manager go here, so each count has to drop to exactly 1.
    manager->releaseActors();
    EXPECT_FALSE(inWindow(window, container)) << "the old overlay's items leave the window with it";
    EXPECT_EQ(first->getReferenceCount(), 1u) << "only the test holds the old overlay";
    EXPECT_EQ(crossLine->getReferenceCount(), 1u);
    EXPECT_EQ(manager->getImageActor(), nullptr);
    EXPECT_EQ(image->getReferenceCount(), 1u);

    isActorOverlay* second = manager->getOverlayActor();
    ASSERT_NE(second, nullptr);
    // The old overlay is still held by the test, so its address cannot be used again and different
    // pointers really mean different objects. The third overlay below is not compared with the
    // second, which nobody holds.
    EXPECT_NE(second, first);
    EXPECT_EQ(second->getWindow(), window);
    EXPECT_NE(manager->getCrossLineActor(), crossLine);
    EXPECT_EQ(manager->getROILayer()->getWindow(), window) << "a new layer on the same window";

    manager->releaseOverlayActor();
    isActorOverlay* third = manager->getOverlayActor();
    EXPECT_NE(third, nullptr);
    EXPECT_EQ(third->getWindow(), window);
    first->release();
    crossLine->release();
    image->release();
}

TEST_F(isActorManagerTest, NewImageDataReleasesTheActors)
{
    isRenderWindow* window = addWindow();
    isActorManager* manager = managerOf(window);
    ASSERT_NE(manager, nullptr);
    isActorCrossLine* crossLine = manager->getCrossLineActor();
    crossLine->retain();
    isImageSDK::isImageData* data = isImageSDK::isImageData::create();
    // Lets the autorelease pool give up its references first. The count after setImageData then
    // shows the manager's release alone.
    frames.step(1);
    window->setImageData(data);
    // Read without another frame step: the release has to happen inside setImageData itself and
    // not at some later frame.
    EXPECT_EQ(crossLine->getReferenceCount(), 1u) << "the window's new data released the manager's actors";
    crossLine->release();
    data->release();
}

TEST_F(isActorManagerTest, AfterTheWindowsCleanupWindowManagerAndActorsAreGone)
{
    // What lives for the process (the notification centre, the placeholder
    // texture) exists before the count is taken.
    addWindow()->removeFromParentAndCleanup(true);
    // This actor belongs to nobody and goes with the next frames. It is made only so that what its
    // creation leaves behind for good is already counted in liveBefore.
    isActorImage::create();
    frames.step(2);
    cocos2d::Ref::enableCheckMemory();
    const size_t liveBefore = cocos2d::Ref::getLiveObjectCount();
    {
        isRenderWindow* window = addWindow();
        isActorManager* manager = managerOf(window);
        ASSERT_NE(manager, nullptr);
        manager->getCrossLineActor();
        manager->showCrossLineCornerMark();
        manager->getOverlayActor()->addTopLeftText("Axial");
        manager->getVRActor();
        isActorImage* image = isActorImage::create();
        image->attachToWindow(window);
        manager->setImageActor(image);
        // The autorelease pool has to be emptied while the window still stands, so that only the
        // real owners hold the objects when the window is removed.
        frames.step(3);
        // Window and manager hold each other, so dropping the scene's reference would not free
        // them. The cleanup breaks the circle, and the steps that follow let the remaining
        // references go before the count is compared.
        window->removeFromParentAndCleanup(true);
    }
    frames.step(3);
    EXPECT_EQ(cocos2d::Ref::getLiveObjectCount(), liveBefore)
        << "the window and its manager hold each other only until the window's cleanup";
}
