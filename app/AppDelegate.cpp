#include "AppDelegate.h"

#include "AppWindowRect.h"

#include "AppConfig.h"
#include "adsApplication.h"
#include "httpCenter.h"
#include "statApplication.h"
#include "updateService.h"

#include "patientList.h"

#include "dataService.h"
#include "dicomDB.h"
#include "dcmServiceCallbacks.h"
#include "sniffer.h"

#include "isActorManager.h"
#include "isROIManager.h"
#include "isSharedObjects.h"

#include "UIControlBase.h"

#include "DebugLogFile.h"
#include "NSActivity.h"
#include "NSDataManager.h"
#include "NSHttpClient.h"
#include "NSNotificationCenter.h"
#include "NotificationIds.h"

#include "dcmCallbacks.h"
#include "dcmLibrary.h"

#include "2d/FontFreeType.h"
#include "2d/Scene.h"
#include "audio/SimpleAudioEngine.h"
#include "base/Console.h"
#include "base/Director.h"
#include "base/Scheduler.h"
#include "platform/Device.h"
#include "platform/FileUtils.h"
#include "platform/GLViewImpl.h"
#include "studio/CSLoader.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr float kFramesPerSecond = 60.0f;

// The delegate's one lasting reference to the configuration (launch to exit).
AppConfig* s_config = nullptr;

const std::vector<std::string> kSearchPaths = {"res/pad", "imageSDK", "dcmtk", "UIRes", "test"};

} // namespace

AppDelegate::AppDelegate(FormFactor formFactor) : _formFactor(formFactor) {}

AppDelegate::~AppDelegate()
{
    // The sound device outlives the run only until the entry returns.
    CocosDenshion::SimpleAudioEngine::end();
}

bool AppDelegate::isTracing()
{
    const char* trace = std::getenv(kTraceVariable);
    return trace != nullptr && trace[0] != '\0';
}

void AppDelegate::trace(const char* phase, int step)
{
    if (isTracing()) {
        cocos2d::log("lifecycle: %s step %d", phase, step);
    }
}

void AppDelegate::initGLContextAttrs()
{
    cocos2d::GLView::setGLContextAttrs(cocos2d::GLContextAttrs{8, 8, 8, 8, 24, 8});
}

bool AppDelegate::openWindow()
{
    cocos2d::Device::DisplayBounds display;
    if (!cocos2d::Device::getPrimaryDisplay(display)) {
        cocos2d::log("AppDelegate: cannot open the window: the primary display cannot be read");
        return false;
    }
    // The usable area's bottom edge is what the part below it takes away;
    // decorations lie outside the window here, so there is no frame.
    const float usableBottom = display.usable.origin.y + display.usable.size.height;
    AppWindowMetrics metrics;
    metrics.modeWidth = static_cast<uint32_t>(display.mode.width);
    metrics.modeHeight = static_cast<uint32_t>(display.mode.height);
    metrics.workAreaBottom = usableBottom > 0 ? static_cast<uint32_t>(usableBottom) : 0;
    metrics.screenHeight = metrics.modeHeight;
    metrics.frameWidth = 0;
    cocos2d::Rect rect = appWindowRect(metrics);
    if (_formFactor == FormFactor::phone) {
        rect.size = appPhoneWindowSize(display.usable.size);
        if (rect.size.equals(cocos2d::Size::ZERO)) {
            cocos2d::log("AppDelegate: cannot open the phone window: it needs %gx%g pixels and the display's usable "
                         "area is %gx%g",
                         kPhoneWindowWidth, kPhoneWindowHeight, display.usable.size.width, display.usable.size.height);
            return false;
        }
    }
    // Screen y runs downwards: the window starts at the usable area's origin,
    // so the taskbar's height comes off its bottom, not its top.
    const cocos2d::Rect placed(display.usable.origin, rect.size);
    const std::string& title = s_config->getString("appName");
    cocos2d::GLViewImpl* view = cocos2d::GLViewImpl::createWithRect(title, placed, 1.0f);
    if (view == nullptr) {
        cocos2d::log("AppDelegate: cannot open the %gx%g window \"%s\" on the %gx%g display", rect.size.width,
                     rect.size.height, title.c_str(), display.mode.width, display.mode.height);
        return false;
    }
    cocos2d::Director::getInstance()->setOpenGLView(view);
    return true;
}

