// ImageNodeScene: a running scene with a render window's camera (flag 2),
// the only camera that draws the imaging nodes, for tests that step frames
// on the null renderer; and an observer that keeps the int notifications it
// hears.
#pragma once

#include "HeadlessDirector.h"
#include "NSNotificationCenter.h"

#include "2d/Camera.h"
#include "2d/Scene.h"
#include "base/Director.h"

#include <utility>
#include <vector>

namespace slicefixture {

constexpr unsigned short kPaneCameraFlag = 2;

inline cocos2d::Scene* startPaneScene()
{
    cocos2d::Scene* scene = cocos2d::Scene::create();
    cocos2d::Director::getInstance()->runWithScene(scene);
    cocos2d::Camera* camera = cocos2d::Camera::create();
    camera->setCameraFlag(static_cast<cocos2d::CameraFlag>(kPaneCameraFlag));
    scene->addChild(camera);
    return scene;
}

class IntRecorder : public cocos2d::Ref
{
public:
    ~IntRecorder() override
    {
        if (auto* centre = NSUI::NSNotificationCenter::getInstanceIfExists()) centre->removeAllObservers(this);
    }
    void listen(unsigned int id, void* scope)
    {
        NSUI::NSNotificationCenter::getInstance()->addObserver(
            this, scope,
            [this](cocos2d::Ref*, unsigned int heardId, NSUI::NSNotificationData* data) {
                heard.emplace_back(heardId, data != nullptr ? data->getIntValue() : -1);
            },
            id);
    }
    std::vector<std::pair<unsigned int, int>> take()
    {
        auto out = std::move(heard);
        heard.clear();
        return out;
    }
    std::vector<std::pair<unsigned int, int>> heard;
};

} // namespace slicefixture
