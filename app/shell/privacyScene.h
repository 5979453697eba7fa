// privacyScene: the privacy policy page, opened from the register view of
// the account screens: the secondary-screen frame titled "Privacy Policy"
// over a web view of the window less the bar, loading the service's
// "/en/privacypolicy.html". "goBack" pops the scene.
//
// Pushed by the account layer; main thread only.
#pragma once

#include "2d/Scene.h"

#include <string>

class privacyScene : public cocos2d::Scene
{
public:
    static constexpr const char* kTitle = "Privacy Policy";
    static constexpr const char* kPagePath = "/en/privacypolicy.html";

    static privacyScene* create();
    bool init() override;

    // The address handed to the web view.
    const std::string& getPageUrl() const { return _pageUrl; }

protected:
    privacyScene() = default;

private:
    std::string _pageUrl;
};
