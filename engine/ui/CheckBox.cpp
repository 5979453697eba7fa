/*
 * Stacks a cross sprite over a box sprite and keeps the cross visible exactly while _selected is
 * true. The box image alone gives the natural size, and onSizeChanged fits both sprites to the
 * content size. A click arrives in releaseUpEvent, which flips the selection through setSelected
 * and reports the new state.
 */
#include "ui/CheckBox.h"

#include "2d/Sprite.h"
#include "ui/RendererFit.h"

namespace cocos2d {
namespace ui {

CheckBox* CheckBox::create()
{
    auto* box = new CheckBox();
    if (!box->init()) {
        box->release();
        return nullptr;
    }
    box->autorelease();
    return box;
}

CheckBox* CheckBox::create(const std::string& background, const std::string& cross, TextureResType type)
{
    CheckBox* box = create();
    if (box != nullptr) {
        box->loadTextures(background, cross, type);
    }
    return box;
}

bool CheckBox::init()
{
    if (!Widget::init()) {
        return false;
    }
    setTouchEnabled(true);
    return true;
}

void CheckBox::initRenderer()
{
    _backGroundRenderer = Sprite::create();
    _frontCrossRenderer = Sprite::create();
    // Matches the initial _selected, which is false.
    _frontCrossRenderer->setVisible(false);
    addProtectedChild(_backGroundRenderer, -2, -1);
    addProtectedChild(_frontCrossRenderer, -1, -1);
}

void CheckBox::loadTextures(const std::string& background, const std::string& cross, TextureResType type)
{
    loadSpriteTexture(_backGroundRenderer, background);
    _backGroundTextureSize = _backGroundRenderer->getContentSize();
    loadSpriteTexture(_frontCrossRenderer, cross);
    _crossTextureSize = _frontCrossRenderer->getContentSize();
    // Comes after both sizes are stored, because onSizeChanged fits the two sprites from them.
    updateContentSizeWithTextureSize(_backGroundTextureSize);
}

void CheckBox::setSelected(bool selected)
{
    _selected = selected;
    _frontCrossRenderer->setVisible(selected);
}

void CheckBox::releaseUpEvent()
{
    retain(); // the listeners may remove the box
    Widget::releaseUpEvent();
    // Flipped after the base class has run, so its listeners still read the old isSelected(),
    // while _eventCallback reads the new one.
    setSelected(!_selected);
    if (_eventCallback) {
        _eventCallback(this, _selected ? EventType::SELECTED : EventType::UNSELECTED);
    }
    // Balances the retain above. The box may be destroyed here, so no member may be used
    // afterwards.
    release();
}

Node* CheckBox::getVirtualRenderer()
{
    return _backGroundRenderer;
}

void CheckBox::onSizeChanged()
{
    Widget::onSizeChanged();
    if (_backGroundRenderer != nullptr) {
        fitRenderer(_backGroundRenderer, _backGroundTextureSize, _contentSize, _ignoreSize, 1.0f);
        fitRenderer(_frontCrossRenderer, _crossTextureSize, _contentSize, _ignoreSize, 1.0f);
    }
}

} // namespace ui
} // namespace cocos2d
