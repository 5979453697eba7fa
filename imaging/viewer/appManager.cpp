/*
 * Turns a layout number into panes of one multi-pane viewer. openImageData has to come first: it
 * creates the viewer on first use and stores the area and data that setLayout reads later. Both
 * public calls check for null before going on, because addPanes, addSinglePane and addFullPane use
 * viewer and data unchecked. Pane rectangles are worked out from the stored area, and a single
 * pane takes its type from the first slice's direction letters.
 */
#include "appManager.h"

#include "isImageData.h"
#include "isOrientationLabels.h"
#include "isSliceInfo.h"
#include "isViewer.h"
#include "isViewerMulti.h"

#include "NotificationIds.h"

#include <new>

namespace isImageSDK {

using cocos2d::Rect;

appManager* appManager::create()
{
    auto* manager = new (std::nothrow) appManager();
    if (manager == nullptr) {
        return nullptr;
    }
    if (!manager->init()) {
        delete manager;
        return nullptr;
    }
    manager->autorelease();
    return manager;
}

appManager::~appManager()
{
    // Does nothing after cleanup, which leaves the pointer null.
    releaseViewer();
}

bool appManager::init()
{
    _area = Rect::ZERO;
    _data = nullptr;
    _viewer = nullptr;
    return true;
}

void appManager::cleanup()
{
    releaseViewer();
}

void appManager::releaseViewer()
{
    if (_viewer != nullptr) {
        isViewerMulti* viewer = _viewer;
        // Forgotten before it is released, so code run by the viewer's destruction that asks
        // getViewer sees null and not a dying object.
        _viewer = nullptr;
        viewer->release();
    }
}

int appManager::viewerTypeFromSlice(const isSliceInfo* slice)
{
    if (slice == nullptr) {
        return isViewer::VIEWER_TYPE_ORIGINAL;
    }
    // Column-major: elements 0-2 hold the row direction, 4-6 the column direction.
    const float* m = slice->sliceToWorld.m;
    const cocos2d::Vec3 row(m[0], m[1], m[2]);
    const cocos2d::Vec3 column(m[4], m[5], m[6]);
    char labels[kOrientationLabelCount] = {};
    getOrientationLabels(slice->patientPosture, slice->patientDirection, row, column, labels);
    // The first letter of each group: the row, the column and their
    // opposites; which group is which does not change the sum.
    const int sum = labels[0] + labels[3] + labels[6] + labels[9];
    // Row towards L and column towards P read L, P, R, A: 76 + 80 + 82 + 65 = 303, the axial sum.
    // Sagittal is 301 and coronal 314. Row and column both along L-R give 316 and fall to the
    // default.
    switch (sum) {
    case kAxialLetterSum:
        return isViewer::VIEWER_TYPE_AXIAL;
    case kSagittalLetterSum:
        return isViewer::VIEWER_TYPE_SAGITTAL;
    case kCoronalLetterSum:
        return isViewer::VIEWER_TYPE_CORONAL;
    default:
        return isViewer::VIEWER_TYPE_ORIGINAL;
    }
}

void appManager::openImageData(isImageData* data, const Rect& area, int mode)
{
    if (_viewer == nullptr) {
        isViewerMulti* viewer = isViewerMulti::create();
        if (viewer == nullptr) {
            return;
        }
        viewer->setLocalZOrder(kViewerZOrder);
        viewer->setContentSize(area.size);
        viewer->setPosition(area.origin);
        // The reference that releaseViewer gives back.
        viewer->retain();
        _viewer = viewer;
    }
    _area = area;
    _data = data;
    // The viewer exists now but gets no pane, and setLayout does nothing until real data is
    // opened.
    if (data == nullptr) {
        return;
    }
    // The same for a volume and a plain series, so it needs no volume test.
    if (mode == LAYOUT_MODE_ORIGINAL) {
        addFullPane(isViewer::VIEWER_TYPE_ORIGINAL);
        return;
    }
    data->updateGeometry();
    if (!data->isVolume()) {
        // The plane and volume panes refuse a series: one type-0 pane is
        // all it can get, and all it gets.
        addPanes(mode);
        return;
    }
    if (mode == LAYOUT_MODE_SINGLE) {
        addSinglePane();
        return;
    }
    setLayout(mode);
}

void appManager::setLayout(int mode)
{
    if (_viewer == nullptr || _data == nullptr) {
        return;
    }
    // addPanes only adds, so the old panes have to go first.
    _viewer->removeAllViewers();
    addPanes(mode);
}

void appManager::addPanes(int mode)
{
    // setLayout may be called long after openImageData, so the geometry is refreshed before the
    // volume test relies on it.
    _data->updateGeometry();
    // A mode outside 1-6 passes by here and meets the switch's default, which adds nothing.
    if (!_data->isVolume() && mode >= LAYOUT_MODE_SINGLE && mode <= LAYOUT_MODE_ORIGINAL) {
        addFullPane(isViewer::VIEWER_TYPE_ORIGINAL);
        if (mode == LAYOUT_MODE_SINGLE_9021) {
            _viewer->sendCommand(NSUI::CMD_TILE_2X2, nullptr);
        }
        return;
    }
    const float width = _area.size.width;
    const float height = _area.size.height;
    // The halves in double precision, stored as floats.
    const float w = static_cast<float>(static_cast<double>(width) * 0.5 - kGap);
    const float h = static_cast<float>(static_cast<double>(height) * 0.5 - kGap);
    switch (mode) {
    case LAYOUT_MODE_SINGLE:
        addSinglePane();
        break;
    case LAYOUT_MODE_SINGLE_9021:
        addSinglePane();
        _viewer->sendCommand(NSUI::CMD_TILE_2X2, nullptr);
        break;
    case LAYOUT_MODE_GRID_MPR_VR:
        _viewer->addViewer(isViewer::VIEWER_TYPE_AXIAL, Rect(0, height - h, w, h), _data);
        _viewer->addViewer(isViewer::VIEWER_TYPE_CORONAL, Rect(width - w, height - h, w, h), _data);
        _viewer->addViewer(isViewer::VIEWER_TYPE_VR_TRACKBALL, Rect(width - w, 0, w, h), _data);
        _viewer->addViewer(isViewer::VIEWER_TYPE_SAGITTAL, Rect(0, 0, w, h), _data);
        break;
    case LAYOUT_MODE_TWO_LEFT_ONE_RIGHT:
        _viewer->addViewer(isViewer::VIEWER_TYPE_AXIAL, Rect(0, height - h, w, h), _data);
        _viewer->addViewer(isViewer::VIEWER_TYPE_SAGITTAL, Rect(0, 0, w, h), _data);
        _viewer->addViewer(isViewer::VIEWER_TYPE_CORONAL, Rect(width - w, 0, w, height), _data);
        break;
    case LAYOUT_MODE_THREE_COLUMNS: {
        // For a width of 1024 a column is about 338.7 wide; sagittal starts at about 340.7 and
        // coronal at about 685.3.
        const float column = (width - 8.0f) / 3.0f;
        _viewer->addViewer(isViewer::VIEWER_TYPE_AXIAL, Rect(0, 0, column, height), _data);
        // The current slot is the first column here: only it is tiled.
        _viewer->sendCommand(NSUI::CMD_TILE_2X1, nullptr);
        _viewer->addViewer(isViewer::VIEWER_TYPE_SAGITTAL, Rect(column + static_cast<float>(kGap), 0, column, height),
                           _data);
        _viewer->addViewer(isViewer::VIEWER_TYPE_CORONAL, Rect(width - column, 0, column, height), _data);
        break;
    }
    case LAYOUT_MODE_ORIGINAL:
        addFullPane(isViewer::VIEWER_TYPE_ORIGINAL);
        break;
    default:
        break;
    }
}

void appManager::addSinglePane()
{
    _data->updateGeometry();
    // Without slices the null pointer makes viewerTypeFromSlice answer with the original type.
    const isSliceInfo* first = _data->peekSliceCount() > 0 ? _data->peekSlice(0) : nullptr;
    addFullPane(viewerTypeFromSlice(first));
}

void appManager::addFullPane(int type)
{
    _viewer->addViewer(type, Rect(0, 0, _area.size.width, _area.size.height), _data);
}

} // namespace isImageSDK
