// NSWebView: the node through which screens would show an HTML page and a
// page calls back into the system by loading one of five local action
// addresses, which a subclass's shouldLoadURL hook recognises. This build
// shows no page: loadURL discards the address, getPageText is "", and the
// view never calls the hook itself. The view covers the window, anchored at
// its bottom-left corner, above everything (local z-order 100000).
//
// firstEnter is true until the first entrance transition has finished, so
// a subclass can do its first-entry work (loading its page) once.
//
// Main loop only.
#pragma once

#include "2d/Node.h"

#include <string>

namespace NSUI {

class NSWebView : public cocos2d::Node
{
public:
    static constexpr int kZOrder = 100000;
    static constexpr const char* kActionHost = "http://127.0.0.1";

    static NSWebView* create();
    bool init() override;

    virtual bool isShown() const { return isVisible(); }
    // The hook for each address a page is about to load; false here.
    virtual bool shouldLoadURL(const std::string& url);

    // Takes the address of the page to show; this build shows none.
    void loadURL(const std::string& url);
    std::string getPageText() const { return std::string(); }

    bool isFirstEnter() const { return _firstEnter; }
    const std::string& getRetryURL() const { return _retryURL; }
    const std::string& getBackToMainURL() const { return _backToMainURL; }
    const std::string& getRemoveURL() const { return _removeURL; }
    const std::string& getUpdateApkURL() const { return _updateApkURL; }
    const std::string& getOpenURLURL() const { return _openURLURL; }

    void cleanup() override;
    void onEnterTransitionDidFinish() override;

protected:
    NSWebView() = default;
    ~NSWebView() override;

    std::string _retryURL;
    std::string _backToMainURL;
    std::string _removeURL;
    std::string _updateApkURL;
    std::string _openURLURL;
    bool _firstEnter = true;
};

} // namespace NSUI
