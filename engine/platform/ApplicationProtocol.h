// ApplicationProtocol: the operations through which the engine drives the
// application (launch, background, foreground, exit, messages from the
// platform) and asks about its environment.
//
// Implemented by Application and, above it, by the application's delegate.
// The engine calls every operation on the main thread.
#pragma once

#include <string>

namespace cocos2d {

// Stored in settings and used as an index into the language table: the
// values are fixed.
enum class LanguageType
{
    ENGLISH = 0,
    CHINESE = 1,
    FRENCH = 2,
    ITALIAN = 3,
    GERMAN = 4,
    SPANISH = 5,
    DUTCH = 6,
    RUSSIAN = 7,
    KOREAN = 8,
    JAPANESE = 9,
    HUNGARIAN = 10,
    PORTUGUESE = 11,
    ARABIC = 12,
    NORWEGIAN = 13,
    POLISH = 14,
    TURKISH = 15,
    UKRAINIAN = 16,
    ROMANIAN = 17,
    BULGARIAN = 18,
};

class ApplicationProtocol
{
public:
    enum class Platform
    {
        OS_WINDOWS = 0,
        OS_LINUX = 1,
        OS_MAC = 2,
    };

    virtual ~ApplicationProtocol() = default;

    // Called by the platform layer when the main loop ends, before the
    // engine's singletons go.
    virtual void applicationWillExit() {}
    // Once, before the main loop starts; false ends the run at once.
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;

    virtual void setAnimationInterval(float interval) = 0;
    // Called before the GL context is made.
    virtual void initGLContextAttrs() {}

    virtual LanguageType getCurrentLanguage() = 0;
    virtual const char* getCurrentLanguageCode() = 0;
    virtual Platform getTargetPlatform() = 0;
    virtual bool openURL(const std::string& url) = 0;

    // A text the platform layer hands to the application, on the main loop.
    virtual void onAppMessage(const char* message) {}
};

} // namespace cocos2d
