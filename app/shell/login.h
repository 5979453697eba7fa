// login: the account layer's sign-in state, kept in the settings store and
// announced with NOTIFY_LOGIN_CHANGED (2034). These statics let the re-login
// check and the home screen read and clear it without opening the account
// screens.
//
// Threads: the main loop (settings are read and written there).
#pragma once

#include <cstdint>
#include <string>

class login
{
public:
    // "app_logined" and "app_login_id", each "0" when not stored.
    static void getSavedLogin(std::string& logined, std::string& loginId);
    // The sign-in time in seconds since 1970. Until it is known (0 or 1) it is
    // read from "app_login_timestamp", or taken as the current time when that
    // is not stored, and then kept for the rest of the run.
    static uint32_t getLoginTimestamp();
    // Posts 2034 with -1 and no sender, and stores "app_logined" = "0".
    static void logout();

private:
    login() = delete;
};
