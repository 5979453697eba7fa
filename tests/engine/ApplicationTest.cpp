/*
 * Tests the application object: how a locale becomes a language, how URLs are opened or refused,
 * and how run() starts, loops and ends. TestApplication logs each life-cycle hook it gets and
 * counts frames, and its onFrame hook lets a test end the run from inside a chosen frame. The
 * tests that call run() go through the real loop and compare the log, so the order of launch,
 * scene exit and exit hook is what they pin down. They share one process-wide director and
 * therefore reset it before and after.
 */
#include "2d/Scene.h"
#include "base/Clock.h"
#include "base/Director.h"
#include "base/Scheduler.h"
#include "HeadlessDirector.h"
#include "LogCapture.h"
#include "platform/Application.h"
#include "ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace cocos2d;
using testing_support::ScopedEnvironment;

namespace {

// Records the hooks in the order they arrive. Set launchSucceeds and onFrame before run(), since
// launching reads the first and the frames use the second.
class TestApplication : public Application
{
public:
    bool applicationDidFinishLaunching() override
    {
        log.push_back("launch");
        if (!launchSucceeds) {
            return false;
        }
        Director* director = Director::getInstance();
        director->setWinSizeHeadless(Size(640, 480));
        // Frames of one millisecond keep the real loop short.
        director->setAnimationInterval(1.0f / 1000.0f);
        // An interval of 0 asks for a call in each frame. The callback holds a bare this, so the
        // application must outlive the schedule. The key "frames" is looked up again in
        // applicationWillExit.
        director->getScheduler()->schedule(
            [this](float) {
                // The count goes up before onFrame runs, so frame numbers start at 1 and "exit
                // after 3" means the third frame was the last.
                ++frames;
                if (onFrame) {
                    onFrame(frames);
                }
            },
            this, 0.0f, false, "frames");
        return true;
    }
    void applicationDidEnterBackground() override { log.push_back("background"); }
    void applicationWillEnterForeground() override { log.push_back("foreground"); }
    void applicationWillExit() override
    {
        log.push_back("exit after " + std::to_string(frames));
        // getInstance would make a new director if the old one were gone, so a non-null result
        // would prove nothing. The new one would not know this schedule, so finding it shows that
        // the director of the run still lives.
        directorAliveAtExit = Director::getInstance()->getScheduler()->isScheduled("frames", this);
    }

    bool launchSucceeds = true;
    std::function<void(int)> onFrame;
    int frames = 0;
    bool directorAliveAtExit = false;
    std::vector<std::string> log;
};

// A null new action makes sigaction report the installed handler without changing it. The address
// serves for comparison only.
void* currentHandler(int signal)
{
    struct sigaction action;
    sigaction(signal, nullptr, &action);
    return reinterpret_cast<void*>(action.sa_handler);
}

} // namespace

// The rows cover the forms a locale can take: codeset and modifier are ignored, as in
// de_DE.UTF-8@euro, a hyphen separates like an underscore, and the case of the letters does not
// matter. nb, nn and no all give Norwegian with the code "no". A language without an entry, a
// three-letter code such as fil or a lone f falls back to English.
TEST(ApplicationTest, LocaleMapsToTheNineteenLanguagesElseEnglish)
{
    struct Case
    {
        const char* locale;
        LanguageType language;
        const char* code;
    };
    const Case cases[] = {
        {"en_US.UTF-8", LanguageType::ENGLISH, "en"},      {"zh_CN.UTF-8", LanguageType::CHINESE, "zh"},
        {"zh_TW", LanguageType::CHINESE, "zh"},            {"fr_FR", LanguageType::FRENCH, "fr"},
        {"it_IT.UTF-8", LanguageType::ITALIAN, "it"},      {"de_DE.UTF-8@euro", LanguageType::GERMAN, "de"},
        {"es_ES", LanguageType::SPANISH, "es"},            {"nl_NL.UTF-8", LanguageType::DUTCH, "nl"},
        {"ru_RU.KOI8-R", LanguageType::RUSSIAN, "ru"},     {"ko_KR.EUC-KR", LanguageType::KOREAN, "ko"},
        {"ja_JP.UTF-8", LanguageType::JAPANESE, "ja"},     {"hu_HU", LanguageType::HUNGARIAN, "hu"},
        {"pt-BR", LanguageType::PORTUGUESE, "pt"},         {"ar_EG.UTF-8", LanguageType::ARABIC, "ar"},
        {"nb_NO.UTF-8", LanguageType::NORWEGIAN, "no"},    {"nn_NO", LanguageType::NORWEGIAN, "no"},
        {"no_NO", LanguageType::NORWEGIAN, "no"},          {"pl_PL.UTF-8", LanguageType::POLISH, "pl"},
        {"tr_TR", LanguageType::TURKISH, "tr"},            {"uk_UA.UTF-8", LanguageType::UKRAINIAN, "uk"},
        {"ro_RO", LanguageType::ROMANIAN, "ro"},           {"bg_BG.CP1251", LanguageType::BULGARIAN, "bg"},
        {"DE_de", LanguageType::GERMAN, "de"},             {"sv_SE.UTF-8", LanguageType::ENGLISH, "en"},
        {"C", LanguageType::ENGLISH, "en"},                {"POSIX", LanguageType::ENGLISH, "en"},
        {"C.UTF-8", LanguageType::ENGLISH, "en"},          {"", LanguageType::ENGLISH, "en"},
        {"fil_PH", LanguageType::ENGLISH, "en"},           {"f", LanguageType::ENGLISH, "en"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Application::languageForLocale(c.locale), c.language) << "locale \"" << c.locale << "\"";
        EXPECT_STREQ(Application::codeForLanguage(Application::languageForLocale(c.locale)), c.code)
            << "locale \"" << c.locale << "\"";
    }
    // The values index the language table and must not move.
    EXPECT_EQ(static_cast<int>(LanguageType::NORWEGIAN), 13);
    EXPECT_EQ(static_cast<int>(LanguageType::BULGARIAN), 18);
}

