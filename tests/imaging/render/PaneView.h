// PaneView: an offscreen window whose pane camera (flag 2) sees the world's
// z = 0 plane 1:1 in window pixels, looking along +z with up (0, -1, 0), as
// a 2D pane shows a slice: world x to the right, world y downwards, the
// window's top-left pixel at world (0, 0).
#pragma once

#include "OffscreenDirector.h"

#include "2d/Camera.h"
#include "2d/Scene.h"
#include "renderer/Image.h"

#include <memory>

namespace slicefixture {

constexpr unsigned short kPaneFlag = 2;

inline cocos2d::Camera* addPaneCamera(cocos2d::Scene* scene, float width, float height)
{
    cocos2d::Camera* camera = cocos2d::Camera::createOrthographic(width, height, 1.0f, 2000.0f);
    camera->setCameraFlag(static_cast<cocos2d::CameraFlag>(kPaneFlag));
    camera->setPosition3D(cocos2d::Vec3(0.0f, height, -1000.0f));
    camera->lookAt(cocos2d::Vec3(0.0f, height, 0.0f), cocos2d::Vec3(0.0f, -1.0f, 0.0f));
    scene->addChild(camera);
    return camera;
}

// The colour at column x, row y counted from the window's top.
inline cocos2d::Color4B topLeftPixel(const cocos2d::Image& image, int x, int y)
{
    return testing_support::OffscreenDirector::pixelAt(image, x, image.getHeight() - 1 - y);
}

} // namespace slicefixture
