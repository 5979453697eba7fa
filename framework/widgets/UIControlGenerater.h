// UIControlGenerater: the mix-in of screens and scroll views that loads image
// files into image widgets and sprites without blocking the main loop. A
// file already in the texture cache is applied at once; any other load waits
// in a first-in first-out queue, and the owner's timer (processNextImage,
// every 0.05 s) starts the loads one at a time through the texture cache's
// asynchronous loading; each finished texture is applied on the main loop.
//
// Fitting (mode 1): the widget is scaled by the smaller of targetWidth /
// width and targetHeight / height of its image (the first on a tie; a zero
// side gives an infinite ratio, so the other wins; both zero: no fitting). A
// sprite's horizontal scale gets the extra factor.
//
// Every queued or running load holds one reference to its widget. An image
// that cannot be read applies nothing and the queue goes on. Destroying the
// generator drops the queue, drops its load still in the texture cache (so no
// completion reaches it) and releases every widget it held.
//
// Main loop only; the texture cache reads files on its own thread.
#pragma once

#include "math/Size.h"

#include <deque>
#include <string>

namespace cocos2d {
class Node;
class Sprite;
class Texture2D;
class TextureCache;
namespace ui {
class ImageView;
}
} // namespace cocos2d

namespace NSUI {

class NSTextField;

class UIControlGenerater
{
public:
    enum class FitMode : int
    {
        TEXTURE_ONLY = 0,
        FIT_TO_TARGET = 1,
    };

    // One load; the widget is retained while the load is queued or running.
    struct PendingLoad
    {
        std::string path;
        cocos2d::Node* widget = nullptr;
        bool isImageView = false;
        FitMode mode = FitMode::TEXTURE_ONLY;
        cocos2d::Size targetSize;
        float xScaleFactor = 1.0f;
    };

    UIControlGenerater() = default;
    virtual ~UIControlGenerater();
    UIControlGenerater(const UIControlGenerater&) = delete;
    UIControlGenerater& operator=(const UIControlGenerater&) = delete;

    // Cached: loaded and fitted now. Otherwise queued, fitted when loaded.
    void loadImageViewAsync(cocos2d::ui::ImageView* widget, const std::string& path,
                            const cocos2d::Size& targetSize);
    void loadImageAsync(cocos2d::Sprite* sprite, const std::string& path, const cocos2d::Size& targetSize,
                        float xScaleFactor = 1.0f);
    // Always queued, cached or not; the widget keeps its scale.
    void queueImageView(cocos2d::ui::ImageView* widget, const std::string& path);

    // A field 150 wide and fontSize high at the position and anchor, showing
    // its placeholder (or text) at fontSize; autoreleased, not added anywhere.
    // Null when the field cannot be made.
    static NSTextField* createTextField(const std::string& placeHolder, const cocos2d::Vec2& position, int fontSize,
                                        const cocos2d::Vec2& anchor);

    // Starts the next queued load unless one is running.
    void processNextImage();
    // The texture cache's completion; null when the file could not be read.
    virtual void onImageLoaded(cocos2d::Texture2D* texture);

    size_t getPendingCount() const { return _pending.size(); }
    bool isLoading() const { return _current.widget != nullptr; }

private:
    static void apply(const PendingLoad& load);
    void enqueue(const std::string& path, cocos2d::Node* widget, bool isImageView, FitMode mode,
                 const cocos2d::Size& targetSize, float xScaleFactor);

    std::deque<PendingLoad> _pending;
    PendingLoad _current; // widget null when no load is running
    // The cache the loads were started in, retained: the destructor drops
    // this object's loads there without asking the Director, which may be
    // tearing down the scenes that own generators.
    cocos2d::TextureCache* _loadingCache = nullptr;
};

} // namespace NSUI
