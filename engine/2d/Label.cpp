/*
 * Lays text out into positioned letters, paints them into one coverage texture and draws that as a
 * single tinted quad, with a second quad for the shadow. Setters that affect layout lead to
 * updateContent(), which rebuilds lines, letters, content size and quad corners and marks the
 * texture stale; a new text colour touches only the vertex colours through updateColor(). The
 * texture waits until draw(), so several setter calls in a row cost one repaint. The font is
 * looked up again on each use through currentFont() and is not kept as a pointer.
 */
#include "2d/Label.h"

#include "2d/FontFreeType.h"
#include "base/Console.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"

#include <fribidi.h>

#include <algorithm>
#include <cmath>

namespace cocos2d {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kEllipsis = 0x2026;

// Malformed bytes become U+FFFD, one per byte, so a bad text still lays out.
std::u32string decodeUtf8(const std::string& text)
{
    std::u32string out;
    out.reserve(text.size());
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        // The last byte of the sequence is at i + extra, so it must lie inside the text before the
        // loop reads ahead.
        if (i + static_cast<size_t>(extra) >= n) {
            out.push_back(kReplacement); // truncated sequence
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; ok && k <= extra; ++k) {
            const unsigned char cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
            } else {
                // Each continuation byte adds six bits: E2 82 AC goes from 0x02 to 0x82 to 0x20AC.
                cp = (cp << 6) | (cc & 0x3F);
            }
        }
        // An overlong form spells a character in more bytes than it needs, such as C0 80 for 0;
        // the test below also turns away surrogates and values past U+10FFFF. Only the lead byte
        // is consumed then, so the next pass judges the following byte on its own.
        const bool overlong = (extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
        if (!ok || overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

// U+3000 is the ideographic space. The no-break space is absent, so it does not open a line break
// by itself.
bool isSpace(char32_t c)
{
    return c == U' ' || c == U'\t' || c == 0x3000;
}

struct Glyph
{
    char32_t codepoint;
    float advance;
};

float widthOf(const std::vector<Glyph>& glyphs, size_t end)
{
    float width = 0.0f;
    for (size_t i = 0; i < end; ++i) {
        width += glyphs[i].advance;
    }
    return width;
}

// The width without trailing spaces: a wrapped line ends at its last word.
float visibleWidth(const std::vector<Glyph>& glyphs)
{
    size_t end = glyphs.size();
    while (end > 0 && isSpace(glyphs[end - 1].codepoint)) {
        --end;
    }
    return widthOf(glyphs, end);
}

// A break is allowed after a space and on either side of a CJK character, so Latin letters and
// digits in a row hold together as one word.
bool canBreakBetween(char32_t before, char32_t after)
{
    return isSpace(before) || FontFreeType::isCjk(before) || FontFreeType::isCjk(after);
}

// Cuts a line wider than maxWidth so that it and a closing ellipsis fit.
bool ellipsize(std::vector<Glyph>& line, float maxWidth, FontFreeType* font)
{
    if (visibleWidth(line) <= maxWidth) {
        return false;
    }
    // Room for the ellipsis is set aside first: with maxWidth 50 and glyphs 10 wide, four glyphs
    // stay and the ellipsis is the fifth. If the ellipsis alone is too wide, the line still
    // becomes just the ellipsis.
    const Glyph ellipsis{kEllipsis, font->getAdvance(kEllipsis)};
    size_t end = 0;
    float width = ellipsis.advance;
    while (end < line.size() && width + line[end].advance <= maxWidth) {
        width += line[end].advance;
        ++end;
    }
    while (end > 0 && isSpace(line[end - 1].codepoint)) {
        --end;
    }
    line.resize(end);
    line.push_back(ellipsis);
    return true;
}

// Combining marks and explicit direction characters count too, so a line holding them also goes
// through fribidi.
bool hasRightToLeft(const std::vector<Glyph>& line)
{
    for (const Glyph& g : line) {
        const FriBidiCharType type = fribidi_get_bidi_type(static_cast<FriBidiChar>(g.codepoint));
        if (FRIBIDI_IS_RTL(type) || FRIBIDI_IS_EXPLICIT_OR_ISOLATE_OR_BN_OR_NSM(type)) {
            return true;
        }
    }
    return false;
}

// The direction of each paragraph (text between line breaks) from its first
// strong character; a paragraph with none reads left to right.
std::vector<FriBidiParType> paragraphDirections(const std::u32string& text)
{
    std::vector<FriBidiParType> directions;
    size_t start = 0;
    // The <= lets an empty text, or one ending in a line break, yield its last, empty paragraph.
    // The result holds one entry more than there are line breaks and is never empty, which
    // updateContent() relies on.
    while (start <= text.size()) {
        size_t end = text.find(U'\n', start);
        if (end == std::u32string::npos) {
            end = text.size();
        }
        std::vector<FriBidiChar> chars(text.begin() + static_cast<long>(start), text.begin() + static_cast<long>(end));
        std::vector<FriBidiCharType> types(chars.size());
        fribidi_get_bidi_types(chars.data(), static_cast<FriBidiStrIndex>(chars.size()), types.data());
        const FriBidiParType direction =
            fribidi_get_par_direction(types.data(), static_cast<FriBidiStrIndex>(types.size()));
        directions.push_back(direction == FRIBIDI_PAR_RTL ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR);
        start = end + 1;
    }
    return directions;
}

// Puts a line holding right-to-left script into display order: runs
// reordered, mirrored brackets, Arabic letters in their joined forms.
void toVisualOrder(std::vector<Glyph>& line, FriBidiParType direction, FontFreeType* font)
{
    if (line.empty() || !hasRightToLeft(line)) {
        return;
    }
    std::vector<FriBidiChar> logical(line.size());
    for (size_t i = 0; i < line.size(); ++i) {
        logical[i] = static_cast<FriBidiChar>(line[i].codepoint);
    }
    std::vector<FriBidiChar> visual(line.size());
    FriBidiParType base = direction;
    if (fribidi_log2vis(logical.data(), static_cast<FriBidiStrIndex>(logical.size()), &base, visual.data(),
                        nullptr, nullptr, nullptr) == 0) {
        return; // fribidi could not order it: logical order is still readable glyph by glyph
    }
    for (size_t i = 0; i < line.size(); ++i) {
        const char32_t c = static_cast<char32_t>(visual[i]);
        // Joined forms and mirrored brackets can differ in width from the characters they replace,
        // so advances are measured again.
        line[i] = Glyph{c, font->getAdvance(c)};
    }
}

} // namespace

Label::Label()
{
    // The triangles point into this object's own quads, whose four corners are read as consecutive
    // vertices. Later changes to the quads need no rewiring, but a memberwise copy of a label
    // would still point at the first one. Both sets share the same six indices.
    _triangles.verts = reinterpret_cast<V3F_C4B_T2F*>(&_quad);
    _triangles.indices = _indices;
    _triangles.vertCount = 4;
    _triangles.indexCount = 6;
    _shadowTriangles.verts = reinterpret_cast<V3F_C4B_T2F*>(&_shadowQuad);
    _shadowTriangles.indices = _indices;
    _shadowTriangles.vertCount = 4;
    _shadowTriangles.indexCount = 6;
}

Label::~Label()
{
    CC_SAFE_RELEASE(_glyphTexture);
}

Label* Label::create()
{
    auto* label = new Label();
    if (!label->init()) {
        label->release();
        return nullptr;
    }
    label->autorelease();
    return label;
}

Label* Label::createWithSystemFont(const std::string& text, const std::string& font, float fontSize,
                                   const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    auto* label = new Label();
    if (!label->initWithFont(text, font, fontSize, dimensions, hAlignment, vAlignment)) {
        label->release();
        return nullptr;
    }
    label->autorelease();
    return label;
}

Label* Label::createWithTTF(const std::string& text, const std::string& fontFilePath, float fontSize,
                            const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    // An empty path is only reported; the label is still made, with the font that an empty name
    // stands for.
    if (fontFilePath.empty()) {
        log("Label::createWithTTF: no font file given for \"%s\"; using the default font", text.c_str());
    }
    return createWithSystemFont(text, fontFilePath, fontSize, dimensions, hAlignment, vAlignment);
}

bool Label::init()
{
    return initWithFont("", "", 12.0f, Size::ZERO, TextHAlignment::LEFT, TextVAlignment::TOP);
}

bool Label::initWithFont(const std::string& text, const std::string& font, float fontSize, const Size& dimensions,
                         TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    if (!Node::init()) {
        return false;
    }
    if (fontSize <= 0.0f) {
        log("Label: cannot make a label of \"%s\" with font size %g: the size must be positive", text.c_str(),
            fontSize);
        return false;
    }
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_LABEL_NORMAL));
    // Fields are set directly instead of through the setters, so layout runs once, after text,
    // font and box are all in place.
    _fontName = font;
    _fontSize = fontSize;
    _dimensions = dimensions;
    _hAlignment = hAlignment;
    _vAlignment = vAlignment;
    _text = text;
    _codepoints = decodeUtf8(text);
    updateContent();
    updateColor();
    return true;
}

