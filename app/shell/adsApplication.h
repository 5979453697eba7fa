// ADS::adsApplication: owns the live version check (updateService) and tells
// the user about a new version: when the service has reported a version newer
// than the running one and the notice configuration ("app_config_ini", which
// an update's "c.i" file may replace) enables it, the service's new-version
// page is asked for with 2032 `NOTIFY_NEW_VERSION_INFO` (the HTTP centre
// fetches it and shows it in a web view), once for each new version.
//
// Owner: the application delegate, which makes it at launch (getInstance),
// replaces updateService on return to the foreground when the old one is not
// busy, and at exit calls releaseServices and releases it.
// Threads: the main loop.
#pragma once

#include "UIJson.h"
#include "UILocalConfig.h"

#include "base/Ref.h"

#include <string>

class updateService;

namespace ADS {

class adsApplication : public cocos2d::Ref, public NSUI::UILocalConfig, public NSUI::UIJson
{
public:
    static constexpr const char* kNewVersionPage = "/ads/newversionPC.html";

    // Made on first use (constructed, init, autoreleased and retained once).
    static adsApplication* getInstance();
    static adsApplication* getInstanceIfExists();

    // Starts the first version check and reads the notice configuration.
    virtual bool init();
    // Releases updateService (exit).
    virtual void releaseServices();
    // Reads the notice configuration again.
    void reloadConfig();
    // Posts 2032 with the new-version page's address when a newer version
    // is known, the notice is enabled and it has not been shown for that
    // version yet.
    void checkNewVersion();

    const std::string& getConfigText() const { return _configText; }

    // The live version check, retained; null after releaseServices. The
    // delegate replaces it directly.
    ::updateService* updateService = nullptr;

protected:
    adsApplication() = default;
    ~adsApplication() override;

private:
    std::string _configText;
};

} // namespace ADS
