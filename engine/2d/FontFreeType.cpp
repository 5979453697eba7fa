/*
 * Turns font names into files, files into sized FreeType faces, and faces into advances and glyph
 * bitmaps. A single registry holds the FreeType library, the name-to-file results and the faces;
 * getOrCreate() resolves the name, looks for a face under the file and size, and loads one only
 * when none is there. Character queries go through faceFor(), which picks between the face itself
 * and the CJK face. Callers get plain pointers to objects the registry owns, valid only until
 * releaseAll() or process exit. The fontconfig warm-up thread is joined before a lookup uses
 * fontconfig.
 */
#include "2d/FontFreeType.h"

#include "base/Console.h"
#include "platform/FileUtils.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <system_error>
#include <thread>

namespace cocos2d {

namespace {

constexpr const char* kDefaultFamily = "DejaVu Sans";
constexpr const char* kCjkFamily = "WenQuanYi Micro Hei";
// Font files the screens name that are not shipped, and the family that stands in.
const std::map<std::string, std::string>& substituteFonts()
{
    // Keys must be lower case, because resolveFontFile() lowers the base name before it searches
    // here.
    static const std::map<std::string, std::string> table = {
        {"dfpgb_h3.ttf", kCjkFamily},
    };
    return table;
}

// The process's FreeType library and its faces, keyed by file and size.
struct FontRegistry
{
    FT_Library library = nullptr;
    bool libraryFailed = false;
    std::map<std::pair<std::string, int>, std::unique_ptr<FontFreeType>> faces;
    std::map<std::string, std::string> resolved; // name -> file
    bool fontconfigStarted = false;
    // Reads fontconfig's configuration and font caches ahead of the first
    // lookup (see startFontLookupInBackground).
    std::thread fontconfigWarmUp;

    void waitForWarmUp()
    {
        if (fontconfigWarmUp.joinable()) {
            fontconfigWarmUp.join();
        }
    }

