/*
 * Shows an image volume in 3D with two renderers: a coarse real-time one that follows the camera
 * and a finer one that redraws the view once it rests. A window visit takes in newly loaded slices
 * and queues a real-time frame; when that frame is done and nothing newer waits, onRealtimeDone
 * queues the best frame, and both reach the sprite through show(). The renderers share job memory,
 * a space-leaping grid and a render lock, so a new real-time frame first cancels the best one.
 * Volumes are exchanged only after quiesce() has emptied both threads.
 */
#include "isActorVR.h"

#include "isCamera.h"
#include "isImageData.h"
#include "isRenderWindow.h"
#include "isSliceInfo.h"
#include "isVRRenderRequest.h"
#include "isVRSprite.h"
#include "isVRThreadBest.h"
#include "isVRThreadRT.h"

#include "NSNotificationCenter.h"
#include "NotificationIds.h"

#include "2d/Label.h"
#include "base/Console.h"
#include "base/Director.h"
#include "base/Scheduler.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace isImageSDK {

isActorVR* isActorVR::create()
{
    return createOwned(new isActorVR());
}

isActorVR::~isActorVR()
{
    // Has to run here, while the threads and renderers are still members of a whole object; the
    // base destructor then repeats only its own part and finds nothing left.
    isActorVR::cleanup();
}

bool isActorVR::init()
{
    if (!isActorObject::init()) {
        return false;
    }
    _sprite = isVRSprite::create(kPlaceholder);
    if (_sprite == nullptr) {
        return false;
    }
    _sprite->retain();
    _sprite->setAnchorPoint(cocos2d::Vec2::ZERO);
    _sprite->setPosition(cocos2d::Vec2::ZERO);
    // The sprite holds just a placeholder until show() gives it the first frame.
    _sprite->setVisible(false);
    addNode(_sprite);
    _note = cocos2d::Label::createWithSystemFont("", "", kNoteFontSize);
    if (_note != nullptr) {
        // This reference is the actor's own, apart from the one addNode takes, and cleanup()
        // releases it separately.
        _note->retain();
        _note->setTextColor(cocos2d::Color4B(255, 220, 90, 255));
        _note->setVisible(false);
        addNode(_note);
    }
    _data = nullptr;

    // Speed goes before quality here, with a resolution factor and nearest-voxel sampling, while
    // the best renderer takes trilinear samples at factor 1.
    _realtime.setResolutionFactor(kRealtimeResolution);
    _realtime.setInterpolation(vrInterpolation::Nearest);
    _best.setInterpolation(vrInterpolation::Trilinear);
    _best.setTargetFrameMs(kBestFrameMs);
    _best.setResolutionFactor(1.0f);
    // The two never render at once (one render lock): the best frame builds
    // its jobs in the real-time renderer's array, whose pages are in,
    // instead of faulting in a full-size array of its own each time and
    // holding two at the peak.
    _best.borrowJobMemory(&_realtime);
    _realtime.setRenderMode(0);
    _best.setRenderMode(0);

    _realtimeStandIn = isCamera::create();
    _realtimeStandIn->retain();
    _bestStandIn = isCamera::create();
    _bestStandIn->retain();
    // One grid for both: the best renderer is never handed a volume before
    // the real-time one.
    _best.borrowSpaceLeaping(&_realtime);
    _bestThread = isVRThreadBest::create();
    _realtimeThread = isVRThreadRT::create();
    _bestThread->setCompletionCallback([this](NSUI::NSThreadRequest* request) { onBestDone(request); });
    _realtimeThread->setCompletionCallback([this](NSUI::NSThreadRequest* request) { onRealtimeDone(request); });
    return true;
}

