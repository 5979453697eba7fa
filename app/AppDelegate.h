// AppDelegate: the application on the engine's application object. The
// engine calls it once at launch, whenever the window is minimised or comes
// back, and once at exit; each of these is a fixed sequence of calls into the
// services' singletons, and the order of those calls is what this class is
// for: services start before anything uses them and stop before what they
// use goes.
//
// With GLENARCH_TRACE_LIFECYCLE set, every launch and exit step that runs
// logs a line "lifecycle: launch step N" / "lifecycle: exit step N", and one
// line "lifecycle: first frame drawn" follows the first frame.
//
// With the phone form factor the configuration asks for the phone layouts
// before the window opens, and the window is the fixed portrait phone size.
//
// Owner: the program's entry, on its stack for the whole run. Threads: the
// main loop only.
#pragma once

#include "platform/Application.h"

#include <string>

class AppDelegate : public cocos2d::Application
{
public:
    static constexpr const char* kDebugLogFile = "lh/log/glenarch.log"; // below the writable path
    static constexpr const char* kTraceVariable = "GLENARCH_TRACE_LIFECYCLE";
    static constexpr const char* kFirstFrameKey = "_AppDelegateFirstFrame";
    static constexpr const char* kLaunchSound = "res/dingdong.wav";
    static constexpr const char* kSecondSound = "res/waterfall.wav";

    // What the user asked for on the command line ("--phone").
    enum class FormFactor
    {
        desktop = 0,
        phone = 1,
    };

    explicit AppDelegate(FormFactor formFactor = FormFactor::desktop);
    ~AppDelegate() override;

    void initGLContextAttrs() override;
    // False only when no window can be opened; what launch made by then is
    // torn down again.
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void applicationWillExit() override;
    // The platform's text (a dropped file's path) for the first screen.
    void onAppMessage(const char* message) override;

private:
    bool openWindow();
    void configureView();
    void registerLibraryCallbacks();
    void traceFirstFrame();
    static bool isTracing();
    static void trace(const char* phase, int step);

    FormFactor _formFactor;
};
