// FontFreeType: one font face at one pixel size, read with FreeType, giving
// the advances and line metrics that labels lay text out with. Font names are
// resolved through fontconfig: "" is the default font (DejaVu Sans), a family
// name is matched, and a font file name is looked up on the search paths
// first. "DFPGB_H3.TTF", a font that cannot be shipped, stands for the CJK
// font (WenQuanYi Micro Hei). Characters a face lacks are measured in the CJK
// font when it has them.
//
// Faces are cached for the life of the process (releaseAll() at exit frees
// them). Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace cocos2d {

class FontFreeType
{
public:
    // Null (logged) when no face can be read for the name.
    static FontFreeType* getOrCreate(const std::string& fontNameOrFile, int pixelSize);
    static void releaseAll();

    // The file that a font name or file name stands for; empty when nothing
    // can be found (fontconfig has no fonts).
    static std::string resolveFontFile(const std::string& fontNameOrFile);
    static std::string getDefaultFontFile();
    static std::string getCjkFontFile();
    // Reads fontconfig's configuration and font caches on a thread of their
    // own, so that the first label does not wait for them on the caller's
    // thread; the first lookup waits for that thread. Does nothing after the
    // first lookup or call.
    static void startFontLookupInBackground();
    // Han, kana, hangul and CJK punctuation and full-width forms.
    static bool isCjk(char32_t codepoint);

    // Horizontal advance in pixels, from the fallback face when this one
    // lacks the character; the missing-glyph box's advance when none has it.
    float getAdvance(char32_t codepoint);

    // A character's coverage, 8 bits a pixel, rows from the top; left and top
    // place it from the pen position on the baseline (top upward).
    struct GlyphBitmap
    {
        int width = 0;
        int rows = 0;
        int left = 0;
        int top = 0;
        std::vector<unsigned char> pixels;
    };
    // From the fallback face when this one lacks the character; false when
    // no face can render it (the bitmap is then empty).
    bool renderGlyph(char32_t codepoint, GlyphBitmap& glyph);
    bool hasGlyph(char32_t codepoint) const;
    float getLineHeight() const { return _lineHeight; }
    float getAscender() const { return _ascender; }
    float getDescender() const { return _descender; }
    int getPixelSize() const { return _pixelSize; }
    const std::string& getFontFile() const { return _fontFile; }

    ~FontFreeType();

private:
    FontFreeType() = default;
    bool load(const std::string& fontFile, int pixelSize);
    float loadAdvance(char32_t codepoint);
    FontFreeType* faceFor(char32_t codepoint);

    struct FaceHolder;
    std::unique_ptr<FaceHolder> _face;
    std::string _fontFile;
    int _pixelSize = 0;
    float _lineHeight = 0.0f;
    float _ascender = 0.0f;
    float _descender = 0.0f;
    std::unordered_map<char32_t, float> _advances;
    FontFreeType* _fallback = nullptr; // cached elsewhere; not owned
    bool _fallbackTried = false;
};

} // namespace cocos2d
