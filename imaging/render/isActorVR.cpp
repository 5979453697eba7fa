#include "isActorVR.h"

#include "isCamera.h"
#include "isImageData.h"
#include "isRenderWindow.h"
#include "isSliceInfo.h"
#include "isVRRenderRequest.h"
#include "isVRThreadBest.h"
#include "isVRThreadRT.h"

#include "NSNotificationCenter.h"
#include "NotificationIds.h"

#include "2d/Sprite.h"
#include "renderer/Texture2D.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace isImageSDK {

isActorVR* isActorVR::create()
{
    return createOwned(new isActorVR());
}

isActorVR::~isActorVR()
{
    isActorVR::cleanup();
}

bool isActorVR::init()
{
    if (!isActorObject::init()) {
        return false;
    }
    _sprite = cocos2d::Sprite::create(kPlaceholder);
    if (_sprite == nullptr) {
        _sprite = cocos2d::Sprite::create();
    }
    _sprite->retain();
    _sprite->setAnchorPoint(cocos2d::Vec2::ZERO);
    _sprite->setPosition(cocos2d::Vec2::ZERO);
    _sprite->setVisible(false);
    addNode(_sprite);
    _data = nullptr;

    _realtime.setResolutionFactor(kRealtimeResolution);
    _realtime.setInterpolation(vrInterpolation::Nearest);
    _best.setInterpolation(vrInterpolation::Trilinear);
    _best.setTargetFrameMs(kBestFrameMs);
    _best.setResolutionFactor(1.0f);
    _realtime.setRenderMode(0);
    _best.setRenderMode(0);

    _realtimeStandIn = isCamera::create();
    _realtimeStandIn->retain();
    _bestStandIn = isCamera::create();
    _bestStandIn->retain();
    _bestThread = isVRThreadBest::create();
    _realtimeThread = isVRThreadRT::create();
    _bestThread->setCompletionCallback([this](NSUI::NSThreadRequest* request) { onBestDone(request); });
    _realtimeThread->setCompletionCallback([this](NSUI::NSThreadRequest* request) { onRealtimeDone(request); });
    return true;
}

void isActorVR::attachToWindow(isRenderWindow* window)
{
    isActorObject::attachToWindow(window);
    NSUI::NSNotificationCenter::getInstance()->removeAllObservers(this);
    if (getWindow() != nullptr) {
        NSUI::NSNotificationCenter::getInstance()->addObserver(
            this, getWindow(),
            [this](cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data) {
                onWindowVisited(sender, id, data);
            },
            NSUI::CMD_WINDOW_VISITED);
    }
}

