// isActorImage: one image of an isImageData in a 2D pane. The data runs
// through a small pipeline and the first slice of its result is drawn by an
// image node through the pane's colour table:
//
//   plane mode (normal):    data -> isImagePlane (orientation, index, slab) -> isImageSlice -> node
//   reslice mode (oblique): data -> isImageReslice2D (reslice matrix, slab) -> isImageSlice -> node
//
// The actor keeps the slice index, orientation (0 axial, 1 sagittal,
// 2 coronal) and slab thickness, works out the side label of the slice
// position, asks the series reader for pixels not loaded yet and feeds the
// pane's overlay texts by notifications, all in the window's scope:
//
//   9072 ww/wl (frame)              postOverlayTexts
//   9073 {"index","count"} (frame)  slice change; reslice mode entered (-1, 0)
//   9077 side label (batch)         slice change, oblique matrix, postOverlayTexts
//   9078 slab thickness (batch)     setSlabThickness, postOverlayTexts
//   9093 {"index"} (batch)          slice change
//   9094 {"orient"} (batch)         setImageData, orientation change
//   9110 the 9109 data (batch)      9109 for this actor's data
// "index" is 1-based; 9073, 9093 and 9094 replace their pending records.
//
// Region statistics (isActorImageStatistics.cpp): a 9095 in the window's
// scope whose object is a copy of a measurement (indexValue its group key,
// intValue the asking actor's serial) is answered with 9095 carrying the
// same two values and the text; the frame the image node shows is measured:
//   point            -> "Value:V\nx=X,y=Y,z=Z", or "Unknown" off the slice
//   circle, polygon  -> "Area:A,W:W H:H Unit:cm\nAvg:M,StdDev:S,Total:T\nMin:N,Max:X"
//   no data or slice, RGB, a spacing that is not positive and finite (the
//   point then reads "Unknown"), another kind, an answer -> no answer
//
// Pixels arriving (observed, never reading the sender: the centre does not
// retain it):
//   9108, scope this actor, indexValue = foldedKey(file path) of the shown
//        slice, its pixels were missing -> plane filter and node pull again
//   9109, scope 0, indexValue = foldedKey(getDataKey()) of this data
//        -> 9110; while a sagittal or coronal plane is shown (its pixels come
//        from every slice) the plane filter and node pull again
//
// Owner: the pane, through its actor manager (create() autoreleases; the
// manager and the pane retain it). Main loop only.
//
// Notification ids written by number above and below: 9072 `CMD_OVERLAY_WW_WL`, 9073 `CMD_SLICE_COUNT_TEXT`,
// 9077 `CMD_OVERLAY_POSITION`, 9078 `CMD_OVERLAY_THICKNESS`, 9093 `CMD_SLICE_INDEX_CHANGED`,
// 9094 `CMD_SLICE_ORIENT_CHANGED`, 9095 `CMD_ROI_MEASURE_TEXT`, 9108 `CMD_SLICE_LOADED`,
// 9109 `CMD_VOLUME_LOADING`, 9110 `CMD_OVERLAY_ROI_TEXT`.
#pragma once

#include "isActorObject.h"
#include "isClut.h"
#include "isImagePlane.h"
#include "isRegionStatistics.h"

#include "UIJson.h"

#include "math/Mat4.h"
#include "math/Vec3.h"

#include <string>

namespace NSUI {
class NSNotificationData;
}

namespace isImageSDK {

class isImageData;
class isImagePlane;
class isImageReslice2D;
class isImageSlice;
class isNodeImage;
class isSliceInfo;

class isActorImage : public isActorObject, public NSUI::UIJson
{
public:
    static constexpr const char* kPlaceholderTexture = "imageSDK/spriteExample.png";
    static constexpr int kColorTableBytes = 3 * isClut::kColorCount;
    // adjustWindow's drag factor per pixel type.
    static constexpr float kWindowStep16Bit = 10.0f;
    static constexpr float kWindowStepFloat = 200.0f;
    static constexpr float kWindowStepOther = 1.0f;
    static constexpr float kMinWindowWidth = 2.0f;

    // Autoreleased; null when init fails.
    static isActorImage* create();

    bool init() override;
    // Observers dropped, nodes out of the window, filters, node and data released.
    void cleanup() override;
    // The base attach; the colour table reports its window to the window's
    // scope; the node gets the window (null too).
    void attachToWindow(isRenderWindow* window) override;
    // Stores the flag and shows or hides the image node.
    void setVisible(bool visible) override;
    virtual void onNotification(cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data);

    // Retained; the same data again does nothing and posts nothing. Resets
    // to the axial plane, middle slice, the data's default window.
    void setImageData(isImageData* data);
    isImageData* getImageData() const { return _imageData; }