void isActorVR::attachToWindow(isRenderWindow* window)
{
    isActorObject::attachToWindow(window);
    // Clearing first keeps a repeated attach from registering the observer twice. The observer is
    // tied to getWindow(), not to the argument, because the base keeps its first window.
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

// Empties both render threads and blocks the caller until they are idle. The cancel flags make
// running frames end early, cancelAllRequests drops the queued ones, and the loop then waits in
// steps of 1 ms. Both flags are raised before any waiting, so the two threads wind down together.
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

cocos2d::Sprite* isActorVR::getSprite() const
{
    return _sprite;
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
        // The image goes only after both renderers have dropped their volume, because
        // _volumeInfo.voxels may point straight into its buffer.
        _data->release();
        _data = nullptr;
    }
    _volumeInfo = vrVolumeInfo();
    _reduced.release();
    _sliceSeen.clear();
    _slicesAwaited = 0;
    // The timer belongs to the old volume; bind() starts a new one if slices are still missing.
    watchForSlices(false);
    _renderWhenIdle = false;
    setNote("", true);
    // When bind() refuses, _data stays null and the note it set remains, telling the user why
    // there is no picture.
    if (data == nullptr || !bind(data)) {
        return;
    }
    const isSliceInfo* first = data->getSlice(0);
    // The first slice sets the starting window for both renderers, so the best frame matches the
    // real-time one.
    if (first != nullptr) {
        _realtime.setWindow(first->windowWidth, first->windowCenter);
        _best.setWindow(first->windowWidth, first->windowCenter);
        if (_volumeInfo.pixelType == IS_PIXEL_FLOAT32 && first->modality == IS_MODALITY_PT) {
            _realtime.setRenderMode(3);
            _best.setRenderMode(3);
        }
    }
}

// Prepares the volume description and gives it to both renderers. The image is retained and stored
// in _data only after both have accepted it, so every false return leaves the actor without data
// and with a note giving the reason.
bool isActorVR::bind(isImageData* data)
{
    int dims[3];
    data->getDimensions(dims);
    if (!data->isVolume()) {
        setNote("No 3D view: the series is not a volume of evenly spaced slices", false);
        return false;
    }
    if (data->getPixelType() == IS_PIXEL_RGB24) {
        setNote("No 3D view: colour (RGB) images have no values to render", false);
        return false;
    }
    char text[160];
    const unsigned char* voxels = data->getScalarPointer();
    data->getSpacing(_volumeInfo.spacingMm);
    if (voxels == nullptr) {
        // Stored a buffer per slice: only a reduced copy fits one buffer.
        if (!_reduced.allocate(dims, _volumeInfo.spacingMm, data->getPixelType(), data->getBufferLimitBytes())) {
            std::snprintf(text, sizeof(text), "No 3D view: no memory for the %d x %d x %d volume, even reduced",
                          dims[0], dims[1], dims[2]);
            cocos2d::log("isActorVR::setImageData: %s", text);
            setNote(text, false);
            return false;
        }
        // The copy's own size and spacing replace those of the image, so the renderers treat it as
        // an ordinary, smaller volume.
        const int32_t* reduced = _reduced.getDimensions();
        std::copy(reduced, reduced + 3, _volumeInfo.dimensions);
        std::copy(_reduced.getSpacingMm(), _reduced.getSpacingMm() + 3, _volumeInfo.spacingMm);
        _volumeInfo.voxels = _reduced.getVoxels();
        std::snprintf(text, sizeof(text), "3D at reduced resolution: %d x %d x %d of %d x %d x %d", reduced[0],
                      reduced[1], reduced[2], dims[0], dims[1], dims[2]);
        setNote(text, true);
    } else {
        _volumeInfo.voxels = voxels;
        std::copy(dims, dims + 3, _volumeInfo.dimensions);
    }
    _volumeInfo.pixelType = data->getPixelType();
    _volumeInfo.modelMatrix = data->getImageToWorld();
    // A reduced copy is filled slice by slice like a volume still loading.
    const bool loading = isReduced() || !data->isEverySliceLoaded();
    const vrVolumeFill fill = loading ? vrVolumeFill::Loading : vrVolumeFill::Complete;
    // The real-time renderer comes first because the best one borrows its grid. If either refuses,
    // both are reset, since the first may already hold the volume.
    if (!_realtime.setVolume(&_volumeInfo, fill) || !_best.setVolume(&_volumeInfo, fill)) {
        _realtime.setVolume(nullptr);
        _best.setVolume(nullptr);
        _volumeInfo = vrVolumeInfo();
        _reduced.release();
        setNote("No 3D view: the volume's pixels cannot be rendered", false);
        return false;
    }
    data->retain();
    _data = data;
    if (loading) {
        // The marks count the image's slices, even when the renderers see a reduced copy with
        // fewer.
        _sliceSeen.assign(static_cast<size_t>(dims[2]), 0);
        _slicesAwaited = dims[2];
        // Slices already in memory are taken at once, so the timer runs only if some are still
        // missing.
        takeArrivedSlices();
        watchForSlices(_slicesAwaited > 0);
    }
    return true;
}