void AppDelegate::configureView()
{
    cocos2d::Director* director = cocos2d::Director::getInstance();
    cocos2d::GLView* view = director->getOpenGLView();
    trace("launch", 4);
    // The phone layouts are drawn for the phone window's size, whatever
    // view was installed.
    const bool phone = _formFactor == FormFactor::phone;
    s_config->setDesignSize(phone ? cocos2d::Size(kPhoneWindowWidth, kPhoneWindowHeight) : view->getFrameSize());
    trace("launch", 5);
    cocos2d::FileUtils::getInstance()->setSearchPaths(s_config->layoutSearchPaths(kSearchPaths));
    trace("launch", 6);
    const cocos2d::Size& design = s_config->getDesignSize();
    view->setDesignResolutionSize(design.width, design.height, cocos2d::ResolutionPolicy::FIXED_HEIGHT);
    director->setContentScaleFactor(1.0f);
    trace("launch", 7);
    s_config->setWinSize(director->getWinSize());
}

void AppDelegate::registerLibraryCallbacks()
{
    dcmSDK::setLogCallback(dcmLogCallback);
    dcmSDK::setMsgCallback(dcmMessageCallback);
    dcmSDK::setgb2utf8Callback(dcmGb2Utf8Callback);
    dcmSDK::setReadFileCallback(dcmReadFileCallback);
    dcmSDK::setSavePngCallback(dcmSavePngCallback);
}

bool AppDelegate::applicationDidFinishLaunching()
{
    trace("launch", 1);
    // First, so that whatever goes wrong from here on is on disk.
    const std::string logPath = cocos2d::FileUtils::getInstance()->getWritablePath() + kDebugLogFile;
    if (NSUI::DebugLogFile::install(logPath)) {
        cocos2d::log("debug log: %s", logPath.c_str());
    } else {
        cocos2d::log("AppDelegate: cannot write the debug log %s", logPath.c_str());
    }
    // The receiving server's start (first scene) needs DCMTK's dictionary;
    // its parse runs beside the window's creation instead of before the
    // first frame.
    dcmSDK::dcmLibrary::loadDictionaryInBackground();
    // Likewise fontconfig's configuration, which the first scene's labels need.
    cocos2d::FontFreeType::startFontLookupInBackground();
    s_config = AppConfig::getInstance();
    s_config->retain();
    // Before the window and the search paths, which both follow it.
    s_config->isPhone = _formFactor == FormFactor::phone;
    trace("launch", 2);
    s_config->loadLanguage();

    cocos2d::Director* director = cocos2d::Director::getInstance();
    if (director->getOpenGLView() == nullptr) {
        trace("launch", 3);
        if (!openWindow()) {
            applicationWillExit();
            return false;
        }
    }
    configureView();

    trace("launch", 8);
    registerLibraryCallbacks();
    trace("launch", 9);
    NSUI::NSDataManager::getInstance()->setScheduled(true);
    trace("launch", 10);
    if (httpCenter* center = httpCenter::create()) {
        center->enable();
    }
    trace("launch", 11);
    statApplication::getInstance()->open();
    trace("launch", 12);
    director->setDisplayStats(false);
    director->setAnimationInterval(1.0f / kFramesPerSecond);
    trace("launch", 13);
    // Before the first scene: every render window gets its actor manager.
    isImageSDK::isActorManager::installMaker();
    // The patient list opens the store, which plays a sound for each
    // favourite from then on.
    dicomDB::setPlaySoundHook(
        [](const std::string& file) { CocosDenshion::SimpleAudioEngine::getInstance()->playEffect(file.c_str()); });
    director->runWithScene(patientList::createScene());
    trace("launch", 14);
    ADS::adsApplication* ads = ADS::adsApplication::getInstance();
    ads->reloadConfig();
    ads->checkNewVersion();
    trace("launch", 15);
    NSUI::sniffer::getInstance()->start();
    trace("launch", 16);
    dataService::setToastHook([](const std::string& text, float seconds) { NSUI::showMessageBox(text, seconds); });
    dataService::getInstance()->echoNodes(ECHO_MODE_KNOWN_NODES);
    trace("launch", 17);
    statApplication::getInstance()->record(statApplication::EventType::LAUNCHED);
    trace("launch", 18);
    CocosDenshion::SimpleAudioEngine* audio = CocosDenshion::SimpleAudioEngine::getInstance();
    audio->preloadEffect(kLaunchSound);
    audio->preloadEffect(kSecondSound);
    traceFirstFrame();
    return true;
}

