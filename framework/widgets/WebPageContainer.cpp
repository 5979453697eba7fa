/*
 * Answers litehtml's callbacks while a page is parsed, laid out and drawn. Fonts are handed out as
 * integer handles to the entries of _fonts. Pictures are read once by load_image and kept in
 * _images under their resolved path, where layout and drawing look them up. Every file a page
 * names goes through localPathFor, and an empty path means that nothing is read. Without a canvas
 * the drawing callbacks paint nothing, but draw_text still records the words for takeRecordedText.
 */
#include "WebPageContainer.h"

#include "StringUtil.h"

#include "base/Console.h"
#include "platform/FileUtils.h"
#include "renderer/Image.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace NSUI {

namespace {

constexpr const char* kDefaultFontName = "sans-serif";
constexpr const char* kFileScheme = "file://";
// Faces come in regular and bold only, so weights from 600 up, CSS bold (700) among them, take the
// bold one.
constexpr int kBoldWeight = 600;

// The alpha is passed on unmultiplied, since WebCanvas::blend multiplies the colour by it.
WebCanvas::Rgba rgbaOf(const litehtml::web_color& color)
{
    WebCanvas::Rgba rgba;
    rgba.r = color.red;
    rgba.g = color.green;
    rgba.b = color.blue;
    rgba.a = color.alpha;
    return rgba;
}

WebCanvas::Box boxOf(const litehtml::position& pos)
{
    return WebCanvas::Box{pos.x, pos.y, pos.width, pos.height};
}

// The first family of a CSS font-family list, without quotes.
std::string firstFamily(const char* faceName)
{
    // A list without a comma is kept whole, since find then returns npos. The quotes go before the
    // trim, so blanks inside them are trimmed too: '"Times New Roman", serif' gives Times New
    // Roman, and a name of quotes and blanks alone gives the default.
    std::string family = faceName != nullptr ? faceName : "";
    family = family.substr(0, family.find(','));
    family.erase(std::remove(family.begin(), family.end(), '"'), family.end());
    family.erase(std::remove(family.begin(), family.end(), '\''), family.end());
    litehtml::trim(family);
    return family.empty() ? std::string(kDefaultFontName) : family;
}

// text_width and draw_text both split their text here, so measured widths and painted glyphs come
// from the same sequence.
std::u32string codepointsOf(const char* utf8)
{
    const litehtml::utf8_to_wchar wide(utf8);
    std::u32string codepoints;
    for (const wchar_t* c = wide; *c != 0; ++c) {
        codepoints.push_back(static_cast<char32_t>(*c));
    }
    return codepoints;
}

// Each byte is widened to unsigned before the shift; as an int, a first byte of 0x80 or more would
// overflow. The bytes 0, 0, 1, 0 give 256.
uint32_t bigEndian32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// The size a PNG or JPEG header announces, read before anything is decoded so
// that no picture can make the decoder allocate more than a bounded image.
bool announcedSize(const std::string& bytes, int& width, int& height)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // After the 8 signature bytes come the length and the name of the header chunk, 4 bytes each;
    // the width follows at 16 and the height at 20, hence the 24 bytes needed.
    if (bytes.size() >= 24 && std::memcmp(p, kPng, sizeof kPng) == 0) {
        // Capped so that a value with its top bit set does not turn negative as an int.
        width = static_cast<int>(std::min<uint32_t>(bigEndian32(p + 16), 1u << 30));
        height = static_cast<int>(std::min<uint32_t>(bigEndian32(p + 20), 1u << 30));
        return true;
    }
    if (bytes.size() < 4 || p[0] != 0xFF || p[1] != 0xD8) {
        return false;
    }
    // JPEG: walk the segments to the first start-of-frame.
    size_t at = 2;
    // The furthest byte read in a turn is at + 8, the low byte of the width.
    while (at + 9 < bytes.size()) {
        if (p[at] != 0xFF) {
            return false;
        }
        const unsigned marker = p[at + 1];
        const size_t length = (size_t(p[at + 2]) << 8) | p[at + 3];
        // 0xC4, 0xC8 and 0xCC lie in the range but do not start a frame: they mark Huffman tables,
        // a reserved code and arithmetic coding conditions.
        const bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                                  marker != 0xCC;
        if (startOfFrame) {
            height = (int(p[at + 5]) << 8) | p[at + 6];
            width = (int(p[at + 7]) << 8) | p[at + 8];
            return true;
        }
        // The length counts its own two bytes, so a smaller value is malformed.
        if (length < 2) {
            return false;
        }
        // The two marker bytes are not part of the length: a segment at 2 with length 16 is
        // followed by one at 20.
        at += 2 + length;
    }
    return false;
}

} // namespace

