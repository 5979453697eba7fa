// CheckBox: a box image with a cross image shown while selected.
//   event sequence                      -> what fires
//   click (down and up inside)          -> selection flips; SELECTED or UNSELECTED,
//                                          after the touch and click listeners
//   release outside                     -> nothing changes
//   setSelected                         -> no event
// Its size is the box image's. Main thread only.
#pragma once

#include "ui/Widget.h"

namespace cocos2d {

class Sprite;

namespace ui {

class CheckBox : public Widget
{
public:
    enum class EventType : int
    {
        SELECTED = 0,
        UNSELECTED = 1,
    };
    using ccCheckBoxCallback = std::function<void(Ref* sender, EventType type)>;

    static CheckBox* create();
    static CheckBox* create(const std::string& background, const std::string& cross,
                            TextureResType type = TextureResType::LOCAL);
    bool init() override;

    void loadTextures(const std::string& background, const std::string& cross,
                      TextureResType type = TextureResType::LOCAL);
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    void addEventListener(const ccCheckBoxCallback& callback) { _eventCallback = callback; }

    Size getVirtualRendererSize() const override { return _backGroundTextureSize; }
    Node* getVirtualRenderer() override;
    Sprite* getRendererFrontCross() const { return _frontCrossRenderer; }
    std::string getDescription() const override { return "CheckBox"; }
    Widget* createCloneInstance() override { return CheckBox::create(); }

protected:
    CheckBox() = default;
    ~CheckBox() override = default;

    void initRenderer() override;
    void onSizeChanged() override;
    void releaseUpEvent() override;

    Sprite* _backGroundRenderer = nullptr; // protected children
    Sprite* _frontCrossRenderer = nullptr;
    Size _backGroundTextureSize;
    Size _crossTextureSize;
    bool _selected = false;
    ccCheckBoxCallback _eventCallback;
};

} // namespace ui
} // namespace cocos2d
