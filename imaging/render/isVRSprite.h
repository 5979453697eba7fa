// isVRSprite: the sprite that shows a volume actor's latest image. A finished
// render is handed over as pending pixels and uploaded when the sprite is
// next drawn, into the top-left corner of the one texture it keeps (the
// real-time renderer's images change size from frame to frame; the texture
// has the viewport's size, the largest image, and is made again only when
// the viewport grows): a frame uploads at most once however many renders
// finished since the last one, and a render nobody draws costs no upload.
//
//   setImage (main loop)     -> pixels kept as pending (replacing older
//                               pending ones); rectangle and scale set; a
//                               frame asked for
//   draw with pending pixels -> one upload: into the kept texture when the
//                               image fits, else into a new, larger one
//
// Owner: the volume actor (retained) and the render window (as a child).
// Main loop only.
#pragma once

#include "2d/Sprite.h"

#include <cstdint>
#include <vector>

namespace isImageSDK {

class isVRSprite : public cocos2d::Sprite
{
public:
    // Autoreleased; shows the placeholder file until the first image (made
    // without texture when the file is missing).
    static isVRSprite* create(const std::string& placeholder);

    // rgb: width x height pixels, 3 bytes each, row 0 the top of the image;
    // the scale stretches it over the viewport.
    void setImage(std::vector<unsigned char>&& rgb, int32_t width, int32_t height, float scaleX, float scaleY);
    bool hasPendingImage() const { return _pendingWidth > 0; }
    // Uploads so far (a new texture or new contents of the kept one), and
    // textures made.
    int64_t getUploadCount() const { return _uploadCount; }
    int64_t getTextureCount() const { return _textureCount; }

    void draw(cocos2d::Renderer* renderer, const cocos2d::Mat4& transform, uint32_t flags) override;

protected:
    isVRSprite() = default;
    ~isVRSprite() override = default;

private:
    void upload();

    std::vector<unsigned char> _pending;
    int32_t _pendingWidth = 0; // 0: nothing pending
    int32_t _pendingHeight = 0;
    int32_t _viewportWidth = 0; // what the images stretch over, in pixels
    int32_t _viewportHeight = 0;
    cocos2d::Texture2D* _image = nullptr; // the kept texture, held by the sprite as its texture
    int64_t _uploadCount = 0;
    int64_t _textureCount = 0;
};

} // namespace isImageSDK
