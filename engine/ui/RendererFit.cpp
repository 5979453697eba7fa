/*
 * Loads or empties an image widget's sprite, and scales and centres it in the widget's box.
 */
#include "ui/RendererFit.h"

#include "2d/Sprite.h"
#include "math/Rect.h"

namespace cocos2d {
namespace ui {

void loadSpriteTexture(Sprite* sprite, const std::string& file)
{
    if (file.empty()) {
        sprite->setTexture(static_cast<Texture2D*>(nullptr));
        // The zero rect also brings the sprite's content size to zero, which Slider reads back as
        // the texture size.
        sprite->setTextureRect(Rect::ZERO);
        return;
    }
    sprite->setTexture(file);
}

void fitRenderer(Sprite* renderer, const Size& textureSize, const Size& contentSize, bool ignoreSize, float zoom)
{
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    // The size checks avoid dividing by zero for an empty texture, leaving zoom as the whole
    // scale. A 50 x 20 texture in a 100 x 40 widget with zoom 1.5 gets scale 3 on both axes.
    if (!ignoreSize && textureSize.width > 0.0f && textureSize.height > 0.0f) {
        scaleX = contentSize.width / textureSize.width;
        scaleY = contentSize.height / textureSize.height;
    }
    renderer->setScale(scaleX * zoom, scaleY * zoom);
    renderer->setPosition(Vec2(contentSize.width * 0.5f, contentSize.height * 0.5f));
}

} // namespace ui
} // namespace cocos2d
