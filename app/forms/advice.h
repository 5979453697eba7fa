// advice: the feedback page: a local HTML page ("pay/advice.htm") in a web
// view under the common back bar. The page asks for an application update by
// loading the update action address followed by "/" and the Base64 of the
// package address; the page then hands that address to the HTTP centre (2028)
// and removes itself, leaving the bar.
//
// Address asked for                        -> answer, what fires
//   update address + separator + payload   -> false; 2028 with the decoded text; page removed
//   exactly the update address             -> false; nothing (no separator, no request)
//   anything else                          -> false; nothing
//
// Owner: the scene made by createScene. Main loop only.
//
// Notification ids written by number above and below: 2028 `NOTIFY_UPDATE_APK_URL`.
#pragma once

#include "NSWebView.h"

#include <string>

namespace cocos2d {
class Scene;
}

class advice : public NSUI::NSWebView
{
public:
    static constexpr const char* kNodeName = "advice";
    static constexpr const char* kTitle = "Advice";
    static constexpr const char* kPageFile = "pay/advice.htm";
    static constexpr const char* kScriptFolder = "lh/tmp/res/js";
    static constexpr const char* kScriptMarker = "JS_URL";

    // A scene with the back key on, the back bar titled kTitle whose button
    // pops it, and the page below the bar. The caller pushes it.
    static cocos2d::Scene* createScene();
    static advice* create();

    bool init() override;
    void cleanup() override;
    // Loads the page on every entry.
    void onEnterTransitionDidFinish() override;
    bool shouldLoadURL(const std::string& url) override;

    // The page text with every kScriptMarker replaced by the script folder.
    static std::string fillPage(std::string page, const std::string& scriptFolder);
    // The text last handed to loadURL (this build's web view shows nothing).
    const std::string& getLoadedPage() const { return _loadedPage; }
    const std::string& getUpdateAddress() const { return _updateAddress; }

protected:
    advice() = default;

private:
    std::string _updateAddress;
    std::string _loadedPage;
};
