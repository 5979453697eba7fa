// WebCanvas: the pixels a web page is painted into: premultiplied RGBA, rows
// from the top, as a texture takes them. Painting is clipped to the canvas and
// to the innermost rectangle pushed, so a page draws only what is visible.
//
// Owner: NSWebView, which uploads the pixels after each paint. Main loop only.
#pragma once

#include "2d/FontFreeType.h"

#include <cstdint>
#include <vector>

namespace cocos2d {
class Image;
}

namespace NSUI {

class WebCanvas
{
public:
    struct Rgba
    {
        uint8_t r = 0;
        uint8_t g = 0;
        uint8_t b = 0;
        uint8_t a = 255;
    };
    struct Box
    {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };

    // Every pixel opaque white.
    void reset(int width, int height);
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    const std::vector<uint8_t>& getPixels() const { return _pixels; }

    // Clips nest: each pushed box is cut by the one before it.
    void pushClip(const Box& box);
    void popClip();

    // Blends colour over the box (source over).
    void fillBox(const Box& box, Rgba color);
    // The glyph's coverage in colour, its pen position (penX, baselineY).
    void drawGlyph(const cocos2d::FontFreeType::GlyphBitmap& glyph, int penX, int baselineY, Rgba color);
    // The image scaled (nearest) into the box.
    void drawImage(const cocos2d::Image& image, const Box& box);

private:
    Box visibleBox(const Box& box) const;
    void blend(uint8_t* pixel, Rgba color, unsigned coverage);

    int _width = 0;
    int _height = 0;
    std::vector<uint8_t> _pixels;
    std::vector<Box> _clips;
};

} // namespace NSUI
