// The program entry: the application delegate on the engine's application
// object, then the engine's main loop until the window closes or SIGTERM or
// SIGINT arrives. The command line is not read.
#include "AppDelegate.h"

#include "base/Ref.h"

int main()
{
    AppDelegate application;
    cocos2d::Ref::enableCheckMemory();
    return cocos2d::Application::getInstance()->run();
}