// Zero, or a negative value raised to zero, turns the cut off.
void Label::setEllipsisWidth(float width)
{
    width = std::max(width, 0.0f);
    if (width == _ellipsisWidth) {
        return;
    }
    _ellipsisWidth = width;
    updateContent();
}

void Label::setString(const std::string& text)
{
    if (text == _text) {
        return;
    }
    _text = text;
    _codepoints = decodeUtf8(text);
    updateContent();
}

void Label::setTextColor(const Color4B& color)
{
    _textColor = color;
    updateColor();
    setNeedsRedraw();
}

void Label::setAlignment(TextHAlignment hAlignment)
{
    setHorizontalAlignment(hAlignment);
}

void Label::setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    _hAlignment = hAlignment;
    _vAlignment = vAlignment;
    updateContent();
}

void Label::setHorizontalAlignment(TextHAlignment hAlignment)
{
    _hAlignment = hAlignment;
    updateContent();
}

void Label::setVerticalAlignment(TextVAlignment vAlignment)
{
    _vAlignment = vAlignment;
    updateContent();
}

void Label::setWidth(float width)
{
    setDimensions(width, _dimensions.height);
}

void Label::setHeight(float height)
{
    setDimensions(_dimensions.width, height);
}

// A zero width means no wrapping and a box as wide as the text; a zero height means a box as tall
// as its lines. Negative values count as zero.
void Label::setDimensions(float width, float height)
{
    _dimensions = Size(std::max(width, 0.0f), std::max(height, 0.0f));
    updateContent();
}