// What a font handle points to. _fonts owns it from create_font to delete_font.
struct WebPageContainer::Font
{
    cocos2d::FontFreeType* face = nullptr; // cached by the engine; not owned
    unsigned int decoration = 0;
};

WebPageContainer::WebPageContainer(bool localFilesAllowed, const std::string& localFolder, int viewWidth,
                                   int viewHeight)
    : _localFilesAllowed(localFilesAllowed), _localFolder(localFolder), _viewWidth(viewWidth),
      _viewHeight(viewHeight)
{
}

// Defined here, where Font is complete, because _fonts deletes the fonts it still holds.
WebPageContainer::~WebPageContainer() = default;

std::string WebPageContainer::takeRecordedText()
{
    // Runs of blanks become one space; lines keep no blank at either end.
    std::string text;
    // A blank is only remembered, and written once a visible character follows on the same line.
    // So "a  ", a line break and "  b " become "a", a line break and "b".
    bool blank = false;
    for (const char c : _recorded) {
        if (c == '\n') {
            while (!text.empty() && text.back() == ' ') text.pop_back();
            text += '\n';
            blank = false;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            blank = !text.empty() && text.back() != '\n';
        } else {
            if (blank) {
                text += ' ';
            }
            blank = false;
            text += c;
        }
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
    // Both are reset together; an old line end would keep the next pass from breaking its first
    // lines.
    _recorded.clear();
    _recordedLineEnd = 0;
    return text;
}

std::string WebPageContainer::takeClickedAnchor()
{
    // The swap empties the member, so a click is reported once.
    std::string anchor;
    anchor.swap(_clickedAnchor);
    return anchor;
}

// Looks at the file before opening it: directories, pipes and devices are refused, and so is
// anything over maxBytes before memory is taken for it. A file of exactly maxBytes passes, and an
// empty one succeeds with empty bytes.
bool WebPageContainer::readBoundedFile(const std::string& path, size_t maxBytes, std::string& bytes)
{
    struct stat info
    {
    };
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<uint64_t>(info.st_size) > maxBytes) {
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    bytes.assign(static_cast<size_t>(info.st_size), '\0');
    const size_t read = std::fread(&bytes[0], 1, bytes.size(), file);
    std::fclose(file);
    // The file may have become shorter since its size was taken; only what was really read is
    // kept.
    bytes.resize(read);
    return true;
}

// Resolves a name from the page to a file path, or to an empty string when it must not be read.
// Without _localFilesAllowed the answer is empty for every name, so the page gets neither pictures
// nor imported stylesheets.
std::string WebPageContainer::localPathFor(const std::string& src, const std::string& baseurl) const
{
    if (!_localFilesAllowed || src.empty()) {
        return std::string();
    }
    if (startsWithNoCase(src, kFileScheme)) {
        return src.substr(std::strlen(kFileScheme));
    }
    if (src.find("://") != std::string::npos || startsWithNoCase(src, "data:") || startsWithNoCase(src, "javascript:")) {
        return std::string();
    }
    if (src[0] == '/') {
        return src;
    }
    // With the folder "/pages", "img/a.png" becomes "/pages/img/a.png". Without a folder the name
    // is looked up among the program's resources.
    if (!_localFolder.empty()) {
        return _localFolder + "/" + src;
    }
    return cocos2d::FileUtils::getInstance()->fullPathForFilename(src);
}

litehtml::uint_ptr WebPageContainer::create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                                 litehtml::font_style italic, unsigned int decoration,
                                                 litehtml::font_metrics* fm)
{
    // The style is appended to the family name, for example "Arial:bold:italic".
    std::string pattern = firstFamily(faceName);
    if (weight >= kBoldWeight) {
        pattern += ":bold";
    }
    if (italic == litehtml::fontStyleItalic) {
        pattern += ":italic";
    }
    cocos2d::FontFreeType* face = cocos2d::FontFreeType::getOrCreate(pattern, std::max(1, size));
    if (face == nullptr) {
        face = cocos2d::FontFreeType::getOrCreate("", std::max(1, size));
    }
    // A handle of 0 stands for no font: text_width then answers 0, and draw_text neither records
    // nor paints.
    if (face == nullptr) {
        return 0;
    }
    auto font = std::make_unique<Font>();
    font->face = face;
    font->decoration = decoration;
    if (fm != nullptr) {
        // Adding 0.5 rounds to the nearest pixel: an ascender of 12.6 gives 13. The descender is
        // negated because litehtml wants the distance below the baseline as a positive number.
        fm->ascent = static_cast<int>(face->getAscender() + 0.5f);
        fm->descent = static_cast<int>(-face->getDescender() + 0.5f);
        fm->height = static_cast<int>(face->getLineHeight() + 0.5f);
        // An estimate from the ascender, not a measured height: 16 gives 8.
        fm->x_height = static_cast<int>(face->getAscender() * 0.55f);
        fm->draw_spaces = true; // the spaces are part of the text recorded
    }
    // The vector may move its pointers as it grows, but each Font stays at its address, so the
    // handles already given out remain valid.
    _fonts.push_back(std::move(font));
    return reinterpret_cast<litehtml::uint_ptr>(_fonts.back().get());
}