void AppDelegate::traceFirstFrame()
{
    if (!isTracing()) {
        return;
    }
    cocos2d::Scheduler* scheduler = cocos2d::Director::getInstance()->getScheduler();
    // The frame count goes up once a frame has been drawn; the scheduler
    // runs before a frame is drawn, so rows seen in frame n are on screen
    // once the count has passed n.
    auto firstFrameSeen = std::make_shared<bool>(false);
    auto rowsFrame = std::make_shared<unsigned int>(0);
    scheduler->schedule(
        [this, scheduler, firstFrameSeen, rowsFrame](float) {
            cocos2d::Director* director = cocos2d::Director::getInstance();
            const unsigned int frames = director->getTotalFrames();
            if (!*firstFrameSeen && frames > 0) {
                cocos2d::log("lifecycle: first frame drawn");
                *firstFrameSeen = true;
            }
            if (*rowsFrame == 0) {
                cocos2d::Scene* scene = director->getRunningScene();
                for (cocos2d::Node* child : scene != nullptr ? scene->getChildren() : cocos2d::Vector<cocos2d::Node*>()) {
                    const auto* list = dynamic_cast<const patientList*>(child);
                    if (list != nullptr && list->rowCount() > 0) {
                        *rowsFrame = frames + 1;
                    }
                }
            } else if (frames >= *rowsFrame) {
                cocos2d::log("lifecycle: first rows drawn");
                scheduler->unschedule(kFirstFrameKey, this);
            }
        },
        this, 0.0f, false, kFirstFrameKey);
}

void AppDelegate::applicationDidEnterBackground()
{
    cocos2d::Director::getInstance()->stopAnimation();
    statApplication::getInstance()->record(statApplication::EventType::BACKGROUND);
}

void AppDelegate::applicationWillEnterForeground()
{
    cocos2d::Director::getInstance()->startAnimation();
    NSUI::sniffer::getInstance()->start();
    ADS::adsApplication* ads = ADS::adsApplication::getInstance();
    // A check or an update still running is left to finish.
    if (ads->updateService == nullptr || !ads->updateService->isBusy()) {
        CC_SAFE_RELEASE_NULL(ads->updateService);
        ads->updateService = updateService::create();
        CC_SAFE_RETAIN(ads->updateService);
    }
    ads->reloadConfig();
    ads->checkNewVersion();
    dataService::getInstance()->echoNodes(ECHO_MODE_SUBNET_SWEEP);
    statApplication::getInstance()->record(statApplication::EventType::FOREGROUND);
}

void AppDelegate::applicationWillExit()
{
    if (cocos2d::Director* director = cocos2d::Director::getInstanceIfExists()) {
        director->getScheduler()->unschedule(kFirstFrameKey, this);
    }
    // A busy indicator still shown (an unpacking the run did not see end)
    // holds a reference of its own, which nothing else would drop.
    NSUI::NSActivity::removeInstance();
    if (NSUI::sniffer::getInstanceIfExists() != nullptr) {
        trace("exit", 1);
        NSUI::sniffer::destroyInstance();
    }
    trace("exit", 2);
    isImageSDK::isSharedObjects::destroyInstance();
    if (isImageSDK::isROIManager::getInstanceIfExists() != nullptr) {
        trace("exit", 3);
        isImageSDK::isROIManager::destroyInstance();
    }
    if (dataService::getInstanceIfExists() != nullptr) {
        trace("exit", 4);
        dataService::destroyInstance();
    }
    dataService::setToastHook(nullptr);
    dicomDB::setPlaySoundHook(nullptr);
    if (ADS::adsApplication* ads = ADS::adsApplication::getInstanceIfExists()) {
        trace("exit", 5);
        ads->releaseServices();
        ads->release();
    }
    trace("exit", 6);
    // A background reader (corner texts, PNG conversion) may still be inside
    // the library; its codecs must outlive it.
    dcmSDK::dcmLibrary::waitForUsers();
    dcmSDK::dcmsdk_destroy();
    trace("exit", 7);
    NSUI::NSNotificationCenter::destroyInstance();
    if (NSUI::NSDataManager* manager = NSUI::NSDataManager::getInstanceIfExists()) {
        trace("exit", 8);
        manager->clear();
        NSUI::NSDataManager::destroyInstance();
    }
    trace("exit", 10);
    cocostudio::destroyCocosStudio();
    if (s_config != nullptr) {
        trace("exit", 11);
        CC_SAFE_RELEASE_NULL(s_config);
    }
    if (statApplication* stat = statApplication::getInstanceIfExists()) {
        trace("exit", 12);
        stat->close();
        statApplication::destroyInstance();
    }
    // Replies reach the main loop through the director, which goes next:
    // the client stops first, after every owner above has cancelled.
    trace("exit", 13);
    NSUI::NSHttpClient::destroyInstance();
    NSUI::DebugLogFile::uninstall();
}

void AppDelegate::onAppMessage(const char* message)
{
    NSUI::NSNotificationCenter::getInstance()->postStringNotification(nullptr, NSUI::NOTIFY_APP_MESSAGE,
                                                                      message != nullptr ? message : "", nullptr,
                                                                      NSUI::kFrameQueue);
}
