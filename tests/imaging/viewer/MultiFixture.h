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
class Recorder : public cocos2d::Ref
{
public:
    struct Heard
    {
        unsigned int id;
        cocos2d::Ref* sender;
        std::string text;
        int intValue;
        unsigned int uintValue;
    };
    ~Recorder() override
    {
        if (auto* centre = NSUI::NSNotificationCenter::getInstanceIfExists()) {
            centre->removeAllObservers(this);
        }
    }
    void listen(std::initializer_list<unsigned int> ids, void* scope)
    {
        for (unsigned int id : ids) {
            NSUI::NSNotificationCenter::getInstance()->addObserver(
                this, scope,
                [this](cocos2d::Ref* sender, unsigned int heardId, NSUI::NSNotificationData* data) {
                    heard.push_back({heardId, sender, data != nullptr ? data->getStringValue() : std::string(),
                                     data != nullptr ? data->getIntValue() : 0,
                                     data != nullptr ? data->getUintValue() : 0u});
                },
                id);
        }
    }
    int count(unsigned int id) const
    {
        int n = 0;
        for (const Heard& h : heard) {
            n += h.id == id ? 1 : 0;
        }
        return n;
    }
    const Heard* last(unsigned int id) const
    {
        for (auto it = heard.rbegin(); it != heard.rend(); ++it) {
            if (it->id == id) {
                return &*it;
            }
        }
        return nullptr;
    }
    std::vector<Heard> heard;
};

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