// Finds the font by its address, so a handle of 0 removes nothing. The face stays in the engine's
// cache.
void WebPageContainer::delete_font(litehtml::uint_ptr hFont)
{
    auto* font = reinterpret_cast<Font*>(hFont);
    _fonts.erase(std::remove_if(_fonts.begin(), _fonts.end(),
                                [font](const std::unique_ptr<Font>& held) { return held.get() == font; }),
                 _fonts.end());
}

int WebPageContainer::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont)
{
    auto* font = reinterpret_cast<Font*>(hFont);
    if (font == nullptr || text == nullptr) {
        return 0;
    }
    // Summed as a float and rounded once: three advances of 5.4 give 16, where rounding each would
    // give 15.
    float width = 0.0f;
    for (const char32_t codepoint : codepointsOf(text)) {
        width += font->face->getAdvance(codepoint);
    }
    return static_cast<int>(width + 0.5f);
}

void WebPageContainer::draw_text(litehtml::uint_ptr, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                                 litehtml::web_color color, const litehtml::position& pos)
{
    auto* font = reinterpret_cast<Font*>(hFont);
    if (font == nullptr || text == nullptr) {
        return;
    }
    // Text that starts at or below the lowest bottom recorded so far begins a new line. After a
    // word from 0 to 20, one at y 20 breaks the line, while a subscript at y 12 stays on it.
    if (!_recorded.empty() && pos.y >= _recordedLineEnd) {
        _recorded += '\n';
    }
    _recorded += text;
    _recordedLineEnd = std::max(_recordedLineEnd, pos.bottom());
    // Comes after the recording, so that the pass WebPage::load makes without a canvas still
    // gathers the words.
    if (_canvas == nullptr) {
        return;
    }
    const WebCanvas::Rgba rgba = rgbaOf(color);
    // Rounded like the ascent in create_font, so the glyphs stand on the baseline the layout
    // assumed.
    const int baseline = pos.y + static_cast<int>(font->face->getAscender() + 0.5f);
    // The pen keeps its fraction and is rounded for each glyph only, so rounding errors do not add
    // up along the line.
    float pen = static_cast<float>(pos.x);
    cocos2d::FontFreeType::GlyphBitmap glyph;
    for (const char32_t codepoint : codepointsOf(text)) {
        // A space, or a glyph that cannot be rendered, paints nothing but still moves the pen
        // below, as text_width counted it.
        if (codepoint != U' ' && font->face->renderGlyph(codepoint, glyph)) {
            _canvas->drawGlyph(glyph, static_cast<int>(pen + 0.5f), baseline, rgba);
        }
        pen += font->face->getAdvance(codepoint);
    }
    if ((font->decoration & litehtml::font_decoration_underline) != 0) {
        _canvas->fillBox(WebCanvas::Box{pos.x, baseline + 2, static_cast<int>(pen) - pos.x, 1}, rgba);
    }
    if ((font->decoration & litehtml::font_decoration_linethrough) != 0) {
        const int middle = baseline - static_cast<int>(font->face->getAscender() * 0.3f);
        _canvas->fillBox(WebCanvas::Box{pos.x, middle, static_cast<int>(pen) - pos.x, 1}, rgba);
    }
}

int WebPageContainer::pt_to_px(int pt) const
{
    // 96 pixels to 72 points, in line with the resolution get_media_features reports. The division
    // drops the fraction: 12 points give 16 pixels, 10 give 13.
    return pt * 96 / 72;
}

int WebPageContainer::get_default_font_size() const
{
    return kDefaultFontSize;
}

const litehtml::tchar_t* WebPageContainer::get_default_font_name() const
{
    return kDefaultFontName;
}

void WebPageContainer::draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker& marker)
{
    if (_canvas == nullptr || marker.marker_type == litehtml::list_style_type_none) {
        return;
    }
    // Each marker type but none is painted as the same filled square, half as wide as its box and
    // at least 2 pixels. In a box 10 wide and 20 high the side is 5, set in by 2 and 7.
    const int side = std::max(2, marker.pos.width / 2);
    _canvas->fillBox(WebCanvas::Box{marker.pos.x + (marker.pos.width - side) / 2,
                                    marker.pos.y + (marker.pos.height - side) / 2, side, side},
                     rgbaOf(marker.color));
}

