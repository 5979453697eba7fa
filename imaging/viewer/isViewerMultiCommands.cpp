// The multi-pane viewer's dispatch: which panes and linked peers receive a
// viewer command, and which viewer replaces which on a plane or volume
// switch. S is the slot the command acts on (the sender's slot when the
// sender is a viewer, else the current slot), V its viewer, T V's type.
// "Pass" = V's onCommand with this viewer as sender.
//
// T, the viewer types (isViewer): 0 `VIEWER_TYPE_ORIGINAL`, 1 `VIEWER_TYPE_AXIAL`,
// 2 `VIEWER_TYPE_SAGITTAL`, 3 `VIEWER_TYPE_CORONAL`, 4 `VIEWER_TYPE_PLANE4`, 5 `VIEWER_TYPE_VR_TRACKBALL`,
// 6 `VIEWER_TYPE_VR`; 0-4 are the 2D viewers (isViewerBrowser), 5-6 the volume panes (isViewerVR).
//
//   id                                             T     action
//   9001 `CMD_SLICE_NEXT`, 9002 `CMD_SLICE_PRIOR`  any   parent re-post (batch); T 0-3: slice step
//   9005 `CMD_SET_SLICE`                           0-4   V's first slice = intValue; the linked panes follow
//                                                        as after a slice step
//   9008 `CMD_ROTATE_PLANE`                        1-6   pass
//   9010 `CMD_VIEW_AXIAL`,
//   9011 `CMD_VIEW_SAGITTAL`,
//   9012 `CMD_VIEW_CORONAL`                        1-6   plane switch to 1, 2, 3 (type report 0)
//   9013 `CMD_VIEW_9013`                           0-4   pass
//   9014 `CMD_VIEW_VR`, 9015 `CMD_VIEW_MIP`        1-6   volume switch to 5, 6 (type report 1)
//   9017 `CMD_VIEW_9017`                           0-4   every 2D viewer of all linked
//   9018 `CMD_TILE_1X1`, 9019 `CMD_TILE_1X2`,
//   9020 `CMD_TILE_2X1`, 9021 `CMD_TILE_2X2`,
//   9026 `CMD_OPACITY_LINEAR`,
//   9027 `CMD_OPACITY_LOG`,
//   9028 `CMD_OPACITY_LOG_INV`                     0-4   pass
//   9022 `CMD_WL_DEFAULT`, 9029 `CMD_WL_PRESET`    5-6   pass; else every 2D same-data peer (9022: 9025
//                                                        `kSecondDataWindowDefault` to the second-data peers)
//   9030 `CMD_SET_CLUT`                            0-4   every 2D same-data peer; 5-6 pass
//   9034 `CMD_TOOL_SELECT`                         0-4   every 2D viewer of all linked
//   9035 `CMD_TOOL_WL`                             5-6   pass; else every 2D viewer of all linked
//   9036 `CMD_TOOL_ZOOM`, 9037 `CMD_TOOL_MOVE`     any   every viewer of all linked
//   9038 `CMD_TOOL_ROTATE`                         5-6   pass, without data
//   9039 `CMD_TOOL_LOCATE`                         1-4   every viewer of the linked 2D planes
//   9040 `CMD_ROI_LINE`, 9041 `CMD_ROI_POINT`,
//   9042 `CMD_ROI_ANGLE`, 9043 `CMD_ROI_CIRCLE`,
//   9044 `CMD_ROI_POLYGON`                         any   T 0-4 pass (measurement modes kLine 9 ... kPolygon 13 in the
//                                                        panes); then parent re-post (batch)
//   9045 `CMD_ROI_REMOVE`                          0-4   the measurement being drawn, from every 2D same-data peer
//   9053 `CMD_PLAY`, 9054 `CMD_PLAY_PRIOR`,
//   9055 `CMD_PLAY_NEXT`                           any   pass
//   9057 `CMD_ORIENTATION`                         5-6   pass
//   9065 `CMD_PAN_TO`                              1-3   the other same-type peers
//   9066 `CMD_ZOOM_TO`                             1-3   the other linked MPR planes
//   9067 `CMD_WL_SYNC`                             any   the other 2D same-data peers, then the second-data peers
//   9085 `CMD_CURSOR_POSITION`                     1-4   the other 2D viewers of all linked
//   9096 `CMD_WINDOW_TOUCHED`                      any   S becomes current; the others get it; type report
//   9105 `CMD_HIDE_BROWSER_CONTROLS`               0-4   V hides its controls
// Switches are refused, with a message and no report, while a pane of the
// affected viewer is maximised. The type report is 9112 `CMD_VIEW_TYPE_CHANGED` posted at once
// (not batched), no scope.
#include "isViewerMulti.h"

