// isViewer: what every viewer offers whoever holds it (the multi-pane viewer's
// slots, the viewer screen): its kind, its image data and its visibility. The
// 2D image pane, the browser viewer and the volume viewer implement it; here
// every operation does nothing or answers null.
//
// Viewer types: 0 the volume's first axis plane (slices as stored), 1 axial,
// 2 sagittal, 3 coronal, 4 an oblique plane, 5 volume rendering, 6 maximum
// intensity projection, 7 no type yet (or no viewer in a slot).
//
// Owner: the implementing node (retain/release reach its reference count).
// Main loop only.
#pragma once

namespace isImageSDK {

class isImageData;

class isViewer
{
public:
    enum ViewerType : int
    {
        VIEWER_TYPE_ORIGINAL = 0,
        VIEWER_TYPE_AXIAL = 1,
        VIEWER_TYPE_SAGITTAL = 2,
        VIEWER_TYPE_CORONAL = 3,
        VIEWER_TYPE_PLANE4 = 4,
        VIEWER_TYPE_VR_TRACKBALL = 5,
        VIEWER_TYPE_VR = 6,
        VIEWER_TYPE_NONE = 7,
    };

    virtual ~isViewer();
    virtual void setViewerType(int type) {}
    virtual void retain() {}
    virtual void release() {}
    virtual void setImageData(isImageData* data) {}
    virtual isImageData* getImageData() { return nullptr; }
    virtual void viewerHook() {}
    // A second image shown with the first (the multi-pane viewer keys its
    // slots by the pair); none here.
    virtual isImageData* getSecondImageData() { return nullptr; }
    virtual void setVisible(bool visible) {}

    int getViewerType() const { return _viewerType; }

protected:
    isViewer() = default;

    int _viewerType = VIEWER_TYPE_NONE;
};

} // namespace isImageSDK
