/*
 * Shows a run of neighbouring slices of one image in a grid of panes and keeps the panes in step.
 * The pane list is in reading order, and paging by index gives pane k the slice _firstSliceIndex +
 * k. Changes to window, zoom, type or position go out to the panes, while questions about slice
 * count, camera, zoom or colours are answered by the front pane, which is also the model for panes
 * added later. Set-up subscribes to the notifications the panes post; cleanup unsubscribes and
 * gives up the panes.
 */
#include "isViewerBrowser.h"

#include "isActorImage.h"
#include "isActorManager.h"
#include "isActorOverlay.h"
#include "isClut.h"
#include "isImageData.h"
#include "isViewerImage.h"

#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NotificationIds.h"

#include "base/Director.h"
#include "base/Scheduler.h"
#include "ui/Slider.h"

#include <algorithm>
#include <cstdio>

namespace isImageSDK {

using cocos2d::Vec3;

namespace {

// The ids the browser hears in its own scope, which its panes post to.
constexpr unsigned int kObservedIds[] = {
    NSUI::CMD_PAN_TO,         NSUI::CMD_ZOOM_TO,         NSUI::CMD_WL_SYNC,           NSUI::CMD_ROI_CHANGED,
    NSUI::CMD_WL_BY_DRAG,     NSUI::CMD_ZOOM_BY,         NSUI::CMD_ZOOM_PINCH,        NSUI::CMD_PAN_BY,
    NSUI::CMD_WL_DEFAULT,     NSUI::CMD_WL_PRESET,       NSUI::CMD_OPACITY_LINEAR,    NSUI::CMD_OPACITY_LOG,
    NSUI::CMD_OPACITY_LOG_INV, NSUI::CMD_TOOL_WL,        NSUI::CMD_TOOL_MOVE,         NSUI::CMD_TOOL_ZOOM,
    NSUI::CMD_VIEW_AXIAL,     NSUI::CMD_VIEW_SAGITTAL,   NSUI::CMD_VIEW_CORONAL,      NSUI::CMD_WINDOW_TOUCHED,
    NSUI::CMD_ROTATE_PLANE,   NSUI::CMD_VIEW_9017,       NSUI::CMD_TOOL_LOCATE,       NSUI::CMD_CURSOR_POSITION,
    NSUI::CMD_SET_CLUT,       NSUI::CMD_ROI_LINE,        NSUI::CMD_ROI_POINT,         NSUI::CMD_ROI_ANGLE,
    NSUI::CMD_ROI_CIRCLE,     NSUI::CMD_ROI_POLYGON,     NSUI::CMD_WL_EDIT,           NSUI::CMD_SLICE_NEXT,
    NSUI::CMD_SLICE_PRIOR,    NSUI::CMD_TILE_1X1,        NSUI::CMD_TILE_1X2,          NSUI::CMD_TILE_2X1,
    NSUI::CMD_TILE_2X2,
};
// The count is checked at compile time, so adding or removing an id above means changing this
// number too.
static_assert(sizeof(kObservedIds) / sizeof(kObservedIds[0]) == 37, "the browser observes 37 ids");

// Controls are found by these strings at run time. A name that matches no node gives null, which
// the callers treat as a control that isn't there.
constexpr const char* kRootName = "root";
constexpr const char* kSliderName = "slider";
constexpr const char* kAddImageName = "addImage";
constexpr const char* kDelImageName = "delImage";
constexpr const char* kControlNames[] = {kAddImageName, kDelImageName, kSliderName, "btnNext", "btnPrior"};

// Searches depth first: a child and its whole subtree are tried before the next sibling, and the
// first match wins when a name occurs twice. The starting node itself is not tested. A null start
// gives null, so callers may pass the result of a failed lookup straight in.
cocos2d::Node* findDescendant(cocos2d::Node* node, const std::string& name)
{
    if (node == nullptr) {
        return nullptr;
    }
    for (cocos2d::Node* child : node->getChildren()) {
        if (child->getName() == name) {
            return child;
        }
        if (cocos2d::Node* found = findDescendant(child, name)) {
            return found;
        }
    }
    return nullptr;
}

// Strictly inside the node's own rectangle.
bool touchInside(cocos2d::Node* node, cocos2d::Touch* touch)
{
    if (node == nullptr) {
        return false;
    }
    // Converting the touch into the node's own space accounts for its position, scale and
    // rotation, so a plain comparison with the content size is enough.
    const cocos2d::Vec2 p = node->convertToNodeSpace(touch->getLocation());
    const cocos2d::Size& size = node->getContentSize();
    return p.x > 0.0f && p.x < size.width && p.y > 0.0f && p.y < size.height;
}

} // namespace

// Returns an autoreleased object: the caller must retain it or add it to a parent to keep it. If
// init fails, the half-built browser is deleted here and null is returned.
isViewerBrowser* isViewerBrowser::create()
{
    auto* browser = new isViewerBrowser();
    if (!browser->init()) {
        delete browser;
        return nullptr;
    }
    browser->autorelease();
    return browser;
}

// Gives back the list's own reference to each pane. After cleanup the list is empty, so no pane is
// released twice.
isViewerBrowser::~isViewerBrowser()
{
    for (isViewerImage* pane : _panes) {
        pane->release();
    }
}

bool isViewerBrowser::init()
{
    if (!cocos2d::Layer::init()) {
        return false;
    }
    _firstSliceIndex = 0;
    _owner = nullptr;
    _pendingSliceIndex = -1;
    // The first pane is made before the observers are added, so a failure here returns with
    // nothing subscribed.
    isViewerImage* pane = addPane();
    if (pane == nullptr) {
        return false;
    }
    _rows = 1;
    _columns = 1;
    _focusedPane = pane;
    auto* centre = NSUI::NSNotificationCenter::getInstance();
    // The callback holds a bare this and doesn't keep the browser alive; cleanup removes the
    // observers.
    const NSUI::NSNotificationCallback callback = [this](cocos2d::Ref* sender, unsigned int id,
                                                         NSUI::NSNotificationData* data) {
        onNotification(sender, id, data);
    };
    for (unsigned int id : kObservedIds) {
        // self() is the scope listened to. addPane links each pane to the same value, which is how
        // a pane's posts reach this browser and not another one.
        centre->addObserver(this, self(), callback, id);
    }
    setTouchMode(cocos2d::Touch::DispatchMode::ONE_BY_ONE);
    setTouchEnabled(true);
    return true;
}

// A pane ends up with two references, one from the node tree and one from the list, so it outlives
// removal from the tree until the list lets go. On failure the list is unchanged and null is
// returned.
isViewerImage* isViewerBrowser::addPane()
{
    isViewerImage* pane = isViewerImage::create();
    if (pane == nullptr) {
        return nullptr;
    }
    addChild(pane);
    pane->setLinkedWindow(self());
    pane->retain();
    _panes.push_back(pane);
    return pane;
}

void isViewerBrowser::cleanup()
{
    cocos2d::Layer::cleanup();
    getScheduler()->unscheduleAllForTarget(this);
    _clock.stop();
    // Asks only for an existing centre, so that teardown doesn't create one.
    if (auto* centre = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        centre->removeAllObservers(this);
    }
    for (isViewerImage* pane : _panes) {
        pane->release();
    }
    // Emptying the list stops the destructor from releasing the panes again, and the focus
    // pointer, which owns nothing, must not outlast them.
    _panes.clear();
    _focusedPane = nullptr;
}

void isViewerBrowser::onEnterTransitionDidFinish()
{
    cocos2d::Layer::onEnterTransitionDidFinish();
    layoutPanes();
}

void isViewerBrowser::visit(cocos2d::Renderer* renderer, const cocos2d::Mat4& parentTransform,
                            uint32_t parentFlags)
{
    // The scene is visited once per camera; the pending index is applied
    // once, at the first visit of a frame.
    if (_pendingSliceIndex >= 0) {
        const int pending = _pendingSliceIndex;
        // Cleared before the call, so an index set while the panes are being moved is kept for the
        // next visit. The move comes before the base visit so that this frame already draws the
        // new slices.
        _pendingSliceIndex = -1;
        setSliceIndex(pending, false);
    }
    cocos2d::Layer::visit(renderer, parentTransform, parentFlags);
}

// Claims only touches that start on the add or delete control; returning false leaves the others
// to other listeners. onTouchEnded runs only for claimed touches.
bool isViewerBrowser::onTouchBegan(cocos2d::Touch* touch, cocos2d::Event* event)
{
    cocos2d::Node* root = getChildByName(kRootName);
    if (root == nullptr) {
        return false;
    }
    return touchInside(findDescendant(root, kAddImageName), touch) ||
           touchInside(findDescendant(root, kDelImageName), touch);
}

void isViewerBrowser::onTouchEnded(cocos2d::Touch* touch, cocos2d::Event* event)
{
    cocos2d::Node* root = getChildByName(kRootName);
    if (root == nullptr) {
        return;
    }
    // The place where the touch ends decides the action, not the place where it began. A step is a
    // whole column, so a 2 x 2 grid grows to 2 x 3, two panes more. Deleting the last column asks
    // for 0, which setTiles raises to 1.
    if (touchInside(findDescendant(root, kAddImageName), touch)) {
        setTiles(_rows, _columns + 1);
    } else if (touchInside(findDescendant(root, kDelImageName), touch)) {
        setTiles(_rows, _columns - 1);
    }
}

void isViewerBrowser::setViewerType(int type)
{
    if (type == _viewerType) {
        return;
    }
    for (isViewerImage* pane : _panes) {
        pane->setViewerType(type);
    }
    _viewerType = type;
}

void isViewerBrowser::setImageData(isImageData* data)
{
    for (isViewerImage* pane : _panes) {
        pane->setImageData(data);
    }
    if (data == nullptr) {
        // Null has already reached the panes and cleared nothing else; the geometry below needs
        // real data.
        return;
    }
    data->updateGeometry();
    if (!data->isVolume() && data->peekSliceCount() == 1) {
        // A single slice that isn't a volume leaves nothing to page through.
        hideControls();
    }
}

isImageData* isViewerBrowser::getImageData()
{
    return _panes.empty() ? nullptr : _panes.front()->getImageData();
}

int isViewerBrowser::firstPaneSliceCount()
{
    return _panes.empty() ? 0 : _panes.front()->getSliceCount();
}

int isViewerBrowser::firstPaneSliceIndex()
{
    if (_panes.empty() || _panes.front()->getImageActor() == nullptr) {
        return 0;
    }
    return _panes.front()->getImageActor()->getSliceIndex();
}

// Brings the pane list to rows x columns by adding or removing at the end, so the panes that stay
// keep their places. Values below 1 are raised to 1. An empty list is not grown, since there is no
// front pane to copy from.
void isViewerBrowser::setTiles(int rows, int columns)
{
    if (rows == _rows && columns == _columns) {
        return;
    }
    if (_focusedPane != nullptr) {
        _focusedPane->setToolCursorVisible(false);
    }
    _rows = std::max(1, rows);
    _columns = std::max(1, columns);
    const size_t count = size_t(_rows) * size_t(_columns);
    while (_panes.size() < count && !_panes.empty()) {
        isViewerImage* first = _panes.front();
        // Taken before addPane lengthens the list, so it is the new pane's own index. With the
        // front pane at slice 10, going from 1 x 1 to 1 x 3 gives the new panes slices 11 and 12.
        const int position = int(_panes.size());
        isViewerImage* pane = addPane();
        if (pane == nullptr) {
            break;
        }
        pane->setImageData(first->getImageData());
        pane->setViewerType(first->getViewerType());
        isActorImage* firstActor = first->getImageActor();
        if (firstActor != nullptr && firstActor->getClut() != nullptr && pane->getImageActor() != nullptr) {
            pane->getImageActor()->setWindow(firstActor->getClut()->getWindowWidth(),
                                             firstActor->getClut()->getWindowCentre());
        }
        pane->setSliceIndex(firstPaneSliceIndex() + position, false);
        // copyColorTable writes nothing when there is no colour table, so without this test the
        // uninitialised buffer would be applied.
        if (firstActor != nullptr && firstActor->getClut() != nullptr) {
            unsigned char rgb[kColorTableBytes];
            copyColorTable(rgb);
            pane->applyColorTable(rgb);
        }
    }
    bool focusRemoved = false;
    while (_panes.size() > count) {
        isViewerImage* pane = _panes.back();
        _panes.pop_back();
        // Noted before the release below, after which the pane may be gone. The list's reference
        // keeps the pane alive through removeChild.
        focusRemoved = focusRemoved || pane == _focusedPane;
        removeChild(pane, true);
        pane->release();
    }
    if (focusRemoved) {
        // Focus moves to the nearest pane left: with the third of three focused and one removed,
        // the second takes it.
        _focusedPane = _panes.empty() ? nullptr : _panes.back();
    }
    layoutPanes();
}

void isViewerBrowser::layoutPanes()
{
    const float width = getContentSize().width;
    const float height = getContentSize().height;
    if (width < 1.0f || height < 1.0f) {
        return;
    }
    // Gaps lie only between panes, one fewer than the columns. If kGap were 2, three columns in a
    // width of 304 would be (304 - 4) / 3 = 100 wide, at x = 0, 102 and 204.
    const float paneWidth = (width - (_columns - 1) * kGap) / _columns;
    const float paneHeight = (height - (_rows - 1) * kGap) / _rows;
    for (size_t k = 0; k < _panes.size(); ++k) {
        // Panes fill row by row: with two columns, k = 3 falls in column 1 of row 1.
        const int column = int(k) % _columns;
        const int row = int(k) / _columns;
        // Row 0 at the top; the last column and row flush with the edges.
        float x = column * (paneWidth + kGap);
        float y = (_rows - row - 1) * (paneHeight + kGap);
        if (column == _columns - 1) {
            x = width - paneWidth;
        }
        if (row == _rows - 1) {
            y = 0.0f;
        }
        isViewerImage* pane = _panes[k];
        pane->setAnchorPoint(cocos2d::Vec2::ZERO);
        pane->setPosition(cocos2d::Vec2(x, y));
        pane->setContentSize(cocos2d::Size(paneWidth, paneHeight));
        if (isActorManager* manager = pane->getManager()) {
            if (isActorOverlay* overlay = manager->getOverlayActor()) {
                // Must follow the new content size, which the overlay is laid out against.
                overlay->relayout();
            }
        }
    }
    if (_focusedPane != nullptr) {
        _focusedPane->setToolCursorVisible(false);
        // setTiles hid the cursor on the pane that was focused before; this shows it on the one
        // focused now.
        _focusedPane->setToolCursorVisible(true);
    }
}

// Indexes are passed on without a range check here, so the last panes may be given one past the
// end of the series.
void isViewerBrowser::pointPanes(bool forceRefit)
{
    for (size_t k = 0; k < _panes.size(); ++k) {
        _panes[k]->setSliceIndex(_firstSliceIndex + int(k), forceRefit);
    }
}

void isViewerBrowser::resetToMiddle()
{
    if (_panes.empty()) {
        return;
    }
    isActorImage* actor = _panes.front()->getImageActor();
    if (actor == nullptr || actor->getImageData() == nullptr) {
        return;
    }
    const int count = firstPaneSliceCount();
    if (count <= 0) {
        return;
    }
    const int tiles = _rows * _columns;
    // Centres the run of tiles when there are more than twice as many slices as tiles, and
    // otherwise starts at 0. With 100 slices and 4 tiles it starts at 48 and shows 48 to 51; with
    // 7 slices, 7 > 8 fails and it starts at 0.
    _firstSliceIndex = count > 2 * tiles ? int((count - tiles) * 0.5) : 0;
    pointPanes(true);
    updateSlider();
}

void isViewerBrowser::setSliceIndex(int first, bool updateSliderToo)
{
    _firstSliceIndex = first;
    pointPanes(false);
    if (updateSliderToo) {
        // Must come after pointPanes, because the slider is computed from the front pane's slice
        // and not from _firstSliceIndex.
        updateSlider();
    }
}

void isViewerBrowser::setFocalPoint(const Vec3& point)
{
    // A series leaves the step unwritten: it starts at zero.
    Vec3 step(0.0f, 0.0f, 0.0f);
    if (!_panes.empty()) {
        _panes.front()->getSliceStep(step);
    }
    setFocalPoint(point, step);
}

// Places the focused pane exactly on the point and the others whole steps before or after it. The
// focused pane must be in the list, or the search yields the list's length as its position.
void isViewerBrowser::setFocalPoint(const Vec3& point, const Vec3& step)
{
    if (_focusedPane == nullptr) {
        return;
    }
    const auto found = std::find(_panes.begin(), _panes.end(), _focusedPane);
    const int position = int(found - _panes.begin());
    // Steps back to the front pane's point. With the third pane focused, z = 100 and a step of 5,
    // it starts at 90, and the panes get 90, 95, 100 and so on.
    Vec3 p = point - step * float(position);
    for (isViewerImage* pane : _panes) {
        pane->setCursorPoint(p.x, p.y, p.z);
        p += step;
    }
    _focusedPane->setToolCursorVisible(true);
    // The panes were moved by position, so the index is read back from the front pane to keep
    // later paging in line.
    _firstSliceIndex = firstPaneSliceIndex();
    updateSlider();
}

Vec3 isViewerBrowser::getCameraTarget()
{
    return _panes.empty() ? Vec3::ZERO : _panes.front()->getCameraTarget();
}

void isViewerBrowser::centerOn(const Vec3& point)
{
    for (isViewerImage* pane : _panes) {
        // centerOn moves its argument onto the pane's focal plane.
        Vec3 onPlane = point;
        pane->centerOn(onPlane);
    }
}

float isViewerBrowser::getZoomRatio()
{
    return _panes.empty() ? 1.0f : _panes.front()->getZoomRatio();
}

void isViewerBrowser::setZoomRatio(float ratio)
{
    for (isViewerImage* pane : _panes) {
        pane->setZoomRatio(ratio);
    }
}

void isViewerBrowser::setWindowLevel(float width, float level)
{
    for (isViewerImage* pane : _panes) {
        if (isActorImage* actor = pane->getImageActor()) {
            actor->setWindow(width, level);
        }
    }
}

// Leaves rgb untouched when there is no front pane, image actor or colour table, and doesn't
// report it; the caller has to check or fill the buffer first.
void isViewerBrowser::copyColorTable(unsigned char rgb[kColorTableBytes])
{
    if (_panes.empty() || _panes.front()->getImageActor() == nullptr) {
        return;
    }
    if (isClut* clut = _panes.front()->getImageActor()->getClut()) {
        clut->getColorTableRGB(rgb);
    }
}

void isViewerBrowser::getCurrentImagePath(std::string& path)
{
    // The focused pane is preferred, then the front one; with neither, the path becomes empty.
    isViewerImage* pane = _focusedPane != nullptr ? _focusedPane : (_panes.empty() ? nullptr : _panes.front());
    path = pane != nullptr ? pane->getCurrentFilePath() : std::string();
}

bool isViewerBrowser::getFocusedPaneRect(cocos2d::Rect& rect)
{
    if (_focusedPane == nullptr) {
        return false;
    }
    // layoutPanes anchors panes at their lower left corner, so adding the browser's position gives
    // that corner in the space of the browser's parent.
    const cocos2d::Vec2 origin = _focusedPane->getPosition() + getPosition();
    rect = cocos2d::Rect(origin.x, origin.y, _focusedPane->getContentSize().width,
                         _focusedPane->getContentSize().height);
    return true;
}

bool isViewerBrowser::hasMaximisedPane()
{
    return std::any_of(_panes.begin(), _panes.end(), [](isViewerImage* pane) { return pane->isMaximised(); });
}

cocos2d::Node* isViewerBrowser::findControl(const std::string& name) const
{
    // Searches everything below the browser, not just the root node the touch handlers start from.
    return findDescendant(const_cast<isViewerBrowser*>(this), name);
}

void isViewerBrowser::hideControls()
{
    for (const char* name : kControlNames) {
        if (cocos2d::Node* control = findControl(name)) {
            control->setVisible(false);
        }
    }
}

void isViewerBrowser::updateSlider()
{
    cocos2d::Node* root = getChildByName(kRootName);
    // A missing root or slider, or a node of another type, ends up as null here.
    auto* slider = dynamic_cast<cocos2d::ui::Slider*>(findDescendant(root, kSliderName));
    if (slider == nullptr) {
        return;
    }
    const int count = firstPaneSliceCount();
    // Runs from 0 at the first slice to 100 at the last, rounded down: index 1 of 4 slices is 1 /
    // 3, so 33. The count > 1 test avoids dividing by zero for a single slice.
    const int percent = count > 1 ? int(float(firstPaneSliceIndex()) / float(count - 1) * 100.0f) : 0;
    slider->setPercent(percent);
}

// The id in the key keeps browsers apart; the buffer has ample room for the prefix and any 32-bit
// number.
std::string isViewerBrowser::getPlaybackKey() const
{
    char key[48];
    std::snprintf(key, sizeof(key), "browser:%i", int(getRefID()));
    return key;
}

void isViewerBrowser::stopPlayback()
{
    // Reset even when nothing is playing. The panes are not moved here and keep their slices until
    // they are next pointed.
    _firstSliceIndex = 0;
    if (!isPlaying()) {
        return;
    }
    _clock.stop();
    postPlayState();
}

} // namespace isImageSDK