#include "KeyViewProperty.h"
#include "isActorImage.h"
#include "isActorROIBase.h"
#include "isActorVR.h"
#include "isCamera.h"
#include "isClut.h"
#include "isImageData.h"
#include "isInteractorImage.h"
#include "isViewerBrowser.h"
#include "isViewerImage.h"
#include "isViewerVR.h"
#include "ROIData.h"

#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NotificationIds.h"
#include "UIControlBase.h"

#include <algorithm>

namespace isImageSDK {

using cocos2d::Vec3;

void isViewerMulti::passTo(KeyViewProperty* slot, unsigned int id, NSUI::NSNotificationData* data)
{
    if (slot == nullptr) {
        return;
    }
    if (isViewerBrowser* browser = browserOf(slot)) {
        browser->onCommand(id, data, self());
    } else if (isViewerVR* volume = volumeOf(slot)) {
        volume->onCommand(id, data, self());
    }
}

void isViewerMulti::passToEach(const SlotList& slots, unsigned int id, NSUI::NSNotificationData* data, Panes panes,
                               KeyViewProperty* except)
{
    for (KeyViewProperty* slot : slots) {
        if (slot == except || slot->getViewer() == nullptr) {
            continue;
        }
        if (panes == Panes::TWO_D_ONLY && !is2DType(slot->getViewerType())) {
            continue;
        }
        passTo(slot, id, data);
    }
}

void isViewerMulti::repostToParent(unsigned int id)
{
    cocos2d::Node* parent = getParent();
    if (parent == nullptr) {
        return;
    }
    NSUI::NSNotificationCenter::getInstance()->postNotification(self(), id, nullptr, parent, NSUI::kBatchQueue);
}

void isViewerMulti::reportType(int volume)
{
    NSUI::NSNotificationCenter::getInstance()->postIntNotification(self(), NSUI::CMD_VIEW_TYPE_CHANGED, volume,
                                                                   nullptr, NSUI::kFrameQueue);
}

void isViewerMulti::handleCommand(unsigned int id, NSUI::NSNotificationData* data, cocos2d::Ref* sender)
{
    KeyViewProperty* slot = _currentSlot;
    if (isViewer* viewer = sender != nullptr ? dynamic_cast<isViewer*>(sender) : nullptr) {
        slot = findSlotOfViewer(viewer);
    }
    if (slot == nullptr) {
        return;
    }
    // The slot may lose its viewer (and the viewer its last reference) in a
    // switch: keep the slot for the whole command.
    slot->retain();
    const int type = slot->getViewerType();
    const bool twoD = is2DType(type);
    const bool volume = isVolumeType(type);
    const bool mpr = type >= isViewer::VIEWER_TYPE_AXIAL && type <= isViewer::VIEWER_TYPE_CORONAL;
    const bool plane = type >= isViewer::VIEWER_TYPE_AXIAL && type <= isViewer::VIEWER_TYPE_PLANE4;

    switch (id) {
    case NSUI::CMD_SLICE_NEXT:
    case NSUI::CMD_SLICE_PRIOR:
        repostToParent(id);
        if (type >= isViewer::VIEWER_TYPE_ORIGINAL && type <= isViewer::VIEWER_TYPE_CORONAL) {
            sliceStep(slot, id);
        }
        break;
    case NSUI::CMD_SET_SLICE:
        if (isViewerBrowser* browser = twoD && data != nullptr ? browserOf(slot) : nullptr) {
            browser->setSliceIndex(data->getIntValue(), true);
            // The slider pages like the wheel: the linked panes follow.
            followPaging(slot);
        }
        break;
    case NSUI::CMD_ROTATE_PLANE:
        if (plane || volume) {
            passTo(slot, id, data);
        }
        break;
    case NSUI::CMD_SET_RESLICE_MODE:
    case NSUI::CMD_SLAB_THICKNESS_ADD:
        if (plane) {
            passTo(slot, id, data);
        }
        break;
    case NSUI::CMD_VIEW_AXIAL:
    case NSUI::CMD_VIEW_SAGITTAL:
    case NSUI::CMD_VIEW_CORONAL: {
        const int target = static_cast<int>(id - NSUI::CMD_VIEW_AXIAL) + isViewer::VIEWER_TYPE_AXIAL;
        if (type == target) {
            // The same plane again: a turned pane goes back to it.
            passTo(slot, id, data);
        } else {
            planeSwitch(slot, target);
        }
        break;
    }
    case NSUI::CMD_VIEW_9013:
        if (twoD) {
            passTo(slot, id, data);
        }
        break;
    case NSUI::CMD_VIEW_VR:
        volumeSwitch(slot, isViewer::VIEWER_TYPE_VR_TRACKBALL);
        break;
    case NSUI::CMD_VIEW_MIP:
        volumeSwitch(slot, isViewer::VIEWER_TYPE_VR);
        break;
    case NSUI::CMD_VIEW_9017:
        // A volume pane has no part in it: only the 2D panes pass it on.
        if (twoD) {
            passToEach(allLinked(slot), id, data, Panes::TWO_D_ONLY, nullptr);
        }
        break;
    case NSUI::CMD_TILE_1X1:
    case NSUI::CMD_TILE_1X2:
    case NSUI::CMD_TILE_2X1:
    case NSUI::CMD_TILE_2X2:
    case NSUI::CMD_OPACITY_LINEAR:
    case NSUI::CMD_OPACITY_LOG:
    case NSUI::CMD_OPACITY_LOG_INV:
        if (twoD) {
            passTo(slot, id, data);
        }
        break;
    case NSUI::CMD_WL_DEFAULT:
    case NSUI::CMD_WL_PRESET:
        if (volume) {
            passTo(slot, id, data);
        } else {
            passToEach(sameDataPeers(slot), id, data, Panes::TWO_D_ONLY, nullptr);
            if (id == NSUI::CMD_WL_DEFAULT) {
                passToEach(secondDataPeers(slot), kSecondDataWindowDefault, data, Panes::TWO_D_ONLY, nullptr);
            }
        }
        break;
    case NSUI::CMD_SET_CLUT:
        if (twoD) {
            passToEach(sameDataPeers(slot), id, data, Panes::TWO_D_ONLY, nullptr);
        } else if (volume) {
            passTo(slot, id, data);
        }
        break;
    case NSUI::CMD_TOOL_SELECT:
        if (twoD) {
            passToEach(allLinked(slot), id, data, Panes::TWO_D_ONLY, nullptr);
        }
        break;
    case NSUI::CMD_TOOL_WL:
        if (volume) {
            passTo(slot, id, data);
        } else {
            passToEach(allLinked(slot), id, data, Panes::TWO_D_ONLY, nullptr);
        }
        break;
    case NSUI::CMD_TOOL_ZOOM:
    case NSUI::CMD_TOOL_MOVE:
        passToEach(allLinked(slot), id, data, Panes::ALL, nullptr);
        break;
    case NSUI::CMD_TOOL_ROTATE:
        if (volume) {
            passTo(slot, id, nullptr);
        }
        break;
    case NSUI::CMD_TOOL_LOCATE:
        if (plane) {
            passToEach(linked2DPlanes(slot), id, data, Panes::ALL, nullptr);
        }
        break;
    case NSUI::CMD_ROI_LINE:
    case NSUI::CMD_ROI_POINT:
    case NSUI::CMD_ROI_ANGLE:
    case NSUI::CMD_ROI_CIRCLE:
    case NSUI::CMD_ROI_POLYGON:
        if (twoD) {
            passTo(slot, id, data);
        }
        repostToParent(id);
        break;
    case NSUI::CMD_ROI_REMOVE:
        if (twoD) {
            removeMeasurement(slot);
        }
        break;
    case NSUI::CMD_PLAY:
    case NSUI::CMD_PLAY_PRIOR:
    case NSUI::CMD_PLAY_NEXT:
        passTo(slot, id, data);
        break;
    case NSUI::CMD_ORIENTATION:
        if (volume) {
            passTo(slot, id, data);
        }
        break;
    case NSUI::CMD_PAN_TO:
        if (mpr) {
            passToEach(sameTypePeers(slot), id, data, Panes::ALL, slot);
        }
        break;
    case NSUI::CMD_ZOOM_TO:
        if (mpr) {
            passToEach(linkedMPRPlanes(slot), id, data, Panes::ALL, slot);
        }
        break;
    case NSUI::CMD_WL_SYNC:
        passToEach(sameDataPeers(slot), id, data, Panes::TWO_D_ONLY, slot);
        passToEach(secondDataPeers(slot), id, data, Panes::TWO_D_ONLY, slot);
        break;
    case NSUI::CMD_CURSOR_POSITION:
        if (plane) {
            passToEach(allLinked(slot), id, data, Panes::TWO_D_ONLY, slot);
        }
        break;
    case NSUI::CMD_WINDOW_TOUCHED:
        currentSlotChange(slot);
        break;
    case NSUI::CMD_HIDE_BROWSER_CONTROLS:
        if (isViewerBrowser* browser = twoD ? browserOf(slot) : nullptr) {
            browser->hideControls();
        }
        break;
    default:
        break;
    }
    slot->release();
}

void isViewerMulti::sliceStep(KeyViewProperty* slot, unsigned int id)
{
    isViewerBrowser* browser = browserOf(slot);
    isViewerImage* pane = browser != nullptr && !browser->getPanes().empty() ? browser->getPanes().front() : nullptr;
    isActorImage* actor = pane != nullptr ? pane->getImageActor() : nullptr;
    if (actor == nullptr || actor->getImageData() == nullptr) {
        return;
    }
    const int index = actor->getSliceIndex();
    const int count = pane->getSliceCount();
    const bool canMove = id == NSUI::CMD_SLICE_NEXT ? index >= 0 && index < count - 1
                                                    : index >= 1 && index <= count - 1;
    if (!canMove) {
        return;
    }
    passTo(slot, id, nullptr);
    followPaging(slot);
}

void isViewerMulti::followPaging(KeyViewProperty* slot)
{
    if (!slot->isLinked()) {
        return;
    }
    for (KeyViewProperty* peer : sameTypePeers(slot)) {
        if (peer != slot) {
            syncFromPeer(peer, slot, true, false, false);
        }
    }
    const int type = slot->getViewerType();
    if (type < isViewer::VIEWER_TYPE_AXIAL || type > isViewer::VIEWER_TYPE_CORONAL) {
        return;
    }
    isViewerBrowser* browser = browserOf(slot);
    const SlotList planes = linkedMPRPlanes(slot);
    auto* cursor = new NSUI::NSNotificationData();
    if (std::find(planes.begin(), planes.end(), slot) != planes.end()) {
        const Vec3 centre = focusedPlaneCentre(browser);
        std::string json;
        setFloat(json, "x", centre.x);
        setFloat(json, "y", centre.y);
        setFloat(json, "z", centre.z);
        cursor->setStringValue(json);
    }
    for (KeyViewProperty* peer : planes) {
        if (peer->getViewerType() != type) {
            passTo(peer, NSUI::CMD_CURSOR_POSITION, cursor);
        }
    }
    cursor->release();
}

void isViewerMulti::planeSwitch(KeyViewProperty* slot, int target)
{
    const int type = slot->getViewerType();
    if (type >= isViewer::VIEWER_TYPE_AXIAL && type <= isViewer::VIEWER_TYPE_CORONAL) {
        if (type == target) {
            return;
        }
        isViewerBrowser* browser = browserOf(slot);
        const SlotList peers = slotsOfType(target);
        if (peers.empty()) {
            Vec3 point = focusedPlaneCentre(browser);
            const float zoom = browser->getZoomRatio();
            browser->setViewerType(target);
            browser->setFocalPoint(point);
            browser->setZoomRatio(zoom);
            browser->centerOn(point);
        } else {
            browser->setViewerType(target);
            syncFromPeer(slot, peers.front(), true, true, true);
        }
    } else if (isVolumeType(type)) {
        isViewerVR* volume = volumeOf(slot);
        if (volume->isMaximised()) {
            NSUI::showMessageBox(kRefuseSwitch, kMessageSeconds);
            return;
        }
        const SlotList peers = slotsOfType(target);
        Vec3 point = volume->getCameraTarget();
        const float zoom = volume->getZoomRatio();
        isViewerBrowser* browser = replaceVolumeByBrowser(slot, volume);
        if (browser == nullptr) {
            return;
        }
        if (peers.empty()) {
            browser->setViewerType(target);
            browser->setFocalPoint(point);
            browser->setZoomRatio(zoom);
            browser->centerOn(point);
        } else {
            browser->setViewerType(target);
            syncFromPeer(slot, peers.front(), true, true, true);
        }
    }
    reportType(0);
}

isViewerBrowser* isViewerMulti::replaceVolumeByBrowser(KeyViewProperty* slot, isViewerVR* volume)
{
    const cocos2d::Vec2 position = volume->getPosition();
    const cocos2d::Size size = volume->getContentSize();
    isActorVR* actor = volume->getVRActor();
    const bool hadActor = actor != nullptr;
    const float width = hadActor ? actor->getRealtime().getPendingWidth() : 0.0f;
    const float level = hadActor ? actor->getRealtime().getPendingCenter() : 0.0f;
    volume->removeFromParent();

    isViewerBrowser* browser = isViewerBrowser::create();
    if (browser == nullptr) {
        slot->setViewer(nullptr);
        return nullptr;
    }
    browser->setContentSize(size);
    browser->setPosition(position);
    addChild(browser);
    browser->setOwner(self());
    slot->setViewer(browser);
    browser->setImageData(slot->getPrimaryData());
    if (hadActor) {
        browser->setWindowLevel(width, level);
    }
    browser->layoutPanes();
    return browser;
}

void isViewerMulti::volumeSwitch(KeyViewProperty* slot, int mode)
{
    const int type = slot->getViewerType();
    if (type >= isViewer::VIEWER_TYPE_AXIAL && type <= isViewer::VIEWER_TYPE_PLANE4) {
        isViewerBrowser* browser = browserOf(slot);
        if (browser->hasMaximisedPane()) {
            NSUI::showMessageBox(kRefuseSwitch, kMessageSeconds);
            return;
        }
        const cocos2d::Vec2 position = browser->getPosition();
        const cocos2d::Size size = browser->getContentSize();
        // A colour table's own defaults, for a pane that has none yet.
        float width = 255.0f;
        float level = 128.0f;
        bool haveTable = false;
        unsigned char table[isViewerBrowser::kColorTableBytes] = {};
        isViewerImage* first = browser->getPanes().empty() ? nullptr : browser->getPanes().front();
        if (isActorImage* image = first != nullptr ? first->getImageActor() : nullptr) {
            if (image->getClut() != nullptr) {
                width = image->getClut()->getWindowWidth();
                level = image->getClut()->getWindowCentre();
                browser->copyColorTable(table);
                haveTable = true;
            }
        }
        browser->removeFromParent();

        isViewerVR* volume = isViewerVR::create();
        if (volume == nullptr) {
            slot->setViewer(nullptr);
            return;
        }
        volume->setContentSize(size);
        volume->setPosition(position);
        addChild(volume);
        volume->setLinkedWindow(self());
        if (mode == isViewer::VIEWER_TYPE_VR) {
            volume->setMode6();
        } else {
            volume->setMode5();
        }
        slot->setViewer(volume);
        volume->setImageData(slot->getPrimaryData());
        volume->setWindowLevel(width, level);
        if (isActorVR* actor = volume->getVRActor()) {
            if (haveTable) {
                actor->setColorTable(table);
            }
        }
        volume->getSceneCamera()->setChangedForRenderer(true);
    } else if (type == isViewer::VIEWER_TYPE_VR_TRACKBALL && mode == isViewer::VIEWER_TYPE_VR) {
        volumeOf(slot)->setMode6();
    } else if (type == isViewer::VIEWER_TYPE_VR && mode == isViewer::VIEWER_TYPE_VR_TRACKBALL) {
        volumeOf(slot)->setMode5();
    }
    // The report tells the screen what the slot shows now: a type-0 pane
    // (or an empty slot) is not switched and stays a plane view.
    reportType(isVolumeType(slot->getViewerType()) ? 1 : 0);
}

void isViewerMulti::removeMeasurement(KeyViewProperty* slot)
{
    isViewerBrowser* browser = browserOf(slot);
    isViewerImage* pane = browser != nullptr ? browser->getFocusedPane() : nullptr;
    isInteractorImage* interactor = pane != nullptr ? pane->getImageInteractor() : nullptr;
    auto* drawn = interactor != nullptr ? dynamic_cast<isActorROIBase*>(interactor->getCurrentROI()) : nullptr;
    ROIData* measurement = drawn != nullptr ? drawn->getROIData() : nullptr;
    const unsigned int value = measurement != nullptr ? measurement->getRefID() : 0u;
    if (value == 0) {
        return;
    }
    auto* data = new NSUI::NSNotificationData();
    data->setUintValue(value);
    passToEach(sameDataPeers(slot), NSUI::CMD_ROI_REMOVE, data, Panes::TWO_D_ONLY, nullptr);
    data->release();
}

void isViewerMulti::currentSlotChange(KeyViewProperty* slot)
{
    _currentSlot = slot;
    for (KeyViewProperty* peer : allLinked(slot)) {
        if (peer != slot && peer->getViewer() != nullptr) {
            passTo(peer, NSUI::CMD_WINDOW_TOUCHED, nullptr);
        }
    }
    reportType(isVolumeType(slot->getViewerType()) ? 1 : 0);
}

} // namespace isImageSDK
