// NSWebView: the node through which screens show an HTML page, and through
// which a page calls back into the system by loading one of five local action
// addresses. The view covers the window, anchored at its bottom-left corner,
// above everything (local z-order 100000), unless its owner sizes it.
//
// What loadURL takes:
//   "http://..." or "https://..."  -> fetched by the HTTP client, at most
//                                     kMaxPageBytes; the page gets no local
//                                     file and no network resource
//   "file://PATH" or a resource path -> read from that regular file (at most
//                                     kMaxPageBytes); its images and
//                                     stylesheets may be local files
//   any other address ("ftp:", "data:", "javascript:") -> refused
//   anything else                  -> the text is the page itself
// A failed fetch, an over-long body and a refused page show the one line
// kFailureText. No script runs and no form is submitted: the layout engine
// only lays out and paints.
//
// Input (inside the view's rectangle; touches there never reach what lies
// below, and a hidden view takes none):
//   press, release within kTapSlop      -> the anchor under it: its absolute
//                                          address goes to shouldLoadURL, and
//                                          only true loads it in place
//   press, vertical drag                -> the page scrolls with the finger
//   mouse wheel                         -> the page scrolls kWheelStep a notch
//
// The base hook acts on the action addresses (never fetched) and answers
// false for them:
//   kActionHost + "/remove.html", "/backToMain.html" -> the view is removed
//   "/updateapk.html/" + Base64(address)   -> 2028 `NOTIFY_UPDATE_APK_URL`
//   "/openurl.html/" + Base64(address)     -> 1006 `NOTIFY_OPEN_URL`, for an
//                                             http(s) address only
//   "/retry.html"                          -> the last address is loaded again
// and true for any other http(s) address, and for a file address from a
// local page.
//
// firstEnter is true until the first entrance transition has finished, so
// a subclass can do its first-entry work (loading its page) once.
//
// Main loop only.
#pragma once

#include "2d/Node.h"

#include <memory>
#include <string>

namespace cocos2d {
class EventListenerMouse;
class EventListenerTouchOneByOne;
class Sprite;
class Texture2D;
class Touch;
} // namespace cocos2d

namespace NSUI {

class WebCanvas;
class WebPage;

class NSWebView : public cocos2d::Node
{
public:
    static constexpr int kZOrder = 100000;
    static constexpr const char* kActionHost = "http://127.0.0.1";
    static constexpr const char* kFailureText = "The page could not be loaded.";
    static constexpr size_t kMaxPageBytes = 1024 * 1024;
    static constexpr float kTapSlop = 8.0f;
    static constexpr float kWheelStep = 40.0f;

    // Whether a page handed as text may read local images and stylesheets;
    // a page whose text came from the network must not.
    enum class LocalFiles
    {
        Allowed,
        Refused,
    };

    static NSWebView* create();
    bool init() override;

    virtual bool isShown() const { return isVisible(); }
    // The hook for each address a page is about to load (see above).
    virtual bool shouldLoadURL(const std::string& url);

    void loadURL(const std::string& url, LocalFiles localFiles = LocalFiles::Allowed);
    // The words shown, lines apart; "" while a page is being fetched.
    std::string getPageText() const;
    // How far the page is scrolled, in points from its top.
    float getScrollY() const { return _scrollY; }

    bool isFirstEnter() const { return _firstEnter; }
    const std::string& getRetryURL() const { return _retryURL; }
    const std::string& getBackToMainURL() const { return _backToMainURL; }
    const std::string& getRemoveURL() const { return _removeURL; }
    const std::string& getUpdateApkURL() const { return _updateApkURL; }
    const std::string& getOpenURLURL() const { return _openURLURL; }

    void setContentSize(const cocos2d::Size& size) override;
    void cleanup() override;
    void onEnterTransitionDidFinish() override;

protected:
    NSWebView();
    ~NSWebView() override;

    std::string _retryURL;
    std::string _backToMainURL;
    std::string _removeURL;
    std::string _updateApkURL;
    std::string _openURLURL;
    bool _firstEnter = true;

private:
    enum class Origin
    {
        Local,
        Network,
    };
    void show(const std::string& html, Origin origin, const std::string& base, LocalFiles localFiles);
    void showFailure(const std::string& address, const std::string& why);
    void fetch(const std::string& url);
    void cancelFetch();
    void layout();
    void scrollBy(float dy);
    void repaint();
    void followLink(const std::string& href);
    std::string absoluteAddress(const std::string& href) const;
    bool localPoint(cocos2d::Touch* touch, cocos2d::Vec2& local) const;

    std::unique_ptr<WebPage> _page;
    std::unique_ptr<WebCanvas> _canvas;
    std::string _html;      // the page being shown
    Origin _origin = Origin::Local;
    LocalFiles _localFiles = LocalFiles::Allowed;
    std::string _base;      // where the page came from: its absolute address, or ""
    std::string _lastURL;   // what loadURL was last given, for retry
    LocalFiles _lastLocalFiles = LocalFiles::Allowed;
    float _scrollY = 0.0f;
    bool _fetching = false;
    cocos2d::Sprite* _sprite = nullptr;     // retained; our child while shown
    cocos2d::Texture2D* _texture = nullptr; // retained
    cocos2d::EventListenerTouchOneByOne* _touchListener = nullptr; // retained
    cocos2d::EventListenerMouse* _wheelListener = nullptr;         // retained
    cocos2d::Vec2 _touchStart;
    float _touchLastY = 0.0f;
    bool _dragging = false;
};

} // namespace NSUI
