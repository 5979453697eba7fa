// The volume pane's viewer commands, its rotation playback and maximising
// (the table is in isViewerVR.h).
#include "isViewerVR.h"

#include "isActorManager.h"
#include "isActorOverlay.h"
#include "isActorVR.h"
#include "isCamera.h"
#include "isImageData.h"
#include "isInteractorImage.h"
#include "isInteractorTrackVR.h"

#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NotificationIds.h"
#include "UIJson.h"

#include "base/Scheduler.h"

#include <cstdio>

namespace isImageSDK {

using cocos2d::Vec3;

namespace {

// Queue argument of the posts below: play state and forwarded window touches go to the linked
// window with kBatch, viewer activation and maximise state go out without a receiver with kFrame.
constexpr bool kBatch = NSUI::kBatchQueue;
constexpr bool kFrame = NSUI::kFrameQueue;

} // namespace

// Commands may arrive without data, so each case that reads it checks for null first and is
// otherwise ignored. An id that is not listed goes on to the base class, while the favourite
// command stops here without effect.
void isViewerVR::onCommand(unsigned int id, NSUI::NSNotificationData* data, cocos2d::Ref* sender)
{
    switch (id) {
    case NSUI::CMD_ROTATE_PLANE:
        // Playback turns the camera through the same rotateAroundTarget, so a turn by hand is
        // refused while it runs; otherwise both would add up.
        if (!isPlaying() && data != nullptr) {
            rotateAroundTarget(data->getFloatValue());
        }
        return;
    case NSUI::CMD_WL_DEFAULT:
        if (_vrActor != nullptr && _imageData != nullptr) {
            // The geometry is brought up to date before the slices are counted, as togglePlayback
            // does too. With no slice the current window stays as it is.
            _imageData->updateGeometry();
            if (_imageData->peekSliceCount() > 0) {
                float width = 0.0f;
                float centre = 0.0f;
                _imageData->getDefaultWindow(width, centre);
                setWindowLevel(width, centre);
            }
        }
        return;
    case NSUI::CMD_WL_PRESET:
        if (data != nullptr) {
            setWindowLevel(NSUI::UIJson::getFloat(data->getStringValue(), "ww", 0.0f),
                           NSUI::UIJson::getFloat(data->getStringValue(), "wl", 0.0f));
        }
        return;
    case NSUI::CMD_SET_CLUT:
        if (data != nullptr) {
            setColorTableByName(data->getStringValue());
            markRedraw();
        }
        return;
    case NSUI::CMD_TOOL_WL:
        setTrackBall(isInteractorImage::kWindowLevel);
        return;
    case NSUI::CMD_TOOL_ZOOM:
        setTrackBall(isInteractorImage::kZoom);
        return;
    case NSUI::CMD_TOOL_MOVE:
        setTrackBall(isInteractorImage::kPan);
        return;
    case NSUI::CMD_TOOL_ROTATE:
        setTrackBall(isInteractorImage::kTrackBall);
        return;
    case NSUI::CMD_PLAY:
        togglePlayback();
        return;
    case NSUI::CMD_PLAY_PRIOR:
        playStep(false);
        return;
    case NSUI::CMD_PLAY_NEXT:
        playStep(true);
        return;
    case NSUI::CMD_ORIENTATION:
        if (data != nullptr) {
            setOrientation(data->getIntValue());
        }
        return;
    case NSUI::CMD_PAN_BY:
        if (data != nullptr) {
            panBy(NSUI::UIJson::getFloat(data->getStringValue(), "x", 0.0f),
                  NSUI::UIJson::getFloat(data->getStringValue(), "y", 0.0f));
        }
        return;
    case NSUI::CMD_ZOOM_BY:
        if (data != nullptr) {
            zoomBy(data->getFloatValue());
        }
        return;
    case NSUI::CMD_WL_BY_DRAG:
        if (_vrActor != nullptr && data != nullptr) {
            _vrActor->adjustWindow(NSUI::UIJson::getFloat(data->getStringValue(), "ww", 0.0f),
                                   NSUI::UIJson::getFloat(data->getStringValue(), "wl", 0.0f));
            // The drag goes straight to the actor and not through setWindowLevel, so this case
            // asks for the redraw itself.
            markRedraw();
        }
        return;
    case NSUI::CMD_WINDOW_TOUCHED:
        // Handled here, never by the render window's forwarding: the linked
        // window's own 9096 coming back must not bounce.
        if (_linkedWindow != nullptr && sender != static_cast<cocos2d::Ref*>(_linkedWindow)) {
            setHighlighted(true);
            auto* centre = NSUI::NSNotificationCenter::getInstance();
            // The forwarded post names this viewer as its sender. A linked viewer running this
            // same code then finds its own linked window in sender, takes the else branch and only
            // drops its highlight, which ends the exchange.
            centre->postNotification(this, id, data, _linkedWindow, kBatch);
            // The object starts with one reference held here, given up by the release below once
            // the post has been made.
            auto* activated = new NSUI::NSNotificationData();
            activated->setObject(this);
            centre->postNotification(this, NSUI::CMD_VIEWER_ACTIVATED, activated, nullptr, kFrame);
            activated->release();
        } else {
            setHighlighted(false);
        }
        return;
    case NSUI::CMD_MAXIMIZE_VIEWER:
        if (data != nullptr) {
            maximise(data);
        }
        return;
    case NSUI::CMD_FAVORITE_VIEWER:
        return;
    default:
        isRenderWindow::onCommand(id, data, sender);
        return;
    }
}

void isViewerVR::setTrackBall(int mode)
{
    // A missing interactor or one of another type fails the cast, and the tool change is then
    // ignored.
    if (auto* interactor = dynamic_cast<isInteractorTrackVR*>(_interactor)) {
        interactor->setInteractionMode(mode);
    }
}

std::string isViewerVR::getPlaybackKey() const
{
    // The reference id keeps the timer keys of two viewers apart: id 7 gives "vrmip:7". The
    // longest 32-bit id needs 6 + 11 characters and the terminator, 18 of the 48 bytes.
    char key[48];
    std::snprintf(key, sizeof(key), "vrmip:%i", int(getRefID()));
    return key;
}

void isViewerVR::togglePlayback()
{
    if (!isPlaying()) {
        if (_imageData != nullptr) {
            _imageData->updateGeometry();
        }
        // A turn needs at least two slices; with fewer the clock is not started and playback stays
        // off.
        if (_imageData != nullptr && _imageData->peekSliceCount() >= 2) {
            _frameIndex = 0;
            _clock.start(getScheduler(), this, getPlaybackKey(), [this](float dt) { tick(dt); });
        }
    } else {
        _clock.stop();
    }
    // The state is read after the attempt, so a start refused for lack of slices is reported as 0
    // and the linked window does not show playback that is not running.
    NSUI::NSNotificationCenter::getInstance()->postIntNotification(this, NSUI::CMD_PLAY_STATE, isPlaying() ? 1 : 0,
                                                                   _linkedWindow, kBatch);
}

void isViewerVR::tick(float dt)
{
    if (!isPlaying() || _imageData == nullptr || _frameCount < 2) {
        return;
    }
    // The scheduler may call more often than a step is due; the clock decides, and dt is not used.
    if (_clock.tick()) {
        // The index wraps, so with 36 frames 35 is followed by 0. The camera is turned by the same
        // relative angle at the wrap as at any other step and is not set back.
        _frameIndex = _frameIndex + 1 >= _frameCount ? 0 : _frameIndex + 1;
        rotateAroundTarget(-kFrameAngle);
    }
}

void isViewerVR::playStep(bool forward)
{
    // While playing, the two step buttons change the speed. Stopped, they move one frame, with
    // opposite angles, so that a step forward and one back cancel out; with 36 frames, back from 0
    // is 35.
    if (isPlaying()) {
        if (forward) {
            _clock.faster();
        } else {
            _clock.slower();
        }
        return;
    }
    if (forward) {
        _frameIndex = _frameIndex + 1 >= _frameCount ? 0 : _frameIndex + 1;
        rotateAroundTarget(-kFrameAngle);
    } else {
        _frameIndex = _frameIndex - 1 < 0 ? _frameCount - 1 : _frameIndex - 1;
        rotateAroundTarget(kFrameAngle);
    }
}

void isViewerVR::relayoutOverlay()
{
    if (isActorManager* manager = getManager()) {
        if (isActorOverlay* overlay = manager->getOverlayActor()) {
            overlay->relayout();
        }
    }
}

void isViewerVR::restoreCamera(const isCameraState& state)
{
    // Position, target and up vector only. The zoom in the state is left to the caller, which sets
    // it afterwards.
    setCameraPosition(state.eye);
    setCameraLookAt(state.target, state.up);
}

void isViewerVR::maximise(NSUI::NSNotificationData* data)
{
    // The number in the data names the pane to toggle, and its string carries the area. With panes
    // 5 and 7, a command for 5 enlarges 5 and parks 7; the same command again brings both back.
    if (data->getUintValue() != getRefID()) {
        // Another pane takes the area: park out of sight, or come back.
        if (_parking.isAway()) {
            _parking.restore(*this);
            relayoutOverlay();
        } else {
            _parking.park(*this);
        }
        // A parked pane renders nothing; one restored still shows its image.
        getSceneCamera()->setChangedForRenderer(false);
        return;
    }
    // The camera as it is, put back once the size has changed.
    isCameraState state;
    if (_parking.isAway()) {
        state = getSceneCamera()->getState();
        _parking.restore(*this);
        restoreCamera(state);
    } else {
        state = getSceneCamera()->getState();
        // The viewer holds the pane: its origin is the parent's.
        _parking.maximiseTo(*this, cocos2d::Vec2::ZERO, isPaneParking::areaOf(data->getStringValue()));
        if (isActorManager* manager = getManager()) {
            manager->setCrossLineFrameVisible(false);
        }
        restoreCamera(state);
    }
    setZoom(state.zoom);
    relayoutOverlay();
    // Only the named pane gets this far, since the others returned above, so one command gives one
    // report from this code: 1 after enlarging, 0 after coming back.
    NSUI::NSNotificationCenter::getInstance()->postIntNotification(this, NSUI::CMD_MAXIMIZE_STATE, isMaximised() ? 1 : 0,
                                                                   nullptr, kFrame);
}

} // namespace isImageSDK
