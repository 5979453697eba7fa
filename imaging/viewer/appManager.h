// appManager: puts one image data object on a viewer screen. It owns the
// screen's multi-pane viewer, remembers the screen area and the data shown,
// and fills the viewer with panes in one of six layouts (W, H = the area's
// size; w = W x 0.5 - 2, h = H x 0.5 - 2; every pane linked):
//   1 one pane of the first slice's plane (viewerTypeFromSlice), full size
//   2 as 1, then tiled 2 x 2 (9021)
//   3 axial (0, H-h), coronal (W-w, H-h), volume (W-w, 0), sagittal (0, 0)
//   4 axial (0, H-h) and sagittal (0, 0) of (w, h); coronal (W-w, 0) of (w, H)
//   5 three full-height columns (W - 8) / 3 wide: axial at 0 (tiled 2 x 1,
//     9020), sagittal at w + 2, coronal flush right
//   6 one pane of type 0, full size
// Data that is not a volume gets exactly one type-0 pane in every mode 1-6
// (mode 2 still tiles it), in openImageData and setLayout alike: the plane
// and volume panes refuse such data, and a screen must never stay empty.
//
// Owner: the viewer screen (create autoreleases; the screen retains it).
// The viewer is retained here and released once, by cleanup or else by the
// destructor; whoever adds it to a scene holds its own reference. The data
// is not retained (the screen keeps it alive). Main loop only.
//
// Notification ids written by number above and below: 9020 `CMD_TILE_2X1`, 9021 `CMD_TILE_2X2`.
#pragma once

#include "UIJson.h"

#include "base/Ref.h"
#include "math/Rect.h"

namespace isImageSDK {

class isImageData;
class isSliceInfo;
class isViewerMulti;

class appManager : public cocos2d::Ref, public NSUI::UIJson
{
public:
    enum LayoutMode : int
    {
        LAYOUT_MODE_SINGLE = 1,
        LAYOUT_MODE_SINGLE_9021 = 2,
        LAYOUT_MODE_GRID_MPR_VR = 3,
        LAYOUT_MODE_TWO_LEFT_ONE_RIGHT = 4,
        LAYOUT_MODE_THREE_COLUMNS = 5,
        LAYOUT_MODE_ORIGINAL = 6,
    };

    static constexpr int kViewerZOrder = -100;
    static constexpr double kGap = 2.0;
    // Sums of the first letters of the four orientation letter groups.
    static constexpr int kAxialLetterSum = 'L' + 'R' + 'A' + 'P';
    static constexpr int kSagittalLetterSum = 'A' + 'P' + 'S' + 'I';
    static constexpr int kCoronalLetterSum = 'L' + 'R' + 'S' + 'I';

    // Autoreleased; null when init fails.
    static appManager* create();
    virtual bool init();
    // The viewer released and forgotten.
    virtual void cleanup();

    // Shows data in area: adds to whatever panes the viewer holds for modes
    // 1 and 6; other modes rebuild through setLayout.
    void openImageData(isImageData* data, const cocos2d::Rect& area, int mode);
    // Rebuilds the panes of the current data in the stored area; nothing
    // before openImageData.
    void setLayout(int mode);

    // 1 axial, 2 sagittal, 3 coronal from the slice's row and column
    // directions; 0 for anything else (an oblique slice whose row and column
    // share a dominant axis, or no slice).
    static int viewerTypeFromSlice(const isSliceInfo* slice);

    isViewerMulti* getViewer() const { return _viewer; }
    isImageData* getImageData() const { return _data; }
    const cocos2d::Rect& getArea() const { return _area; }

protected:
    appManager() = default;
    ~appManager() override;

private:
    void releaseViewer();
    // One full-size pane of the first slice's type (mode 1 and 2).
    void addSinglePane();
    void addFullPane(int type);
    void addPanes(int mode);

    cocos2d::Rect _area;
    isImageData* _data = nullptr;     // not retained
    isViewerMulti* _viewer = nullptr; // retained
};

} // namespace isImageSDK
