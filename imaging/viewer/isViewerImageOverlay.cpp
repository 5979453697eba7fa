// The image pane's corner texts, cine buttons and colour tables.
//
// Corner items, in the order added (F: only with full information):
//   top left      plane name (" " prefix, yellow, 9074); measurement text (9110);
//                 F row " Ex:" study id (9075); F row " Se:" series (9076);
//                 row slice position (orange, 9077) for CT, PT and MR
//   bottom left   volume: " Thk:" + slab thickness (yellow, 9078), new row;
//                 " ww/wl:" + window (yellow, touchable, 9072)
//   top right     F hospital (9079), F new row; series date and time (9080);
//                 F row patient (9081); row sex, age, weight (9082);
//                 F row description (9083); row cine buttons prior, play, next
#include "isViewerImage.h"

#include "isActorImage.h"
#include "isActorManager.h"
#include "isActorOverlay.h"
#include "isClut.h"
#include "isCornerTagReader.h"
#include "isImageData.h"
#include "isImageTypes.h"
#include "isNodeOverlaySprite.h"
#include "isNodeOverlayText.h"
#include "isSliceInfo.h"

#include "dcmLibrary.h"

#include "NSMainLoop.h"
#include "NSNotificationCenter.h"
#include "NSRunableThread.h"
#include "NotificationIds.h"

#include "math/Color.h"

#include <memory>

