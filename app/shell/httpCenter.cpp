/*
 * Runs the shell's own web requests: the periodic check of the saved sign-in, the package download
 * and the new-version page. update() or a notification starts a request, and the request's tag
 * leads the answer through onHttpResponse() to its handler. Downloads also share _downloadPaths,
 * which joins each reply to its file by order. The periodic check sends nothing until _enabled is
 * set, since init() leaves it false.
 */
#include "httpCenter.h"

#include "AppConfig.h"
#include "login.h"

#include "NSActivity.h"
#include "NSDataManager.h"
#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NSWebView.h"
#include "NotificationIds.h"
#include "StringUtil.h"
#include "TimeUtil.h"
#include "UIControlBase.h"
#include "UIHttpResponse.h"
#include "UILocalConfig.h"

#include "2d/Scene.h"
#include "base/Console.h"
#include "base/Director.h"
#include "base/base64.h"
#include "platform/Application.h"
#include "platform/FileUtils.h"

namespace {

constexpr const char* kReLoginTag = "reLoginCheck";
constexpr const char* kNewVersionTag = "newversion";
constexpr const char* kDownloadTag = "updateApp";
constexpr const char* kLoginTimeKey = "app_login_time";
constexpr const char* kSecondDeviceKey = "login_second_device_info";
constexpr const char* kDownloadingText = "downloading";
constexpr float kActivityOpacity = 0.45f;

// The position of the first marker at or after from; npos when from is.
size_t findFrom(const std::string& text, const char* marker, size_t from)
{
    return from == std::string::npos ? std::string::npos : text.find(marker, from);
}

std::string cut(const std::string& text, size_t from, size_t to)
{
    // substr() throws when it starts at npos, so a missing marker gives empty text instead.
    // Otherwise to must not lie before from, as the difference is unsigned.
    return from == std::string::npos || to == std::string::npos ? std::string() : text.substr(from, to - from);
}

std::string textOf(const char* key)
{
    AppConfig* config = AppConfig::getInstanceIfExists();
    return config != nullptr ? config->getString(key) : std::string();
}

} // namespace

httpCenter* httpCenter::create()
{
    auto* center = new httpCenter();
    if (!center->init()) {
        delete center;
        return nullptr;
    }
    center->autorelease();
    return center;
}

httpCenter::~httpCenter()
{
    // The observers' callback holds a bare pointer to this object, so they must go before it does.
    // The centre is only looked up, not created, which matters when it has already been destroyed
    // at exit.
    if (NSUI::NSNotificationCenter* center = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        center->removeAllObservers(this);
    }
}

bool httpCenter::init()
{
    if (!NSUI::NSDatas::init()) {
        return false;
    }
    // Registration below goes ahead regardless: notifications are served even while the periodic
    // check is off.
    _enabled = false;
    NSUI::NSDataManager::getInstance()->addObject(this);
    setUpdateInterval(kCheckInterval);
    NSUI::NSNotificationCenter* center = NSUI::NSNotificationCenter::getInstance();
    const auto callback = [this](cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data) {
        onNotification(sender, id, data);
    };
    for (const unsigned int id : {NSUI::NOTIFY_UPDATE_APK_URL, NSUI::NOTIFY_UPDATE_DOWNLOAD, NSUI::NOTIFY_OPEN_URL,
                                  NSUI::NOTIFY_NEW_VERSION_INFO}) {
        center->addObserver(this, nullptr, callback, id);
    }
    return true;
}

void httpCenter::update(float)
{
    // The interval is counted in calls, not in seconds, and the frame time is ignored. With an
    // interval of 3, the third call goes on and starts the count again.
    setUpdateCounter(getUpdateCounter() + 1);
    if (getUpdateCounter() < getUpdateInterval()) {
        return;
    }
    // Reset before the _enabled test, so the count keeps cycling while the check is off. After
    // switching it on, the first check can take up to a whole interval.
    setUpdateCounter(0);
    if (!_enabled) {
        return;
    }
    std::string logined;
    std::string userId;
    login::getSavedLogin(logined, userId);
    if (logined != "1") {
        return;
    }
    // No local sign-out by idle time: the service knows whether the
    // sign-in still holds, and the check costs one small request.
    sendReLoginCheck(userId);
}

