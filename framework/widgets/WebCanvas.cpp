/*
 * Paints boxes, glyphs and scaled pictures into one buffer of four-byte pixels. Each drawing call
 * first cuts its rectangle with visibleBox, against the canvas or the last clip pushed, and then
 * touches only the pixels that are left. fillBox and drawGlyph mix through blend, while drawImage
 * mixes its own premultiplied colours. reset comes first: until then the canvas is 0 by 0 and
 * nothing is drawn.
 */
#include "WebCanvas.h"

#include "renderer/Image.h"

#include <algorithm>

namespace NSUI {

void WebCanvas::reset(int width, int height)
{
    _width = std::max(0, width);
    _height = std::max(0, height);
    _pixels.assign(static_cast<size_t>(_width) * _height * 4, 255);
    // Clips left over were cut to the old size, so they go with the old pixels.
    _clips.clear();
}

void WebCanvas::pushClip(const Box& box)
{
    // The box is stored already cut by the clip below it, so visibleBox needs only the last one:
    // {10, 10, 50, 50} followed by {40, 40, 50, 50} is kept as {40, 40, 20, 20}.
    _clips.push_back(visibleBox(box));
}

void WebCanvas::popClip()
{
    if (!_clips.empty()) {
        _clips.pop_back();
    }
}

WebCanvas::Box WebCanvas::visibleBox(const Box& box) const
{
    Box limit{0, 0, _width, _height};
    if (!_clips.empty()) {
        limit = _clips.back();
    }
    const int left = std::max(box.x, limit.x);
    const int top = std::max(box.y, limit.y);
    const int right = std::min(box.x + box.width, limit.x + limit.width);
    const int bottom = std::min(box.y + box.height, limit.y + limit.height);
    // Boxes that do not overlap would give a negative width or height; it becomes 0 here.
    return Box{left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

void WebCanvas::blend(uint8_t* pixel, Rgba color, unsigned coverage)
{
    // Premultiplied source over destination.
    const unsigned alpha = color.a * coverage / 255;
    // Colour alpha 128 at coverage 128 gives alpha 64 and keep 191, so black over opaque white
    // leaves 191 in each colour and 255 in the pixel's alpha.
    const unsigned keep = 255 - alpha;
    pixel[0] = static_cast<uint8_t>((color.r * alpha + pixel[0] * keep) / 255);
    pixel[1] = static_cast<uint8_t>((color.g * alpha + pixel[1] * keep) / 255);
    pixel[2] = static_cast<uint8_t>((color.b * alpha + pixel[2] * keep) / 255);
    pixel[3] = static_cast<uint8_t>(alpha + pixel[3] * keep / 255);
}

void WebCanvas::fillBox(const Box& box, Rgba color)
{
    const Box area = visibleBox(box);
    if (color.a == 0) {
        return;
    }
    for (int y = area.y; y < area.y + area.height; ++y) {
        uint8_t* row = &_pixels[(static_cast<size_t>(y) * _width + area.x) * 4];
        for (int x = 0; x < area.width; ++x) {
            blend(row + x * 4, color, 255);
        }
    }
}

void WebCanvas::drawGlyph(const cocos2d::FontFreeType::GlyphBitmap& glyph, int penX, int baselineY, Rgba color)
{
    // glyph.top counts upwards from the baseline: with the baseline at 20 and a top of 12, the
    // first row lands on y 8.
    const Box placed{penX + glyph.left, baselineY - glyph.top, glyph.width, glyph.rows};
    const Box area = visibleBox(placed);
    for (int y = area.y; y < area.y + area.height; ++y) {
        const unsigned char* coverage = &glyph.pixels[static_cast<size_t>(y - placed.y) * glyph.width];
        uint8_t* row = &_pixels[(static_cast<size_t>(y) * _width) * 4];
        for (int x = area.x; x < area.x + area.width; ++x) {
            // Indexed from the uncut box, so a glyph clipped on its left still shows the right
            // part of its shape.
            const unsigned c = coverage[x - placed.x];
            if (c != 0) {
                blend(row + x * 4, color, c);
            }
        }
    }
}

void WebCanvas::drawImage(const cocos2d::Image& image, const Box& box)
{
    if (box.width <= 0 || box.height <= 0 || image.getWidth() <= 0 || image.getHeight() <= 0) {
        return;
    }
    const Box area = visibleBox(box);
    const int bytes = image.getBytesPerPixel();
    const unsigned char* data = image.getData();
    for (int y = area.y; y < area.y + area.height; ++y) {
        // Scaled from the whole box, not the visible part, so clipping does not shift the picture:
        // row 3 of a box 10 high takes row 30 of an image 100 high. The product is 64-bit because
        // two large sizes can overflow an int.
        const int sy = static_cast<int>(static_cast<int64_t>(y - box.y) * image.getHeight() / box.height);
        uint8_t* row = &_pixels[(static_cast<size_t>(y) * _width) * 4];
        for (int x = area.x; x < area.x + area.width; ++x) {
            const int sx = static_cast<int>(static_cast<int64_t>(x - box.x) * image.getWidth() / box.width);
            const unsigned char* s = data + (static_cast<size_t>(sy) * image.getWidth() + sx) * bytes;
            Rgba color;
            color.a = bytes == 4 ? s[3] : 255;
            if (bytes == 4 && !image.hasPremultipliedAlpha() && color.a != 255) {
                color.r = static_cast<uint8_t>(s[0] * color.a / 255);
                color.g = static_cast<uint8_t>(s[1] * color.a / 255);
                color.b = static_cast<uint8_t>(s[2] * color.a / 255);
            } else {
                color.r = s[0];
                color.g = s[1];
                color.b = s[2];
            }
            // The colour is premultiplied already: blend it as coverage 255
            // of an opaque colour scaled by its own alpha.
            uint8_t* p = row + x * 4;
            const unsigned keep = 255 - color.a;
            p[0] = static_cast<uint8_t>(color.r + p[0] * keep / 255);
            p[1] = static_cast<uint8_t>(color.g + p[1] * keep / 255);
            p[2] = static_cast<uint8_t>(color.b + p[2] * keep / 255);
            p[3] = static_cast<uint8_t>(color.a + p[3] * keep / 255);
        }
    }
}

} // namespace NSUI
