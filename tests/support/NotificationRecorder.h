// NotificationRecorder: an observer that keeps every delivery of the ids it
// listens to, in order, for tests that step the main loop by hand. Main thread.
// Header only: the notification centre lives in framework/core, which
// test_support does not link.
#pragma once

#include "NSNotificationCenter.h"

#include "base/Ref.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace testing_support {

class NotificationRecorder : public cocos2d::Ref
{
public:
    // What one delivery brought; the values stay zero when it carried no data.
    struct Heard
    {
        unsigned int id = 0;
        void* scope = nullptr;
        cocos2d::Ref* sender = nullptr;
        bool hasData = false;
        std::string text;
        int intValue = 0;
        unsigned int uintValue = 0;
        float floatValue = 0.0f;
        int indexValue = 0;
        void* userData = nullptr;
    };

    ~NotificationRecorder() override
    {
        if (auto* centre = NSUI::NSNotificationCenter::getInstanceIfExists()) {
            centre->removeAllObservers(this);
        }
    }

    void listen(unsigned int id, void* scope)
    {
        NSUI::NSNotificationCenter::getInstance()->addObserver(
            this, scope,
            [this, scope](cocos2d::Ref* sender, unsigned int heardId, NSUI::NSNotificationData* data) {
                Heard h;
                h.id = heardId;
                h.scope = scope;
                h.sender = sender;
                h.hasData = data != nullptr;
                if (data != nullptr) {
                    h.text = data->getStringValue();
                    h.intValue = data->getIntValue();
                    h.uintValue = data->getUintValue();
                    h.floatValue = data->getFloatValue();
                    h.indexValue = data->getIndexValue();
                    h.userData = data->getUserData();
                }
                heard.push_back(h);
            },
            id);
    }
    void listen(std::initializer_list<unsigned int> ids, void* scope) { listen(std::vector<unsigned int>(ids), scope); }
    void listen(const std::vector<unsigned int>& ids, void* scope)
    {
        for (unsigned int id : ids) {
            listen(id, scope);
        }
    }

    int count(unsigned int id) const
    {
        int n = 0;
        for (const Heard& h : heard) {
            n += h.id == id ? 1 : 0;
        }
        return n;
    }
    // Only what that sender posted: another sender may post the same id meanwhile.
    int count(unsigned int id, const cocos2d::Ref* sender) const
    {
        int n = 0;
        for (const Heard& h : heard) {
            n += h.id == id && h.sender == sender ? 1 : 0;
        }
        return n;
    }
    // Null when the id was not heard.
    const Heard* last(unsigned int id) const
    {
        for (auto it = heard.rbegin(); it != heard.rend(); ++it) {
            if (it->id == id) {
                return &*it;
            }
        }
        return nullptr;
    }
    std::vector<Heard> of(unsigned int id) const
    {
        std::vector<Heard> found;
        for (const Heard& h : heard) {
            if (h.id == id) {
                found.push_back(h);
            }
        }
        return found;
    }
    std::vector<Heard> of(unsigned int id, void* scope) const
    {
        std::vector<Heard> found;
        for (const Heard& h : of(id)) {
            if (h.scope == scope) {
                found.push_back(h);
            }
        }
        return found;
    }
    std::vector<std::string> texts(unsigned int id) const
    {
        std::vector<std::string> found;
        for (const Heard& h : of(id)) {
            found.push_back(h.text);
        }
        return found;
    }
    // Every text heard so far, and forgets them.
    std::vector<std::string> takeTexts()
    {
        std::vector<std::string> found;
        for (const Heard& h : heard) {
            found.push_back(h.text);
        }
        heard.clear();
        return found;
    }

    std::vector<Heard> heard;
};

} // namespace testing_support
