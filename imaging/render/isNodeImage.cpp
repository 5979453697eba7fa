/*
 * Shows one frame of an image slice as a textured sprite placed in the world, and plays the
 * slice's frames as cine. Changes to the window, colour table or source only set flags and ask for
 * a redraw; visit then pulls the source's output or rebuilds the texture, both through setSlice.
 * Cine commands arrive through observers on the node's scope and either step a frame or change the
 * speed of a running clock. The colour table and source are retained, whereas the slice is a plain
 * pointer and must outlive its use here.
 */
#include "isNodeImage.h"

#include "isClut.h"
#include "isFilterObject.h"
#include "isImageData.h"
#include "isSliceInfo.h"
#include "isSliceTexture.h"

#include "NSNotificationCenter.h"
#include "NotificationIds.h"

#include "base/Scheduler.h"
#include "renderer/Texture2D.h"

#include <vector>

namespace isImageSDK {

namespace {

// What a slice without pixels is scaled to until they arrive.
constexpr float kShrunkScale = 0.0001f;

} // namespace

isNodeImage* isNodeImage::create()
{
    auto* node = new isNodeImage();
    if (!node->init()) {
        node->release();
        return nullptr;
    }
    node->autorelease();
    return node;
}

isNodeImage::~isNodeImage()
{
    dropCineAndInputs();
}

bool isNodeImage::init()
{
    if (!isNodeSprite::init()) {
        return false;
    }
    setFlipY(true);
    setOrigin(Origin::FIRST_TEXEL_CENTRE);
    _slice = nullptr;
    CC_SAFE_RELEASE_NULL(_clut);
    CC_SAFE_RELEASE_NULL(_source);
    _textureDirty = _sourceDirty = _framePending = false;
    _frameIndex = 0;
    _cineScope = nullptr;
    return true;
}

void isNodeImage::cleanup()
{
    isNodeSprite::cleanup();
    _cineClock.stop();
    dropCineAndInputs();
}

// Shared by cleanup and the destructor; it can run twice because each pointer is nulled as it is
// released.
void isNodeImage::dropCineAndInputs()
{
    if (auto* centre = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        centre->removeAllObservers(this);
    }
    _cineScope = nullptr;
    CC_SAFE_RELEASE_NULL(_clut);
    CC_SAFE_RELEASE_NULL(_source);
}

void isNodeImage::setScope(void* scope)
{
    isNodeSprite::setScope(scope);
    if (scope == _cineScope) {
        return;
    }
    auto* centre = NSUI::NSNotificationCenter::getInstance();
    // The old scope's observers must go first, or its cine commands would still drive this node.
    centre->removeAllObservers(this);
    _cineScope = scope;
    auto callback = [this](cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data) {
        onCineCommand(sender, id, data);
    };
    for (unsigned int id : {NSUI::CMD_CINE_TOGGLE, NSUI::CMD_CINE_PRIOR, NSUI::CMD_CINE_NEXT}) {
        centre->addObserver(this, scope, callback, id);
    }
}

void isNodeImage::setSource(isFilterObject* source)
{
    if (source == _source) {
        return;
    }
    // Retained before the old source is released, in case the old one holds the only other
    // reference to the new one.
    CC_SAFE_RETAIN(source);
    CC_SAFE_RELEASE(_source);
    _source = source;
    setNeedsRedraw(); // the next visit pulls it
}

cocos2d::Texture2D* isNodeImage::makeTexture()
{
    return buildTexture();
}

cocos2d::Texture2D* isNodeImage::buildTexture()
{
    std::vector<unsigned char> rgb;
    if (!isSliceTexture::buildTexture(_slice, _frameIndex, _clut, rgb)) {
        return nullptr;
    }
    auto* texture = new cocos2d::Texture2D();
    if (!texture->initWithData(rgb.data(), rgb.size(), cocos2d::Texture2D::PixelFormat::RGB888, _slice->width,
                               _slice->height, cocos2d::Size(_slice->width, _slice->height))) {
        texture->release();
        return nullptr;
    }
    // The creating reference goes to the pool, so the caller has to hand the texture to the sprite
    // before the pool drains.
    texture->autorelease();
    return texture;
}

void isNodeImage::showTexture(cocos2d::Texture2D* texture)
{
    setTexture(texture);
    setTextureRect(cocos2d::Rect(cocos2d::Vec2::ZERO, texture->getContentSize()));
}

void isNodeImage::setSlice(isSliceInfo* slice)
{
    // Another slice starts at its first frame: the old frame index may lie
    // beyond the new slice's frames.
    if (slice != _slice) {
        _frameIndex = 0;
    }
    _slice = slice;
    const bool hasPixels = slice != nullptr && slice->getLoadedPixels() != nullptr;
    if (hasPixels) {
        cocos2d::Texture2D* texture = makeTexture();
        if (texture == nullptr) {
            return;
        }
        showTexture(texture);
        // Scaling by the spacing turns texels into world units before sliceToWorld places them:
        // 512 texels at a spacing of 0.5 span 256 units.
        setScaleX(slice->spacingX);
        setScaleY(slice->spacingY);
        setNodeTransform(slice->sliceToWorld);
    } else if (slice != nullptr) {
        setScale(kShrunkScale, kShrunkScale);
    }
    stopCine();
    if (slice != nullptr) {
        postCineButtons();
    }
}

void isNodeImage::postCineButtons()
{
    // With a single frame or no slice, 0 is posted for all three buttons, as there is nothing to
    // play.
    const int visible = _slice != nullptr && _slice->frameCount > 1 ? 1 : 0;
    auto* centre = NSUI::NSNotificationCenter::getInstance();
    for (unsigned int id : {NSUI::CMD_CINE_STATE_BUTTON_VISIBLE, NSUI::CMD_CINE_PRIOR_BUTTON_VISIBLE,
                            NSUI::CMD_CINE_NEXT_BUTTON_VISIBLE}) {
        centre->postIntNotification(this, id, visible, _cineScope, NSUI::kBatchQueue);
    }
}

void isNodeImage::setClut(isClut* clut)
{
    // There is no test for the same table, so retaining first is what keeps it alive when it is
    // set again.
    CC_SAFE_RETAIN(clut);
    CC_SAFE_RELEASE(_clut);
    _clut = clut;
    setNeedsRedraw();
    if (clut != nullptr) {
        // The node decides when the grey map is rebuilt.
        clut->setAutoUpdate(false);
    }
}

void isNodeImage::setSourceDirty(bool dirty)
{
    _sourceDirty = dirty;
    if (dirty) {
        setNeedsRedraw();
    }
}

// The texture is rebuilt at the next visit, which only a drawn frame makes.
void isNodeImage::onWindowChanged()
{
    _textureDirty = true;
    setNeedsRedraw();
}

void isNodeImage::onColorTableChanged()
{
    _textureDirty = true;
    setNeedsRedraw();
}

void isNodeImage::refreshTexture()
{
    if (cocos2d::Texture2D* texture = makeTexture()) {
        showTexture(texture);
    }
}

void isNodeImage::visit(cocos2d::Renderer* renderer, const cocos2d::Mat4& parentTransform, uint32_t parentFlags)
{
    // A node that is not drawn keeps its flags: pending rebuilds wait until it is visible, and a
    // set _framePending holds cine playback at its frame.
    if (!isVisible() || !isVisitableByVisitingCamera()) {
        return;
    }
    if (_source != nullptr &&
        (_sourceDirty || _source->isGeometryModified() || _source->isDataModified())) {
        // The source is updated before its output is asked for, and the output before its slices
        // are counted. A missing output, one that is not image data, or one without slices ends in
        // setSlice(nullptr).
        _source->update();
        isFilterObject* output = _source->getOutput();
        isSliceInfo* first = nullptr;
        if (output != nullptr) {
            output->update();
            if (auto* data = dynamic_cast<isImageData*>(output)) {
                first = data->peekSliceCount() > 0 ? data->getSlice(0) : nullptr;
            }
        }
        setSlice(first);
        _sourceDirty = false;
    } else if (_textureDirty) {
        setSlice(_slice);
        _textureDirty = false;
    }
    // The current frame is about to be drawn, so cineTick may step again.
    _framePending = false;
    isNodeSprite::visit(renderer, parentTransform, parentFlags);
}

bool isNodeImage::hasPlayableSlice() const
{
    return _slice != nullptr && _slice->getLoadedPixels() != nullptr && _slice->frameCount > 1;
}

void isNodeImage::postCineState()
{
    NSUI::NSNotificationCenter::getInstance()->postIntNotification(this, NSUI::CMD_CINE_STATE, isPlaying() ? 1 : 0,
                                                                    _cineScope, NSUI::kBatchQueue);
}

void isNodeImage::stepFrame(int delta)
{
    if (_slice == nullptr) {
        return;
    }
    const int count = std::max<int>(_slice->frameCount, 1);
    // The remainder of a negative number is negative in C++, hence the added count: from frame 0
    // of 5, a step of -1 gives -1, then 4. Forwards, 4 + 1 wraps to 0. The minimum count of 1
    // prevents a division by zero.
    _frameIndex = ((_frameIndex + delta) % count + count) % count;
    refreshTexture();
    _framePending = true;
}

void isNodeImage::onCineCommand(cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data)
{
    switch (id) {
    case NSUI::CMD_CINE_TOGGLE:
        if (isPlaying()) {
            _cineClock.stop();
        } else if (hasPlayableSlice()) {
            _cineClock.start(getScheduler(), this, kCineTickKey, [this](float dt) { cineTick(dt); }, !isRunning());
        }
        // Posted even when nothing started, so a toggle on a slice that cannot play is answered
        // with 0.
        postCineState();
        break;
    case NSUI::CMD_CINE_PRIOR:
        // Prior and next have two meanings: they change the speed during playback and step one
        // frame when stopped.
        if (isPlaying()) {
            _cineClock.slower();
        } else {
            stepFrame(-1);
        }
        break;
    case NSUI::CMD_CINE_NEXT:
        if (isPlaying()) {
            _cineClock.faster();
        } else {
            stepFrame(1);
        }
        break;
    default:
        break;
    }
}

void isNodeImage::cineTick(float dt)
{
    if (!isPlaying()) {
        return;
    }
    // A due step is skipped, not kept, while the last frame waits for its visit.
    if (_cineClock.tick() && hasPlayableSlice() && !_framePending) {
        stepFrame(1);
    }
}

void isNodeImage::stopCine()
{
    _frameIndex = 0;
    // The state is posted only if playback really ended, and after the stop, because postCineState
    // reads isPlaying.
    if (isPlaying()) {
        _cineClock.stop();
        postCineState();
    }
}

} // namespace isImageSDK
