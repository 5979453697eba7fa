/*
 * Shows one picture in a clipped layout and lets touches and the mouse zoom and move it. Touches
 * go from the listener through the touches methods and forwardTouches to the interactor, while
 * mouse events change the image view directly. init sets up the listener and the interactor;
 * dropInteractionParts gives both up and is reached from cleanup and from the destructor. Set the
 * view's size before setImageFile, which centres the picture by it.
 */
#include "NSSpriteView.h"

#include "NSInteractorImage.h"

#include "base/EventDispatcher.h"
#include "base/EventListenerTouchAllAtOnce.h"
#include "platform/FileUtils.h"
#include "ui/ImageView.h"

#include <cmath>

namespace NSUI {

NSSpriteView::~NSSpriteView()
{
    // Covers a view destroyed without a cleanup; after one, both pointers are null and this does
    // nothing.
    dropInteractionParts();
}

NSSpriteView* NSSpriteView::create()
{
    auto* view = new NSSpriteView();
    if (!view->init()) {
        view->release();
        return nullptr;
    }
    view->autorelease();
    return view;
}

bool NSSpriteView::init()
{
    if (!NSLayout::init()) {
        return false;
    }
    _imageView = cocos2d::ui::ImageView::create();
    addChild(_imageView);
    _imageFile.clear();
    setClippingEnabled(true);

    _touchListener = cocos2d::EventListenerTouchAllAtOnce::create();
    _touchListener->retain();
    _touchListener->onTouchesBegan = [this](const std::vector<cocos2d::Touch*>& touches, cocos2d::Event* event) {
        touchesBegan(touches, event);
    };
    _touchListener->onTouchesMoved = [this](const std::vector<cocos2d::Touch*>& touches, cocos2d::Event* event) {
        touchesMoved(touches, event);
    };
    _touchListener->onTouchesEnded = [this](const std::vector<cocos2d::Touch*>& touches, cocos2d::Event* event) {
        touchesEnded(touches, event);
    };
    _touchListener->onTouchesCancelled = [this](const std::vector<cocos2d::Touch*>& touches,
                                                cocos2d::Event* event) { touchesCancelled(touches, event); };
    // A listener with fixed priority is tied to no node, so it does not go away with the view. Its
    // callbacks hold a plain this, so it must be removed before the view is freed.
    _eventDispatcher->addEventListenerWithFixedPriority(_touchListener, kTouchPriority);

    _interactor = NSInteractorImage::create();
    _interactor->retain();
    _interactor->setSpriteView(this);
    return true;
}

void NSSpriteView::dropInteractionParts()
{
    if (_touchListener != nullptr) {
        _eventDispatcher->removeEventListener(_touchListener);
        _touchListener->release();
        _touchListener = nullptr;
    }
    if (_interactor != nullptr) {
        // A view going away while it holds a sequence must not leave every
        // other view ignoring touches.
        if (_interactor->isTouchOwner()) {
            _interactor->releaseTouchOwnership();
        }
        // The field is cleared before the release, so code run by the interactor's destruction
        // finds none on the view.
        NSInteractorImage* interactor = _interactor;
        _interactor = nullptr;
        interactor->release();
    }
}

void NSSpriteView::cleanup()
{
    // Holds the view through both steps, so nothing let go on the way can free it halfway.
    retain();
    NSLayout::cleanup();
    dropInteractionParts();
    release();
}

void NSSpriteView::setImageFile(const std::string& path)
{
    _imageFile = path;
    const cocos2d::Size size = getContentSize();
    // A 400 x 300 view puts the picture at (200, 150), which also undoes earlier dragging.
    _imageView->setPosition(cocos2d::Vec2(size.width * 0.5f, size.height * 0.5f));
    if (!path.empty() && cocos2d::FileUtils::getInstance()->isFileExist(path)) {
        loadImageViewAsync(_imageView, path, size);
        return;
    }
    // getImageFile now answers the placeholder's path, not the one asked for. An empty path ends
    // here as well.
    _imageFile = kPlaceholderImage;
    _imageView->setScale(1.0f);
    queueImageView(_imageView, _imageFile);
}

void NSSpriteView::zoomBy(float factor)
{
    const float scale = _imageView->getScale();
    // The limit is tested before the step, so one step may pass it: 9.9 times 1.05 gives 10.395,
    // and then only zooming out is accepted.
    if ((scale < NSInteractorImage::kMinZoom && factor < 1.0f) ||
        (scale > NSInteractorImage::kMaxZoom && factor > 1.0f)) {
        return;
    }
    _imageView->setScale(scale * factor);
}

void NSSpriteView::moveImageBy(const cocos2d::Vec2& delta)
{
    _imageView->setPosition(_imageView->getPosition() + delta);
}

// ---- Touches ---------------------------------------------------------------------

void NSSpriteView::touchesBegan(const std::vector<cocos2d::Touch*>& touches, cocos2d::Event* event)
{
    forwardTouches(&NSInteractorImage::touchesBegan, touches, event);
}

void NSSpriteView::touchesMoved(const std::vector<cocos2d::Touch*>& touches, cocos2d::Event* event)
{
    forwardTouches(&NSInteractorImage::touchesMoved, touches, event);
}

void NSSpriteView::touchesEnded(const std::vector<cocos2d::Touch*>& touches, cocos2d::Event* event)
{
    forwardTouches(&NSInteractorImage::touchesEnded, touches, event);
}

void NSSpriteView::touchesCancelled(const std::vector<cocos2d::Touch*>& touches, cocos2d::Event* event)
{
    forwardTouches(&NSInteractorImage::touchesCancelled, touches, event);
}

void NSSpriteView::forwardTouches(TouchHandler handler, const std::vector<cocos2d::Touch*>& touches,
                                  cocos2d::Event* event)
{
    // Touches arriving after the parts were dropped are ignored.
    if (_interactor == nullptr) {
        return;
    }
    // A gesture may close the view, whose cleanup lets the interactor go:
    // both stay alive until the interactor has finished with the touches.
    NSInteractorImage* interactor = _interactor;
    retain();
    interactor->retain();
    (interactor->*handler)(touches, event);
    // Uses the local pointer, as the handler may have cleared the field. The view's own release
    // comes last because it may free the view; no member may be used after it.
    interactor->release();
    release();
}

// ---- Mouse -----------------------------------------------------------------------

bool NSSpriteView::onMouseScroll(float, float, float scrollY)
{
    if (!isTouchEnabled()) {
        return false;
    }
    if (scrollY != 0.0f) {
        // Steps multiply, so one notch in and one out leave 0.99 of the scale. A scrollY of 0
        // changes nothing but still stops the event.
        _imageView->setScale(_imageView->getScale() * (scrollY < 0.0f ? kWheelZoomIn : kWheelZoomOut));
    }
    return true;
}

bool NSSpriteView::onMouseMove(float x, float y)
{
    if (!isTouchEnabled()) {
        return false;
    }
    const cocos2d::Vec2 delta = cocos2d::Vec2(x, y) - _lastMousePosition;
    // The right button is tested first, so with both held the move zooms. A delta of (3, -8) is
    // one step out, however long the move; (5, 5) is not mostly vertical and does nothing.
    if (_rightButtonDown) {
        if (std::fabs(delta.y) > std::fabs(delta.x)) {
            zoomBy(delta.y > 0.0f ? NSInteractorImage::kZoomIn : NSInteractorImage::kZoomOut);
        }
        return true;
    }
    if (_leftButtonDown) {
        moveImageBy(delta);
        return true;
    }
    return false;
}

} // namespace NSUI
