#include "NSWebView.h"

#include "base/Director.h"

namespace NSUI {

NSWebView::~NSWebView()
{
    NSWebView::cleanup();
}

NSWebView* NSWebView::create()
{
    auto* view = new NSWebView();
    if (!view->init()) {
        view->release();
        return nullptr;
    }
    view->autorelease();
    return view;
}

bool NSWebView::init()
{
    if (!cocos2d::Node::init()) {
        return false;
    }
    setPosition(cocos2d::Vec2::ZERO);
    setAnchorPoint(cocos2d::Vec2::ZERO);
    setContentSize(cocos2d::Director::getInstance()->getWinSize());
    setLocalZOrder(kZOrder);
    _firstEnter = true;
    const std::string host = kActionHost;
    _updateApkURL = host + "/updateapk.html";
    _openURLURL = host + "/openurl.html";
    _retryURL = host + "/retry.html";
    _backToMainURL = host + "/backToMain.html";
    _removeURL = host + "/remove.html";
    return true;
}

bool NSWebView::shouldLoadURL(const std::string& url)
{
    return false;
}

void NSWebView::loadURL(const std::string& url) {}

void NSWebView::cleanup()
{
    removeAllChildren();
    cocos2d::Node::cleanup();
}

void NSWebView::onEnterTransitionDidFinish()
{
    cocos2d::Node::onEnterTransitionDidFinish();
    _firstEnter = false;
}

} // namespace NSUI
