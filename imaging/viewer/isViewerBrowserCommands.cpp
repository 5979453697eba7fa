// The browser's viewer commands and its slice playback (the table is in
// isViewerBrowser.h).
#include "isViewerBrowser.h"

#include "isImageData.h"
#include "isViewerImage.h"

#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NotificationIds.h"
#include "UIControlBase.h"

#include "base/Scheduler.h"

#include <algorithm>
#include <cstdlib>

namespace isImageSDK {

using cocos2d::Vec3;

namespace {

constexpr bool kBatch = NSUI::kBatchQueue;
constexpr bool kFrame = NSUI::kFrameQueue;

// Reads one number out of a JSON text. A missing key falls back to "0", and strtod also gives 0
// for text that does not start with a number, so a bad coordinate becomes 0 instead of an error.
double numberOf(const std::string& json, const char* key)
{
    return std::strtod(NSUI::UIJson::getStringWithDefault(json, key, "0").c_str(), nullptr);
}

} // namespace

void isViewerBrowser::onNotification(cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data)
{
    onCommand(id, data, sender);
}

// With an owner set, every other sender counts as a pane, a null sender included. Without an owner
// the answer is false for everybody, so commands are applied to the panes directly. Since relay is
// reached either through this test or behind an explicit owner check, it has an owner to post to.
bool isViewerBrowser::isFromPane(cocos2d::Ref* sender) const
{
    return _owner != nullptr && sender != static_cast<cocos2d::Ref*>(_owner);
}

void isViewerBrowser::apply(unsigned int id, NSUI::NSNotificationData* data)
{
    // A copy: a pane's command may change the grid (never today, but the
    // list must not move under the loop).
    const std::vector<isViewerImage*> panes = _panes;
    for (isViewerImage* pane : panes) {
        pane->onCommand(id, data, self());
    }
}

void isViewerBrowser::relay(unsigned int id, NSUI::NSNotificationData* data, bool batch)
{
    NSUI::NSNotificationCenter::getInstance()->postNotification(self(), id, data, _owner, batch);
}

void isViewerBrowser::onCommand(unsigned int id, NSUI::NSNotificationData* data, cocos2d::Ref* sender)
{
    const bool fromPane = isFromPane(sender);
    switch (id) {
    case NSUI::CMD_SLICE_NEXT:
    case NSUI::CMD_SLICE_PRIOR:
        if (fromPane) {
            relay(id, data, kBatch);
        } else {
            // The panes page first and the index is read back from the first pane afterwards. Read
            // before, it would still be the old page's index, and the slider would show that one.
            apply(id, data);
            // The grid paged: playback and stepping go on from here.
            _firstSliceIndex = firstPaneSliceIndex();
            updateSlider();
        }
        return;
    case NSUI::CMD_VIEW_AXIAL:
    case NSUI::CMD_VIEW_SAGITTAL:
    case NSUI::CMD_VIEW_CORONAL:
    case NSUI::CMD_VIEW_9017:
    case NSUI::CMD_WL_DEFAULT:
    case NSUI::CMD_WL_PRESET:
    case NSUI::CMD_TOOL_SELECT:
    case NSUI::CMD_TOOL_WL:
    case NSUI::CMD_TOOL_ZOOM:
    case NSUI::CMD_TOOL_MOVE:
    case NSUI::CMD_ROI_LINE:
    case NSUI::CMD_ROI_POINT:
    case NSUI::CMD_ROI_ANGLE:
    case NSUI::CMD_ROI_CIRCLE:
    case NSUI::CMD_ROI_POLYGON:
        if (fromPane) {
            relay(id, data, kFrame);
        } else {
            apply(id, data);
        }
        return;
    case NSUI::CMD_TOOL_LOCATE:
        if (fromPane) {
            relay(id, data, kFrame);
            return;
        }
        // The panes take the command before the cursors are set, because setToolCursorVisible
        // looks at the pane's interaction mode and keeps the lines hidden while a measuring mode
        // is on.
        apply(id, data);
        for (isViewerImage* pane : _panes) {
            pane->setToolCursorVisible(pane == _focusedPane);
        }
        return;
    case NSUI::CMD_PAN_TO:
        if (fromPane) {
            for (isViewerImage* pane : _panes) {
                if (static_cast<cocos2d::Ref*>(pane) != sender && pane->getViewerType() != VIEWER_TYPE_ORIGINAL) {
                    pane->onCommand(id, data, self());
                }
            }
        } else {
            apply(id, data);
        }
        return;
    case NSUI::CMD_ZOOM_TO:
        if (!fromPane) {
            apply(id, data);
            return;
        }
        // The sender is left out because the movement started there. The other panes get the data
        // as it came, so this loop has to run before the text is changed below.
        for (isViewerImage* pane : _panes) {
            if (static_cast<cocos2d::Ref*>(pane) != sender && pane->getViewerType() != VIEWER_TYPE_ORIGINAL) {
                pane->onCommand(id, data, self());
            }
        }
        if (data != nullptr) {
            // The owner's other viewers follow the zoom, not this pane's focus.
            std::string json = data->getStringValue();
            NSUI::UIJson::setString(json, "validFocal", "0");
            // This changes the notification's own data, not a copy. Whoever reads it from here on
            // finds "validFocal" at "0".
            data->setStringValue(json);
        }
        relay(id, data, kFrame);
        return;
    case NSUI::CMD_WL_SYNC:
        if (!fromPane) {
            apply(id, data);
            return;
        }
        if (data == nullptr) {
            // The end of a pane's drag, behind its steps: that pane sends the
            // window they made.
            auto* pane = dynamic_cast<isViewerImage*>(sender);
            // The cast alone would accept a pane of some other grid. Only a member of this one is
            // answered, and a null sender fails at the cast.
            if (pane != nullptr && std::find(_panes.begin(), _panes.end(), pane) != _panes.end()) {
                pane->onCommand(id, nullptr, self());
            }
            return;
        }
        for (isViewerImage* pane : _panes) {
            if (static_cast<cocos2d::Ref*>(pane) != sender) {
                pane->onCommand(id, data, self());
            }
        }
        relay(id, data, kFrame);
        return;
    case NSUI::CMD_CURSOR_POSITION:
        if (fromPane) {
            // The pane skipped is the focused one, whoever the sender is. The same data goes out
            // under the other id, so the receiving panes set a point instead of reporting one
            // again.
            for (isViewerImage* pane : _panes) {
                if (pane != _focusedPane) {
                    pane->onCommand(NSUI::CMD_CURSOR_POINT_SET, data, self());
                }
            }
            relay(id, data, kBatch);
        } else if (data != nullptr) {
            const std::string& json = data->getStringValue();
            // The point is three separate keys. Data with only "x" of 12 and "y" of 8 gives (12,
            // 8, 0).
            setFocalPoint(Vec3(float(numberOf(json, "x")), float(numberOf(json, "y")), float(numberOf(json, "z"))));
        }
        return;
    case NSUI::CMD_WINDOW_TOUCHED:
        // The focus moves before the touch is relayed, so getFocusedPane already names the touched
        // pane when the owner is told.
        focusChange(sender);
        if (fromPane) {
            relay(id, data, kFrame);
        }
        return;
    case NSUI::CMD_WL_EDIT:
        if (_owner != nullptr) {
            relay(id, data, kFrame);
        }
        return;
    case NSUI::CMD_TILE_1X1:
        tileCommand(1, 1);
        return;
    case NSUI::CMD_TILE_1X2:
        tileCommand(1, 2);
        return;
    case NSUI::CMD_TILE_2X1:
        tileCommand(2, 1);
        return;
    case NSUI::CMD_TILE_2X2:
        tileCommand(2, 2);
        return;
    case NSUI::CMD_OPACITY_LINEAR:
    case NSUI::CMD_OPACITY_LOG:
    case NSUI::CMD_OPACITY_LOG_INV:
    case NSUI::CMD_SET_CLUT:
    case NSUI::CMD_ROI_REMOVE:
    case NSUI::CMD_ROI_CHANGED:
        apply(id, data);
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
    case NSUI::CMD_PAN_BY:
    case NSUI::CMD_ZOOM_BY:
    case NSUI::CMD_ZOOM_PINCH:
    case NSUI::CMD_WL_BY_DRAG: {
        // Only the pane where the gesture happened.
        auto* pane = dynamic_cast<isViewerImage*>(sender);
        // The sender has to be found in the grid before it is called, so a gesture from anything
        // else is dropped.
        if (pane != nullptr && std::find(_panes.begin(), _panes.end(), pane) != _panes.end()) {
            pane->onCommand(id, data, self());
        }
        return;
    }
    case NSUI::CMD_SET_RESLICE_MODE:
    case NSUI::CMD_SLAB_THICKNESS_ADD:
    case NSUI::CMD_ROTATE_PLANE:
        // The plane's reslice: the focused pane's alone.
        if (!fromPane && _focusedPane != nullptr) {
            _focusedPane->onCommand(id, data, self());
        }
        return;
    default:
        return;
    }
}

// Three kinds of sender matter. A pane of the grid takes the focus; the owner, or a null sender
// when there is no owner, takes the frame away and stops playback; anything else leaves the focus
// where it was. The focused pane is remembered even when its frame goes, so later commands for it
// still find it.
void isViewerBrowser::focusChange(cocos2d::Ref* sender)
{
    if (isFromPane(sender)) {
        auto* touched = dynamic_cast<isViewerImage*>(sender);
        const bool ours = touched != nullptr && std::find(_panes.begin(), _panes.end(), touched) != _panes.end();
        if (ours && touched != _focusedPane) {
            // The old pane is cleared while the pointer still names it. The flag goes down as well
            // as the lines, since setToolCursorVisible would otherwise bring the frame back the
            // next time lines are shown there.
            if (_focusedPane != nullptr) {
                _focusedPane->setToolCursorVisible(false);
                _focusedPane->setCrossLineFrameFlag(false);
                _focusedPane->setCrossLineFrame();
            }
            _focusedPane = touched;
        }
        if (_focusedPane != nullptr) {
            // This runs even when the focus did not change, which brings back the lines and frame
            // of a pane that lost them. The flag only takes effect through setCrossLineFrame, so
            // it is set before that call.
            _focusedPane->setToolCursorVisible(true);
            _focusedPane->setCrossLineFrameFlag(true);
            _focusedPane->setCrossLineFrame();
        }
        return;
    }
    const bool fromOwner = _owner != nullptr && sender == static_cast<cocos2d::Ref*>(_owner);
    if (fromOwner || (_owner == nullptr && sender == nullptr)) {
        // Another viewer became current: this one lets its frame and its
        // playback go.
        if (_focusedPane != nullptr) {
            _focusedPane->setCrossLineFrameFlag(false);
            _focusedPane->setCrossLineFrame();
        }
        stopPlayback();
    }
}

void isViewerBrowser::tileCommand(int rows, int columns)
{
    if (hasMaximisedPane()) {
        NSUI::showMessageBox(kRefuseTiles, kMessageSeconds);
        return;
    }
    setTiles(rows, columns);
}

// The state is read at the moment of the call, so call this after the clock has been started or
// stopped.
void isViewerBrowser::postPlayState()
{
    if (_owner == nullptr) {
        return;
    }
    NSUI::NSNotificationCenter::getInstance()->postIntNotification(self(), NSUI::CMD_PLAY_STATE, isPlaying() ? 1 : 0,
                                                                   _owner, kBatch);
}

void isViewerBrowser::togglePlayback()
{
    if (!isPlaying()) {
        isImageData* data = getImageData();
        if (data != nullptr) {
            // The geometry is brought up to date first, because the slice count tested next is
            // read without updating it.
            data->updateGeometry();
        }
        if (data != nullptr && data->peekSliceCount() > 1) {
            // Playback starts from the slice on screen, not from the index kept since the last
            // command.
            _firstSliceIndex = firstPaneSliceIndex();
            _clock.start(getScheduler(), this, getPlaybackKey(), [this](float dt) { tick(dt); });
        }
    } else {
        _clock.stop();
    }
    // Posted even when playback could not start. With a single slice the owner is sent 0 and can
    // put its button back.
    postPlayState();
}

// Runs for each scheduler tick, while the clock decides which ticks move the grid. The checks come
// before the clock is asked, so a tick without data or with fewer than two slices does not count
// towards the next step.
void isViewerBrowser::tick(float dt)
{
    if (!isPlaying() || getImageData() == nullptr) {
        return;
    }
    const int count = firstPaneSliceCount();
    if (count < 2) {
        return;
    }
    if (_clock.tick()) {
        // Wraps on the first pane alone. With 20 slices, 18 goes to 19 and 19 goes back to 0. In a
        // larger grid the panes behind the first can therefore run past the end for a while, and a
        // pane in plane mode hides itself then.
        _firstSliceIndex = _firstSliceIndex + 1 >= count ? 0 : _firstSliceIndex + 1;
        pointPanes(false);
        updateSlider();
    }
}

void isViewerBrowser::playStep(bool forward)
{
    // While playing, only the speed changes and the index is left to tick.
    if (isPlaying()) {
        if (forward) {
            _clock.faster();
        } else {
            _clock.slower();
        }
        return;
    }
    // A step goes on from the slice shown: the kept index goes stale
    // whenever the pane is paged another way (a wheel on a turned plane, a
    // view button, another viewer made current, which stops and resets it).
    _firstSliceIndex = firstPaneSliceIndex();
    const int count = firstPaneSliceCount();
    if (forward) {
        _firstSliceIndex = _firstSliceIndex + 1 >= count ? 0 : _firstSliceIndex + 1;
    } else {
        // Stepping back from 0 lands on the last slice, 19 of 20. The lower bound of 0 covers a
        // count of zero or less, where count - 1 would be negative.
        _firstSliceIndex = _firstSliceIndex - 1 < 0 ? std::max(0, count - 1) : _firstSliceIndex - 1;
    }
    pointPanes(false);
    updateSlider();
}

} // namespace isImageSDK
