/*
 * Wraps one Label in a Widget and keeps the two sizes in step. Setters that can change the text's
 * extent write to the label, then call labelChanged, which hands the label's size to the Widget
 * base; the base settles the content size and calls back onSizeChanged, which places the label.
 * Getters read from the label, so no second copy of the text or font can go stale. The label
 * exists only once Widget::init has called initRenderer, so setters and getters need a successful
 * init first.
 */
#include "ui/Text.h"

namespace cocos2d {
namespace ui {

namespace {
constexpr int kLabelRendererZ = -1;
constexpr float kDefaultFontSize = 10.0f;
} // namespace

Text* Text::create()
{
    auto* text = new Text();
    if (!text->init()) {
        // A failed init drops the reference that new gave; on success autorelease hands it over,
        // so the caller must retain the text or add it to a parent to keep it.
        text->release();
        return nullptr;
    }
    text->autorelease();
    return text;
}

Text* Text::create(const std::string& string, const std::string& fontName, float fontSize)
{
    auto* text = new Text();
    if (!text->init(string, fontName, fontSize)) {
        text->release();
        return nullptr;
    }
    text->autorelease();
    return text;
}

bool Text::init()
{
    return init("", "", kDefaultFontSize);
}

bool Text::init(const std::string& text, const std::string& fontName, float fontSize)
{
    // Has to come first: the base init calls initRenderer, which makes the label used below.
    if (!Widget::init()) {
        return false;
    }
    // Written straight to the label rather than through setFontName and setFontSize, so the widget
    // is sized once, by setString.
    _labelRenderer->setSystemFontName(fontName);
    _labelRenderer->setSystemFontSize(fontSize);
    setString(text);
    return true;
}

void Text::initRenderer()
{
    _labelRenderer = Label::create();
    addProtectedChild(_labelRenderer, kLabelRendererZ, -1);
}

void Text::setString(const std::string& text)
{
    _labelRenderer->setString(text);
    labelChanged();
}

const std::string& Text::getString() const
{
    return _labelRenderer->getString();
}

void Text::setEllipsisWidth(float width)
{
    _labelRenderer->setEllipsisWidth(width);
    labelChanged();
}

void Text::setFontSize(float size)
{
    _labelRenderer->setSystemFontSize(size);
    labelChanged();
}

float Text::getFontSize() const
{
    return _labelRenderer->getSystemFontSize();
}

void Text::setFontName(const std::string& name)
{
    _labelRenderer->setSystemFontName(name);
    labelChanged();
}

const std::string& Text::getFontName() const
{
    return _labelRenderer->getSystemFontName();
}

void Text::setTextColor(const Color4B& color)
{
    // Colour does not change the text's extent, so labelChanged is not needed.
    _labelRenderer->setTextColor(color);
}

const Color4B& Text::getTextColor() const
{
    return _labelRenderer->getTextColor();
}

void Text::enableShadow(const Color4B& color, const Size& offset, int blurRadius)
{
    _labelRenderer->enableShadow(color, offset, blurRadius);
}

void Text::disableEffect()
{
    _labelRenderer->disableEffect();
}

bool Text::isShadowEnabled() const
{
    return _labelRenderer->isShadowEnabled();
}

Size Text::getShadowOffset() const
{
    return _labelRenderer->getShadowOffset();
}

Color4B Text::getShadowColor() const
{
    return _labelRenderer->getShadowColor();
}

int Text::getShadowBlurRadius() const
{
    return _labelRenderer->getShadowBlurRadius();
}

void Text::setTextHorizontalAlignment(TextHAlignment alignment)
{
    _labelRenderer->setHorizontalAlignment(alignment);
    labelChanged();
}

TextHAlignment Text::getTextHorizontalAlignment() const
{
    return _labelRenderer->getHorizontalAlignment();
}

void Text::setTextVerticalAlignment(TextVAlignment alignment)
{
    _labelRenderer->setVerticalAlignment(alignment);
    labelChanged();
}

TextVAlignment Text::getTextVerticalAlignment() const
{
    return _labelRenderer->getVerticalAlignment();
}

void Text::setTextAreaSize(const Size& size)
{
    _labelRenderer->setDimensions(size.width, size.height);
    // Must precede labelChanged, which applies _customSize when the size is fixed. While the size
    // follows the text, _customSize stays as it was and the widget takes the size the label
    // reports for the new dimensions.
    if (!_ignoreSize) {
        _customSize = size;
    }
    labelChanged();
}

Size Text::getVirtualRendererSize() const
{
    return _labelRenderer->getContentSize();
}

Node* Text::getVirtualRenderer()
{
    return _labelRenderer;
}

void Text::labelChanged()
{
    updateContentSizeWithTextureSize(_labelRenderer->getContentSize());
}

void Text::onSizeChanged()
{
    Widget::onSizeChanged();
    if (_labelRenderer == nullptr) {
        return;
    }
    if (!_ignoreSize) {
        // A fixed box: the text wraps and aligns inside it.
        _labelRenderer->setDimensions(_contentSize.width, _contentSize.height);
    }
    // Recentres the label after a size change: a 200 by 50 widget puts it at (100, 25).
    _labelRenderer->setPosition(Vec2(_contentSize.width * 0.5f, _contentSize.height * 0.5f));
}

} // namespace ui
} // namespace cocos2d