void Label::setSystemFontName(const std::string& font)
{
    _fontName = font;
    updateContent();
}

void Label::setSystemFontSize(float fontSize)
{
    if (fontSize <= 0.0f) {
        log("Label::setSystemFontSize: ignoring size %g for \"%s\": the size must be positive", fontSize,
            _text.c_str());
        return;
    }
    _fontSize = fontSize;
    updateContent();
}

void Label::enableShadow(const Color4B& shadowColor, const Size& offset, int blurRadius)
{
    _shadowEnabled = true;
    _shadowColor = shadowColor;
    _shadowOffset = offset;
    _shadowBlurRadius = blurRadius;
    // The shadow quad's corners include the offset, and updateContent() is where they are
    // computed.
    updateContent();
    updateColor();
}

void Label::disableEffect()
{
    _shadowEnabled = false;
}

FontFreeType* Label::currentFont() const
{
    // Sizes round to whole pixels, at least one: 12.5 gives 13 and 0.3 gives 1.
    const int pixelSize = std::max(1, static_cast<int>(std::lround(_fontSize)));
    std::string font = _fontName;
    if (font.empty()) {
        // With no font named, a single CJK character moves the whole label to the CJK font, line
        // metrics included. A named font keeps its own metrics and borrows single glyphs from the
        // CJK face.
        const bool hasCjk = std::any_of(_codepoints.begin(), _codepoints.end(),
                                        [](char32_t c) { return FontFreeType::isCjk(c); });
        if (hasCjk) {
            font = FontFreeType::getCjkFontFile();
        }
    }
    return FontFreeType::getOrCreate(font, pixelSize);
}

