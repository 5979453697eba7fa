#include "NSResponseWindow.h"

#include "base/Director.h"

namespace NSUI {

NSResponseWindow::~NSResponseWindow()
{
    Layer::cleanup();
}

NSResponseWindow* NSResponseWindow::create()
{
    auto* window = new NSResponseWindow();
    if (!window->init()) {
        window->release();
        return nullptr;
    }
    window->autorelease();
    return window;
}

bool NSResponseWindow::init()
{
    if (!Layer::init()) {
        return false;
    }
    setLocalZOrder(kZOrder);
    setTouchMode(cocos2d::Touch::DispatchMode::ONE_BY_ONE);
    setSwallowsTouches(true);
    setTouchEnabled(true);
    setContentSize(cocos2d::Director::getInstance()->getWinSize());
    return true;
}

bool NSResponseWindow::onTouchBegan(cocos2d::Touch* touch, cocos2d::Event*)
{
    const cocos2d::Vec2 local = convertToNodeSpace(touch->getLocation());
    const cocos2d::Size size = getContentSize();
    return local.x > 0.0f && local.x < size.width && local.y > 0.0f && local.y < size.height;
}

} // namespace NSUI
