// Label: a text in one font and size, laid out into lines. Text is UTF-8;
// "\n" starts a new line; with a width set (dimensions or setWidth) lines wrap
// at that width: after spaces, between CJK characters, and inside a word only
// when the word alone is wider than the line. Lines are aligned left, centre
// or right within the width and the block top, centre or bottom within the
// height.
//
// Content size is the text box: the width set (else the widest line) by the
// height set (else the number of lines times the line height). An empty text
// has no lines.
//
// A line holding right-to-left script (Hebrew, Arabic, ...) is drawn in the
// order of the Unicode bidirectional algorithm, the paragraph's direction
// taken from its first strong character; letters are kept in that visual
// order. With an ellipsis width set, a text wider than it is cut to fit and
// ends in "…"; getString() still answers the whole text.
//
// Fonts: "" (system font) is the default font; texts with CJK characters in
// the default font are laid out in the CJK font; see FontFreeType for names
// and fallbacks. Metrics depend on the font, so callers compare relations
// (wraps or not, line counts), never pixel widths.
//
// The anchor is the middle. Drawing queues the shadow (when enabled) and then
// the text as TrianglesCommands over the text box, both sampling one A8
// texture of the laid-out letters, rasterised with FreeType at the first draw
// with a GL backend after a change (the null renderer makes none).
//
// Main thread only.
#pragma once

#include "2d/Node.h"
#include "math/BlendFunc.h"
#include "renderer/TrianglesCommand.h"
#include "renderer/V3F_C4B_T2F.h"

#include <string>
#include <vector>

namespace cocos2d {

class FontFreeType;
class Texture2D;

enum class TextHAlignment : int
{
    LEFT = 0,
    CENTER = 1,
    RIGHT = 2,
};

enum class TextVAlignment : int
{
    TOP = 0,
    CENTER = 1,
    BOTTOM = 2,
};

class Label : public Node
{
public:
    // One laid-out character: its pen position (left end of the baseline) in
    // the label's space and its advance.
    struct Letter
    {
        char32_t codepoint = 0;
        Vec2 position;
        float advance = 0.0f;
        int line = 0;
    };

    static Label* create();
    static Label* createWithSystemFont(const std::string& text, const std::string& font, float fontSize,
                                       const Size& dimensions = Size::ZERO,
                                       TextHAlignment hAlignment = TextHAlignment::LEFT,
                                       TextVAlignment vAlignment = TextVAlignment::TOP);
    static Label* createWithTTF(const std::string& text, const std::string& fontFilePath, float fontSize,
                                const Size& dimensions = Size::ZERO,
                                TextHAlignment hAlignment = TextHAlignment::LEFT,
                                TextVAlignment vAlignment = TextVAlignment::TOP);

    bool init() override;
    bool initWithFont(const std::string& text, const std::string& font, float fontSize, const Size& dimensions,
                      TextHAlignment hAlignment, TextVAlignment vAlignment);

    virtual void setString(const std::string& text);
    const std::string& getString() const { return _text; }
    // The text's own colour; setColor tints it on top, as for any node.
    virtual void setTextColor(const Color4B& color);
    const Color4B& getTextColor() const { return _textColor; }

    void setAlignment(TextHAlignment hAlignment);
    void setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment);
    void setHorizontalAlignment(TextHAlignment hAlignment);
    void setVerticalAlignment(TextVAlignment vAlignment);
    TextHAlignment getHorizontalAlignment() const { return _hAlignment; }
    TextVAlignment getVerticalAlignment() const { return _vAlignment; }

    // 0 means unbounded (no wrapping; height from the lines).
    void setWidth(float width);
    float getWidth() const { return _dimensions.width; }
    void setHeight(float height);
    float getHeight() const { return _dimensions.height; }
    void setDimensions(float width, float height);
    const Size& getDimensions() const { return _dimensions; }
    void setMaxLineWidth(float width) { setWidth(width); }
    // 0 (the default) never cuts.
    void setEllipsisWidth(float width);
    float getEllipsisWidth() const { return _ellipsisWidth; }
    // True while the laid-out text is shorter than getString().
    bool isEllipsized() const { return _ellipsized; }

    void setSystemFontName(const std::string& font);
    const std::string& getSystemFontName() const { return _fontName; }
    void setSystemFontSize(float fontSize);
    float getSystemFontSize() const { return _fontSize; }
    // The font file the text is laid out in.
    std::string getFontFile() const;

    void enableShadow(const Color4B& shadowColor = Color4B::BLACK, const Size& offset = Size(2.0f, -2.0f),
                      int blurRadius = 0);
    void disableEffect();
    bool isShadowEnabled() const { return _shadowEnabled; }
    const Size& getShadowOffset() const { return _shadowOffset; }
    const Color4B& getShadowColor() const { return _shadowColor; }
    int getShadowBlurRadius() const { return _shadowBlurRadius; }

    int getStringNumLines() const { return static_cast<int>(_lineWidths.size()); }
    float getLineHeight() const { return _lineHeight; }
    // Widths of the laid-out lines, in order.
    const std::vector<float>& getLineWidths() const { return _lineWidths; }
    const std::vector<Letter>& getLetters() const { return _letters; }
    int getStringLength() const { return static_cast<int>(_letters.size()); }

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    // The glyph texture of the last draw with a GL backend; null before.
    Texture2D* getGlyphTexture() const { return _glyphTexture; }

protected:
    Label();
    ~Label() override;

    void updateGlyphTexture();
    void updateContent();
    void updateColor() override;
    FontFreeType* currentFont() const;

    std::string _text;
    std::u32string _codepoints;
    std::string _fontName;
    float _fontSize = 12.0f;
    Size _dimensions;
    TextHAlignment _hAlignment = TextHAlignment::LEFT;
    TextVAlignment _vAlignment = TextVAlignment::TOP;
    Color4B _textColor = Color4B::WHITE;

    bool _shadowEnabled = false;
    Color4B _shadowColor = Color4B::BLACK;
    Size _shadowOffset;
    int _shadowBlurRadius = 0;

    float _lineHeight = 0.0f;
    float _ellipsisWidth = 0.0f;
    bool _ellipsized = false;
    std::vector<float> _lineWidths;
    std::vector<Letter> _letters;

    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    V3F_C4B_T2F_Quad _quad;
    V3F_C4B_T2F_Quad _shadowQuad;
    unsigned short _indices[6] = {0, 1, 2, 3, 2, 1};
    TrianglesCommand::Triangles _triangles;
    TrianglesCommand::Triangles _shadowTriangles;
    TrianglesCommand _command;
    TrianglesCommand _shadowCommand;
    Texture2D* _glyphTexture = nullptr; // retained
    bool _glyphsDirty = true;
};

} // namespace cocos2d