std::string Label::getFontFile() const
{
    FontFreeType* font = currentFont();
    return font != nullptr ? font->getFontFile() : std::string();
}

// Works in a fixed order: wrap in reading order, cut with ellipses, reorder for display, measure,
// then place. Cutting before reordering removes the end of the line as read, also in right-to-left
// text; measuring after reordering picks up the widths of the joined forms.
void Label::updateContent()
{
    setNeedsRedraw();
    _glyphsDirty = true;
    _letters.clear();
    _lineWidths.clear();
    _ellipsized = false;
    FontFreeType* font = currentFont();
    if (font == nullptr) {
        // Without a font no letters remain, so draw() returns early, and the box keeps the
        // requested size.
        _lineHeight = 0.0f;
        setContentSize(_dimensions);
        return;
    }
    _lineHeight = font->getLineHeight();
    const float maxWidth = _dimensions.width;

    std::vector<std::vector<Glyph>> lines;
    std::vector<size_t> lineParagraphs;
    size_t paragraph = 0;
    std::vector<Glyph> line;
    auto emit = [&lines, &lineParagraphs, &paragraph](std::vector<Glyph>& done) {
        lines.push_back(std::move(done));
        lineParagraphs.push_back(paragraph);
        // clear() gives the moved-from vector a known empty state, so the caller can go on filling
        // it.
        done.clear();
    };
    for (size_t i = 0; i < _codepoints.size(); ++i) {
        const char32_t c = _codepoints[i];
        if (c == U'\n') {
            emit(line);
            ++paragraph;
            continue;
        }
        if (c == U'\r') {
            continue;
        }
        const Glyph glyph{c, font->getAdvance(c)};
        // A space does not trigger a wrap; it hangs past the edge and visibleWidth() leaves it
        // out. An empty line takes the glyph whatever its width, so one wider than the box is
        // still placed. With width 50 and glyphs 10 wide, the e in "ab cdef" would reach 60: the
        // search finds the break after the space, "ab " is emitted, and "cd" starts the next line.
        if (maxWidth > 0.0f && !isSpace(c) && !line.empty() && widthOf(line, line.size()) + glyph.advance > maxWidth) {
            // Last legal break in the line, counting the one before this glyph.
            size_t breakAt = 0;
            if (canBreakBetween(line.back().codepoint, c)) {
                breakAt = line.size();
            } else {
                for (size_t k = line.size() - 1; k > 0; --k) {
                    if (canBreakBetween(line[k - 1].codepoint, line[k].codepoint)) {
                        breakAt = k;
                        break;
                    }
                }
            }
            if (breakAt == 0) {
                // One word wider than the line: cut it here.
                emit(line);
            } else {
                std::vector<Glyph> carried(line.begin() + static_cast<long>(breakAt), line.end());
                line.resize(breakAt);
                emit(line);
                line = std::move(carried);
                // What was carried is one unbreakable run; if it still does
                // not fit with this glyph, it takes a line of its own.
                if (!line.empty() && widthOf(line, line.size()) + glyph.advance > maxWidth) {
                    emit(line);
                }
            }
        }
        line.push_back(glyph);
    }
    // A trailing line break adds an empty last line, so "a\n" takes two lines; an empty text has
    // none.
    if (!line.empty() || (!_codepoints.empty() && _codepoints.back() == U'\n')) {
        emit(line);
    }

    if (_ellipsisWidth > 0.0f) {
        for (auto& l : lines) {
            // ellipsize() stands on the left so that it runs for each line even after one has been
            // cut.
            _ellipsized = ellipsize(l, _ellipsisWidth, font) || _ellipsized;
        }
    }
    const std::vector<FriBidiParType> directions = paragraphDirections(_codepoints);
    for (size_t li = 0; li < lines.size(); ++li) {
        // Lines wrapped from one paragraph share its direction, even when a line on its own would
        // read the other way.
        toVisualOrder(lines[li], directions[std::min(lineParagraphs[li], directions.size() - 1)], font);
    }

    float widest = 0.0f;
    for (const auto& l : lines) {
        const float w = visibleWidth(l);
        _lineWidths.push_back(w);
        widest = std::max(widest, w);
    }
    const float textHeight = _lineHeight * static_cast<float>(lines.size());
    const Size box(_dimensions.width > 0.0f ? _dimensions.width : widest,
                   _dimensions.height > 0.0f ? _dimensions.height : textHeight);

    // The top edge of the first line, with y upward. For a box 100 high and text 40 high it is 100
    // at TOP, 70 at CENTER and 40 at BOTTOM; text taller than the box runs out below, on both
    // sides or above, in that order.
    float top = box.height;
    if (_vAlignment == TextVAlignment::CENTER) {
        top -= (box.height - textHeight) / 2.0f;
    } else if (_vAlignment == TextVAlignment::BOTTOM) {
        top -= box.height - textHeight;
    }
    for (size_t li = 0; li < lines.size(); ++li) {
        float x = 0.0f;
        if (_hAlignment == TextHAlignment::CENTER) {
            x = (box.width - _lineWidths[li]) / 2.0f;
        } else if (_hAlignment == TextHAlignment::RIGHT) {
            x = box.width - _lineWidths[li];
        }
        // With top 40, ascender 15 and line height 20, the first two baselines are 25 and 5.
        const float baseline = top - font->getAscender() - _lineHeight * static_cast<float>(li);
        for (const Glyph& g : lines[li]) {
            _letters.push_back(Letter{g.codepoint, Vec2(x, baseline), g.advance, static_cast<int>(li)});
            x += g.advance;
        }
    }

    setContentSize(box);
    const float w = box.width;
    const float h = box.height;
    _quad.bl.vertices = Vec3(0.0f, 0.0f, 0.0f);
    _quad.br.vertices = Vec3(w, 0.0f, 0.0f);
    _quad.tl.vertices = Vec3(0.0f, h, 0.0f);
    _quad.tr.vertices = Vec3(w, h, 0.0f);
    const Vec3 offset(_shadowOffset.width, _shadowOffset.height, 0.0f);
    _shadowQuad.bl.vertices = _quad.bl.vertices + offset;
    _shadowQuad.br.vertices = _quad.br.vertices + offset;
    _shadowQuad.tl.vertices = _quad.tl.vertices + offset;
    _shadowQuad.tr.vertices = _quad.tr.vertices + offset;
}

