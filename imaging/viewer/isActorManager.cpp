/*
 * Holds the actors of one render window as reference-counted fields, most of them made on first
 * use. The window has to be set first: until then the actor getters that make on demand return
 * null and the release calls do nothing. Such a getter makes its actor once, attaches it to the
 * window and returns the held pointer from then on, while the image actor is only taken in from
 * outside. Letting go runs actors first and window last, because releasing the actors is itself
 * guarded by the window field.
 */
#include "isActorManager.h"

#include "isActorCrossLine.h"
#include "isActorImage.h"
#include "isActorOverlay.h"
#include "isActorROI.h"
#include "isActorVR.h"
#include "isRenderWindow.h"

namespace isImageSDK {

isActorManager* isActorManager::create()
{
    auto* manager = new isActorManager();
    // A failed init gives up the reference that new made, which ends the object. On success the
    // autorelease pool takes that reference over, so a caller that keeps the manager must retain
    // it.
    if (!manager->init()) {
        manager->release();
        return nullptr;
    }
    manager->autorelease();
    return manager;
}

void isActorManager::installMaker()
{
    isRenderWindowActors::setMaker([]() -> isRenderWindowActors* {
        isActorManager* manager = create();
        if (manager == nullptr) {
            return nullptr;
        }
        // The window takes the one reference the maker hands over.
        manager->retain();
        return manager;
    });
}

isActorManager::~isActorManager()
{
    isActorManager::cleanup();
}

bool isActorManager::init()
{
    if (!isObject::init()) {
        return false;
    }
    // On a new object every field is still null and nothing is released; a repeated init lets go
    // of the old actors and window here.
    isActorManager::cleanup();
    return true;
}

void isActorManager::cleanup()
{
    releaseActors();
    CC_SAFE_RELEASE_NULL(_window);
}

void isActorManager::setWindow(isRenderWindow* window)
{
    if (window == _window) {
        return;
    }
    // Retained before the old window is released, so a window kept alive only through the old one
    // survives the swap. Actors already made are not attached again here.
    CC_SAFE_RETAIN(window);
    CC_SAFE_RELEASE(_window);
    _window = window;
}

void isActorManager::releaseActors()
{
    if (_window == nullptr) {
        return;
    }
    CC_SAFE_RELEASE_NULL(_vrActor);
    CC_SAFE_RELEASE_NULL(_imageActor);
    dropOverlayActor();
    CC_SAFE_RELEASE_NULL(_crossLineActor);
    if (_roiActor != nullptr) {
        // Its measurement actors leave the window now, even if someone
        // else still holds the layer.
        _roiActor->cleanup();
        _roiActor->release();
        _roiActor = nullptr;
    }
}

isRenderWindowROILayer* isActorManager::getROIActor()
{
    return getROILayer();
}

isActorROI* isActorManager::getROILayer()
{
    if (_window == nullptr) {
        return nullptr;
    }
    if (_roiActor == nullptr) {
        if (isActorROI* actor = isActorROI::create()) {
            actor->attachToWindow(_window);
            // create() returns an autoreleased layer, so this retain is the manager's own
            // reference, paired with the release in releaseActors.
            actor->retain();
            _roiActor = actor;
        }
    }
    return _roiActor;
}

void isActorManager::setTextVisible(bool visible)
{
    // The getter makes the overlay when there is none, even for a hide; without a window nothing
    // happens.
    if (isActorOverlay* overlay = getOverlayActor()) {
        overlay->setTextVisible(visible);
    }
}

void isActorManager::setImageActor(isActorImage* actor)
{
    // Null is accepted and just drops the held actor. The actor is not attached here, unlike those
    // the manager makes itself.
    if (_window == nullptr || actor == _imageActor) {
        return;
    }
    CC_SAFE_RETAIN(actor);
    CC_SAFE_RELEASE(_imageActor);
    _imageActor = actor;
}

isActorCrossLine* isActorManager::getCrossLineActor()
{
    if (_window == nullptr) {
        return nullptr;
    }
    if (_crossLineActor == nullptr) {
        if (isActorCrossLine* actor = isActorCrossLine::create()) {
            actor->attachToWindow(_window);
            actor->retain();
            _crossLineActor = actor;
        }
    }
    return _crossLineActor;
}

void isActorManager::setCrossLineFrameVisible(bool visible)
{
    if (isActorCrossLine* actor = getCrossLineActor()) {
        actor->setFrameVisible(visible);
    }
}

void isActorManager::showCrossLineCornerMark()
{
    if (isActorCrossLine* actor = getCrossLineActor()) {
        actor->showCornerMark();
    }
}

void isActorManager::showCrossLineLine()
{
    if (isActorCrossLine* actor = getCrossLineActor()) {
        actor->setLinesVisible(true);
    }
}

isActorOverlay* isActorManager::getOverlayActor()
{
    if (_window == nullptr) {
        return nullptr;
    }
    if (_overlayActor == nullptr) {
        if (isActorOverlay* actor = isActorOverlay::create()) {
            actor->attachToWindow(_window);
            actor->retain();
            _overlayActor = actor;
        }
    }
    return _overlayActor;
}

void isActorManager::releaseOverlayActor()
{
    if (_window != nullptr) {
        dropOverlayActor();
    }
}

void isActorManager::dropOverlayActor()
{
    if (_overlayActor == nullptr) {
        return;
    }
    // Its nodes leave the window now, even if someone else still holds it.
    _overlayActor->clearItems();
    _overlayActor->release();
    _overlayActor = nullptr;
}

isActorVR* isActorManager::getVRActor()
{
    if (_window == nullptr) {
        return nullptr;
    }
    if (_vrActor == nullptr) {
        // create() hands over its one reference: that is the manager's.
        if (isActorVR* actor = isActorVR::create()) {
            _vrActor = actor;
            _vrActor->attachToWindow(_window);
        }
    }
    return _vrActor;
}

} // namespace isImageSDK