void isActorVR::quiesce()
{
    _realtime.setCancelRequested(true);
    _best.setCancelRequested(true);
    for (NSUI::NSThread* thread : {static_cast<NSUI::NSThread*>(_realtimeThread),
                                   static_cast<NSUI::NSThread*>(_bestThread)}) {
        if (thread != nullptr) {
            thread->cancelAllRequests();
        }
    }
    // The old voxels must outlive the frames still reading them.
    while ((_realtimeThread != nullptr && _realtimeThread->isBusy()) ||
           (_bestThread != nullptr && _bestThread->isBusy())) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void isActorVR::setImageData(isImageData* data)
{
    if (data == _data) {
        return;
    }
    quiesce();
    // Neither thread renders now, and nothing is queued: the volume can be
    // swapped from here.
    _realtime.setVolume(nullptr);
    _best.setVolume(nullptr);
    if (_data != nullptr) {
        _data->release();
        _data = nullptr;
    }
    _volumeInfo = vrVolumeInfo();
    if (data == nullptr || !data->isVolume() || data->getScalarPointer() == nullptr) {
        return;
    }
    _volumeInfo.voxels = data->getScalarPointer();
    data->getDimensions(_volumeInfo.dimensions);
    data->getSpacing(_volumeInfo.spacingMm);
    _volumeInfo.pixelType = data->getPixelType();
    _volumeInfo.modelMatrix = data->getImageToWorld();
    if (!_realtime.setVolume(&_volumeInfo) || !_best.setVolume(&_volumeInfo)) {
        _realtime.setVolume(nullptr);
        _best.setVolume(nullptr);
        _volumeInfo = vrVolumeInfo();
        return;
    }
    data->retain();
    _data = data;
    const isSliceInfo* first = data->getSlice(0);
    if (first != nullptr) {
        _realtime.setWindow(first->windowWidth, first->windowCenter);
        _best.setWindow(first->windowWidth, first->windowCenter);
        if (_volumeInfo.pixelType == IS_PIXEL_FLOAT32 && first->modality == IS_MODALITY_PT) {
            _realtime.setRenderMode(3);
            _best.setRenderMode(3);
        }
    }
}

void isActorVR::setColorTable(const unsigned char rgb[768])
{
    _realtime.setColorTable(rgb);
    _best.setColorTable(rgb);
}

void isActorVR::adjustWindow(float deltaWidth, float deltaCenter)
{
    const float width = std::max(kMinWindowWidth, _realtime.getPendingWidth() + deltaWidth);
    const float center = _realtime.getPendingCenter() + deltaCenter;
    _realtime.setWindow(width, center);
    _best.setWindow(width, center);
}

void isActorVR::setWindow(float width, float centre)
{
    _realtime.setWindow(width, centre);
    _best.setWindow(width, centre);
}

void isActorVR::onWindowVisited(cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data)
{
    isRenderWindow* window = getWindow();
    if (window == nullptr || !isVisible() || _realtimeThread == nullptr) {
        return;
    }
    isCamera* camera = window->getSceneCamera();
    if (!camera->isChangedForRenderer()) {
        return;
    }
    camera->setChangedForRenderer(false);
    _best.setCancelRequested(true);
    _bestThread->cancelAllRequests();
    auto* request = new isVRRenderRequest(&_realtime, _realtimeStandIn, isVRCameraSnapshot::capture(*camera), true);
    _realtimeThread->addRequest(request);
    request->release();
}

void isActorVR::show(const isVRRenderRequest& frame, bool best)
{
    std::lock_guard<std::mutex> guard(_textureMutex);
    auto* texture = new cocos2d::Texture2D();
    if (!texture->initWithData(frame.getImage().data(), frame.getImage().size(), cocos2d::Texture2D::PixelFormat::RGB888,
                               frame.getWidth(), frame.getHeight(),
                               cocos2d::Size(static_cast<float>(frame.getWidth()),
                                             static_cast<float>(frame.getHeight())))) {
        texture->release();
        return;
    }
    texture->autorelease();
    _sprite->setTexture(texture);
    _sprite->setTextureRect(cocos2d::Rect(0.0f, 0.0f, static_cast<float>(frame.getWidth()),
                                          static_cast<float>(frame.getHeight())));
    _sprite->setScale(frame.getScaleX(), frame.getScaleY());
    if (isVisible() && !_sprite->isVisible()) {
        _sprite->setVisible(true);
    }
    if (_shownHook) {
        _shownHook(frame, best);
    }
}

void isActorVR::onRealtimeDone(NSUI::NSThreadRequest* request)
{
    auto* frame = dynamic_cast<isVRRenderRequest*>(request);
    if (frame == nullptr || request->isCancelled()) {
        return;
    }
    if (frame->hasResult()) {
        show(*frame, false);
    }
    if (_realtimeThread == nullptr || !_realtimeThread->isIdle() || _realtime.getCamera() == nullptr) {
        return;
    }
    // The real-time renderer is idle, so its camera (in volume millimetres)
    // holds still: the best frame copies the view just shown.
    auto* best = new isVRRenderRequest(&_best, _bestStandIn, isVRCameraSnapshot::capture(*_realtime.getCamera()),
                                       false);
    best->setFullResolution(true);
    _bestThread->addRequest(best);
    best->release();
}

void isActorVR::onBestDone(NSUI::NSThreadRequest* request)
{
    auto* frame = dynamic_cast<isVRRenderRequest*>(request);
    if (frame == nullptr || request->isCancelled() || !frame->hasResult() || frame->getWidth() < 1) {
        return;
    }
    show(*frame, true);
}

void isActorVR::stopThreads()
{
    if (_realtimeThread != nullptr) {
        _realtime.setCancelRequested(true);
        stopThreadAndWait(_realtimeThread);
        _realtimeThread = nullptr;
    }
    if (_bestThread != nullptr) {
        _best.setCancelRequested(true);
        stopThreadAndWait(_bestThread);
        _bestThread = nullptr;
    }
}

void isActorVR::cleanup()
{
    stopThreads();
    isActorObject::cleanup();
    if (auto* centre = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        centre->removeAllObservers(this);
    }
    if (_sprite != nullptr) {
        _sprite->release();
        _sprite = nullptr;
    }
    _realtime.setVolume(nullptr);
    _best.setVolume(nullptr);
    if (_data != nullptr) {
        _data->release();
        _data = nullptr;
    }
    for (isCamera** standIn : {&_realtimeStandIn, &_bestStandIn}) {
        if (*standIn != nullptr) {
            (*standIn)->release();
            *standIn = nullptr;
        }
    }
}

} // namespace isImageSDK
