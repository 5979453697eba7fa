#include "login.h"

#include "NSNotificationCenter.h"
#include "NotificationIds.h"
#include "TimeUtil.h"
#include "UILocalConfig.h"

#include <atomic>
#include <cstdlib>

namespace {

constexpr const char* kLoginedKey = "app_logined";
constexpr const char* kLoginIdKey = "app_login_id";
constexpr const char* kLoginTimestampKey = "app_login_timestamp";

std::atomic<uint32_t> s_loginTimestamp{0};

bool isKnown(uint32_t timestamp)
{
    return timestamp > 1;
}

} // namespace

void login::getSavedLogin(std::string& logined, std::string& loginId)
{
    logined = NSUI::UILocalConfig::getStringForKey(kLoginedKey, "0");
    loginId = NSUI::UILocalConfig::getStringForKey(kLoginIdKey, "0");
}

uint32_t login::getLoginTimestamp()
{
    const uint32_t kept = s_loginTimestamp.load();
    if (isKnown(kept)) {
        return kept;
    }
    const std::string stored = NSUI::UILocalConfig::getStringForKey(kLoginTimestampKey, NSUI::getTimestampString());
    const auto timestamp = static_cast<uint32_t>(std::strtoul(stored.c_str(), nullptr, 10));
    s_loginTimestamp.store(timestamp);
    return timestamp;
}

void login::logout()
{
    NSUI::NSNotificationCenter::getInstance()->postIntNotification(nullptr, NSUI::NOTIFY_LOGIN_CHANGED, -1, nullptr,
                                                                   false);
    NSUI::UILocalConfig::setStringForKey(kLoginedKey, "0");
}
