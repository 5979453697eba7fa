/*
 * Builds and manages the panes of a multi-pane image viewer: it makes a browser or a volume viewer
 * on request, wraps it in a slot and files the slot in a map by data key. Commands come in by two
 * routes, posts through the notification centre and direct sendCommand calls, and both end in
 * handleCommand. The queries read the current slot, the peer-set methods pick the linked slots a
 * change should reach, and syncFromPeer carries position, zoom or centring from one pane to
 * another. Observers registered in init and slots retained in addViewer are given back in cleanup
 * or, failing that, in the destructor.
 */
#include "isViewerMulti.h"

#include "KeyViewProperty.h"
#include "isActorImage.h"
#include "isActorVR.h"
#include "isClut.h"
#include "isImageData.h"
#include "isViewerBrowser.h"
#include "isViewerImage.h"
#include "isViewerVR.h"

#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NotificationIds.h"

#include "base/Director.h"

#include <new>

namespace isImageSDK {

using cocos2d::Rect;
using cocos2d::Vec3;

namespace {

// Registered in this order; the screen and the viewers post these to the
// multi-pane viewer's scope.
constexpr unsigned int kObservedIds[] = {
    NSUI::CMD_PAN_TO,         NSUI::CMD_ZOOM_TO,        NSUI::CMD_WL_SYNC,          NSUI::CMD_WL_DEFAULT,
    NSUI::CMD_WL_PRESET,      NSUI::CMD_OPACITY_LINEAR, NSUI::CMD_OPACITY_LOG,      NSUI::CMD_OPACITY_LOG_INV,
    NSUI::CMD_TOOL_WL,        NSUI::CMD_TOOL_MOVE,      NSUI::CMD_TOOL_ZOOM,        NSUI::CMD_TOOL_ROTATE,
    NSUI::CMD_VIEW_AXIAL,     NSUI::CMD_VIEW_SAGITTAL,  NSUI::CMD_VIEW_CORONAL,     NSUI::CMD_VIEW_VR,
    NSUI::CMD_VIEW_MIP,       NSUI::CMD_WINDOW_TOUCHED, NSUI::CMD_ROTATE_PLANE,     NSUI::CMD_VIEW_9013,
    NSUI::CMD_VIEW_9017,      NSUI::CMD_TOOL_LOCATE,    NSUI::CMD_CURSOR_POSITION,  NSUI::CMD_SET_CLUT,
    NSUI::CMD_ROI_LINE,       NSUI::CMD_ROI_POINT,      NSUI::CMD_ROI_ANGLE,        NSUI::CMD_ROI_CIRCLE,
    NSUI::CMD_ROI_POLYGON,    NSUI::CMD_SLICE_NEXT,     NSUI::CMD_SLICE_PRIOR,      NSUI::CMD_TILE_1X1,
    NSUI::CMD_TILE_1X2,       NSUI::CMD_TILE_2X1,       NSUI::CMD_TILE_2X2,
};
// Eight rows of four and one of three make 35; adding or dropping an id stops the build until this
// count is changed with it.
static_assert(sizeof(kObservedIds) / sizeof(kObservedIds[0]) == 35, "the multi-pane viewer observes 35 ids");

cocos2d::Node* nodeOf(isViewer* viewer)
{
    // Checked at run time, so a null viewer, or one that is no node, gives null and callers can
    // test the result.
    return dynamic_cast<cocos2d::Node*>(viewer);
}

// The pane at the front of the list, which need not be the focused one; null for a null browser or
// one without panes.
isViewerImage* firstPane(isViewerBrowser* browser)
{
    return browser != nullptr && !browser->getPanes().empty() ? browser->getPanes().front() : nullptr;
}

} // namespace

isViewerMulti* isViewerMulti::create()
{
    auto* viewer = new (std::nothrow) isViewerMulti();
    if (viewer == nullptr) {
        return nullptr;
    }
    if (!viewer->init()) {
        delete viewer;
        return nullptr;
    }
    // The pool takes over the reference from new, so the caller has to retain the viewer or add it
    // to a parent before the pool is drained.
    viewer->autorelease();
    return viewer;
}

// Covers a viewer destroyed without cleanup. After a cleanup the map is already empty and the
// second pass changes nothing. The centre is asked for only if it exists, so late destruction does
// not create a new one.
isViewerMulti::~isViewerMulti()
{
    if (auto* centre = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        centre->removeAllObservers(this);
    }
    releaseSlots();
}

bool isViewerMulti::init()
{
    if (!cocos2d::ui::Layout::init()) {
        return false;
    }
    _currentSlot = nullptr;
    // Done after the base init has succeeded, so a failed init leaves no observer pointing at an
    // object that create is about to delete.
    observeCommands();
    setBackGroundColorType(BackGroundColorType::SOLID);
    setBackGroundColor(cocos2d::Color3B::BLACK);
    // Opaque black while there are no panes; addViewer drops this to 0 so that the clear colour
    // shows through.
    setBackGroundColorOpacity(255);
    return true;
}

void isViewerMulti::onEnterTransitionDidFinish()
{
    cocos2d::ui::Layout::onEnterTransitionDidFinish();
    // The director is shared by the whole application, so this colour outlasts the widget until
    // something sets another; cleanup does that.
    cocos2d::Director::getInstance()->setClearColor(cocos2d::Color4F(kClearRed, kClearGreen, kClearBlue, 1.0f));
}

void isViewerMulti::cleanup()
{
    // The base call runs first because it passes cleanup on to the child viewers, which then still
    // find the slots alive and the observers in place.
    cocos2d::ui::Layout::cleanup();
    if (auto* centre = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        centre->removeAllObservers(this);
    }
    releaseSlots();
    cocos2d::Director::getInstance()->setClearColor(cocos2d::Color4F(0.0f, 0.0f, 0.0f, 1.0f));
}

// Gives back the one reference addViewer took per slot. The viewers stay in the node tree;
// removeAllViewers is the call that also detaches them.
void isViewerMulti::releaseSlots()
{
    for (auto& entry : _slots) {
        for (KeyViewProperty* slot : entry.second) {
            slot->release();
        }
    }
    _slots.clear();
    // The current slot is a bare pointer into the lists just released, so it must not outlive
    // them.
    _currentSlot = nullptr;
}

// Makes the viewer and adds it as a child, fills a slot, places the new pane by an existing 2D
// peer, and files the slot last. The steps after the slot is made depend on that order.
void isViewerMulti::addViewer(int type, const Rect& rect, isImageData* data)
{
    if (data == nullptr || type < 0) {
        return;
    }
    // Type 0 skips this test, so a plain series can be shown as it is, while planes and volume
    // views need a real volume.
    if (type != isViewer::VIEWER_TYPE_ORIGINAL) {
        data->updateGeometry();
        if (!data->isVolume()) {
            return;
        }
    }
    isViewer* viewer = nullptr;
    if (isVolumeType(type)) {
        isViewerVR* volume = isViewerVR::create();
        if (volume == nullptr) {
            return;
        }
        volume->setContentSize(rect.size);
        volume->setPosition(rect.origin);
        addChild(volume);
        volume->setLinkedWindow(self());
        // A type-6 pane is the MIP view that 9015 would make of a type-5 one.
        if (type == isViewer::VIEWER_TYPE_VR) {
            volume->setMode6();
        } else {
            volume->setMode5();
        }
        viewer = volume;
    } else if (is2DType(type)) {
        isViewerBrowser* browser = isViewerBrowser::create();
        if (browser == nullptr) {
            return;
        }
        browser->setContentSize(rect.size);
        browser->setPosition(rect.origin);
        addChild(browser);
        browser->setOwner(self());
        browser->layoutPanes();
        viewer = browser;
    } else {
        // Types above 6 end here, before anything has been created.
        return;
    }

    KeyViewProperty* slot = KeyViewProperty::create();
    if (slot == nullptr) {
        // The viewer is already a child by now; left there, it would stay on screen with no slot
        // through which commands could reach it.
        nodeOf(viewer)->removeFromParent();
        return;
    }
    slot->setViewer(viewer);
    slot->setLinked(true);
    slot->setPrimaryData(data);
    viewer->setImageData(data);
    viewer->setViewerType(type);

    // Searched before the new slot enters the map, so the pane cannot be found as its own peer.
    // Example: a first axial pane finds none and goes to its middle slice; a coronal pane added
    // next takes its focal point from the axial one.
    KeyViewProperty* peer = firstLinked2D();
    if (peer == nullptr) {
        if (type >= isViewer::VIEWER_TYPE_ORIGINAL && type <= isViewer::VIEWER_TYPE_CORONAL) {
            browserOf(slot)->resetToMiddle();
        }
    } else {
        // Position only: zoom and centring stay the new pane's own. For type 4 and the volume
        // types syncFromPeer returns without a change.
        syncFromPeer(slot, peer, true, false, false);
    }
    // Tested before the insertion below, so it holds just for the first pane; later ones leave the
    // current slot alone.
    if (_slots.empty()) {
        _currentSlot = slot;
    }
    // The map's own reference, matched by one release in releaseSlots or removeAllViewers.
    slot->retain();
    // The key is read after the data has been set, since it is made from that data. Three panes on
    // the same series share a key, so the map then has one entry with a list of three.
    _slots[slot->getKey()].push_back(slot);
    setBackGroundColorOpacity(0);
}

void isViewerMulti::removeAllViewers()
{
    // Cancelled before the panes go, so that a command queued for them does not arrive at an empty
    // map or at the panes added next.
    NSUI::NSNotificationCenter::getInstance()->cancelPendingForTarget(this);
    // The lists are taken first: a viewer's cleanup may post, never call
    // back, but the map must not change under the loop either way.
    SlotMap slots;
    slots.swap(_slots);
    _currentSlot = nullptr;
    for (auto& entry : slots) {
        for (KeyViewProperty* slot : entry.second) {
            // With cleanup: a browser drops its observers, a pane its actor
            // manager, a volume viewer announces its closing.
            if (cocos2d::Node* node = nodeOf(slot->getViewer())) {
                node->removeFromParent();
            }
            // Released after the viewer is detached, because the viewer is reached through the
            // slot.
            slot->release();
        }
    }
}

KeyViewProperty* isViewerMulti::findSlotOfViewer(isViewer* viewer)
{
    if (viewer == nullptr) {
        return nullptr;
    }
    // The key is worked out from what the viewer shows now, so a slot must be filed anew when its
    // viewer's data changes, or it is not found here.
    auto found = _slots.find(KeyViewProperty::makeKey(viewer->getImageData(), viewer->getSecondImageData()));
    if (found == _slots.end()) {
        return nullptr;
    }
    // Panes on the same data share this list, so the viewer's address decides.
    for (KeyViewProperty* slot : found->second) {
        if (slot->getViewer() == viewer) {
            return slot;
        }
    }
    return nullptr;
}

// Bypasses the centre: the command has been handled when this returns, and the handler sees a null
// sender.
void isViewerMulti::sendCommand(unsigned int id, NSUI::NSNotificationData* data)
{
    handleCommand(id, data, nullptr);
}

void isViewerMulti::sendCommandInt(unsigned int id, int value)
{
    auto* data = new NSUI::NSNotificationData();
    data->setIntValue(value);
    sendCommand(id, data);
    // The payload lives just for the call, so a handler that keeps it for later has to retain it.
    data->release();
}

void isViewerMulti::sendCommandFloat(unsigned int id, float value)
{
    auto* data = new NSUI::NSNotificationData();
    data->setFloatValue(value);
    sendCommand(id, data);
    data->release();
}

void isViewerMulti::onNotification(cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data)
{
    handleCommand(id, data, sender);
}

void isViewerMulti::observeCommands()
{
    auto* centre = NSUI::NSNotificationCenter::getInstance();
    // Holds a bare this, which is why the observers must be removed before the viewer dies.
    const NSUI::NSNotificationCallback callback = [this](cocos2d::Ref* sender, unsigned int id,
                                                         NSUI::NSNotificationData* data) {
        onNotification(sender, id, data);
    };
    for (unsigned int id : kObservedIds) {
        // The viewer's own node is the scope, so that commands meant for another multi-pane viewer
        // are not taken for this one's.
        centre->addObserver(this, self(), callback, id);
    }
}

// ---- Queries ---------------------------------------------------------------

isViewerBrowser* isViewerMulti::browserOf(KeyViewProperty* slot)
{
    return slot != nullptr ? dynamic_cast<isViewerBrowser*>(slot->getViewer()) : nullptr;
}

isViewerVR* isViewerMulti::volumeOf(KeyViewProperty* slot)
{
    return slot != nullptr ? dynamic_cast<isViewerVR*>(slot->getViewer()) : nullptr;
}

Vec3 isViewerMulti::focusedPlaneCentre(isViewerBrowser* browser)
{
    isViewerImage* pane = browser != nullptr ? browser->getFocusedPane() : nullptr;
    if (pane == nullptr || pane->getImageActor() == nullptr) {
        return Vec3::ZERO;
    }
    return pane->getPlaneCentre();
}

// Type 0 is also a real type, so 0 alone does not tell an original pane from no current slot;
// getCurrentSlot does.
int isViewerMulti::getCurrentViewerType()
{
    return _currentSlot != nullptr ? _currentSlot->getViewerType() : 0;
}

// For a 2D slot this is the focused pane's rectangle, not the whole browser's. True can also come
// back with rect untouched, when there is no current slot or viewer, so the caller should set rect
// beforehand.
bool isViewerMulti::getCurrentViewerRect(Rect& rect)
{
    if (_currentSlot == nullptr || _currentSlot->getViewer() == nullptr) {
        return true;
    }
    const int type = _currentSlot->getViewerType();
    if (is2DType(type)) {
        isViewerBrowser* browser = browserOf(_currentSlot);
        if (browser == nullptr || !browser->getFocusedPaneRect(rect)) {
            return false;
        }
    } else if (isVolumeType(type)) {
        cocos2d::Node* node = nodeOf(_currentSlot->getViewer());
        rect = Rect(node->getPosition(), node->getContentSize());
    } else {
        return true;
    }
    // From this viewer's space to its parent's: a volume pane at (100, 0) in a viewer placed at
    // (0, 50) is reported at (100, 50).
    rect.origin += getPosition();
    return true;
}

// A 2D slot shares the window with its linked 2D peers on the same primary data; a volume slot
// keeps the change to itself.
void isViewerMulti::setWindowLevel(float width, float level)
{
    if (_currentSlot == nullptr || _currentSlot->getViewer() == nullptr) {
        return;
    }
    const int type = _currentSlot->getViewerType();
    if (is2DType(type)) {
        for (KeyViewProperty* peer : sameDataPeers(_currentSlot)) {
            // Peers chosen by data may include volume panes; they give null here and are passed
            // over.
            if (isViewerBrowser* browser = is2DType(peer->getViewerType()) ? browserOf(peer) : nullptr) {
                browser->setWindowLevel(width, level);
            }
        }
    } else if (isViewerVR* volume = volumeOf(_currentSlot)) {
        volume->setWindowLevel(width, level);
    }
}

// True says the current pane is of a kind that has a window, not that the values were written:
// without an actor, or a 2D actor's clut, both stay as the caller set them.
bool isViewerMulti::getWindowLevel(float& width, float& level)
{
    if (_currentSlot == nullptr || _currentSlot->getViewer() == nullptr) {
        return false;
    }
    const int type = _currentSlot->getViewerType();
    if (is2DType(type)) {
        isViewerImage* pane = firstPane(browserOf(_currentSlot));
        isActorImage* actor = pane != nullptr ? pane->getImageActor() : nullptr;
        if (actor != nullptr && actor->getClut() != nullptr) {
            width = actor->getClut()->getWindowWidth();
            level = actor->getClut()->getWindowCentre();
        }
        return true;
    }
    if (isVolumeType(type)) {
        isViewerVR* volume = volumeOf(_currentSlot);
        if (isActorVR* actor = volume != nullptr ? volume->getVRActor() : nullptr) {
            width = actor->getRealtime().getPendingWidth();
            level = actor->getRealtime().getPendingCenter();
        }
        return true;
    }
    return false;
}

float isViewerMulti::getCurrentSliceSpacing()
{
    if (_currentSlot == nullptr || !is2DType(_currentSlot->getViewerType())) {
        return 0.0f;
    }
    isViewerImage* pane = firstPane(browserOf(_currentSlot));
    if (pane == nullptr) {
        return 0.0f;
    }
    // Starts as (0, 0, 0), so a pane that writes no step reports a spacing of 0. For a tilted
    // plane the length counts, not one axis: a step of (0, 3, 4) gives 5.
    cocos2d::Vec3 step;
    pane->getSliceStep(step);
    return step.length();
}

bool isViewerMulti::getSliceInfo(SliceInfo& info)
{
    if (_currentSlot == nullptr || _currentSlot->getViewer() == nullptr) {
        return false;
    }
    const int type = _currentSlot->getViewerType();
    // Narrower than is2DType: type 4 is a 2D pane but gets false here.
    if (type < isViewer::VIEWER_TYPE_ORIGINAL || type > isViewer::VIEWER_TYPE_CORONAL) {
        return false;
    }
    isViewerImage* pane = firstPane(browserOf(_currentSlot));
    isActorImage* actor = pane != nullptr ? pane->getImageActor() : nullptr;
    if (actor == nullptr || actor->getImageData() == nullptr) {
        // Nothing shown yet: no index to report, and no slices to count.
        info.index = 0;
        // A turned plane has count -1 too; turnedPlace tells them apart. It is not written on this
        // path, so pass a fresh SliceInfo, where it is already -1.
        info.count = -1;
        return true;
    }
    info.index = actor->getSliceIndex();
    info.count = pane->getSliceCount();
    // Set first because getTurnedPlace is left to overwrite it for a turned plane.
    info.turnedPlace = -1.0f;
    pane->getTurnedPlace(info.turnedPlace);
    return true;
}

void isViewerMulti::getCurrentImagePath(std::string& path)
{
    // Emptied before any early return, so a path from an earlier call cannot be taken for the
    // current one.
    path.clear();
    if (_currentSlot == nullptr) {
        return;
    }
    const int type = _currentSlot->getViewerType();
    if (is2DType(type)) {
        if (isViewerBrowser* browser = browserOf(_currentSlot)) {
            browser->getCurrentImagePath(path);
        }
    } else if (isVolumeType(type)) {
        if (isViewerVR* volume = volumeOf(_currentSlot)) {
            volume->getCurrentImagePath(path);
        }
    }
}

// ---- Peer sets -------------------------------------------------------------

template <typename Pred>
isViewerMulti::SlotList isViewerMulti::collect(KeyViewProperty* slot, bool starred, const Pred& pred)
{
    // The predicate is not asked here, so the lone slot may be of a type or data the set would
    // refuse; callers check the type again, as setWindowLevel does.
    if (starred && slot != nullptr && !slot->isLinked()) {
        return SlotList{slot};
    }
    // A copy of the pointers, so a caller may refile slots in the map while walking it. The slots
    // are not retained for the list, so it should not be kept beyond the call.
    SlotList out;
    for (auto& entry : _slots) {
        for (KeyViewProperty* candidate : entry.second) {
            if (candidate->isLinked() && pred(candidate)) {
                out.push_back(candidate);
            }
        }
    }
    return out;
}

isViewerMulti::SlotList isViewerMulti::linked2DPlanes(KeyViewProperty* slot)
{
    return collect(slot, true, [](KeyViewProperty* s) {
        const int t = s->getViewerType();
        return t >= isViewer::VIEWER_TYPE_AXIAL && t <= isViewer::VIEWER_TYPE_PLANE4;
    });
}

isViewerMulti::SlotList isViewerMulti::linkedMPRPlanes(KeyViewProperty* slot)
{
    return collect(slot, true, [](KeyViewProperty* s) {
        const int t = s->getViewerType();
        return t >= isViewer::VIEWER_TYPE_AXIAL && t <= isViewer::VIEWER_TYPE_CORONAL;
    });
}

isViewerMulti::SlotList isViewerMulti::slotsOfType(int type)
{
    // No slot and no star: an unlinked pane of this type is left out, even if it is the current
    // one.
    return collect(nullptr, false, [type](KeyViewProperty* s) { return s->getViewerType() == type; });
}

isViewerMulti::SlotList isViewerMulti::sameTypePeers(KeyViewProperty* slot)
{
    const int type = slot != nullptr ? slot->getViewerType() : isViewer::VIEWER_TYPE_NONE;
    return collect(slot, true, [type](KeyViewProperty* s) { return s->getViewerType() == type; });
}

isViewerMulti::SlotList isViewerMulti::sameDataPeers(KeyViewProperty* slot)
{
    isImageData* data = slot != nullptr ? slot->getPrimaryData() : nullptr;
    return collect(slot, true, [data](KeyViewProperty* s) { return s->getPrimaryData() == data; });
}

isViewerMulti::SlotList isViewerMulti::secondDataPeers(KeyViewProperty* slot)
{
    isImageData* data = slot != nullptr ? slot->getPrimaryData() : nullptr;
    return collect(slot, true, [data](KeyViewProperty* s) {
        // Without the null test, a slot with no primary data would match the slots that have no
        // second data.
        return data != nullptr && s->getSecondaryData() == data;
    });
}

isViewerMulti::SlotList isViewerMulti::allLinked(KeyViewProperty* slot)
{
    return collect(slot, true, [](KeyViewProperty*) { return true; });
}

// First by key, not by age: a slot under key 5 comes before an older one under key 9. Type 4
// counts as 2D here.
KeyViewProperty* isViewerMulti::firstLinked2D()
{
    for (auto& entry : _slots) {
        for (KeyViewProperty* slot : entry.second) {
            if (slot->isLinked() && is2DType(slot->getViewerType())) {
                return slot;
            }
        }
    }
    return nullptr;
}

void isViewerMulti::syncFromPeer(KeyViewProperty* dst, KeyViewProperty* src, bool position, bool zoom,
                                 bool centre)
{
    // Only dst has to be linked; the caller answers for the choice of src.
    if (dst == nullptr || src == nullptr || !dst->isLinked() || dst->getViewer() == nullptr) {
        return;
    }
    const int dstType = dst->getViewerType();
    isViewerBrowser* to = browserOf(dst);
    isViewerBrowser* from = browserOf(src);
    if (dstType < isViewer::VIEWER_TYPE_ORIGINAL || dstType > isViewer::VIEWER_TYPE_CORONAL || to == nullptr ||
        from == nullptr) {
        return;
    }
    if (position) {
        // An original pane follows by slice number, 12 to 12, and goes to 0 when the source's
        // first pane has no actor.
        if (dstType == isViewer::VIEWER_TYPE_ORIGINAL) {
            isViewerImage* pane = firstPane(from);
            const int index = pane != nullptr && pane->getImageActor() != nullptr
                                  ? pane->getImageActor()->getSliceIndex()
                                  : 0;
            to->setSliceIndex(index, true);
        } else if (src->getViewerType() != dstType) {
            // Planes of different types have different normals, so the point is passed on without
            // the source's step.
            to->setFocalPoint(focusedPlaneCentre(from));
        } else {
            // The pane writes no step for a series: start from none.
            Vec3 step = Vec3::ZERO;
            if (isViewerImage* pane = firstPane(from)) {
                pane->getSliceStep(step);
            }
            to->setFocalPoint(focusedPlaneCentre(from), step);
        }
    }
    // Independent of the position branch, so zoom or centring can be copied while dst keeps its
    // slice.
    if (zoom) {
        to->setZoomRatio(from->getZoomRatio());
    }
    if (centre) {
        to->centerOn(from->getCameraTarget());
    }
}

} // namespace isImageSDK
