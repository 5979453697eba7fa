// Helpers shared by the image widgets for their sprite renderers.
#pragma once

#include "math/Size.h"

#include <string>

namespace cocos2d {

class Sprite;

namespace ui {

// Loads the file into the sprite, or empties the sprite when the file is ""
// or cannot be loaded (the texture cache logs which).
void loadSpriteTexture(Sprite* sprite, const std::string& file);

// Centres the renderer in a widget of contentSize; without ignoreSize the
// renderer is stretched from textureSize to contentSize. zoom multiplies the
// result (a pressed button grows).
void fitRenderer(Sprite* renderer, const Size& textureSize, const Size& contentSize, bool ignoreSize, float zoom);

} // namespace ui
} // namespace cocos2d