namespace isImageSDK {

namespace {

// Fills the overlay in the corners of an image pane, fetches its texts from the image file on a
// worker thread, and keeps the pane's background in step with the colour table. buildOverlay lays
// out items that mostly start empty and are known by command id, then fills them from text the
// image data already holds or starts a read. A read goes from readCornerTags to the thread, then
// back over the main loop to cornerTagsRead, which stores the text and posts it. The pending list
// and the shared link let a result arrive after the pane has moved on to other data.
constexpr const char* kPriorButton = "multi_prior";
constexpr const char* kStatusButton = "multi_status";
constexpr const char* kNextButton = "multi_next";
constexpr const char* kLeftArrow = "imageSDK/leftArrow.png";
constexpr const char* kRightArrow = "imageSDK/rightArrow.png";
constexpr const char* kPlay = "imageSDK/play.png";
constexpr size_t kMinTableName = 2;
constexpr unsigned char kWhite = 255;

} // namespace

// Returns string literals, so the pointer stays valid and nobody frees it. Types without a case
// give "Slice".
const char* isViewerImage::planeName(int viewerType)
{
    switch (viewerType) {
    case isViewer::VIEWER_TYPE_AXIAL:
        return "Axial";
    case isViewer::VIEWER_TYPE_SAGITTAL:
        return "Sagittal";
    case isViewer::VIEWER_TYPE_CORONAL:
        return "Coronal";
    case isViewer::VIEWER_TYPE_PLANE4:
        return "Oblique";
    case isViewer::VIEWER_TYPE_VR_TRACKBALL:
        return "VR";
    case isViewer::VIEWER_TYPE_VR:
        return "MIP";
    default:
        return "Slice";
    }
}

namespace {

// The item is created with its value, then given the same value again together with prefix,
// suffix, id and touch state. A null colour leaves the text's own colour in place, and a failed
// addText just drops the item.
void addItem(isActorOverlay* overlay, int corner, const std::string& value, const std::string& prefix,
             const std::string& suffix, unsigned int id, const cocos2d::Color4B* colour, bool touchable = false)
{
    isNodeOverlayText* text = overlay->addText(corner, value);
    if (text == nullptr) {
        return;
    }
    text->setContent(value, prefix, suffix, id, touchable);
    if (colour != nullptr) {
        text->setTextColor(*colour);
    }
}

void addButton(isActorOverlay* overlay, const char* name, const char* image, unsigned int id)
{
    isNodeOverlaySprite* button = overlay->addTopRightButton();
    if (button == nullptr) {
        return;
    }
    button->setCommand(image, image, id, "");
    // updateCineButtons finds the button by this name, so both must use the same constants.
    button->setName(name);
}

} // namespace

// Can be called again at will, because old items are cleared before new ones are added. The early
// returns come before that clearing and leave the overlay as it was.
void isViewerImage::buildOverlay(bool showCine)
{
    isActorManager* manager = getManager();
    if (_imageData == nullptr || manager == nullptr || manager->getWindow() == nullptr) {
        return;
    }
    _imageData->updateGeometry();
    // Data without slice records is shown as no data.
    if (_imageData->peekSliceCount() == 0) {
        return;
    }
    const isSliceInfo* first = _imageData->peekSlice(0);
    isActorOverlay* overlay = manager->getOverlayActor();
    if (overlay == nullptr) {
        return;
    }
    overlay->clearItems();
    const cocos2d::Color4B yellow = cocos2d::Color4B::YELLOW;
    const cocos2d::Color4B orange = cocos2d::Color4B::ORANGE;
    constexpr int TL = isActorOverlay::kTopLeft;
    constexpr int TR = isActorOverlay::kTopRight;
    constexpr int BL = isActorOverlay::kBottomLeft;

    // A turned plane overrides the viewer type, so a turned axial pane reads "Oblique".
    addItem(overlay, TL, planeName(_planeTurned ? VIEWER_TYPE_PLANE4 : _viewerType), " ", "",
            NSUI::CMD_OVERLAY_PLANE_NAME, &yellow);
    addItem(overlay, TL, "", "", "", NSUI::CMD_OVERLAY_ROI_TEXT, nullptr);
    if (_fullInformation) {
        overlay->newRow(TL);
        addItem(overlay, TL, "", " Ex:", "", NSUI::CMD_OVERLAY_EXAM, nullptr);
        overlay->newRow(TL);
        addItem(overlay, TL, "", " Se:", "", NSUI::CMD_OVERLAY_SERIES, nullptr);
    }
    if (first->modality == IS_MODALITY_CT || first->modality == IS_MODALITY_PT || first->modality == IS_MODALITY_MR) {
        overlay->newRow(TL);
        addItem(overlay, TL, "", " ", "", NSUI::CMD_OVERLAY_POSITION, &orange);
    }
    if (_imageData->isVolume()) {
        // Label and number are separate items because colour and id belong to a whole item: the
        // label keeps the default colour while the number is yellow and has its own id.
        addItem(overlay, BL, " Thk:", "", "", NSUI::CMD_OVERLAY_LABEL, nullptr);
        addItem(overlay, BL, "", "", "", NSUI::CMD_OVERLAY_THICKNESS, &yellow);
        overlay->newBottomLeftRow();
    }
    addItem(overlay, BL, " ww/wl:", "", "", NSUI::CMD_OVERLAY_LABEL, nullptr);
    addItem(overlay, BL, " ", "", "", NSUI::CMD_OVERLAY_WW_WL, &yellow, true);
    if (_fullInformation) {
        addItem(overlay, TR, "", "", " ", NSUI::CMD_OVERLAY_EDGE_1, nullptr);
        overlay->newRow(TR);
    }
    addItem(overlay, TR, "", "", " ", NSUI::CMD_OVERLAY_EDGE_2, nullptr);
    if (_fullInformation) {
        overlay->newRow(TR);
        addItem(overlay, TR, "", "", " ", NSUI::CMD_OVERLAY_EDGE_3, nullptr);
    }
    // Opened in both modes. The top right corner thus has six rows with full information and three
    // without: series date, patient data, buttons.
    overlay->newRow(TR);
    addItem(overlay, TR, "", "", " ", NSUI::CMD_OVERLAY_EDGE_4, nullptr);
    if (_fullInformation) {
        overlay->newRow(TR);
        addItem(overlay, TR, "", "", " ", NSUI::CMD_OVERLAY_TEXT_9083, nullptr);
    }
    overlay->newRow(TR);
    addButton(overlay, kPriorButton, kLeftArrow, NSUI::CMD_CINE_PRIOR);
    addButton(overlay, kStatusButton, kPlay, NSUI::CMD_CINE_STATE);
    addButton(overlay, kNextButton, kRightArrow, NSUI::CMD_CINE_NEXT);
    overlay->relayout();
    if (showCine) {
        updateCineButtons();
    }
    // Text stored by an earlier read of the same data is used directly, which saves opening the
    // file again.
    const std::string* info = _imageData->getInfoText();
    if (info != nullptr && !info->empty()) {
        overlay->applyCornerTags(*info);
    } else {
        readCornerTags();
    }
}

void isViewerImage::updateCineButtons()
{
    isActorManager* manager = getManager();
    if (manager == nullptr || manager->getWindow() == nullptr || _imageActor == nullptr) {
        return;
    }
    isSliceInfo* slice = _imageActor->getSliceInfo();
    // A slice with 1 frame, or no slice at all, hides the three buttons; 2 frames or more show
    // them.
    const bool cine = slice != nullptr && slice->frameCount > 1;
    isActorOverlay* overlay = manager->getOverlayActor();
    for (const char* name : {kPriorButton, kStatusButton, kNextButton}) {
        overlay->setItemVisible(name, cine);
    }
}

// The returned function captures nothing, so it can run on the worker thread without touching the
// pane.
isViewerImage::TagReader isViewerImage::makeTagReader()
{
    return [](const std::string& path, bool full, std::string& json) {
        return isCornerTagReader::read(path, full, json);
    };
}

void isViewerImage::readCornerTags()
{
    if (_imageData == nullptr) {
        return;
    }
    _imageData->updateGeometry();
    if (_imageData->peekSliceCount() == 0 || _imageData->peekSlice(0)->filePath.empty()) {
        return;
    }
    // Everything the thread needs is read here, on the main loop.
    const std::string path = _imageData->peekSlice(0)->filePath;
    const bool full = _fullInformation;
    // The number identifies this request, not the data. If the counter is 7, the entry is (7,
    // data) and the next read gets 8, so two reads of the same data stay apart, each with its own
    // retain.
    const unsigned int read = _nextRead++;
    // Keeps the data alive while the read is under way. cornerTagsRead or releasePendingReads
    // gives this reference back.
    _imageData->retain();
    _pendingReads.emplace_back(read, _imageData);
    if (_tagLink == nullptr) {
        _tagLink = std::make_shared<TagLink>();
        _tagLink->pane = this;
    }
    std::shared_ptr<TagLink> link = _tagLink;
    // Counted before the thread starts, so an exit that begins now waits for it.
    auto user = std::make_shared<dcmSDK::dcmLibraryUser>();
    TagReader reader = makeTagReader();
    void* target = this;
    NSUI::NSRunableThread::create(
        [path, full, read, link, user, reader, target](void*) mutable {
            std::string json;
            const bool ok = reader(path, full, json);
            // Dropped as soon as the reading is done, so a waiting exit need not wait for the main
            // loop to run the callback as well.
            user.reset();
            if (!ok) {
                json.clear();
            }
            // The pending list is changed on the main loop, not on the thread, so it needs no
            // lock. The link is tested first, and a null pane makes the callback do nothing.
            NSUI::NSMainLoop::handBack(target, [link, read, json, ok]() {
                if (link->pane != nullptr) {
                    link->pane->cornerTagsRead(read, ok ? json : std::string());
                }
            });
        },
        nullptr);
}

// Takes the entry out of the list before using it, so each retain is released once. A number that
// is no longer listed, as after releasePendingReads, is ignored. Empty json means a failed read:
// nothing is stored, and a later build tries again.
void isViewerImage::cornerTagsRead(unsigned int read, const std::string& json)
{
    isImageData* data = nullptr;
    for (auto it = _pendingReads.begin(); it != _pendingReads.end(); ++it) {
        if (it->first == read) {
            data = it->second;
            _pendingReads.erase(it);
            break;
        }
    }
    if (data == nullptr) {
        return;
    }
    if (!json.empty()) {
        // Stored even if the pane now shows other data, so the text is ready when this data is
        // shown again.
        data->setInfoText(json);
        // Only the data shown now has its texts on this pane.
        if (data == _imageData) {
            NSUI::NSNotificationCenter::getInstance()->postStringNotification(
                nullptr, NSUI::CMD_OVERLAY_TAGS, json, static_cast<isRenderWindow*>(this), NSUI::kFrameQueue);
        }
    }
    // Must come last, since this may be the final reference to the data.
    data->release();
}

void isViewerImage::releasePendingReads()
{
    for (auto& pending : _pendingReads) {
        pending.second->release();
    }
    // Without the clear, a late result would find its entry and release the data a second time.
    _pendingReads.clear();
}

void isViewerImage::setColorTable(const std::string& name)
{
    if (name.size() < kMinTableName) {
        return;
    }
    if (_imageActor == nullptr || _imageActor->getClut() == nullptr) {
        return;
    }
    isClut* clut = _imageActor->getClut();
    // A table that cannot be read changes nothing, the ground included.
    if (!clut->loadColorTable(name)) {
        return;
    }
    // The white ground is taken back before the new table is judged, so changing from the inverse
    // table to another one does not leave it behind.
    if (isWhiteBackground()) {
        setWhiteBackground(false);
    }
    unsigned char rgb[isActorImage::kColorTableBytes];
    clut->getColorTableRGB(rgb);
    _imageActor->setColorTable(rgb);
    if (name == kInverseTableName) {
        _imageData->updateGeometry();
        // Data without slices counts as normal grey, so the inverse table gives it a white ground.
        const bool monochrome1 =
            _imageData->peekSliceCount() > 0 && _imageData->peekSlice(0)->greyCode >= kMonochrome1GreyCode;
        // An inverted table on a normal grey image: the ground around it
        // inverts too. A MONOCHROME1 image was stored inverted and keeps black.
        if (!monochrome1) {
            setWhiteBackground(true);
        }
    }
}

// Takes raw RGB bytes and judges the ground by the first entry alone: 255, 255, 255 turns it
// white, 255, 255, 254 does not. Unlike setColorTable, it does not look at the image's grey code.
void isViewerImage::applyColorTable(const unsigned char* table)
{
    if (table == nullptr || _imageActor == nullptr) {
        return;
    }
    _imageActor->setColorTable(table);
    const bool white = table[0] == kWhite && table[1] == kWhite && table[2] == kWhite;
    if (white) {
        setWhiteBackground(true);
    } else if (isWhiteBackground()) {
        setWhiteBackground(false);
    }
}

} // namespace isImageSDK