// Takes over each slice whose pixels have become complete since the last call and returns whether
// there was one. A slice is marked in _sliceSeen and counted down once, so _slicesAwaited reaches
// 0 exactly when all have been taken, and the timer then stops.
bool isActorVR::takeArrivedSlices()
{
    if (_data == nullptr || _slicesAwaited == 0) {
        return false;
    }
    bool arrived = false;
    const int32_t count = watchedSliceCount();
    for (int32_t z = 0; z < count; ++z) {
        if (!hasArrived(z)) {
            continue;
        }
        const unsigned char* pixels = _data->peekSlice(z)->getLoadedPixels();
        _sliceSeen[static_cast<size_t>(z)] = 1;
        --_slicesAwaited;
        arrived = true;
        // A full volume already has the pixels in place, so its slice index is z. A reduced one
        // has to copy them first and gets back the index in the copy; a negative result marks
        // nothing.
        const int32_t slice = isReduced() ? _reduced.copySlice(z, pixels) : z;
        if (slice >= 0) {
            // Only the real-time renderer is told, as the best one borrows its grid (see init).
            _realtime.markSlicesLoaded(slice, slice);
        }
    }
    if (_slicesAwaited == 0) {
        watchForSlices(false);
    }
    return arrived;
}

int32_t isActorVR::watchedSliceCount() const
{
    // The index is used in both lists, so the shorter one sets the limit.
    return std::min(static_cast<int32_t>(_sliceSeen.size()), static_cast<int32_t>(_data->peekSliceCount()));
}

bool isActorVR::hasArrived(int32_t z) const
{
    // The mark is tested first, so slices already taken are not looked up again.
    return _sliceSeen[static_cast<size_t>(z)] == 0 && _data->peekSlice(z)->getLoadedPixels() != nullptr;
}

void isActorVR::watchForSlices(bool on)
{
    // cleanup() also comes through here, possibly at shutdown, when no director may be left and
    // none should be created.
    cocos2d::Director* director = cocos2d::Director::getInstanceIfExists();
    if (director == nullptr) {
        return;
    }
    cocos2d::Scheduler* scheduler = director->getScheduler();
    if (!on) {
        // Harmless when nothing is scheduled, so callers need not know whether the watch is on.
        scheduler->unschedule(kSliceWatchKey, this);
    } else if (!scheduler->isScheduled(kSliceWatchKey, this)) {
        scheduler->schedule([this](float dt) { onSliceWatch(dt); }, this, kSliceWatchSeconds, false, kSliceWatchKey);
    }
}

// Looks for a new slice but does not take it: it only asks for a redraw, and onWindowVisited then
// calls takeArrivedSlices. The first find is enough, since that visit collects all that have
// arrived. While the actor is hidden nothing is marked, so slices arriving then are found later.
void isActorVR::onSliceWatch(float /*dt*/)
{
    isRenderWindow* window = getWindow();
    if (_data == nullptr || window == nullptr || !isVisible()) {
        return;
    }
    const int32_t count = watchedSliceCount();
    for (int32_t z = 0; z < count; ++z) {
        if (hasArrived(z)) {
            // The pane takes them at the visit of the frame asked for.
            window->setNeedsRedraw();
            return;
        }
    }
}