void httpCenter::sendReLoginCheck(const std::string& userId)
{
    std::string json;
    setString(json, "userid", userId);
    // If no sign-in time is stored, the current time is sent in its place.
    setString(json, "loginTime", NSUI::UILocalConfig::getStringForKey(kLoginTimeKey, NSUI::getCurrentTimeString()));
    setString(json, "isMobile", "0");
    // The object travels Base64-encoded, and onReLoginReply() decodes the answer in the same way.
    httpPost(AppConfig::getServerBaseUrl() + kReLoginPath, cocos2d::safeBase64EncodeString(json), kReLoginTag, "",
             "");
}

void httpCenter::onNotification(cocos2d::Ref*, unsigned int id, NSUI::NSNotificationData* data)
{
    // A notification without data gives an empty address, so the cases below need no null test.
    const std::string address = data != nullptr ? data->getStringValue() : std::string();
    switch (id) {
    case NSUI::NOTIFY_OPEN_URL:
        if (cocos2d::Application* application = cocos2d::Application::getInstance()) {
            application->openURL(address);
        } else {
            cocos2d::log("httpCenter: no application object to open %s with", address.c_str());
        }
        break;
    case NSUI::NOTIFY_NEW_VERSION_INFO:
        httpGet(address, "", kNewVersionTag, "", "");
        break;
    case NSUI::NOTIFY_UPDATE_APK_URL:
    case NSUI::NOTIFY_UPDATE_DOWNLOAD:
        downloadPackage(address);
        break;
    default:
        break;
    }
}

void httpCenter::downloadPackage(const std::string& url)
{
    // The progress display needs a running scene. The download itself does not and starts either
    // way.
    if (cocos2d::Scene* scene = cocos2d::Director::getInstance()->getRunningScene()) {
        if (NSUI::NSActivity* activity = NSUI::NSActivity::getInstance(scene)) {
            activity->enableBKColor(cocos2d::Color3B::BLACK, kActivityOpacity);
            activity->setTextColor(cocos2d::Color4B::WHITE);
            activity->setText(kDownloadingText);
        }
    }
    cocos2d::FileUtils* files = cocos2d::FileUtils::getInstance();
    const std::string folder = files->getWritablePath() + kPackageFolder;
    // Only the newest package stays.
    if (files->isDirectoryExist(folder) && !files->removeDirectory(folder)) {
        cocos2d::log("httpCenter: cannot remove the package folder %s", folder.c_str());
    }
    // Needed on each download, because the step above removes the whole folder. A failure is only
    // logged, and the request is still made.
    if (!files->createDirectory(folder)) {
        cocos2d::log("httpCenter: cannot create the package folder %s", folder.c_str());
    }
    // The parts are joined without a separator, so kPackageFolder has to bring its own closing
    // "/".
    const std::string path = folder + NSUI::getTimestampString() + ".apk";
    // Queued before the request starts, so the path is there whenever the reply comes.
    // onDownloadReply() takes from the front, so replies must arrive in the order of the requests.
    _downloadPaths.push_back(path);
    downloadToFile(url, "", path, kDownloadTag, "", "");
}

void httpCenter::onHttpResponse(NSUI::UIHttpResponse* response)
{
    const std::string& tag = response->getTag();
    const bool answered = response->getResponseCode() == 200;
    if (tag == kReLoginTag) {
        // A failed request says nothing about the sign-in, so the user stays signed in when the
        // service cannot be reached.
        if (answered) {
            onReLoginReply(response->getText());
        }
    } else if (tag == kDownloadTag) {
        // Called for failures too, since the progress display and the queued path must be cleared
        // in both cases. Both tests are needed: a 404 page can arrive completely and still not be
        // a package.
        onDownloadReply(answered && response->isSucceeded());
    } else if (tag == kNewVersionTag) {
        if (answered) {
            showNewVersion(response->getText());
        }
    }
}

void httpCenter::onReLoginReply(const std::string& body)
{
    const std::string reply = cocos2d::safeBase64DecodeString(body);
    if (!isObject(reply)) {
        // A proxy's or a portal's page says nothing about the sign-in.
        cocos2d::log("httpCenter: the re-login reply is not the service's object; the sign-in is kept");
        return;
    }
    // "0" means that the sign-in still holds. Another status signs the user out and shows the
    // message.
    if (getString(reply, "Status") == "0") {
        return;
    }
    login::logout();
    NSUI::showMessageBox(textOf(kSecondDeviceKey), kMessageSeconds);
}

