// isViewerImage: the 2D image pane. One render window that shows one plane of
// one image through its image actor, with the cross lines of the other panes'
// planes, the corner texts and the measurements of its actor manager. It
// carries out the viewer commands in onCommand (table in
// isViewerImageCommands.cpp); a browser viewer that makes it becomes its
// group (the render window's linked window), and every command that reaches
// the pane from anyone but its group is handed up to the group.
//
// Plane matrix (column-major): columns x axis, y axis, normal of the shown
// plane, and its centre, which is also the pane's 3D cursor point (where the
// cross lines meet, shared by linked panes).
//
// Camera (fitCamera), in the reader's world frame (head-first supine: x to
// the patient's left, y superior, z anterior) with the render window's
// camera (screen up = the up vector, screen right = view x up): every view
// is radiological, for head-first and feet-first alike:
//   axial     seen from the feet,   anterior up
//   coronal   seen from the front,  superior up
//   sagittal  seen from the left,   superior up
// so the patient's left is on the viewer's right, and a series acquired the
// usual way (rows toward the patient's left, columns toward posterior or
// inferior) shows as stored, pixel (0, 0) top-left.
//
// Scope: the pane's notifications go to its isRenderWindow* address, the
// address its actors and overlay items observe.
//
// Corner tags: buildOverlay starts a detached reader of the series' first
// file when the data has no info text yet. The reader gets the path and the
// full-information flag before it starts, holds a dcmSDK::dcmLibraryUser for
// its whole run (the exit waits for it before the library goes), and hands
// the text back to the main loop through NSUI::NSMainLoop::handBack with the
// pane as target; there the text is stored in the data and posted as 9084.
// cleanup drops the hand-backs still queued, so no text reaches a pane that
// is gone. The data reference the reader needs is taken and released on the
// main loop only.
//
// Owner: the scene graph (create autoreleases); a pane must be cleaned up
// (removed with cleanup) to end, since it and its actor manager hold each
// other. Main loop only, except the corner-tag reader's thread.
//
// Notification ids written by number above and below: 9084 `CMD_OVERLAY_TAGS`, 9099 `CMD_VIEWER_CLOSED`,
// 9102 `CMD_FAVORITE_VIEWER`, 9103 `CMD_FAVORITE_REQUEST`.
#pragma once

#include "isPaneParking.h"
#include "isRenderWindow.h"
#include "isViewer.h"

#include "math/Mat4.h"
#include "math/Vec3.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace isImageSDK {

class isActorCrossLine;
class isActorImage;
class isActorManager;
class isInteractorImage;
class isSliceInfo;

class isViewerImage : public isRenderWindow, public isViewer
{
public:
    static constexpr float kMarginMin = 0.15f;
    // Window units an image may run past the pane and still count as fitted.
    static constexpr float kExtentTolerance = 1.0f;
    // Turns summing to less than this leave the plane where it was.
    static constexpr float kTurnToleranceDegrees = 0.01f;
    static constexpr float kMarginMax = 0.4999f;
    static constexpr float kMinFitDistance = 10.0f;
    // Normals closer than this (radians) count as one plane when paging.
    static constexpr float kSameNormalRadians = 0.0001f;
    // Grey code of a slice shown inverted (MONOCHROME1) and above.
    static constexpr int kMonochrome1GreyCode = 2;
    static constexpr const char* kGreyTableName = "noClut.plist";
    static constexpr const char* kInverseTableName = "bwInverse.plist";
    static constexpr const char* kPerfusionTableName = "Perfusion.plist";
    // The command of viewer type 4 has no constant and no pane handles it.
    static constexpr unsigned int kViewPlane4 = 9009;

    // Autoreleased; null when init fails.
    static isViewerImage* create();
    bool init() override;
    void registerCommandIds() override;
    // Releases the image actor, drops queued corner texts, posts 9099.
    void cleanup() override;