void isActorVR::setNote(const std::string& text, bool corner)
{
    // The text and place are kept even without a label or window, because placeNote() reads them
    // again at each visit.
    _noteText = text;
    _noteInCorner = corner;
    if (_note == nullptr) {
        return;
    }
    _note->setString(text);
    _note->setVisible(!text.empty());
    placeNote();
}

void isActorVR::placeNote()
{
    isRenderWindow* window = getWindow();
    if (_note == nullptr || window == nullptr || _noteText.empty()) {
        return;
    }
    // A corner note gets width 0, which for a Label means no wrapping. A centred one wraps inside
    // the window less a margin on both sides, with at least 1, because 0 would turn wrapping off
    // in a very narrow window.
    const cocos2d::Size size = window->getContentSize();
    // Set only when they change: setters ask the engine for a frame.
    const float width = _noteInCorner ? 0.0f : std::max(1.0f, size.width - 2.0f * kNoteMargin);
    const cocos2d::Vec2 anchor = _noteInCorner ? cocos2d::Vec2::ZERO : cocos2d::Vec2(0.5f, 0.5f);
    const cocos2d::Vec2 position = _noteInCorner ? cocos2d::Vec2(kNoteMargin, kNoteMargin)
                                                 : cocos2d::Vec2(size.width * 0.5f, size.height * 0.5f);
    if (_note->getWidth() != width) {
        _note->setWidth(width);
        _note->setHorizontalAlignment(_noteInCorner ? cocos2d::TextHAlignment::LEFT : cocos2d::TextHAlignment::CENTER);
    }
    if (_note->getAnchorPoint() != anchor) {
        _note->setAnchorPoint(anchor);
    }
    if (_note->getPosition() != position) {
        _note->setPosition(position);
    }
}

void isActorVR::setColorTable(const unsigned char rgb[768])
{
    _realtime.setColorTable(rgb);
    _best.setColorTable(rgb);
}

