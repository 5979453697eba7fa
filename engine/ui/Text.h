// Text: a widget showing one Label. With ignoreContentAdaptWithSize (the
// default) its size is the text's own; with a size set instead, the text is
// laid out and aligned inside that box.
//
// Main thread only.
#pragma once

#include "2d/Label.h"
#include "ui/Widget.h"

namespace cocos2d {
namespace ui {

class Text : public Widget
{
public:
    static Text* create();
    static Text* create(const std::string& text, const std::string& fontName, float fontSize);
    bool init() override;
    virtual bool init(const std::string& text, const std::string& fontName, float fontSize);

    virtual void setString(const std::string& text);
    const std::string& getString() const;
    void setFontSize(float size);
    float getFontSize() const;
    // "" is the default font; otherwise a font file or family (see Label).
    void setFontName(const std::string& name);
    const std::string& getFontName() const;
    void setTextColor(const Color4B& color);
    const Color4B& getTextColor() const;

    void enableShadow(const Color4B& color = Color4B::BLACK, const Size& offset = Size(2.0f, -2.0f),
                      int blurRadius = 0);
    void disableEffect();
    bool isShadowEnabled() const;
    Size getShadowOffset() const;
    Color4B getShadowColor() const;
    int getShadowBlurRadius() const;

    void setTextHorizontalAlignment(TextHAlignment alignment);
    TextHAlignment getTextHorizontalAlignment() const;
    void setTextVerticalAlignment(TextVAlignment alignment);
    TextVAlignment getTextVerticalAlignment() const;
    // A text wider than this is cut and ends in an ellipsis (0: never).
    void setEllipsisWidth(float width);

    // Fixes the box the text is laid out in (and the widget's size).
    void setTextAreaSize(const Size& size);

    Size getVirtualRendererSize() const override;
    Node* getVirtualRenderer() override;
    Label* getLabel() const { return _labelRenderer; }
    std::string getDescription() const override { return "Label"; }
    Widget* createCloneInstance() override { return Text::create(); }

protected:
    Text() = default;
    ~Text() override = default;

    void initRenderer() override;
    void onSizeChanged() override;
    void labelChanged();

    Label* _labelRenderer = nullptr; // a protected child
};

} // namespace ui
} // namespace cocos2d