    // isViewer
    void setViewerType(int type) override;
    void retain() override { cocos2d::Ref::retain(); }
    void release() override { cocos2d::Ref::release(); }
    // The same data again does nothing; null leaves the pane without data.
    void setImageData(isImageData* data) override;
    isImageData* getImageData() override { return _imageData; }
    void setVisible(bool visible) override;

    void onCommand(unsigned int id, NSUI::NSNotificationData* data, cocos2d::Ref* sender) override;
    // The render window's overlay hook: non-zero shows the cine buttons of a
    // multi-frame slice.
    void updateOverlayItems(int showCine) override { buildOverlay(showCine != 0); }
    void buildOverlay(bool showCine);
    bool windowToFocalPlane(const cocos2d::Vec2& screenPoint, cocos2d::Vec3& worldPoint) override;
    // A turned plane's edges name both axes each runs along.
    bool namesObliqueEdges() const override { return _planeTurned; }
    bool isCursorInView();
    void postCameraChanged() override;
    void visit(cocos2d::Renderer* renderer, const cocos2d::Mat4& parentTransform, uint32_t parentFlags) override;

    // The slice-to-world matrix moved to the slice's centre.
    static cocos2d::Mat4 planeMatrixFromSlice(const isSliceInfo& slice);
    void setPlaneOrientation(int index);
    void showCoronal();
    // dims, spacing: of the image (a slice: columns, rows, 1 and x, y, 0);
    // orientation: which of the image's axis planes is shown (0, 1, 2).
    void fitCamera(const int dims[3], const float spacing[3], const cocos2d::Mat4& matrix, int orientation);
    // Target on the current slice's centre, zoom and distance fitted to it.
    void fitZoom();
    void postPlaneMatrix();

    void setSliceIndex(int index, bool forceRefit);
    // 0 without an image actor, -1 while it shows an oblique plane.
    int getSliceCount();
    // A turned plane's place in the volume along its normal: 0 where the
    // normal enters the volume's voxel centres, 1 where it leaves them.
    // False for a plane of slices or a series.
    bool getTurnedPlace(float& fraction);
    void setCursorPoint(float x, float y, float z);
    // Not written unless a volume is shown.
    void getSliceStep(cocos2d::Vec3& step);
    void setToolCursorVisible(bool show);
    void setCrossLineFrame();
    void setCrossLineFrameFlag(bool frame) { _crossLineFrame = frame; }
    // 9102 answers with 9103 whose user data is a new isSliceInfo: its
    // pixels come from calloc, and the receiver of 9103 owns both (delete
    // the record, free() the pixels).
    std::string getCurrentFilePath();
    // Every field but the pixels; a destination without pixels gets a buffer
    // from calloc (owned by whoever owns the destination; the receiver of
    // 9103 frees it with free()), filled from the source's pixels or zeros.
    static void copySliceRecord(const isSliceInfo& source, isSliceInfo& destination);

    // Corner texts and colour tables (isViewerImageOverlay.cpp).
    void setColorTable(const std::string& name);
    // 256 entries of R, G, B.
    void applyColorTable(const unsigned char* table);
    void readCornerTags();

    bool isFullInformation() const { return _fullInformation; }
    bool isOverlayDirty() const { return _overlayDirty; }
    float getZoomFollowMargin() const { return _zoomFollowMargin; }
    const cocos2d::Mat4& getPlaneMatrix() const { return _planeMatrix; }
    cocos2d::Vec3 getPlaneCentre() const;
    isActorImage* getImageActor() const { return _imageActor; }
    isInteractorImage* getImageInteractor() const;
    isActorManager* getManager() const;
    // Parked for another pane or maximised itself.
    bool isMaximised() const { return _parking.isAway(); }

    // What the corner-tag reader thread runs: (path, full information,
    // JSON out) -> whether the file could be read. Made on the main loop.
    using TagReader = std::function<bool(const std::string&, bool, std::string&)>;

protected:
    isViewerImage();
    ~isViewerImage() override;

