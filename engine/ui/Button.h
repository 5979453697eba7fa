// Button: a widget with three images (normal, pressed, disabled) and an
// optional title text in the middle. Its size is the normal image's (or the
// size set, with ignoreContentAdaptWithSize(false)).
//   state              -> shown
//   normal             -> normal image
//   pressed            -> pressed image (normal when it has none); grown by
//                         the zoom scale while the pressed action is enabled
//   disabled           -> disabled image (normal, greyed, when it has none);
//                         not hit by touches
// Main thread only.
#pragma once

#include "ui/Widget.h"

namespace cocos2d {

class Label;
class Sprite;

namespace ui {

class Button : public Widget
{
public:
    static Button* create();
    static Button* create(const std::string& normalImage, const std::string& selectedImage = "",
                          const std::string& disableImage = "", TextureResType type = TextureResType::LOCAL);
    bool init() override;
    virtual bool init(const std::string& normalImage, const std::string& selectedImage,
                      const std::string& disableImage, TextureResType type);

    void loadTextures(const std::string& normal, const std::string& selected, const std::string& disabled,
                      TextureResType type = TextureResType::LOCAL);
    void loadTextureNormal(const std::string& normal, TextureResType type = TextureResType::LOCAL);
    void loadTexturePressed(const std::string& selected, TextureResType type = TextureResType::LOCAL);
    void loadTextureDisabled(const std::string& disabled, TextureResType type = TextureResType::LOCAL);

    void setTitleText(const std::string& text);
    const std::string& getTitleText() const;
    void setTitleColor(const Color3B& color);
    Color3B getTitleColor() const;
    void setTitleFontSize(float size);
    float getTitleFontSize() const;
    void setTitleFontName(const std::string& name);
    const std::string& getTitleFontName() const;
    Label* getTitleRenderer() const { return _titleRenderer; }

    void setPressedActionEnabled(bool enabled);
    bool isPressedActionEnabled() const { return _pressedActionEnabled; }
    // How much a pressed button grows: 0.1 makes it 110 %.
    void setZoomScale(float scale) { _zoomScale = scale; }
    float getZoomScale() const { return _zoomScale; }

    // The normal image's own size.
    const Size& getNormalTextureSize() const { return _normalTextureSize; }
    Sprite* getRendererNormal() const { return _buttonNormalRenderer; }
    Sprite* getRendererClicked() const { return _buttonClickedRenderer; }
    Sprite* getRendererDisabled() const { return _buttonDisabledRenderer; }

    Size getVirtualRendererSize() const override;
    Node* getVirtualRenderer() override;
    std::string getDescription() const override { return "Button"; }
    Widget* createCloneInstance() override { return Button::create(); }

protected:
    Button() = default;
    ~Button() override = default;

    void initRenderer() override;
    void onSizeChanged() override;
    void onPressStateChangedToNormal() override;
    void onPressStateChangedToPressed() override;
    void onPressStateChangedToDisabled() override;
    void onFlipChanged() override;
    // Shows one of the three renderers and places them all.
    void showRenderer(Sprite* shown, float zoom);

    Sprite* _buttonNormalRenderer = nullptr;   // protected children
    Sprite* _buttonClickedRenderer = nullptr;
    Sprite* _buttonDisabledRenderer = nullptr;
    Label* _titleRenderer = nullptr;
    Size _normalTextureSize;
    Size _pressedTextureSize;
    Size _disabledTextureSize;
    bool _pressedActionEnabled = false;
    float _zoomScale = 0.1f;
};

} // namespace ui
} // namespace cocos2d