void isActorVR::adjustWindow(float deltaWidth, float deltaCenter)
{
    // The real-time renderer's pending values are the base for both, which keeps the two windows
    // equal. The width stops at kMinWindowWidth however far the change goes, while the centre has
    // no limit.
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

// Decides at each visit whether a real-time frame is due. A camera change queues one at once, even
// if the thread is busy; new slices alone only set _renderWhenIdle and wait for an idle thread.
void isActorVR::onWindowVisited(cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data)
{
    isRenderWindow* window = getWindow();
    if (window == nullptr || !isVisible() || _realtimeThread == nullptr) {
        return;
    }
    placeNote();
    if (takeArrivedSlices()) {
        _renderWhenIdle = true;
    }
    isCamera* camera = window->getSceneCamera();
    if (camera->isChangedForRenderer()) {
        camera->setChangedForRenderer(false);
        // The frame queued next also shows the slices just taken, so no second one is needed for
        // them.
        _renderWhenIdle = false;
        queueRealtime(*camera);
        return;
    }
    // New slices show at the pace the real-time renderer keeps: one frame
    // at a time, never a queue of them.
    if (_renderWhenIdle && _realtimeThread->isIdle()) {
        _renderWhenIdle = false;
        queueRealtime(*camera);
    }
}

void isActorVR::queueRealtime(isCamera& camera)
{
    // The best frame is stopped first: both kinds take the same render lock, so a long best frame
    // would hold up the moving view.
    _best.setCancelRequested(true);
    _bestThread->cancelAllRequests();
    // The camera is captured now, so later movements affect later requests but not this one.
    auto* request = new isVRRenderRequest(&_realtime, _realtimeStandIn, isVRCameraSnapshot::capture(camera), true);
    request->setRenderLock(&_renderMutex);
    _realtimeThread->addRequest(request);
    // Gives up the creator's reference; from here on the request belongs to the thread's queue.
    request->release();
}

void isActorVR::show(isVRRenderRequest& frame, bool best)
{
    std::lock_guard<std::mutex> guard(_textureMutex);
    // The hook runs before takeImage, so it sees the frame before its image goes to the sprite.
    if (_shownHook) {
        _shownHook(frame, best);
    }
    _sprite->setImage(frame.takeImage(), frame.getWidth(), frame.getHeight(), frame.getScaleX(), frame.getScaleY());
    // The first finished frame reveals the sprite that init() hid, unless the actor itself is
    // hidden.
    if (isVisible() && !_sprite->isVisible()) {
        _sprite->setVisible(true);
    }
}

// Shows a finished real-time frame and then decides what follows. If slices are waiting it asks
// for another visit; if the view has come to rest on a complete volume it queues one best frame of
// the same view.
void isActorVR::onRealtimeDone(NSUI::NSThreadRequest* request)
{
    auto* frame = dynamic_cast<isVRRenderRequest*>(request);
    if (frame == nullptr || request->isCancelled()) {
        return;
    }
    if (frame->hasResult()) {
        show(*frame, false);
    }
    // Slices that arrived while this frame was rendered wait for a visit
    // that finds the thread idle.
    if (_renderWhenIdle && getWindow() != nullptr) {
        getWindow()->setNeedsRedraw();
    }
    // A volume still loading gets no best frame: the next slices would
    // cancel it.
    if (_realtimeThread == nullptr || !_realtimeThread->isIdle() || _realtime.getCamera() == nullptr ||
        _slicesAwaited > 0 || _renderWhenIdle) {
        return;
    }
    // The real-time renderer is idle, so its camera (in volume millimetres)
    // holds still: the best frame copies the view just shown.
    auto* best = new isVRRenderRequest(&_best, _bestStandIn, isVRCameraSnapshot::capture(*_realtime.getCamera()),
                                       false);
    best->setFullResolution(true);
    best->setRenderLock(&_renderMutex);
    _bestThread->addRequest(best);
    best->release();
}

void isActorVR::onBestDone(NSUI::NSThreadRequest* request)
{
    auto* frame = dynamic_cast<isVRRenderRequest*>(request);
    // Cancelled frames are dropped because queueRealtime has already asked for a newer view, which
    // an old best image would cover.
    if (frame == nullptr || request->isCancelled() || !frame->hasResult() || frame->getWidth() < 1) {
        return;
    }
    show(*frame, true);
}

// Ends both threads and clears their pointers, which the visit and completion handlers test before
// using them. Each cancel flag is raised before the wait, so a running frame ends early instead of
// being rendered to the end.
void isActorVR::stopThreads()
{
    if (_realtimeThread != nullptr) {
        _realtime.setCancelRequested(true);
        if (!stopThreadAndWait(_realtimeThread)) {
            retain(); // a caster left behind at quit still renders into this actor
        }
        _realtimeThread = nullptr;
    }
    if (_bestThread != nullptr) {
        _best.setCancelRequested(true);
        if (!stopThreadAndWait(_bestThread)) {
            retain(); // a caster left behind at quit still renders into this actor
        }
        _bestThread = nullptr;
    }
}

// The order matters: the timer and the threads stop first, so nothing reads the volume any more,
// then the nodes and the window go, then the renderers let go of the voxels, and last the image
// that may own them. Each pointer is cleared after its release, so a second call, as from the
// destructor, does no harm.
void isActorVR::cleanup()
{
    watchForSlices(false);
    stopThreads();
    isActorObject::cleanup();
    if (auto* centre = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        centre->removeAllObservers(this);
    }
    if (_sprite != nullptr) {
        _sprite->release();
        _sprite = nullptr;
    }
    if (_note != nullptr) {
        _note->release();
        _note = nullptr;
    }
    _realtime.setVolume(nullptr);
    _best.setVolume(nullptr);
    // The reduced buffer is freed only now, after both renderers have dropped the volume that may
    // point into it.
    _reduced.release();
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