    // The reader of the corner tags; tests hold it at a gate.
    virtual TagReader makeTagReader();

private:
    // Commands (isViewerImageCommands.cpp).
    bool isGroupSender(cocos2d::Ref* sender) const;
    // Posts the command on to the group; true when it did (the caller stops).
    bool forwardToGroup(unsigned int id, NSUI::NSNotificationData* data, cocos2d::Ref* sender, bool batch);
    bool forwardVolumeToGroup(unsigned int id, NSUI::NSNotificationData* data, cocos2d::Ref* sender, bool batch);
    void resetView();
    void rotatePlane(float degrees);
    // The plane and the camera with it turned about the plane's y axis.
    void turnPlane(float degrees);
    void zoomByFollowing(NSUI::NSNotificationData* data, cocos2d::Ref* sender);
    void zoomSync(NSUI::NSNotificationData* data, cocos2d::Ref* sender);
    void windowLevelSync(NSUI::NSNotificationData* data, cocos2d::Ref* sender);
    void recentre();
    void cursorPosition(NSUI::NSNotificationData* data, cocos2d::Ref* sender);
    void maximise(NSUI::NSNotificationData* data);
    void favouriteRecord(NSUI::NSNotificationData* data);
    void setToolMode(int mode);
    // Pans so that the window point stands inside the follow margin, along
    // the axes where the shown image runs past the pane only.
    void panIntoMargin(const cocos2d::Vec2& point);
    // The overlay's name of a viewer type ("Axial", ..., "Oblique", "Slice").
    static const char* planeName(int viewerType);
    // Turns a turned plane back to the plane and slice it was turned from.
    void restoreStoredPlane();
    // Whether the pane shows a plane turned off one of the given type.
    bool isTurnedFrom(int viewerType) const { return _planeTurned && _turnedFromType == viewerType; }
    // The shown slice's width and height on the window; false without one.
    bool getShownImageExtent(cocos2d::Vec2& extent);
    bool isVolumeData();

    void fitToSlice(const isSliceInfo& slice);
    // Eye, target and up of both cameras at once; the edge letters follow.
    void placeCamera(const cocos2d::Vec3& eye, const cocos2d::Vec3& target, const cocos2d::Vec3& up);
    void setPlaneCentre(const cocos2d::Vec3& centre);
    void postPlaneName(const std::string& name);
    // The corner-tag reader's answer, on the main loop: stored in the data
    // it was read for and posted as 9084.
    void cornerTagsRead(unsigned int read, const std::string& json);
    void releasePendingReads();
    // Shows the cine buttons only for a slice of more than one frame.
    void updateCineButtons();

    // The pane as the corner-tag readers see it: set to null at cleanup (main
    // loop), read only by their hand-backs (main loop); the readers
    // themselves only copy the pointer to it.
    struct TagLink
    {
        isViewerImage* pane = nullptr;
    };

    isActorImage* _imageActor = nullptr; // retained
    isPaneParking _parking;
    cocos2d::Mat4 _planeMatrix;
    float _zoomFollowMargin = kMarginMin;
    // Turned by 9008 off the plane it showed (by _turnedDegrees in all):
    // the view button of that plane's type (_turnedFromType, which the turn
    // may have replaced by 4) brings back its slice (_turnedFromSlice).
    bool _planeTurned = false;
    float _turnedDegrees = 0.0f;
    int _turnedFromType = VIEWER_TYPE_NONE;
    int _turnedFromSlice = 0;
    bool _crossLineFrame = false;
    bool _fullInformation = true;
    bool _overlayDirty = false;
    std::shared_ptr<TagLink> _tagLink;
    // The data each running reader reads for, retained until its answer or
    // cleanup (main loop only).
    std::vector<std::pair<unsigned int, isImageData*>> _pendingReads;
    unsigned int _nextRead = 1;
};

} // namespace isImageSDK
