// isNodeText: the label of a measurement, on a mostly opaque black box, that
// the user may drag away from the measured shape.
//
//   touch began on the label           -> held (the widget's hit test)
//   move while held, label has parent  -> moves by the finger's step in the
//                                         parent's space; moved set; 9092
//                                         (no data) in the parent's scope
//   touch ended or cancelled           -> released
//
// Owner: the scene graph (create() autoreleases); a measurement actor adds it
// to its window. Main loop only.
//
// Notification ids written by number above and below: 9092 `CMD_ROI_LABEL_MOVED`.
#pragma once

#include "isNodeObject.h"

#include "ui/Text.h"

namespace cocos2d {
namespace ui {
class Layout;
}
} // namespace cocos2d

namespace isImageSDK {

class isNodeText : public cocos2d::ui::Text, public isNodeObject
{
public:
    static constexpr float kTouchScale = 1.5f;
    // Dark enough that light text reads over bone as well as over air.
    static constexpr uint8_t kBackgroundOpacity = 190;

    static isNodeText* create();
    bool init() override;

    bool isMoved() const { return _moved; }
    cocos2d::ui::Layout* getBackground() const { return _background; }

    bool onTouchBegan(cocos2d::Touch* touch, cocos2d::Event* event) override;
    void onTouchMoved(cocos2d::Touch* touch, cocos2d::Event* event) override;
    void onTouchEnded(cocos2d::Touch* touch, cocos2d::Event* event) override;
    void onTouchCancelled(cocos2d::Touch* touch, cocos2d::Event* event) override;

protected:
    isNodeText() = default;
    ~isNodeText() override = default;
    void onSizeChanged() override;

private:
    bool _moved = false;
    bool _held = false;
    cocos2d::ui::Layout* _background = nullptr; // a child
};

} // namespace isImageSDK
