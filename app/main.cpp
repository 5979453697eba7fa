// The program entry: makes the application object and hands control to the
// engine's main loop until the director ends or SIGTERM/SIGINT arrives. Until
// the window and the application's start-up exist, it runs headless.
#include "base/Console.h"
#include "base/Director.h"
#include "math/Size.h"
#include "platform/Application.h"

namespace {

constexpr float kFramesPerSecond = 60.0f;
const cocos2d::Size kHeadlessWinSize(1280.0f, 800.0f);

class GlenarchApplication : public cocos2d::Application
{
public:
    bool applicationDidFinishLaunching() override
    {
        cocos2d::Director* director = cocos2d::Director::getInstance();
        director->setWinSizeHeadless(kHeadlessWinSize);
        director->setDisplayStats(false);
        director->setAnimationInterval(1.0f / kFramesPerSecond);
        cocos2d::log("glenarch: started (headless %gx%g); SIGTERM or SIGINT stops it", kHeadlessWinSize.width,
                     kHeadlessWinSize.height);
        return true;
    }
    void applicationDidEnterBackground() override { cocos2d::Director::getInstance()->stopAnimation(); }
    void applicationWillEnterForeground() override { cocos2d::Director::getInstance()->startAnimation(); }
    void applicationWillExit() override
    {
        cocos2d::log("glenarch: stopping after %u frames", cocos2d::Director::getInstance()->getTotalFrames());
    }
};

} // namespace

int main()
{
    GlenarchApplication application;
    return cocos2d::Application::getInstance()->run();
}
