// Multi-pane viewer and layout tests: the synthetic volumes of the pane
// tests, an offscreen scene with a "screen" node that holds the multi-pane
// viewer (its parent, whose scope hears the re-posts), and a recorder of
// what reaches a scope.
#pragma once

#include "KeyViewProperty.h"
#include "appManager.h"
#include "isViewerBrowser.h"
#include "isViewerMulti.h"
#include "isViewerVR.h"

#include "NotificationRecorder.h"
#include "PaneFixture.h"

#include "NotificationIds.h"
#include "UIJson.h"

#include "2d/Node.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace multifixture {

using isImageSDK::KeyViewProperty;
using isImageSDK::isViewerBrowser;
using isImageSDK::isViewerMulti;
using isImageSDK::isViewerVR;

// What reaches one scope, in order.
using Recorder = testing_support::NotificationRecorder;

// Every slot in walking order (key, then insertion).
inline std::vector<KeyViewProperty*> walk(isViewerMulti* multi)
{
    std::vector<KeyViewProperty*> out;
    for (const auto& entry : multi->getSlots()) {
        out.insert(out.end(), entry.second.begin(), entry.second.end());
    }
    return out;
}

inline cocos2d::Node* nodeOf(KeyViewProperty* slot)
{
    return dynamic_cast<cocos2d::Node*>(slot->getViewer());
}

inline isViewerBrowser* browserOf(KeyViewProperty* slot)
{
    return isViewerMulti::browserOf(slot);
}

// The plane centre of a slot's focused pane.
inline cocos2d::Vec3 centreOf(KeyViewProperty* slot)
{
    return isViewerMulti::focusedPlaneCentre(browserOf(slot));
}

inline cocos2d::Vec3 voxel(isImageSDK::isImageData* data, float col, float row, float slice)
{
    float spacing[3];
    data->getSpacing(spacing);
    cocos2d::Vec3 out;
    data->getImageToWorld().transformPoint(cocos2d::Vec3(col * spacing[0], row * spacing[1], slice * spacing[2]),
                                           &out);
    return out;
}

inline std::string pointJson(const cocos2d::Vec3& p)
{
    std::string json;
    NSUI::UIJson::setFloat(json, "x", p.x);
    NSUI::UIJson::setFloat(json, "y", p.y);
    NSUI::UIJson::setFloat(json, "z", p.z);
    return json;
}

// The scene point of a world point shown in a slot's focused pane.
inline cocos2d::Vec2 scenePoint(KeyViewProperty* slot, const cocos2d::Vec3& world)
{
    isImageSDK::isViewerImage* pane = browserOf(slot)->getFocusedPane();
    cocos2d::Vec2 local;
    pane->worldToWindow(world, local);
    return pane->convertToWorldSpace(local);
}

} // namespace multifixture
