/*
 * Shows a placeholder Label inside a Widget and keeps the font settings on that label. Changes to
 * text or font go through rendererChanged to the Widget base, which settles the content size and
 * calls onSizeChanged to recentre the label. As the label is made by initRenderer during init, the
 * other methods need a successful init first.
 */
#include "ui/TextField.h"

namespace cocos2d {
namespace ui {

namespace {
constexpr float kDefaultFontSize = 20.0f;
const Color4B kPlaceHolderColor(166, 166, 166, 255);
} // namespace

TextField* TextField::create()
{
    auto* field = new TextField();
    if (!field->init()) {
        field->release();
        return nullptr;
    }
    field->autorelease();
    return field;
}

TextField* TextField::create(const std::string& placeholder, const std::string& fontName, float fontSize)
{
    // The result is already autoreleased by create, and a failure passes through as null. The
    // setters come after it because they use the label that init makes.
    TextField* field = create();
    if (field != nullptr) {
        field->setFontName(fontName);
        field->setFontSize(fontSize);
        field->setPlaceHolder(placeholder);
    }
    return field;
}

bool TextField::init()
{
    return Widget::init();
}

void TextField::initRenderer()
{
    _placeHolderRenderer = Label::create();
    // No rendererChanged is needed here: after initRenderer, Widget::init calls
    // ignoreContentAdaptWithSize(true), which reads the label's size through
    // getVirtualRendererSize.
    _placeHolderRenderer->setSystemFontSize(kDefaultFontSize);
    _placeHolderRenderer->setTextColor(kPlaceHolderColor);
    addProtectedChild(_placeHolderRenderer, -1, -1);
}

void TextField::setPlaceHolder(const std::string& text)
{
    _placeHolderRenderer->setString(text);
    rendererChanged();
}

const std::string& TextField::getPlaceHolder() const
{
    return _placeHolderRenderer->getString();
}

void TextField::setPlaceHolderColor(const Color4B& color)
{
    _placeHolderRenderer->setTextColor(color);
}

const Color4B& TextField::getPlaceHolderColor() const
{
    return _placeHolderRenderer->getTextColor();
}

void TextField::setFontSize(float size)
{
    _placeHolderRenderer->setSystemFontSize(size);
    rendererChanged();
}

float TextField::getFontSize() const
{
    return _placeHolderRenderer->getSystemFontSize();
}

void TextField::setFontName(const std::string& name)
{
    _placeHolderRenderer->setSystemFontName(name);
    rendererChanged();
}

const std::string& TextField::getFontName() const
{
    return _placeHolderRenderer->getSystemFontName();
}

Size TextField::getVirtualRendererSize() const
{
    return _placeHolderRenderer->getContentSize();
}

Node* TextField::getVirtualRenderer()
{
    return _placeHolderRenderer;
}

void TextField::rendererChanged()
{
    // The base uses this size only while the widget follows its renderer; with a fixed size it
    // keeps _customSize, but still runs onSizeChanged.
    updateContentSizeWithTextureSize(_placeHolderRenderer->getContentSize());
}

void TextField::onSizeChanged()
{
    Widget::onSizeChanged();
    if (_placeHolderRenderer != nullptr) {
        // Only the position follows the widget; the label is not given the widget's size as its
        // dimensions, even when that size is fixed.
        _placeHolderRenderer->setPosition(Vec2(_contentSize.width * 0.5f, _contentSize.height * 0.5f));
    }
}

} // namespace ui
} // namespace cocos2d
