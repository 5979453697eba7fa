/*
 * Decides whether the user is told about a newer version. init() creates the updateService and
 * caches the notice configuration, which then changes only through reloadConfig().
 * checkNewVersion() reads the latest version and the notice count from the local settings each
 * time, and posts the notification once its conditions hold.
 */
#include "adsApplication.h"

#include "AppConfig.h"
#include "updateService.h"

#include "NSNotificationCenter.h"
#include "NotificationIds.h"
#include "StringUtil.h"


#include <array>
#include <cstdlib>
#include <vector>

namespace ADS {

namespace {

adsApplication* s_instance = nullptr; // main loop only

constexpr const char* kNoticeConfigKey = "app_config_ini";
constexpr const char* kLatestVersionKey = "app_latest_version";
constexpr const char* kCheckCountKey = "app_ver_check_count";

using VersionParts = std::array<int, 3>;

// The first three "."-separated parts as decimal numbers; a missing part is 0.
VersionParts versionParts(const std::string& version)
{
    std::vector<std::string> parts;
    NSUI::splitString(version, ".", parts);
    VersionParts numbers{0, 0, 0};
    // "1.4" gives {1, 4, 0}, and a part that is not a number counts as 0.
    for (size_t i = 0; i < numbers.size() && i < parts.size(); ++i) {
        numbers[i] = std::atoi(parts[i].c_str());
    }
    return numbers;
}

} // namespace

adsApplication* adsApplication::getInstance()
{
    if (s_instance == nullptr) {
        auto* application = new adsApplication();
        // Set before init(), so a getInstance() call made meanwhile finds this object.
        s_instance = application;
        application->init();
        application->autorelease();
        // Balances the pool's pending release. One reference remains, which the owner has to
        // release.
        application->retain();
    }
    return s_instance;
}

adsApplication* adsApplication::getInstanceIfExists()
{
    return s_instance;
}

adsApplication::~adsApplication()
{
    CC_SAFE_RELEASE_NULL(updateService);
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

bool adsApplication::init()
{
    updateService = ::updateService::create();
    CC_SAFE_RETAIN(updateService);
    reloadConfig();
    return true;
}

void adsApplication::releaseServices()
{
    CC_SAFE_RELEASE_NULL(updateService);
}

void adsApplication::reloadConfig()
{
    _configText = getStringForKey(kNoticeConfigKey, "");
}

void adsApplication::checkNewVersion()
{
    if (getInt(_configText, "ads_enable_newVersion", 0) != 1) {
        return;
    }
    // Without a stored version the default "1.0" is below the running one, so nothing is
    // announced.
    const VersionParts latest = versionParts(getStringForKey(kLatestVersionKey, "1.0"));
    const VersionParts current = versionParts(AppConfig::getVersion());
    // Arrays compare part by part as numbers: 1.10 is newer than 1.4, which a text comparison
    // would get the wrong way round.
    if (!(current < latest)) {
        return;
    }
    const int count = std::atoi(getStringForKey(kCheckCountKey, "0").c_str());
    // The count lives in the local settings, so the notice stays silent after a restart too.
    if (count >= 1) {
        return;
    }
    setStringForKey(kCheckCountKey, NSUI::formatString("%i", count + 1));
    if (getInt(_configText, "adsNewVersionType", 0) <= 0) {
        return;
    }
    if (getString(_configText, "adsNewVersionUrl").empty()) {
        return;
    }
    // The HTTP centre fetches the page and shows it in the application's own
    // web view: no system browser opens.
    NSUI::NSNotificationCenter::getInstance()->postStringNotification(
        this, NSUI::NOTIFY_NEW_VERSION_INFO, AppConfig::getServerBaseUrl() + kNewVersionPage, nullptr,
        NSUI::kFrameQueue);
}

} // namespace ADS