    // The order matters: a std::thread still joinable at destruction ends the process, the faces
    // must go before FT_Done_FreeType() because it frees the faces still open, and fontconfig is
    // shut down only after the warm-up has stopped using it.
    ~FontRegistry()
    {
        waitForWarmUp();
        faces.clear();
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
        if (fontconfigStarted) {
            FcFini();
        }
    }
};

FontRegistry& registry()
{
    static FontRegistry instance;
    return instance;
}

// Starts FreeType on first use. A failure is remembered, so it is logged once and not retried
// until releaseAll() clears the flag.
FT_Library library()
{
    FontRegistry& r = registry();
    if (r.library == nullptr && !r.libraryFailed) {
        const FT_Error error = FT_Init_FreeType(&r.library);
        if (error != 0) {
            log("FontFreeType: cannot start FreeType: error %d", error);
            r.libraryFailed = true;
            r.library = nullptr;
        }
    }
    return r.library;
}

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Compares the ending without regard to case; the name must be longer than the extension, so
// ".ttf" alone counts as a family name.
bool looksLikeFontFile(const std::string& name)
{
    const std::string lower = lowerCase(name);
    for (const char* ext : {".ttf", ".ttc", ".otf"}) {
        const size_t n = std::char_traits<char>::length(ext);
        if (lower.size() > n && lower.compare(lower.size() - n, n, ext) == 0) {
            return true;
        }
    }
    return false;
}

// fontconfig picks the nearest font it knows, so the file may belong to another family than the
// one asked for. An empty string means that a step failed or no font came back.
std::string matchFamily(const std::string& family)
{
    // Whatever the warm-up has not read yet would be read here anyway.
    registry().waitForWarmUp();
    if (!FcInit()) {
        log("FontFreeType: cannot start fontconfig; no font for \"%s\"", family.c_str());
        return std::string();
    }
    registry().fontconfigStarted = true;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
    if (pattern == nullptr) {
        log("FontFreeType: fontconfig cannot parse the font name \"%s\"", family.c_str());
        return std::string();
    }
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string file;
    if (match != nullptr) {
        FcChar8* path = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path != nullptr) {
            // The path belongs to the match pattern, so it is copied before FcPatternDestroy()
            // frees it.
            file = reinterpret_cast<const char*>(path);
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    if (file.empty()) {
        log("FontFreeType: fontconfig has no font for \"%s\"", family.c_str());
    }
    return file;
}

} // namespace

struct FontFreeType::FaceHolder
{
    FT_Face face = nullptr;
    ~FaceHolder()
    {
        if (face != nullptr) {
            FT_Done_Face(face);
        }
    }
};

// Defined here, where FaceHolder is complete, because unique_ptr needs the full type to delete it.
FontFreeType::~FontFreeType() = default;

void FontFreeType::startFontLookupInBackground()
{
    FontRegistry& r = registry();
    if (r.fontconfigStarted) {
        return;
    }
    // Set before the thread starts, so a second call cannot assign over a std::thread not yet
    // joined, which would end the process.
    r.fontconfigStarted = true;
    try {
        // A failure is left to the first lookup, which tries again and logs it.
        r.fontconfigWarmUp = std::thread([] { (void)FcInit(); });
    } catch (const std::system_error&) {
        // No thread: the first lookup reads the configuration itself.
    }
}

std::string FontFreeType::getDefaultFontFile()
{
    return resolveFontFile("");
}

std::string FontFreeType::getCjkFontFile()
{
    return resolveFontFile(kCjkFamily);
}

// The outcome is cached under the name as given, even an empty one, so a missing font is searched
// for and logged once until releaseAll().
std::string FontFreeType::resolveFontFile(const std::string& fontNameOrFile)
{
    FontRegistry& r = registry();
    auto cached = r.resolved.find(fontNameOrFile);
    if (cached != r.resolved.end()) {
        return cached->second;
    }
    std::string file;
    if (fontNameOrFile.empty()) {
        file = matchFamily(kDefaultFamily);
    } else if (looksLikeFontFile(fontNameOrFile)) {
        // Without a slash find_last_of() gives npos, and npos + 1 wraps to 0, so the whole name is
        // kept. "fonts/DFPGB_H3.TTF" gives "DFPGB_H3.TTF", which lowers to the key in the
        // substitute table.
        const std::string base = fontNameOrFile.substr(fontNameOrFile.find_last_of('/') + 1);
        auto substitute = substituteFonts().find(lowerCase(base));
        if (substitute != substituteFonts().end()) {
            file = matchFamily(substitute->second);
        } else {
            file = FileUtils::getInstance()->fullPathForFilename(fontNameOrFile);
            if (file.empty()) {
                // Not shipped: the family named like the file, else the default.
                const std::string family = base.substr(0, base.find_last_of('.'));
                file = matchFamily(family);
                log("FontFreeType: font file \"%s\" not found on the search paths; using \"%s\"",
                    fontNameOrFile.c_str(), file.c_str());
            }
        }
    } else {
        file = matchFamily(fontNameOrFile);
    }
    r.resolved[fontNameOrFile] = file;
    return file;
}

FontFreeType* FontFreeType::getOrCreate(const std::string& fontNameOrFile, int pixelSize)
{
    if (pixelSize <= 0) {
        log("FontFreeType: cannot use font \"%s\" at size %d: the size must be positive", fontNameOrFile.c_str(),
            pixelSize);
        return nullptr;
    }
    const std::string file = resolveFontFile(fontNameOrFile);
    if (file.empty()) {
        return nullptr;
    }
    FontRegistry& r = registry();
    // Keyed by resolved file, so two names for the same file share one face at a given size.
    const auto key = std::make_pair(file, pixelSize);
    auto found = r.faces.find(key);
    if (found != r.faces.end()) {
        return found->second.get();
    }
    std::unique_ptr<FontFreeType> font(new FontFreeType());
    // A failed load is not cached; the next call tries again.
    if (!font->load(file, pixelSize)) {
        return nullptr;
    }
    FontFreeType* result = font.get();
    r.faces.emplace(key, std::move(font));
    return result;
}

// Pointers from getOrCreate() are dead after this. Faces close before their library, and the
// cleared failure flag lets the next getOrCreate() start FreeType anew.
void FontFreeType::releaseAll()
{
    FontRegistry& r = registry();
    r.faces.clear();
    r.resolved.clear();
    if (r.library != nullptr) {
        FT_Done_FreeType(r.library);
        r.library = nullptr;
    }
    r.libraryFailed = false;
}

bool FontFreeType::load(const std::string& fontFile, int pixelSize)
{
    FT_Library lib = library();
    if (lib == nullptr) {
        return false;
    }
    _face = std::make_unique<FaceHolder>();
    FT_Error error = FT_New_Face(lib, fontFile.c_str(), 0, &_face->face);
    if (error != 0) {
        _face->face = nullptr;
        log("FontFreeType: cannot open font \"%s\": FreeType error %d", fontFile.c_str(), error);
        return false;
    }
    // Width 0 means the same as the height.
    error = FT_Set_Pixel_Sizes(_face->face, 0, static_cast<FT_UInt>(pixelSize));
    if (error != 0) {
        log("FontFreeType: cannot size font \"%s\" to %d pixels: FreeType error %d", fontFile.c_str(), pixelSize,
            error);
        return false;
    }
    _fontFile = fontFile;
    _pixelSize = pixelSize;
    const FT_Size_Metrics& metrics = _face->face->size->metrics;
    // FreeType gives these metrics in 1/64 pixel: a height of 1216 is 19 pixels.
    _lineHeight = static_cast<float>(metrics.height) / 64.0f;
    _ascender = static_cast<float>(metrics.ascender) / 64.0f;
    _descender = static_cast<float>(metrics.descender) / 64.0f;
    return true;
}

bool FontFreeType::isCjk(char32_t c)
{
    return (c >= 0x2E80 && c <= 0x9FFF)     // radicals, punctuation, kana, CJK ideographs
           || (c >= 0xAC00 && c <= 0xD7AF)  // hangul syllables
           || (c >= 0xF900 && c <= 0xFAFF)  // compatibility ideographs
           || (c >= 0xFF00 && c <= 0xFFEF)  // full-width forms
           || (c >= 0x20000 && c <= 0x2FA1F);
}

bool FontFreeType::hasGlyph(char32_t codepoint) const
{
    return _face && _face->face != nullptr && FT_Get_Char_Index(_face->face, codepoint) != 0;
}

// The CJK face is looked up once, on the first character this face lacks. It is returned only when
// it has the character; otherwise this face is used and supplies its missing-glyph box.
FontFreeType* FontFreeType::faceFor(char32_t codepoint)
{
    if (hasGlyph(codepoint)) {
        return this;
    }
    if (!_fallbackTried) {
        _fallbackTried = true;
        const std::string cjk = getCjkFontFile();
        if (!cjk.empty() && cjk != _fontFile) {
            _fallback = getOrCreate(cjk, _pixelSize);
        }
    }
    return _fallback != nullptr && _fallback->hasGlyph(codepoint) ? _fallback : this;
}

float FontFreeType::getAdvance(char32_t codepoint)
{
    auto found = _advances.find(codepoint);
    if (found != _advances.end()) {
        return found->second;
    }
    FontFreeType* face = faceFor(codepoint);
    // The chosen fallback has the character, so its own faceFor() returns itself and the call goes
    // one level deep.
    const float advance = face != this ? face->getAdvance(codepoint) : loadAdvance(codepoint);
    _advances.emplace(codepoint, advance);
    return advance;
}

bool FontFreeType::renderGlyph(char32_t codepoint, GlyphBitmap& glyph)
{
    // Cleared first, so each failure below leaves an empty bitmap.
    glyph = GlyphBitmap();
    FontFreeType* face = faceFor(codepoint);
    if (face != this) {
        return face->renderGlyph(codepoint, glyph);
    }
    if (!_face || _face->face == nullptr) {
        return false;
    }
    const FT_UInt index = FT_Get_Char_Index(_face->face, codepoint); // 0: the missing-glyph box
    if (FT_Load_Glyph(_face->face, index, FT_LOAD_RENDER) != 0) {
        return false;
    }
    const FT_GlyphSlot slot = _face->face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
        return false;
    }
    glyph.width = static_cast<int>(bitmap.width);
    glyph.rows = static_cast<int>(bitmap.rows);
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.pixels.resize(static_cast<size_t>(glyph.width) * static_cast<size_t>(glyph.rows));
    // Source rows may be padded, so they are stepped by pitch and copied by width. A negative
    // pitch reverses the row order: with 10 rows, output row 0 is read from source row 9.
    const int pitch = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
    for (int r = 0; r < glyph.rows; ++r) {
        const int sourceRow = bitmap.pitch < 0 ? glyph.rows - 1 - r : r;
        const unsigned char* row = bitmap.buffer + static_cast<size_t>(sourceRow) * static_cast<size_t>(pitch);
        std::copy(row, row + glyph.width, glyph.pixels.begin() + static_cast<ptrdiff_t>(r) * glyph.width);
    }
    return true;
}

// Needs a loaded face, which getOrCreate() ensures. A glyph that fails to load counts as 0 wide,
// and getAdvance() caches that.
float FontFreeType::loadAdvance(char32_t codepoint)
{
    const FT_UInt index = FT_Get_Char_Index(_face->face, codepoint); // 0: the missing-glyph box
    if (FT_Load_Glyph(_face->face, index, FT_LOAD_DEFAULT) != 0) {
        return 0.0f;
    }
    return static_cast<float>(_face->face->glyph->advance.x) / 64.0f;
}

} // namespace cocos2d
