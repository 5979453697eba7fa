// The program entry: the application delegate on the engine's application
// object, then the engine's main loop until the window closes or SIGTERM or
// SIGINT arrives. The one option, "--phone", asks for the phone layouts in a
// portrait window; anything else ends the program with the usage line.
#include "AppDelegate.h"

#include "base/Ref.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kUsageExitCode = 2;
constexpr const char* kPhoneOption = "--phone";

} // namespace

int main(int argc, char** argv)
{
    AppDelegate::FormFactor formFactor = AppDelegate::FormFactor::desktop;
    if (argc == 2 && std::strcmp(argv[1], kPhoneOption) == 0) {
        formFactor = AppDelegate::FormFactor::phone;
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: glenarch [%s]\n", kPhoneOption);
        return kUsageExitCode;
    }
    AppDelegate application(formFactor);
    cocos2d::Ref::enableCheckMemory();
    return cocos2d::Application::getInstance()->run();
}
