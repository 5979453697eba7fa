// NSSpriteView: a picture viewer: a clipped screen layout holding one image
// view that shows a file, or "UIRes/noPicture.png" at scale 1 when the file
// does not exist. Touches reach its interactor through an all-at-once
// listener at fixed priority 100 (whether or not touch is enabled on the
// view); the mouse works only while the owner enables touch on the view.
//
// Mouse event (touch enabled)             -> what happens
//   wheel inside                          -> picture scale x 1.1 (scrollY < 0) or x 0.9
//                                            (scrollY > 0); the event stops
//   button down inside                    -> the event stops
//   move with the right button, mostly
//   vertical                              -> zoom step 1.05 up, 0.95 down (0.1 to 10)
//   move with the right button otherwise  -> nothing, but the event stops
//   move with the left button             -> the picture follows the pointer
// With touch disabled the wheel and moves pass on to listeners behind.
//
// Main loop only.
#pragma once

#include "NSLayout.h"

#include <string>
#include <vector>

namespace cocos2d {
class EventListenerTouchAllAtOnce;
namespace ui {
class ImageView;
}
} // namespace cocos2d

namespace NSUI {

class NSInteractorImage;

class NSSpriteView : public NSLayout
{
public:
    static constexpr int kTouchPriority = 100;
    static constexpr const char* kPlaceholderImage = "UIRes/noPicture.png";
    static constexpr float kWheelZoomIn = 1.1f;
    static constexpr float kWheelZoomOut = 0.9f;

    static NSSpriteView* create();
    bool init() override;
    void cleanup() override;

    void setImageFile(const std::string& path);
    const std::string& getImageFile() const { return _imageFile; }
    cocos2d::ui::ImageView* getImageView() const { return _imageView; }
    NSInteractorImage* getInteractor() const { return _interactor; }

    // A zoom step within 0.1 to 10: refused below 0.1 for a factor under 1
    // and above 10 for one over 1.
    void zoomBy(float factor);
    void moveImageBy(const cocos2d::Vec2& delta);

    virtual void touchesBegan(const std::vector<cocos2d::Touch*>& touches, cocos2d::Event* event);
    virtual void touchesMoved(const std::vector<cocos2d::Touch*>& touches, cocos2d::Event* event);
    virtual void touchesEnded(const std::vector<cocos2d::Touch*>& touches, cocos2d::Event* event);
    virtual void touchesCancelled(const std::vector<cocos2d::Touch*>& touches, cocos2d::Event* event);

    bool onMouseScroll(float x, float y, float scrollY) override;
    bool onMouseDown(float x, float y) override { return true; }
    bool onMouseUp(float x, float y) override { return false; }
    bool onMouseMove(float x, float y) override;

protected:
    NSSpriteView() = default;
    ~NSSpriteView() override;

    void dropInteractionParts();

    using TouchHandler = void (NSInteractorImage::*)(const std::vector<cocos2d::Touch*>&, cocos2d::Event*);
    void forwardTouches(TouchHandler handler, const std::vector<cocos2d::Touch*>& touches, cocos2d::Event* event);

    NSInteractorImage* _interactor = nullptr;                       // retained
    cocos2d::EventListenerTouchAllAtOnce* _touchListener = nullptr; // registered with fixed priority
    cocos2d::ui::ImageView* _imageView = nullptr;                   // a child
    std::string _imageFile;
};

} // namespace NSUI
