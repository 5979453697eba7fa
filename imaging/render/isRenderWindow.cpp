/*
 * Routes touches to an interactor, turns mouse drags into pan and zoom commands, and refreshes the
 * overlays when the image is replaced. Commands from the notification centre and from the mouse
 * meet in onCommand, which acts on this window or passes them to the linked one. A mouse drag
 * applies small steps here while _panTotal and _zoomTotal gather them; the button's release sends
 * the total on for the linked window. init registers the observers and the touch listener, and
 * cleanup undoes this before it lets go of the actor manager.
 */
#include "isRenderWindow.h"

#include "isCamera.h"
#include "isImageData.h"
#include "isInteractorBase.h"
#include "isOrientationLabels.h"
#include "isRenderWindowActors.h"

#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NotificationIds.h"
#include "UIJson.h"

#include "base/EventDispatcher.h"
#include "base/EventListenerTouchAllAtOnce.h"
#include "base/Touch.h"

#include <cmath>
#include <cstdio>

namespace isImageSDK {

using cocos2d::Vec2;
using cocos2d::Vec3;

namespace {

constexpr float kTotalTolerance = 0.001f;

std::string fixed4(float value)
{
    // The longest finite float prints a sign, 39 digits, a point and four decimals: 45 characters
    // and the ending zero, which fit in 48.
    char text[48];
    std::snprintf(text, sizeof(text), "%.4f", value);
    return text;
}

std::string panJson(float x, float y)
{
    std::string json;
    NSUI::UIJson::setString(json, "x", fixed4(x));
    NSUI::UIJson::setString(json, "y", fixed4(y));
    return json;
}

// The dominant letter of one group, or its two letters ("" for a zero
// direction).
std::string edgeLetters(const char letters[kOrientationLabelCount], int group, bool both)
{
    const char* first = letters + group * 3;
    return std::string(first, first[0] == '\0' ? 0 : (both && first[1] != '\0' ? 2 : 1));
}

// Character codes of the four first letters that name each plane.
constexpr int kAxialLetters = 'R' + 'L' + 'A' + 'P';
// The sums are 303 for axial, 301 for sagittal and 314 for coronal; being distinct, they can stand
// for the planes in getPlaneIndex.
constexpr int kSagittalLetters = 'A' + 'P' + 'S' + 'I';
constexpr int kCoronalLetters = 'R' + 'L' + 'S' + 'I';

} // namespace

isRenderWindow* isRenderWindow::create()
{
    auto* window = new isRenderWindow();
    if (!window->init()) {
        delete window;
        return nullptr;
    }
    window->autorelease();
    return window;
}

isRenderWindow::~isRenderWindow()
{
    // A window freed without cleanup() must not stay an observer: the next
    // broadcast would call into freed memory.
    if (auto* centre = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        centre->removeAllObservers(this);
    }
    if (_touchListener != nullptr) {
        _eventDispatcher->removeEventListener(_touchListener);
        _touchListener->release();
    }
    if (_imageData != nullptr) {
        _imageData->release();
    }
    if (_interactor != nullptr) {
        _interactor->release();
    }
}

bool isRenderWindow::init()
{
    if (!isRenderWindowBase::init()) {
        return false;
    }
    _linkedWindow = nullptr;
    setInteractor(nullptr);
    _touchListener = cocos2d::EventListenerTouchAllAtOnce::create();
    // This extra reference keeps the pointer valid for the later removeEventListener; cleanup or
    // the destructor gives it back.
    _touchListener->retain();
    _touchListener->onTouchesBegan = [this](const std::vector<cocos2d::Touch*>& touches, cocos2d::Event* event) {
        onTouchesBegan(touches, event);
    };
    _touchListener->onTouchesMoved = [this](const std::vector<cocos2d::Touch*>& touches, cocos2d::Event* event) {
        onTouchesMoved(touches, event);
    };
    _touchListener->onTouchesEnded = [this](const std::vector<cocos2d::Touch*>& touches, cocos2d::Event* event) {
        onTouchesEnded(touches, event);
    };
    _touchListener->onTouchesCancelled = [this](const std::vector<cocos2d::Touch*>& touches,
                                                cocos2d::Event* event) { onTouchesCancelled(touches, event); };
    _eventDispatcher->addEventListenerWithFixedPriority(_touchListener, kTouchPriority);
    _panTotal = Vec2::ZERO;
    _zoomTotal = 1.0f;
    setLayoutType(Type::RELATIVE);
    _actorManager = isRenderWindowActors::make();
    if (_actorManager != nullptr) {
        _actorManager->releaseActors();
        _actorManager->setWindow(this);
    }
    _imageData = nullptr;
    registerCommandIds();
    auto* centre = NSUI::NSNotificationCenter::getInstance();
    const NSUI::NSNotificationCallback callback = [this](cocos2d::Ref* sender, unsigned int id,
                                                         NSUI::NSNotificationData* data) {
        onNotification(sender, id, data);
    };
    // The list is read once, so an id added to _commandIds later gets no observer from this loop.
    for (unsigned int id : _commandIds) {
        centre->addObserver(this, this, callback, id);
    }
    // Broadcasts naming the wanted viewer by its reference id.
    centre->addObserver(this, nullptr, callback, NSUI::CMD_MAXIMIZE_VIEWER);
    centre->addObserver(this, nullptr, callback, NSUI::CMD_FAVORITE_VIEWER);
    return true;
}

void isRenderWindow::releaseActorManager()
{
    isRenderWindowActors* manager = _actorManager;
    // Cleared before the release, which may free this window; nothing after the release may touch
    // a member.
    _actorManager = nullptr;
    if (manager != nullptr) {
        manager->getRef()->release();
    }
}

void isRenderWindow::cleanup()
{
    isRenderWindowBase::cleanup();
    NSUI::NSNotificationCenter::getInstance()->removeAllObservers(this);
    if (_touchListener != nullptr) {
        _eventDispatcher->removeEventListener(_touchListener);
        _touchListener->release();
        _touchListener = nullptr;
    }
    setInteractor(nullptr);
    if (_imageData != nullptr) {
        _imageData->release();
        _imageData = nullptr;
    }
    // Last: the manager may hold the last reference to this window.
    releaseActorManager();
}

void isRenderWindow::setInteractor(isInteractorBase* interactor)
{
    // The new one is retained first, so passing the interactor already held cannot free it in
    // between.
    if (interactor != nullptr) {
        interactor->retain();
    }
    if (_interactor != nullptr) {
        _interactor->release();
    }
    _interactor = interactor;
}

void isRenderWindow::onTouchesBegan(const std::vector<cocos2d::Touch*>& touches, cocos2d::Event* event)
{
    if (_interactor != nullptr) {
        _interactor->touchesBegan(touches, event);
    }
}

void isRenderWindow::onTouchesMoved(const std::vector<cocos2d::Touch*>& touches, cocos2d::Event* event)
{
    if (_interactor == nullptr || !_interactor->ownsSequence() || isInteractorBase::getTouchOwner() == nullptr) {
        return;
    }
    if (!_interactor->isSingleMode()) {
        _interactor->twoTouchMoved(touches);
        return;
    }
    if (_interactor->getTouches().empty()) {
        return;
    }
    // In single mode the first finger in the interactor's own list leads; moves of other fingers
    // are dropped, even when they come earlier in touches.
    const int firstId = _interactor->getTouches().front()->getId();
    for (cocos2d::Touch* touch : touches) {
        if (touch->getId() == firstId) {
            _interactor->singleTouchMoved(touch);
            return;
        }
    }
}

void isRenderWindow::onTouchesEnded(const std::vector<cocos2d::Touch*>& touches, cocos2d::Event* event)
{
    if (_interactor != nullptr) {
        _interactor->touchesEnded(touches);
    }
}

void isRenderWindow::onTouchesCancelled(const std::vector<cocos2d::Touch*>& touches, cocos2d::Event* event)
{
    if (_interactor != nullptr) {
        _interactor->touchesCancelled(touches);
    }
}

void isRenderWindow::setContentSize(const cocos2d::Size& size)
{
    isRenderWindowBase::setContentSize(size);
    postCameraChanged();
}

void isRenderWindow::setVisible(bool visible)
{
    isRenderWindowBase::setVisible(visible);
    if (_actorManager != nullptr) {
        _actorManager->setTextVisible(visible);
    }
}

void isRenderWindow::postCameraChanged()
{
    NSUI::NSNotificationCenter::getInstance()->postNotification(this, NSUI::CMD_CAMERA_CHANGED, nullptr, this,
                                                                NSUI::kFrameQueue);
}

void isRenderWindow::onNotification(cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data)
{
    onCommand(id, data, sender);
}

void isRenderWindow::forwardToLinked(unsigned int id, NSUI::NSNotificationData* data)
{
    // The sender is this window, so a partner linked back to it sees a pan or zoom total as coming
    // from its link and applies it instead of returning it.
    NSUI::NSNotificationCenter::getInstance()->postNotification(this, id, data, _linkedWindow, NSUI::kBatchQueue);
}

void isRenderWindow::onCommand(unsigned int id, NSUI::NSNotificationData* data, cocos2d::Ref* sender)
{
    const bool fromLinked = _linkedWindow != nullptr && sender == static_cast<cocos2d::Ref*>(_linkedWindow);
    switch (id) {
    case NSUI::CMD_VIEW_9017:
        // A command from elsewhere than the link goes to the linked window, which posts the camera
        // notification if it is linked back. Without a link, or when the command came from it, the
        // notification is posted here.
        if (_linkedWindow != nullptr && !fromLinked) {
            NSUI::NSNotificationCenter::getInstance()->postNotification(this, id, data, _linkedWindow, NSUI::kFrameQueue);
        } else {
            postCameraChanged();
        }
        return;
    case NSUI::CMD_PAN_BY:
        if (data != nullptr) {
            panBy(NSUI::UIJson::getFloat(data->getStringValue(), "x", 0.0f),
                  NSUI::UIJson::getFloat(data->getStringValue(), "y", 0.0f));
        }
        return;
    case NSUI::CMD_ZOOM_BY:
    case NSUI::CMD_ZOOM_PINCH:
        if (data != nullptr) {
            zoomBy(data->getFloatValue());
        }
        return;
    case NSUI::CMD_PAN_TO:
    case NSUI::CMD_ZOOM_TO:
        if (_linkedWindow == nullptr || data == nullptr) {
            return;
        }
        // The window that was dragged has already applied the steps one by one, so it just
        // forwards the total. After pan steps of (3, 0), (3, 0) and (4, 0), the partner gets one
        // panBy(10, 0).
        if (!fromLinked) {
            forwardToLinked(id, data);
        } else if (id == NSUI::CMD_PAN_TO) {
            panBy(NSUI::UIJson::getFloat(data->getStringValue(), "x", 0.0f),
                  NSUI::UIJson::getFloat(data->getStringValue(), "y", 0.0f));
        } else {
            zoomBy(data->getFloatValue());
        }
        return;
    case NSUI::CMD_WINDOW_TOUCHED:
        if (_linkedWindow != nullptr) {
            forwardToLinked(id, data);
        }
        return;
    default:
        return;
    }
}

void isRenderWindow::postMouseCommand(unsigned int id, NSUI::NSNotificationData* data)
{
    // Runs the command at once rather than through the notification centre. This method takes over
    // the caller's reference to data, so the caller must not use it afterwards.
    onCommand(id, data, this);
    data->release();
}

bool isRenderWindow::onMouseScroll(float x, float y, float scrollY)
{
    // A zero scroll sends nothing. Both commands carry null data, and the onCommand above leaves
    // them to its default case.
    if (scrollY < 0.0f) {
        onCommand(NSUI::CMD_SLICE_NEXT, nullptr, this);
    } else if (scrollY > 0.0f) {
        onCommand(NSUI::CMD_SLICE_PRIOR, nullptr, this);
    }
    return true;
}

bool isRenderWindow::onMouseDown(float x, float y)
{
    _zoomTotal = 1.0f;
    return true;
}

bool isRenderWindow::onMouseMove(float x, float y)
{
    const Vec2 delta = Vec2(x, y) - _lastMousePosition;
    if (_rightButtonDown) {
        // Mostly sideways moves, and those with equal parts, do not zoom but still count as
        // handled.
        if (std::fabs(delta.y) <= std::fabs(delta.x)) {
            return true;
        }
        const float factor = delta.y > 0.0f ? kZoomStepIn : kZoomStepOut;
        const float ratio = getZoomRatio();
        // The limit is tested before the step, so one step may pass it; from beyond it, steps back
        // towards the range are still accepted. A refused step stays out of _zoomTotal too.
        if ((ratio < kZoomRatioMin && factor < 1.0f) || (ratio > kZoomRatioMax && factor > 1.0f)) {
            return true;
        }
        // Factors multiply: two steps of 1.1 give a total of 1.21.
        _zoomTotal *= factor;
        auto* data = new NSUI::NSNotificationData();
        data->setFloatValue(factor);
        data->setIntValue(1);
        postMouseCommand(NSUI::CMD_ZOOM_BY, data);
        return true;
    }
    if (_middleButtonDown) {
        auto* data = new NSUI::NSNotificationData();
        // x is negated and y kept, so a mouse step of (5, 3) pans by (-5, 3). _panTotal sums the
        // same signed values.
        data->setStringValue(panJson(-delta.x, delta.y));
        postMouseCommand(NSUI::CMD_PAN_BY, data);
        _panTotal += Vec2(-delta.x, delta.y);
        return true;
    }
    return false;
}

bool isRenderWindow::onMouseUp(float x, float y)
{
    bool handled = true;
    if (_rightButtonDown) {
        // A drag that ends back at its starting zoom sends no total. The button flags must still
        // be set when this runs, and the right button wins over the middle one, as in onMouseMove.
        if (std::fabs(_zoomTotal - 1.0f) > kTotalTolerance) {
            auto* data = new NSUI::NSNotificationData();
            data->setFloatValue(_zoomTotal);
            postMouseCommand(NSUI::CMD_ZOOM_TO, data);
        }
    } else if (_middleButtonDown) {
        if (std::fabs(_panTotal.x) > kTotalTolerance || std::fabs(_panTotal.y) > kTotalTolerance) {
            auto* data = new NSUI::NSNotificationData();
            data->setStringValue(panJson(_panTotal.x, _panTotal.y));
            postMouseCommand(NSUI::CMD_PAN_TO, data);
        }
    } else {
        handled = false;
    }
    _panTotal = Vec2::ZERO;
    _zoomTotal = 1.0f;
    return handled;
}

void isRenderWindow::setImageData(isImageData* data)
{
    // Setting the same object again does nothing, so changes inside it do not refresh the actors
    // or labels from here.
    if (data == _imageData) {
        return;
    }
    if (_imageData != nullptr) {
        _imageData->release();
    }
    _imageData = data;
    if (_imageData != nullptr) {
        _imageData->retain();
    }
    if (_actorManager != nullptr) {
        // Actors of the former image go before the ROI layer is named after the new image's key.
        _actorManager->releaseActors();
    }
    if (_imageData != nullptr) {
        if (isRenderWindowROILayer* layer = getROIActor()) {
            layer->setDataName(_imageData->getDataKey());
        }
    }
    updateOverlayItems(0);
    postOrientationLabels();
}

isRenderWindowROILayer* isRenderWindow::getROIActor()
{
    if (_actorManager == nullptr || _actorManager->getWindow() == nullptr) {
        return nullptr;
    }
    return _actorManager->getROIActor();
}

void isRenderWindow::postOrientationLabels()
{
    if (_imageData == nullptr) {
        return;
    }
    // The letters follow the camera's axes, so after the camera turns they are stale until this
    // runs again.
    const isCameraState& state = _sceneCamera->getState();
    const Vec3 right = state.right;
    const Vec3 down = -state.up;
    _imageData->updateGeometry();
    char letters[kOrientationLabelCount];
    getOrientationLabels(_imageData->getPatientPosture(), _imageData->getPatientDirection(), right, down, letters);
    // Groups: right, down, left, up. The top edge names the direction that
    // points up the screen.
    std::string json;
    // For an edge lettered "AL" the text is "AL" when both is true and "A" otherwise.
    const bool both = namesObliqueEdges();
    NSUI::UIJson::setString(json, "t", edgeLetters(letters, 3, both));
    NSUI::UIJson::setString(json, "r", edgeLetters(letters, 0, both));
    NSUI::UIJson::setString(json, "b", edgeLetters(letters, 1, both));
    NSUI::UIJson::setString(json, "l", edgeLetters(letters, 2, both));
    NSUI::NSNotificationCenter::getInstance()->postStringNotification(this, NSUI::CMD_OVERLAY_EDGES, json, this,
                                                                      NSUI::kBatchQueue);
}

int isRenderWindow::getPlaneIndex(int kind)
{
    // Zero stands for no image, a kind outside 0..2 and no match, as well as for a real match of
    // pair 0.
    if (_imageData == nullptr) {
        return 0;
    }
    _imageData->updateGeometry();
    const float* m = _imageData->getImageToWorld().m;
    const Vec3 axes[3] = {Vec3(m[0], m[1], m[2]), Vec3(m[4], m[5], m[6]), Vec3(m[8], m[9], m[10])};
    const int pairs[3][2] = {{0, 1}, {1, 2}, {0, 2}};
    const int wanted[3] = {kAxialLetters, kSagittalLetters, kCoronalLetters};
    if (kind < 0 || kind > 2) {
        return 0;
    }
    for (int pair = 0; pair < 3; ++pair) {
        char letters[kOrientationLabelCount];
        getOrientationLabels(_imageData->getPatientPosture(), _imageData->getPatientDirection(),
                             axes[pairs[pair][0]], axes[pairs[pair][1]], letters);
        // Adding the first letters of the four groups drops their order, so an axis pointing the
        // opposite way still matches.
        const int sum = letters[0] + letters[3] + letters[6] + letters[9];
        if (sum == wanted[kind]) {
            return pair;
        }
    }
    return 0;
}

} // namespace isImageSDK