void httpCenter::onDownloadReply(bool downloaded)
{
    NSUI::NSActivity::removeInstance();
    std::string path;
    // front() on an empty queue is undefined, hence the test; the empty path is then skipped by
    // the removal below.
    if (!_downloadPaths.empty()) {
        path = _downloadPaths.front();
        _downloadPaths.pop_front();
    }
    // On success the package stays where the client wrote it.
    if (downloaded) {
        return;
    }
    // What the client wrote is an error page or part of a package: a file
    // that looks like a package and is not must not stay.
    cocos2d::FileUtils* files = cocos2d::FileUtils::getInstance();
    if (!path.empty() && files->isFileExist(path) && !files->removeFile(path)) {
        cocos2d::log("httpCenter: cannot remove the failed download %s", path.c_str());
    }
    NSUI::showMessageBox(kDownloadFailedText, kMessageSeconds);
}

// Walks the page marker by marker, each search starting at the previous hit. For the elements h2
// A, h2 B, div, a X, a Y, end of div, the description runs from h2 B up to the div and the link
// from a Y up to the div's end. A marker that is not found passes npos on to the later searches,
// so the link is empty unless the whole chain is present.
void httpCenter::cutNewVersionInfo(const std::string& body, std::string& description, std::string& link)
{
    const size_t a = body.find("<h2");
    // Steps over the three characters of the first hit, or the search would find it again. npos is
    // passed on unchanged, because npos + 3 wraps round to 2 and would restart the search near the
    // beginning.
    const size_t b = findFrom(body, "<h2", a == std::string::npos ? a : a + 3);
    const size_t c = findFrom(body, "<div", b);
    const size_t d = findFrom(body, "<a", c);
    const size_t e = findFrom(body, "<a", d == std::string::npos ? d : d + 2);
    const size_t f = findFrom(body, "</div>", e);
    description = cut(body, b, c);
    link = cut(body, e, f);
}

std::string httpCenter::fillNewVersionPage(std::string page, const std::string& scriptFolder,
                                           const std::string& description, const std::string& link)
{
    NSUI::replaceAll(page, "JS_URL", scriptFolder);
    NSUI::replaceAll(page, "UPDATE_URL", link);
    // Replaced last, so marker words that occur in the description are not filled in themselves.
    NSUI::replaceAll(page, "NEWVERSION_DESC", description);
    return page;
}

void httpCenter::showNewVersion(const std::string& body)
{
    std::string description;
    std::string link;
    cutNewVersionInfo(body, description, link);
    // The link decides: without one no page is shown, while an empty description alone does not
    // stop it.
    if (link.empty()) {
        return;
    }
    cocos2d::FileUtils* files = cocos2d::FileUtils::getInstance();
    const std::string templatePath = files->fullPathForFilename(kPageTemplate);
    const std::string page = fillNewVersionPage(templatePath.empty() ? "" : files->getStringFromFile(templatePath),
                                                files->getWritablePath() + kScriptFolder, description, link);
    cocos2d::Scene* scene = cocos2d::Director::getInstance()->getRunningScene();
    if (scene == nullptr) {
        return;
    }
    // Looks for the view that an earlier notice left in this scene, so a second notice loads into
    // it instead of stacking another on top. A null result covers both no child with this tag and
    // a child of another type.
    auto* view = dynamic_cast<NSUI::NSWebView*>(scene->getChildByTag(kWebViewTag));
    if (view == nullptr) {
        view = NSUI::NSWebView::create();
        view->setAnchorPoint(cocos2d::Vec2(0.5f, 0.5f));
        const cocos2d::Size window = cocos2d::Director::getInstance()->getWinSize();
        view->setPosition(cocos2d::Vec2(window.width / 2, window.height / 2));
        view->setTag(kWebViewTag);
        view->setName(kWebViewName);
        scene->addChild(view, kWebViewZOrder);
    }
    // The description and the link are the service's markup: the page may
    // not read local files.
    view->loadURL(page, NSUI::NSWebView::LocalFiles::Refused);
    // A reused view may have been hidden since its last page.
    view->setVisible(true);
}
