// httpCenter: the application-wide HTTP data object. While a user is signed
// in it asks the online service every checkInterval ticks of the data
// manager (20 s) whether the sign-in still holds ("reLoginCheck",
// "/lg/rlc.php"); any answer but "Status" "0" signs the user out here and
// says why. It never signs out on its own: the service decides.
//
// It also serves four notifications (scope 0):
//   1006 NOTIFY_OPEN_URL          -> the address opens in the system browser
//   2032 NOTIFY_NEW_VERSION_INFO  -> GET of the address ("newversion"); the
//                                    HTML reply fills "res/newversion.html",
//                                    shown in a web view (tag 4881)
//   2028 NOTIFY_UPDATE_APK_URL,
//   1005 NOTIFY_UPDATE_DOWNLOAD   -> the package at the address is fetched
//                                    into "lh/tmp/updateapp/<seconds>.apk"
//                                    under the busy indicator ("updateApp");
//                                    the folder keeps only the newest, and a
//                                    failed fetch leaves no file behind
//
// Owner: NSDataManager, with which init() registers it; the manager ticks it
// once a second and releases it at exit. Threads: the main loop only.
#pragma once

#include "NSDatas.h"

#include <deque>
#include <string>

namespace NSUI {
class NSNotificationData;
}

class httpCenter : public NSUI::NSDatas
{
public:
    static constexpr int kCheckInterval = 20;
    static constexpr int kWebViewTag = 4881;
    static constexpr int kWebViewZOrder = 10000;
    static constexpr const char* kWebViewName = "new_version";
    static constexpr const char* kReLoginPath = "/lg/rlc.php";
    static constexpr const char* kPageTemplate = "res/newversion.html";
    static constexpr const char* kScriptFolder = "lh/tmp/res/js";
    static constexpr const char* kPackageFolder = "lh/tmp/updateapp/";
    static constexpr const char* kDownloadFailedText = "Failed to download the APK file.\nCheck your network.";
    static constexpr float kMessageSeconds = 5.0f;

    static httpCenter* create();

    ~httpCenter() override;
    bool init() override;
    // Until then the tick counts but sends nothing.
    void enable() { _enabled = true; }
    bool isEnabled() const { return _enabled; }

    // The re-login tick; the elapsed time is not used.
    void update(float seconds) override;
    void onNotification(cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data);
    void onHttpResponse(NSUI::UIHttpResponse* response) override;

    // The description and the link cut out of a new-version page: the
    // description runs from the second "<h2" to the next "<div", the link
    // from the second "<a" after that to the next "</div>". A missing marker
    // leaves empty whatever depends on it.
    static void cutNewVersionInfo(const std::string& body, std::string& description, std::string& link);
    // The template with "JS_URL", "UPDATE_URL" and "NEWVERSION_DESC" filled.
    static std::string fillNewVersionPage(std::string page, const std::string& scriptFolder,
                                          const std::string& description, const std::string& link);

protected:
    httpCenter() = default;

private:
    void sendReLoginCheck(const std::string& userId);
    void onReLoginReply(const std::string& body);
    void showNewVersion(const std::string& body);
    void downloadPackage(const std::string& url);
    void onDownloadReply(bool downloaded);

    bool _enabled = false;
    // The files of the downloads still in flight, oldest first: the client
    // answers in the order it was asked.
    std::deque<std::string> _downloadPaths;
};
