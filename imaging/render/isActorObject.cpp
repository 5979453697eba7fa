/*
 * Keeps an actor's nodes in three lists and mirrors them into the matching layers of one window.
 * The add methods go through keep(), which retains and tags a node, and pass it on at once if a
 * window is attached; attachToWindow hands over whatever was collected earlier. The lists hold
 * their own references, so nodes outlive a detach and are let go only in cleanup().
 */
#include "isActorObject.h"

#include "isRenderWindow.h"

#include "NSNotificationCenter.h"

#include <algorithm>

namespace isImageSDK {

isActorObject::~isActorObject()
{
    // The qualified name makes plain that this class's version runs: during destruction the
    // subclass part is already gone.
    isActorObject::cleanup();
}

bool isActorObject::init()
{
    if (!isObject::init()) {
        return false;
    }
    if (_window != nullptr) {
        _window->release();
        _window = nullptr;
    }
    return true;
}

bool isActorObject::keep(std::vector<cocos2d::Node*>& list, cocos2d::Node* node)
{
    // A null node or one already in this list is refused, which keeps retain and release paired
    // one to one.
    if (node == nullptr || std::find(list.begin(), list.end(), node) != list.end()) {
        return false;
    }
    node->setTag(static_cast<int>(getRefID()));
    node->retain();
    list.push_back(node);
    return true;
}

void isActorObject::addNode(cocos2d::Node* node)
{
    // keep() has to stand first in the condition, so that the node is stored even while there is
    // no window.
    if (keep(_layoutNodes, node) && _window != nullptr) {
        _window->addChild(node);
    }
}

void isActorObject::addSceneNode(cocos2d::Node* node)
{
    if (keep(_sceneNodes, node) && _window != nullptr) {
        _window->addSceneNode(node);
    }
}

void isActorObject::addOverlayNode(cocos2d::Node* node)
{
    if (keep(_overlayNodes, node) && _window != nullptr) {
        _window->addOverlayNode(node);
    }
}

void isActorObject::attachToWindow(isRenderWindow* window)
{
    if (_window != nullptr || window == nullptr) {
        return;
    }
    // The window is retained before it gets any node and stays retained through detachFromWindow,
    // until cleanup() or init() releases it.
    _window = window;
    _window->retain();
    for (cocos2d::Node* node : _layoutNodes) {
        _window->addChild(node);
    }
    for (cocos2d::Node* node : _sceneNodes) {
        _window->addSceneNode(node);
    }
    for (cocos2d::Node* node : _overlayNodes) {
        _window->addOverlayNode(node);
    }
}

void isActorObject::detachFromWindow()
{
    if (_window == nullptr) {
        return;
    }
    for (cocos2d::Node* node : _layoutNodes) {
        _window->removeChild(node, true);
    }
    for (cocos2d::Node* node : _sceneNodes) {
        _window->removeSceneNode(node);
    }
    for (cocos2d::Node* node : _overlayNodes) {
        _window->removeOverlayNode(node);
    }
}

void isActorObject::cleanup()
{
    // Asks for the existing centre only, so that cleaning up at shutdown does not create a new
    // one.
    if (auto* centre = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        centre->removeAllObservers(this);
    }
    // Detaching comes first because it needs both the window pointer and the node lists, which the
    // steps below release and clear.
    detachFromWindow();
    if (_window != nullptr) {
        _window->release();
        _window = nullptr;
    }
    for (std::vector<cocos2d::Node*>* list : {&_layoutNodes, &_sceneNodes, &_overlayNodes}) {
        for (cocos2d::Node* node : *list) {
            node->release();
        }
        list->clear();
    }
}

} // namespace isImageSDK
