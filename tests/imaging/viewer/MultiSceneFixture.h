// Multi-pane viewer tests: an offscreen 800 x 600 scene with a "screen"
// node (the viewer's parent, whose scope hears the re-posts), the small
// synthetic volumes made once per program, layout 3 through the layout
// manager, recorders of the type reports and of the screen's scope, and
// point helpers.
#pragma once

#include "MultiFixture.h"

#include "isActorCrossLine.h"
#include "isActorImage.h"
#include "isActorROI.h"
#include "isActorVR.h"
#include "isClut.h"
#include "isInteractorBase.h"
#include "isInteractorImage.h"
#include "isROIManager.h"
#include "isSliceInfo.h"
#include "isViewerImage.h"

#include "HeadlessInput.h"
#include "ViewerSceneFixture.h"

#include "UIControlBase.h"

#include "2d/Scene.h"
#include "base/Clock.h"
#include "platform/GLViewImpl.h"
#include "ui/Text.h"

#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>

namespace multiscene {

using namespace panefixture;
using namespace multifixture;
using isImageSDK::appManager;
using isImageSDK::isViewer;
using isImageSDK::isViewerImage;
using cocos2d::Rect;
using cocos2d::Vec2;
using cocos2d::Vec3;
using testing_support::OffscreenDirector;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr float kBestWaitMs = 60000.0f;

class ViewerMultiTest : public testing_support::ViewerSceneFixture
{
protected:
    ViewerMultiTest() : ViewerSceneFixture(cocos2d::Size(kWidth, kHeight)) {}

    static void SetUpTestSuite()
    {
        cocos2d::Ref::enableCheckMemory();
        store = new Store();
        made = makeSeries(store->sub("ct"), 24, 48, "axial") && makeSeries(store->sub("other"), 8, 32, "axial") &&
               makeSeries(store->sub("one"), 1, 32, "axial");
    }
    static void TearDownTestSuite()
    {
        delete store;
        store = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(made) << "the synthetic series could not be made";
        ASSERT_NO_FATAL_FAILURE(ViewerSceneFixture::SetUp());
        screen = cocos2d::Node::create();
        scene->addChild(screen);
        director.step();
        // Past the centre's first delivery delay: later deliveries come a
        // frame after their post.
        deliver(director);
        types = new Recorder();
        types->listen({NSUI::CMD_VIEW_TYPE_CHANGED}, nullptr);
        parent = new Recorder();
        parent->listen({NSUI::CMD_SLICE_NEXT, NSUI::CMD_SLICE_PRIOR, NSUI::CMD_ROI_LINE}, screen);
    }
    void TearDown() override
    {
        if (manager != nullptr) {
            manager->release();
            manager = nullptr;
        }
        ViewerSceneFixture::TearDown();
        if (types != nullptr) {
            types->release();
        }
        if (parent != nullptr) {
            parent->release();
        }
    }

    isViewerMulti* bare(const Vec2& position = Vec2::ZERO)
    {
        isViewerMulti* multi = isViewerMulti::create();
        multi->setContentSize(cocos2d::Size(kWidth, kHeight));
        multi->setPosition(position);
        screen->addChild(multi);
        return multi;
    }

    // Layout 3 on the whole window, held by the screen node: slots axial,
    // coronal, volume, sagittal.
    isViewerMulti* layout3(isImageSDK::isImageData* data)
    {
        manager = appManager::create();
        manager->retain();
        manager->openImageData(data, Rect(0, 0, kWidth, kHeight), appManager::LAYOUT_MODE_GRID_MPR_VR);
        screen->addChild(manager->getViewer());
        director.step();
        return manager->getViewer();
    }

    KeyViewProperty* slotOfType(isViewerMulti* multi, int type)
    {
        for (KeyViewProperty* slot : walk(multi)) {
            if (slot->getViewerType() == type) {
                return slot;
            }
        }
        return nullptr;
    }

    void post(isViewerMulti* multi, unsigned int id, cocos2d::Ref* sender, NSUI::NSNotificationData* data = nullptr)
    {
        NSUI::NSNotificationCenter::getInstance()->postNotification(sender, id, data,
                                                                    static_cast<cocos2d::Node*>(multi), true);
    }

    // The frame queue hands out one record a frame: every pane's camera and
    // cross-line notices come before a type report.
    void settle() { director.step(120); }

    std::string shownMessage() const
    {
        cocos2d::Node* box = scene->getChildByName(NSUI::UIControlBase::kMessageBoxName);
        auto* label = box != nullptr ? dynamic_cast<cocos2d::ui::Text*>(
                                           box->getChildByName(NSUI::UIControlBase::kMessageTextName))
                                     : nullptr;
        return label != nullptr && box->isVisible() ? label->getString() : std::string();
    }

    static int sliceOf(KeyViewProperty* slot)
    {
        isViewerImage* pane = browserOf(slot)->getPanes().front();
        return pane->getImageActor() != nullptr ? pane->getImageActor()->getSliceIndex() : -99;
    }

    inline static Store* store = nullptr;
    inline static bool made = true;
    cocos2d::Node* screen = nullptr;
    appManager* manager = nullptr;
    Recorder* types = nullptr;  // 9112, no scope
    Recorder* parent = nullptr; // the screen's scope
};


inline bool near(const Vec3& a, const Vec3& b, float tolerance)
{
    return a.distance(b) <= tolerance;
}

// Apart from a difference along the normal (a camera's target lies at its
// own depth).
inline bool nearInPlane(const Vec3& a, const Vec3& b, const Vec3& normal, float tolerance)
{
    const Vec3 d = a - b;
    const Vec3 n = normal.getNormalized();
    return (d - n * d.dot(n)).length() <= tolerance;
}

inline Vec3 normalOf(KeyViewProperty* slot)
{
    const cocos2d::Mat4& m = browserOf(slot)->getFocusedPane()->getPlaneMatrix();
    return Vec3(m.m[8], m.m[9], m.m[10]);
}

inline std::string text(const Vec3& v)
{
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

} // namespace multiscene
