// NotificationRecorder: an observer that keeps what the notification centre
// delivers to it, for tests that step the main loop by hand. Main thread.
#pragma once

#include "NSNotificationCenter.h"

#include "base/Ref.h"

#include <string>
#include <vector>

namespace testing_support {

class NotificationRecorder : public cocos2d::Ref
{
public:
    struct Heard
    {
        cocos2d::Ref* sender;
        unsigned int id;
        std::string text;
    };

    NotificationRecorder() = default;
    ~NotificationRecorder() override { NSUI::NSNotificationCenter::getInstance()->removeAllObservers(this); }

    void listen(unsigned int id, void* scope)
    {
        NSUI::NSNotificationCenter::getInstance()->addObserver(
            this, scope,
            [this](cocos2d::Ref* sender, unsigned int heardId, NSUI::NSNotificationData* data) {
                heard.push_back({sender, heardId, data != nullptr ? data->getStringValue() : std::string("<none>")});
            },
            id);
    }

    std::vector<std::string> takeTexts()
    {
        std::vector<std::string> texts;
        for (const Heard& h : heard) {
            texts.push_back(h.text);
        }
        heard.clear();
        return texts;
    }

    std::vector<Heard> heard;
};

} // namespace testing_support