// All three variables are set at first, and each step takes away the strongest one left, so the
// answer moves from Japanese to French, German and at last English. The same application object
// answers each time, so the environment must be read on every call and not remembered.
TEST(ApplicationTest, CurrentLanguageReadsLcAllThenLcMessagesThenLang)
{
    TestApplication application;
    ScopedEnvironment environment;
    environment.set("LC_ALL", "ja_JP.UTF-8");
    environment.set("LC_MESSAGES", "fr_FR.UTF-8");
    environment.set("LANG", "de_DE.UTF-8");
    EXPECT_EQ(application.getCurrentLanguage(), LanguageType::JAPANESE);
    EXPECT_STREQ(application.getCurrentLanguageCode(), "ja");

    environment.set("LC_ALL", ""); // empty counts as unset
    EXPECT_EQ(application.getCurrentLanguage(), LanguageType::FRENCH);
    environment.set("LC_MESSAGES", nullptr);
    EXPECT_EQ(application.getCurrentLanguage(), LanguageType::GERMAN);
    environment.set("LANG", nullptr);
    EXPECT_EQ(application.getCurrentLanguage(), LanguageType::ENGLISH);
    EXPECT_STREQ(application.getCurrentLanguageCode(), "en");
}

TEST(ApplicationTest, OpenUrlIsRecordedWhenAHookIsSet)
{
    TestApplication application;
    std::vector<std::string> opened;
    // The hook is set on the class and outlives this application. It captures opened by reference,
    // so it has to be cleared before that vector goes out of scope.
    Application::setOpenURLHook([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    EXPECT_TRUE(application.openURL("https://example.org/feedback?a=1&b=2"));
    EXPECT_TRUE(application.openURL("mailto:someone@example.org"));
    Application::setOpenURLHook(nullptr);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/feedback?a=1&b=2", "mailto:someone@example.org"}));
}

// xdg-open would read a leading dash as the start of an option. The refusal returns false and logs
// the refused text in quotes.
TEST(ApplicationTest, OpenUrlRefusesWhatXdgOpenWouldTakeAsAnOption)
{
    TestApplication application;
    testing_support::LogCapture capture;
    EXPECT_FALSE(application.openURL(""));
    EXPECT_FALSE(application.openURL("--help"));
    EXPECT_TRUE(capture.contains("refused \"--help\""));
}

// The instance pointer follows the object's lifetime, set on construction and cleared on
// destruction. The other tests rely on this, as they build one application after another in the
// same process.
TEST(ApplicationTest, GetInstanceIsTheConstructedApplication)
{
    EXPECT_EQ(Application::getInstance(), nullptr);
    {
        TestApplication application;
        EXPECT_EQ(Application::getInstance(), &application);
        EXPECT_EQ(application.getTargetPlatform(), ApplicationProtocol::Platform::OS_LINUX);
    }
    EXPECT_EQ(Application::getInstance(), nullptr);
}

TEST(ApplicationTest, RunLoopsUntilTheDirectorEndsThenExits)
{
    testing_support::HeadlessDirector::reset();
    TestApplication application;
    // Ending the director inside frame 3 lets that frame finish and allows no fourth, which is why
    // the log says "exit after 3".
    application.onFrame = [](int frame) {
        if (frame == 3) {
            Director::getInstance()->end();
        }
    };
    EXPECT_EQ(application.run(), 0);
    EXPECT_EQ(application.log, (std::vector<std::string>{"launch", "exit after 3"}));
    EXPECT_TRUE(application.directorAliveAtExit) << "applicationWillExit runs before the director goes";
    // run() destroyed the director: a new one starts from nothing.
    EXPECT_EQ(Director::getInstance()->getTotalFrames(), 0u);
    // The check above made a new director by asking for it, so the reset leaves none of it to the
    // next test.
    testing_support::HeadlessDirector::reset();
}

// raise delivers the signal before it returns, in the middle of frame 2. Without the handlers that
// run() installs, the default action of either signal would kill the test process. Going round
// twice also shows that a second run installs them again after the first has put the old ones
// back.
TEST(ApplicationTest, SigtermEndsTheRunCleanlyAndTheOldHandlersReturn)
{
    testing_support::HeadlessDirector::reset();
    void* termBefore = currentHandler(SIGTERM);
    void* intBefore = currentHandler(SIGINT);
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        TestApplication application;
        application.onFrame = [signal](int frame) {
            if (frame == 2) {
                raise(signal);
            }
        };
        EXPECT_EQ(application.run(), 0);
        EXPECT_EQ(application.log, (std::vector<std::string>{"launch", "exit after 2"}));
        EXPECT_EQ(currentHandler(SIGTERM), termBefore);
        EXPECT_EQ(currentHandler(SIGINT), intBefore);
    }
    testing_support::HeadlessDirector::reset();
}

// A screen that records when it leaves, and whether a frame ran after.
class RecordingScene : public Scene
{
public:
    // The log is borrowed and must outlive the scene, because onExit and cleanup write to it
    // during shutdown. The scene comes back autoreleased, so the caller must hand it on or retain
    // it.
    static RecordingScene* create(std::vector<std::string>* log)
    {
        auto* scene = new RecordingScene();
        scene->_log = log;
        scene->init();
        scene->autorelease();
        return scene;
    }
    void onExit() override
    {
        // The entry is written before the base class acts, so it marks when leaving began.
        _log->push_back("scene exit");
        Scene::onExit();
    }
    void cleanup() override
    {
        _log->push_back("scene cleanup");
        Scene::cleanup();
    }

private:
    std::vector<std::string>* _log = nullptr;
};

// Signal 0 is never raised; it selects the round that ends through the director. Both ways out
// must give the same log: the scene starts in frame 1, the end comes in frame 3, and the scene has
// exited and been cleaned up before the exit hook runs. A later frame would raise the number in
// the last entry.
TEST(ApplicationTest, ScenesLeaveBeforeTheExitHookAndNoFrameRunsAfterIt)
{
    for (int signal : {0, SIGTERM}) {
        SCOPED_TRACE(signal == 0 ? "director ended" : "SIGTERM");
        testing_support::HeadlessDirector::reset();
        TestApplication application;
        application.onFrame = [&application, signal](int frame) {
            if (frame == 1) {
                Director::getInstance()->runWithScene(RecordingScene::create(&application.log));
            } else if (frame == 3) {
                if (signal != 0) {
                    raise(signal);
                } else {
                    Director::getInstance()->end();
                }
            }
        };
        EXPECT_EQ(application.run(), 0);
        EXPECT_EQ(application.log,
                  (std::vector<std::string>{"launch", "scene exit", "scene cleanup", "exit after 3"}));
    }
    testing_support::HeadlessDirector::reset();
}

// A launch that returns false makes run() return 1. The log holds the launch alone, so neither a
// frame nor applicationWillExit followed.
TEST(ApplicationTest, FailedLaunchSkipsTheLoopAndTheExitHook)
{
    testing_support::HeadlessDirector::reset();
    TestApplication application;
    application.launchSucceeds = false;
    testing_support::LogCapture capture;
    EXPECT_EQ(application.run(), 1);
    EXPECT_EQ(application.log, (std::vector<std::string>{"launch"}));
    EXPECT_TRUE(capture.contains("did not finish launching"));
    testing_support::HeadlessDirector::reset();
}

TEST(ApplicationTest, SetAnimationIntervalReachesTheDirector)
{
    testing_support::HeadlessDirector headless;
    TestApplication application;
    // The value differs from the interval set at launch, and run() is not called, so it can only
    // have come through this call.
    application.setAnimationInterval(1.0f / 24.0f);
    EXPECT_FLOAT_EQ(Director::getInstance()->getAnimationInterval(), 1.0f / 24.0f);
}