    // Plane mode only. An index outside the planes hides the actor and posts
    // nothing; otherwise shows it, asks for missing pixels, posts the texts.
    void setSliceIndex(int index);
    int getSliceIndex() const { return _sliceIndex; }
    // An isPlaneOrientation (0 axial, 1 sagittal, 2 coronal; other values
    // are ignored); back to plane mode first. A new orientation goes to its
    // middle plane. The slab becomes one voxel deep.
    void setOrientation(int orientation);
    isPlaneOrientation getOrientation() const { return _orientation; }
    // 9094's "orient": the orientation + 1, so that 0 can stand for a pane
    // on no plane of the volume (kNoPlaneOrient, a turned plane).
    static int orientWireValue(isPlaneOrientation orientation) { return int(orientation) + 1; }
    static constexpr int kNoPlaneOrient = 0;
    // Axial, middle slice.
    void resetView();
    // Always true in reslice mode.
    bool isSliceIndexValid();
    // Plane mode only: the plane through the world point.
    void setSliceFromPoint(float x, float y, float z);
    void setSlabThickness(float mm);
    float getSlabThickness() const { return _slabThickness; }
    // The slab combine code (isSlabCombine.h) of both filters; the filter in
    // use takes a new one and pulls again.
    void setResliceMode(int mode);
    int getResliceMode() const { return _resliceMode; }
    bool isPlaneMode() const { return _planeMode; }
    // Shows the oblique plane of matrix (world space: columns x axis, y axis,
    // normal, origin); switches to reslice mode first.
    void setObliqueMatrix(const cocos2d::Mat4& matrix);

    // The shown slice record, pixels pulled; null without data or slice.
    isSliceInfo* getCurrentSlice();
    // As getCurrentSlice, geometry only (no pixel pull).
    isSliceInfo* getSliceInfo();
    // The stored value at a world point (mm) into value: 1 when read, 0
    // outside the slice, without pixels, for RGB or for a spacing that is
    // not positive and finite. A point rounds to the nearest pixel centre.
    int getPixelValue(const cocos2d::Vec3& point, float& value);
    // The world position of the slice's middle; (0, 0, 0) without input.
    void getSliceCenter(cocos2d::Vec3& out);
    // The world positions of the four corner pixels' centres (first, last of
    // the first row, last, first of the last row) as x, y, z; false without
    // input.
    bool getSliceCorners(float out[12]);

    void setWindow(float width, float centre);
    // A window/level drag: width by dx, centre by dy, scaled by the pixel
    // type. Nothing without data or slice.
    void adjustWindow(float dx, float dy);
    // 256 R, G, B triples.
    void setColorTable(const unsigned char rgb[kColorTableBytes]);
    void setClutCurve(isClut::Curve curve);
    // 9078, 9077 and 9072 again (with data).
    void postOverlayTexts();
    // Replaces this actor's pending records of id, then posts json in the
    // window's scope; nothing while posting is disabled.
    void postText(unsigned int id, const std::string& json, bool batch);
    void setPostingEnabled(bool enabled) { _postingEnabled = enabled; }
    bool isPostingEnabled() const { return _postingEnabled; }

    // The last position text ("S:12.0mm", ...; a turned plane's names the
    // two axes its normal leans to, "SR:48.7mm"; empty for a slice of an
    // oblique series).
    const std::string& getSideLabel() const { return _sideLabel; }
    isClut* getClut() const { return _clut; }
    isNodeImage* getImageNode() const { return _imageNode; }
    isImagePlane* getPlaneFilter() const { return _planeFilter; }
    isImageReslice2D* getResliceFilter() const { return _resliceFilter; }
    isImageSlice* getSliceFilter() const { return _sliceFilter; }

protected:
    isActorImage() = default;
    ~isActorImage() override;

private:
    // The slice filter's input (the plane or reslice output), geometry
    // pulled; its first record or null.
    isSliceInfo* firstInputSlice(bool withPixels);
    int planeCount();
    int middlePlane();
    void enterPlaneMode();
    // Walks up from the plane filter to the head of the chain; a reader
    // there is asked for the file of the slice.
    void requestPixels(const isSliceInfo& slice);
    void updateSideLabel(const isSliceInfo& slice);
    // 9077 with the side label, in the window's scope.
    void postSideLabel();
    // The plane filter and the node pull again at the next draw.
    void repull();
    // The filters' settings changed: the node pulls them at its next visit,
    // which only a drawn frame makes.
    void showChangedPlane();
    void onSliceLoaded(NSUI::NSNotificationData* data);
    void onVolumeLoading(NSUI::NSNotificationData* data);
    // One frame of the slice's pixels (frame 0 when out of range); no pixels
    // while they are not complete.
    static isRegionStatistics::Grid frameGrid(const isSliceInfo& slice, int frame);
    // 9095: a measurement's statistics request.
    void onRegionRequest(NSUI::NSNotificationData* data);
    void* windowScope() const;
    void releasePipeline();

    float _slabThickness = 1.0f;
    int _resliceMode = 1;
    isPlaneOrientation _orientation = IS_PLANE_ACROSS_Z;
    bool _planeMode = true;
    int _sliceIndex = 0;
    isImageData* _imageData = nullptr;          // retained
    isClut* _clut = nullptr;                    // retained (the node retains it too)
    isNodeImage* _imageNode = nullptr;          // retained, a scene node
    isImageSlice* _sliceFilter = nullptr;       // owned
    isImageReslice2D* _resliceFilter = nullptr; // owned
    isImagePlane* _planeFilter = nullptr;       // owned
    bool _postingEnabled = true;
    std::string _sideLabel;
};

} // namespace isImageSDK
