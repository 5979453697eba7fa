// InputRecorder: listens to every touch (one by one, claiming each) and
// mouse event the Director dispatches and writes them down as lines such as
// "touch began 0 (10,220)", "mouse down 1 (30,200)" or "scroll -1 (30,200)"
// (scene coordinates), so input tests compare whole sequences. Listeners are
// added by the constructor and removed by the destructor.
//
// Test main thread only; needs the Director to exist.
#pragma once

#include "base/EventMouse.h"
#include "math/Vec2.h"

#include <string>
#include <vector>

namespace cocos2d {
class EventListener;
}

namespace testing_support {

class InputRecorder
{
public:
    InputRecorder();
    ~InputRecorder();
    InputRecorder(const InputRecorder&) = delete;
    InputRecorder& operator=(const InputRecorder&) = delete;

    // "(x,y)" as the lines write a location.
    static std::string at(const cocos2d::Vec2& point);

    struct MouseSeen
    {
        cocos2d::Vec2 location;
        cocos2d::Vec2 previous;
        cocos2d::EventMouse::MouseButton button;
    };

    std::vector<std::string> log;
    // Mouse down, up and move events, with the pointer's previous location.
    std::vector<MouseSeen> mouse;

private:
    cocos2d::EventListener* _touches = nullptr; // retained
    cocos2d::EventListener* _mouse = nullptr;   // retained
};

} // namespace testing_support
