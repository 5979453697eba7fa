// Application: the engine's application object. The application's delegate
// derives from it; constructing the delegate makes it the instance that
// getInstance() returns, and run() drives the main loop until the director
// ends or the process gets SIGTERM or SIGINT.
//
// Owned by the program's entry (on its stack). Main thread only, except
// requestQuit(), which any thread and any signal handler may call.
#pragma once

#include "ApplicationProtocol.h"

#include <chrono>
#include <functional>
#include <string>

namespace cocos2d {

class Application : public ApplicationProtocol
{
public:
    Application();
    ~Application() override;

    static Application* getInstance();

    // Launches the application, runs frames until Director::end() or a quit
    // request, ends the director and purges its scenes, calls
    // applicationWillExit, then destroys the director.
    // Returns the process's exit code: 0, or 1 when the launch failed.
    int run();
    // Makes run() return after the current frame. Async-signal-safe.
    static void requestQuit();
    static bool isQuitRequested();
    // When the first quit request since run() began came (steady clock);
    // meaningful only while isQuitRequested(). Waits for workers are bounded
    // from it.
    static std::chrono::steady_clock::time_point getQuitRequestTime();
    // A wait for a worker gave it up at quit. The worker may still use what
    // the rest of the teardown would free, so run() ends the process as soon
    // as applicationWillExit has stopped the store.
    static void noteWorkerLeftBehind();
    static bool hasLeftWorkersBehind();

    void setAnimationInterval(float interval) override;

    // From LC_ALL, else LC_MESSAGES, else LANG; English when none maps.
    LanguageType getCurrentLanguage() override;
    const char* getCurrentLanguageCode() override;
    Platform getTargetPlatform() override { return Platform::OS_LINUX; }

    // Hands the URL to xdg-open (no shell). With a hook set, the hook gets
    // the URL instead and its answer is returned: tests record URLs so.
    bool openURL(const std::string& url) override;
    using OpenURLHook = std::function<bool(const std::string& url)>;
    static void setOpenURLHook(OpenURLHook hook);

    // "de_DE.UTF-8", "zh_CN", "pt-BR", "C", ... -> language; English when
    // the language is none of the known ones.
    static LanguageType languageForLocale(const std::string& locale);
    // Two-letter ISO 639-1 code: "en", "zh", ...
    static const char* codeForLanguage(LanguageType language);
};

} // namespace cocos2d
