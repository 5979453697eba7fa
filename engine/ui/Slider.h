// Slider: a bar with a ball that a drag moves; the percent (0-100) follows
// the ball's place along the bar.
//   event sequence                 -> events (in order)
//   touch down on the slider       -> percent set from the point; ON_SLIDEBALL_DOWN;
//                                     ON_PERCENTAGE_CHANGED
//   each move                      -> percent set from the point (clamped); ON_PERCENTAGE_CHANGED
//   release                        -> ON_SLIDEBALL_UP
//   cancel                         -> ON_SLIDEBALL_CANCEL
//   setPercent                     -> no event
// Moves are not reported to parent widgets, so a slider in a scrolling list
// drags its ball rather than the list. Its size is the bar image's.
//
// Main thread only.
#pragma once

#include "ui/Widget.h"

namespace cocos2d {

class Sprite;

namespace ui {

class Slider : public Widget
{
public:
    enum class EventType : int
    {
        ON_PERCENTAGE_CHANGED = 0,
        ON_SLIDEBALL_DOWN = 1,
        ON_SLIDEBALL_UP = 2,
        ON_SLIDEBALL_CANCEL = 3,
    };
    using ccSliderCallback = std::function<void(Ref* sender, EventType type)>;

    static Slider* create();
    static Slider* create(const std::string& barImage, const std::string& ballImage,
                          TextureResType type = TextureResType::LOCAL);
    bool init() override;

    void loadBarTexture(const std::string& file, TextureResType type = TextureResType::LOCAL);
    void loadProgressBarTexture(const std::string& file, TextureResType type = TextureResType::LOCAL);
    void loadSlidBallTextures(const std::string& normal, const std::string& pressed = "",
                              const std::string& disabled = "", TextureResType type = TextureResType::LOCAL);

    // Clamped to 0-100.
    void setPercent(int percent);
    int getPercent() const { return _percent; }
    void addEventListener(const ccSliderCallback& callback) { _eventCallback = callback; }

    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

    Size getVirtualRendererSize() const override { return _barTextureSize; }
    Node* getVirtualRenderer() override;
    Sprite* getSlidBallRenderer() const { return _ballRenderer; }
    std::string getDescription() const override { return "Slider"; }
    Widget* createCloneInstance() override { return Slider::create(); }

protected:
    Slider() = default;
    ~Slider() override = default;

    void initRenderer() override;
    void onSizeChanged() override;
    void onPressStateChangedToNormal() override;
    void onPressStateChangedToPressed() override;
    void onPressStateChangedToDisabled() override;
    int percentAt(const Vec2& worldPoint) const;
    void dispatch(EventType type);
    void placeRenderers();

    Sprite* _barRenderer = nullptr; // protected children
    Sprite* _progressRenderer = nullptr;
    Sprite* _ballRenderer = nullptr;
    std::string _ballNormal;
    std::string _ballPressed;
    std::string _ballDisabled;
    Size _barTextureSize;
    Size _progressTextureSize;
    int _percent = 0;
    ccSliderCallback _eventCallback;
};

} // namespace ui
} // namespace cocos2d
