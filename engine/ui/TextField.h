// TextField: a placeholder for an input field in a layout file. It shows its
// placeholder text and carries the font size, size, anchor, position, z-order
// and name that screens copy onto the real text field they put in its place;
// it takes no input itself.
//
// Main thread only.
#pragma once

#include "2d/Label.h"
#include "ui/Widget.h"

namespace cocos2d {
namespace ui {

class TextField : public Widget
{
public:
    static TextField* create();
    static TextField* create(const std::string& placeholder, const std::string& fontName, float fontSize);
    bool init() override;

    void setPlaceHolder(const std::string& text);
    const std::string& getPlaceHolder() const;
    void setPlaceHolderColor(const Color4B& color);
    const Color4B& getPlaceHolderColor() const;
    void setFontSize(float size);
    float getFontSize() const;
    void setFontName(const std::string& name);
    const std::string& getFontName() const;
    // Nothing is typed into a placeholder.
    std::string getString() const { return std::string(); }

    Size getVirtualRendererSize() const override;
    Node* getVirtualRenderer() override;
    std::string getDescription() const override { return "TextField"; }
    Widget* createCloneInstance() override { return TextField::create(); }

protected:
    TextField() = default;
    ~TextField() override = default;

    void initRenderer() override;
    void onSizeChanged() override;
    void rendererChanged();

    Label* _placeHolderRenderer = nullptr; // a protected child
};

} // namespace ui
} // namespace cocos2d
