// advice: the feedback page: a local HTML page ("pay/advice.htm") in a web
// view under the common back bar. The page asks for an application update by
// loading the update action address followed by "/" and the Base64 of the
// package address; the page then hands that address to the HTTP centre (2028)
// and removes itself, leaving the bar. The page cannot know the service's
// address, so loading fills its kPayloadMarker with the Base64 of the service
// base + kPackagePath.
//
// Address asked for                        -> answer, what fires
//   update address + separator + payload   -> false; 2028 with the decoded text; page removed
//   exactly the update address             -> false; nothing (no separator, no request)
//   anything else                          -> the web view's own answer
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
    static constexpr const char* kPayloadMarker = "UPDATE_PAYLOAD";
    static constexpr const char* kPackagePath = "/ud/package.apk";

    // A scene with the back key on, the back bar titled kTitle whose button
    // pops it, and the page below the bar. The caller pushes it.
    static cocos2d::Scene* createScene();
    static advice* create();

    bool init() override;
    void cleanup() override;
    // Loads the page on every entry.
    void onEnterTransitionDidFinish() override;
    bool shouldLoadURL(const std::string& url) override;

    // The page text with every kScriptMarker replaced by the script folder
    // and every kPayloadMarker by the update payload.
    static std::string fillPage(std::string page, const std::string& scriptFolder,
                                const std::string& updatePayload);
    // The Base64 of the package address, as the page's update link carries it.
    static std::string packagePayload();
    // The text last handed to loadURL.
    const std::string& getLoadedPage() const { return _loadedPage; }
    const std::string& getUpdateAddress() const { return _updateAddress; }

protected:
    advice() = default;

private:
    std::string _updateAddress;
    std::string _loadedPage;
};
