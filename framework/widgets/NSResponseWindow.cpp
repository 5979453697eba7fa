/*
 * Puts a touch-blocking layer behind a pop-up form and takes both away again. openForm makes the
 * layer through create and init and parents the form to it; the panel is only positioned, not
 * added. closeForm finds the layer through the form's parent, so no other link between them is
 * stored, and it ends in the same helper as the Escape handler.
 */
#include "NSResponseWindow.h"

#include "base/Director.h"

namespace NSUI {

namespace {

// The caller may be a handler of the node or of one of its children: the node
// is kept until the autorelease pool drains at the end of the frame.
void removeAtFrameEnd(cocos2d::Node* node)
{
    // The extra reference must be taken before the removal, because the parent may hold the last
    // one. Each call pairs its own retain with an autorelease, so calling twice in a frame stays
    // balanced.
    node->retain();
    node->autorelease();
    node->removeFromParent();
}

} // namespace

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

NSResponseWindow* NSResponseWindow::openForm(cocos2d::Node* form, cocos2d::Node* panel, EscapeTaker escape)
{
    if (form == nullptr || panel == nullptr) {
        return nullptr;
    }
    NSResponseWindow* window = create();
    if (window == nullptr) {
        return nullptr;
    }
    if (escape == EscapeTaker::WINDOW) {
        window->enableAndroidReturnKey(true);
    } else {
        form->enableAndroidReturnKey(true);
    }
    const cocos2d::Size size = cocos2d::Director::getInstance()->getWinSize();
    // The anchor is the panel's top middle, so in an 800 x 600 window it lands on (400, 600) and
    // the panel hangs down from there.
    panel->setAnchorPoint(cocos2d::Vec2(0.5f, 1.0f));
    panel->setPosition(cocos2d::Vec2(size.width / 2, size.height));
    window->addChild(form);
    window->setAnchorPoint(cocos2d::Vec2::ZERO);
    window->setPosition(cocos2d::Vec2::ZERO);
    return window;
}

void NSResponseWindow::closeForm(cocos2d::Node* form)
{
    if (form == nullptr) {
        return;
    }
    // The window holds the form: keeping the window keeps both.
    auto* window = dynamic_cast<NSResponseWindow*>(form->getParent());
    removeAtFrameEnd(window != nullptr ? static_cast<cocos2d::Node*>(window) : form);
}

bool NSResponseWindow::init()
{
    if (!Layer::init()) {
        return false;
    }
    setLocalZOrder(kZOrder);
    // Mode and swallowing are set before touch is enabled, so the listener is registered once with
    // both. Only touches that onTouchBegan claims are swallowed.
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

bool NSResponseWindow::onResponseReturn()
{
    removeAtFrameEnd(this);
    return true;
}

} // namespace NSUI