void Label::updateColor()
{
    // Premultiplied: the glyph texture's alpha scales the colour.
    const uint8_t alpha = static_cast<uint8_t>(_textColor.a * _displayedOpacity / 255);
    auto channel = [alpha](uint8_t text, uint8_t tint) {
        // Division truncates at each step: text 200, tint 255 and alpha 128 give 200, then 25600 /
        // 255 = 100.
        return static_cast<uint8_t>(text * tint / 255 * alpha / 255);
    };
    const Color4B color(channel(_textColor.r, _displayedColor.r), channel(_textColor.g, _displayedColor.g),
                        channel(_textColor.b, _displayedColor.b), alpha);
    _quad.bl.colors = _quad.br.colors = _quad.tl.colors = _quad.tr.colors = color;
    // The shadow follows the node's opacity but not its tint.
    const uint8_t shadowAlpha = static_cast<uint8_t>(_shadowColor.a * _displayedOpacity / 255);
    const Color4B shadow(static_cast<uint8_t>(_shadowColor.r * shadowAlpha / 255),
                         static_cast<uint8_t>(_shadowColor.g * shadowAlpha / 255),
                         static_cast<uint8_t>(_shadowColor.b * shadowAlpha / 255), shadowAlpha);
    _shadowQuad.bl.colors = _shadowQuad.br.colors = _shadowQuad.tl.colors = _shadowQuad.tr.colors = shadow;
}