// Null both for a picture that was never loaded and for one that failed. Names localPathFor
// refuses end here too, since load_image stores nothing under an empty path.
const cocos2d::Image* WebPageContainer::imageFor(const std::string& src, const std::string& baseurl) const
{
    auto found = _images.find(localPathFor(src, baseurl));
    return found != _images.end() ? found->second.get() : nullptr;
}

void WebPageContainer::load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool)
{
    const std::string path = localPathFor(src != nullptr ? src : "", baseurl != nullptr ? baseurl : "");
    if (path.empty() || _images.count(path) != 0) {
        return;
    }
    // The entry is made before the file is read. A picture that fails stays in the map as null, so
    // later requests return early and neither read nor log it again.
    std::unique_ptr<cocos2d::Image>& slot = _images[path];
    std::string bytes;
    int width = 0;
    int height = 0;
    if (!readBoundedFile(path, kMaxImageBytes, bytes) || !announcedSize(bytes, width, height) || width <= 0 ||
        height <= 0 || width > kMaxImageSide || height > kMaxImageSide) {
        cocos2d::log("NSWebView: image %s is not a regular PNG or JPEG file within %d x %d pixels and %zu bytes",
                     path.c_str(), kMaxImageSide, kMaxImageSide, kMaxImageBytes);
        return;
    }
    auto image = std::make_unique<cocos2d::Image>();
    // The decoded size is checked as well, since the header was read separately from the decoder.
    if (image->initWithImageFile(path) && image->getWidth() <= kMaxImageSide && image->getHeight() <= kMaxImageSide) {
        slot = std::move(image);
    }
}

void WebPageContainer::get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                                      litehtml::size& sz)
{
    // A picture that is absent takes 0 by 0 in the layout.
    const cocos2d::Image* image = imageFor(src != nullptr ? src : "", baseurl != nullptr ? baseurl : "");
    sz.width = image != nullptr ? image->getWidth() : 0;
    sz.height = image != nullptr ? image->getHeight() : 0;
}

void WebPageContainer::draw_background(litehtml::uint_ptr, const litehtml::background_paint& bg)
{
    if (_canvas == nullptr) {
        return;
    }
    // Tiles may reach over the edge of the box; the clip cuts them. No return may come between
    // here and popClip, or the clip would stay on for what is drawn next.
    _canvas->pushClip(boxOf(bg.clip_box));
    _canvas->fillBox(boxOf(bg.clip_box), rgbaOf(bg.color));
    const cocos2d::Image* image = bg.image.empty() ? nullptr : imageFor(bg.image, bg.baseurl);
    // A positive tile size is required below: firstTile divides by it, and the loops advance by
    // it.
    if (image != nullptr && bg.image_size.width > 0 && bg.image_size.height > 0) {
        const WebCanvas::Box first{bg.origin_box.x + bg.position_x, bg.origin_box.y + bg.position_y,
                                   bg.image_size.width, bg.image_size.height};
        const bool repeatX = bg.repeat == litehtml::background_repeat_repeat ||
                             bg.repeat == litehtml::background_repeat_repeat_x;
        const bool repeatY = bg.repeat == litehtml::background_repeat_repeat ||
                             bg.repeat == litehtml::background_repeat_repeat_y;
        // Only the tiles over the visible part are drawn: a one-pixel image
        // repeated over a huge box costs no more than the view.
        const int left = std::max(bg.clip_box.left(), 0);
        const int top = std::max(bg.clip_box.top(), 0);
        const int right = std::min(bg.clip_box.right(), _canvas->getWidth());
        const int bottom = std::min(bg.clip_box.bottom(), _canvas->getHeight());
        const auto firstTile = [](int origin, int from, int step) {
            // Goes on in whole tiles from the origin to the one covering the visible edge: origin
            // 10, edge 105 and step 20 give 10 + 4 * 20 = 90.
            return from <= origin ? origin : origin + (from - origin) / step * step;
        };
        const int startX = repeatX ? firstTile(first.x, left, first.width) : first.x;
        const int startY = repeatY ? firstTile(first.y, top, first.height) : first.y;
        // Without repetition the end is start + 1, so the loop runs once whatever the tile's size.
        for (int y = startY; y < (repeatY ? bottom : startY + 1); y += first.height) {
            for (int x = startX; x < (repeatX ? right : startX + 1); x += first.width) {
                _canvas->drawImage(*image, WebCanvas::Box{x, y, first.width, first.height});
            }
        }
    }
    _canvas->popClip();
}

