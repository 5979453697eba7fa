// isNodeImage: shows one frame of a slice in a render window, mapped on the
// processor through the window, curve and colours of an isClut into an RGB
// texture; plays multi-frame slices as a cine loop.
//
// The slice's millimetre plane becomes the node's space: the texture is
// flipped so that row 0 comes first along local y, scaled by the pixel
// spacing and placed by the slice-to-world matrix with the first pixel's
// centre at its translation (Image Position).
//
// Pixels: a slice whose pixels are not complete yet is shown shrunk (by
// setSlice) or as a black frame, white for PET and NM (by refreshTexture).
// When they arrive, the image actor raises the source's modified flags and
// sets sourceDirty; the next visit pulls the source and shows them.
//
// Cine, observed in the scope given by setScope:
//   9046 while paused, >= 2 frames  -> playing; tick every 5 ms; 9047 = 1
//   9046 while playing               -> paused; 9047 = 0
//   9046 on a single frame           -> stays paused; 9047 = 0
//   9048 / 9049 while playing        -> slower / faster (isPlaybackClock)
//   9048 / 9049 while paused         -> previous / next frame, wrapping
//   setSlice, stopCine, cleanup      -> paused (9047 = 0 when it was playing)
// A frame lasts divisor x 5 ms and the next one waits until the previous
// one has been visited, so a visit never shows two new frames.
//
// Owner: the image actor (create() autoreleases; the actor retains it).
// Retains its clut and source; the slice belongs to the source's output.
// Main loop only.
//
// Notification ids written by number above and below: 9046 `CMD_CINE_TOGGLE`,
// 9047 `CMD_CINE_STATE`, 9048 `CMD_CINE_PRIOR`, 9049 `CMD_CINE_NEXT`.
#pragma once

#include "isNodeSprite.h"
#include "isPlaybackClock.h"

#include <cstdint>

namespace cocos2d {
class Texture2D;
}
namespace NSUI {
class NSNotificationData;
}

namespace isImageSDK {

class isClut;
class isFilterObject;
class isSliceInfo;

class isNodeImage : public isNodeSprite
{
public:
    static constexpr const char* kCineTickKey = "isNodeImage.cineTick";

    static isNodeImage* create();

    bool init() override;
    void cleanup() override;
    void visit(cocos2d::Renderer* renderer, const cocos2d::Mat4& parentTransform, uint32_t parentFlags) override;

    // A new scope moves the cine observations there; the same scope does nothing.
    void setScope(void* scope) override;
    virtual void setSlice(isSliceInfo* slice);
    virtual void setClut(isClut* clut);
    virtual void onWindowChanged();
    virtual void onColorTableChanged();
    virtual void refreshTexture();

    // Retained; the previous source released.
    void setSource(isFilterObject* source);
    isFilterObject* getSource() const { return _source; }
    // The next visit pulls the source: a frame is asked for.
    void setSourceDirty(bool dirty);
    bool isSourceDirty() const { return _sourceDirty; }
    bool isTextureDirty() const { return _textureDirty; }
    bool isFramePending() const { return _framePending; }

    isSliceInfo* getSlice() const { return _slice; }
    isClut* getClut() const { return _clut; }
    int32_t getFrameIndex() const { return _frameIndex; }
    bool isPlaying() const { return _cineClock.isRunning(); }
    int32_t getFrameDivisor() const { return _cineClock.getDivisor(); }
    int32_t getTickCount() const { return _cineClock.getTickCount(); }
    void* getCineScope() const { return _cineScope; }

    void onCineCommand(cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data);
    void cineTick(float dt);
    void stopCine();

protected:
    isNodeImage() = default;
    ~isNodeImage() override;

    // The texture of the current slice and frame (autoreleased), or null
    // when none can be made: here the processor's RGB frame.
    virtual cocos2d::Texture2D* makeTexture();
    cocos2d::Texture2D* buildTexture();
    // The texture shown with the whole of it as rectangle.
    void showTexture(cocos2d::Texture2D* texture);
    void postCineButtons();
    void postCineState();
    bool hasPlayableSlice() const;
    // What cleanup and the destructor share: no observers, no table, no source.
    void dropCineAndInputs();
    void stepFrame(int delta);

    isSliceInfo* _slice = nullptr;     // not owned: the source's output holds it
    isClut* _clut = nullptr;           // retained
    isFilterObject* _source = nullptr; // retained
    bool _textureDirty = false;
    bool _sourceDirty = false;
    bool _framePending = false;
    int32_t _frameIndex = 0;
    isPlaybackClock _cineClock;
    void* _cineScope = nullptr; // not owned
};

} // namespace isImageSDK