void Label::updateGlyphTexture()
{
    // Cleared before the work, so a failed build is not repeated each frame but waits for the next
    // layout.
    _glyphsDirty = false;
    CC_SAFE_RELEASE_NULL(_glyphTexture);
    FontFreeType* font = currentFont();
    const int width = static_cast<int>(std::ceil(_contentSize.width));
    const int height = static_cast<int>(std::ceil(_contentSize.height));
    if (font == nullptr || width <= 0 || height <= 0) {
        return;
    }
    // Texture rows run from the top of the box; label space has y upward.
    std::vector<unsigned char> coverage(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    FontFreeType::GlyphBitmap glyph;
    for (const Letter& letter : _letters) {
        if (letter.codepoint == U' ' || !font->renderGlyph(letter.codepoint, glyph)) {
            continue;
        }
        const int x0 = static_cast<int>(std::lround(letter.position.x)) + glyph.left;
        // Flips y: with height 40, baseline 25 and top 12, the glyph starts at row 40 - 25 - 12 =
        // 3.
        const int row0 = height - static_cast<int>(std::lround(letter.position.y)) - glyph.top;
        for (int r = 0; r < glyph.rows; ++r) {
            const int row = row0 + r;
            // Parts of glyphs outside the box are cut off by this test and the one on x; without
            // them the write could leave the buffer.
            if (row < 0 || row >= height) continue;
            for (int c = 0; c < glyph.width; ++c) {
                const int x = x0 + c;
                if (x < 0 || x >= width) continue;
                unsigned char& texel = coverage[static_cast<size_t>(row) * static_cast<size_t>(width) + x];
                // Where glyphs overlap the stronger coverage wins, so a faint edge does not erase
                // its neighbour and no sum can overflow a byte.
                texel = std::max(texel, glyph.pixels[static_cast<size_t>(r) * glyph.width + c]);
            }
        }
    }
    auto* texture = new Texture2D();
    if (!texture->initWithData(coverage.data(), coverage.size(), Texture2D::PixelFormat::A8, width, height,
                               Size(static_cast<float>(width), static_cast<float>(height)))) {
        log("Label: cannot make the glyph texture of \"%s\"", _text.c_str());
        texture->release();
        return;
    }
    _glyphTexture = texture;
    // The texture is rounded up to whole texels, so the quad samples just the part it covers:
    // width 100.4 needs 101 texels, and right is about 0.994.
    const float right = _contentSize.width / static_cast<float>(width);
    const float bottom = _contentSize.height / static_cast<float>(height);
    for (V3F_C4B_T2F_Quad* quad : {&_quad, &_shadowQuad}) {
        quad->tl.texCoords = Tex2F{0.0f, 0.0f};
        quad->tr.texCoords = Tex2F{right, 0.0f};
        quad->bl.texCoords = Tex2F{0.0f, bottom};
        quad->br.texCoords = Tex2F{right, bottom};
    }
}

void Label::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    if (_letters.empty() || _contentSize.width <= 0.0f || _contentSize.height <= 0.0f) {
        return;
    }
    // Must run before the commands are set up, since they are given the texture. A null renderer
    // skips it and leaves the flag set, so a later real one builds the texture.
    if (_glyphsDirty && !renderer->isNull()) {
        updateGlyphTexture();
    }
    // Queued before the text so that the text goes over it. It has its own command object because
    // the renderer is given a pointer to each.
    if (_shadowEnabled) {
        _shadowCommand.init(_globalZOrder, _glyphTexture, _glProgramState, _blendFunc, _shadowTriangles, transform,
                            flags);
        _shadowCommand.setOwner(this);
        renderer->addCommand(&_shadowCommand);
    }
    _command.init(_globalZOrder, _glyphTexture, _glProgramState, _blendFunc, _triangles, transform, flags);
    _command.setOwner(this);
    renderer->addCommand(&_command);
}

} // namespace cocos2d