void WebPageContainer::draw_borders(litehtml::uint_ptr, const litehtml::borders& borders,
                                    const litehtml::position& pos, bool)
{
    if (_canvas == nullptr) {
        return;
    }
    // Each style other than none and hidden is painted as a solid bar, dashed and dotted ones
    // included.
    const auto visible = [](const litehtml::border& border) {
        return border.width > 0 && border.style != litehtml::border_style_none &&
               border.style != litehtml::border_style_hidden;
    };
    if (visible(borders.top)) {
        _canvas->fillBox(WebCanvas::Box{pos.x, pos.y, pos.width, borders.top.width}, rgbaOf(borders.top.color));
    }
    if (visible(borders.bottom)) {
        // The bars lie inside pos: a box from y 10 to 60 with a bottom border of 2 gets it at y
        // 58. Left and right are painted after top and bottom, so they end up on top at the
        // corners.
        _canvas->fillBox(WebCanvas::Box{pos.x, pos.bottom() - borders.bottom.width, pos.width, borders.bottom.width},
                         rgbaOf(borders.bottom.color));
    }
    if (visible(borders.left)) {
        _canvas->fillBox(WebCanvas::Box{pos.x, pos.y, borders.left.width, pos.height}, rgbaOf(borders.left.color));
    }
    if (visible(borders.right)) {
        _canvas->fillBox(WebCanvas::Box{pos.right() - borders.right.width, pos.y, borders.right.width, pos.height},
                         rgbaOf(borders.right.color));
    }
}

void WebPageContainer::set_caption(const litehtml::tchar_t*) {}

// Ignored: localPathFor resolves relative names against _localFolder instead.
void WebPageContainer::set_base_url(const litehtml::tchar_t*) {}

void WebPageContainer::link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) {}

// Called while WebPage::click replays the button. The address is only stored here, and nothing is
// opened.
void WebPageContainer::on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr&)
{
    _clickedAnchor = url != nullptr ? url : "";
}

void WebPageContainer::set_cursor(const litehtml::tchar_t*) {}

void WebPageContainer::transform_text(litehtml::tstring& text, litehtml::text_transform tt)
{
    // Works byte by byte, with the cast because toupper and tolower take no negative values. Other
    // transforms, such as capitalize, leave the text as it is.
    if (tt == litehtml::text_transform_uppercase) {
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else if (tt == litehtml::text_transform_lowercase) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
}

void WebPageContainer::import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl)
{
    // text is what litehtml parses next; emptied first, so that a refused name yields an empty
    // stylesheet.
    text.clear();
    const std::string path = localPathFor(url, baseurl);
    if (!path.empty() && !readBoundedFile(path, kMaxStylesheetBytes, text)) {
        cocos2d::log("NSWebView: stylesheet %s is not a regular file of at most %zu bytes", path.c_str(),
                     kMaxStylesheetBytes);
        text.clear();
    }
}

// The clip is the full rectangle, rounded corners included. del_clip makes the same test for a
// canvas, so pushes and pops stay paired as long as the canvas does not change during a draw.
void WebPageContainer::set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool, bool)
{
    if (_canvas != nullptr) {
        _canvas->pushClip(boxOf(pos));
    }
}

void WebPageContainer::del_clip()
{
    if (_canvas != nullptr) {
        _canvas->popClip();
    }
}

void WebPageContainer::get_client_rect(litehtml::position& client) const
{
    client = litehtml::position(0, 0, _viewWidth, _viewHeight);
}

std::shared_ptr<litehtml::element> WebPageContainer::create_element(const litehtml::tchar_t*,
                                                                    const litehtml::string_map&,
                                                                    const std::shared_ptr<litehtml::document>&)
{
    // Null leaves it to litehtml to create its own element for the tag.
    return nullptr;
}

void WebPageContainer::get_media_features(litehtml::media_features& media) const
{
    // The view stands in for the whole device, so width and device-width queries in a stylesheet
    // get the same answer.
    media.type = litehtml::media_type_screen;
    media.width = _viewWidth;
    media.height = _viewHeight;
    media.device_width = _viewWidth;
    media.device_height = _viewHeight;
    media.color = 8;
    media.monochrome = 0;
    media.color_index = 256;
    media.resolution = 96;
}

void WebPageContainer::get_language(litehtml::tstring& language, litehtml::tstring& culture) const
{
    // The same answer for every page, whatever language its markup declares.
    language = "en";
    culture.clear();
}

} // namespace NSUI
