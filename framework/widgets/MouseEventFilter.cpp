#include "MouseEventFilter.h"

#include "2d/Camera.h"
#include "2d/Node.h"
#include "base/EventMouse.h"

namespace NSUI {

bool MouseEventFilter::accepts(const cocos2d::Node& node, const cocos2d::EventMouse& event, cocos2d::Vec2& local)
{
    for (const cocos2d::Node* walk = &node; walk != nullptr; walk = walk->getParent()) {
        if (!walk->isVisible()) {
            return false;
        }
    }
    // Only the camera that is current for input: between frames the engine
    // leaves the default camera as the one visited.
    const cocos2d::Camera* camera = cocos2d::Camera::getVisitingCamera();
    const auto flag = static_cast<unsigned short>(camera != nullptr ? camera->getCameraFlag()
                                                                    : cocos2d::CameraFlag::DEFAULT);
    if (!node.hasCameraMask(flag)) {
        return false;
    }
    local = node.convertToNodeSpace(event.getLocationInView());
    const cocos2d::Size size = node.getContentSize();
    return local.x > 0.0f && local.x < size.width && local.y > 0.0f && local.y < size.height;
}

} // namespace NSUI
