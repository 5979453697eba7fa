// DataServiceFixture: the study database's fixture plus the data service made
// through getInstance, the library's message hook pointed at the service's
// callback, a recording toast hook, discovery kept on loopback, and helpers
// that step the loop until notifications have arrived. Main test thread.
#pragma once

#include "StoreFixture.h"

#include "dataService.h"
#include "dcmServiceCallbacks.h"
#include "sniffer.h"

#include "dcmCallbacks.h"

#include <string>
#include <vector>

namespace storetest {

struct Toast
{
    std::string text;
    float seconds;
};

// Keeps what the ids it observes deliver.
class NotificationLog : public cocos2d::Ref
{
public:
    explicit NotificationLog(const std::vector<unsigned int>& observed)
    {
        for (unsigned int id : observed) {
            NSUI::NSNotificationCenter::getInstance()->addObserver(
                this, nullptr,
                [this](cocos2d::Ref*, unsigned int id, NSUI::NSNotificationData* data) {
                    ids.push_back(id);
                    texts.push_back(data != nullptr ? data->getStringValue() : "");
                    ints.push_back(data != nullptr ? data->getIntValue() : 0);
                    cocos2d::Ref* object = data != nullptr ? data->getObject() : nullptr;
                    if (object != nullptr) {
                        object->retain();
                    }
                    objects.push_back(object);
                },
                id);
        }
    }
    ~NotificationLog() override
    {
        NSUI::NSNotificationCenter::getInstance()->removeAllObservers(this);
        for (cocos2d::Ref* object : objects) {
            if (object != nullptr) {
                object->release();
            }
        }
    }
    size_t count(unsigned int id) const { return static_cast<size_t>(std::count(ids.begin(), ids.end(), id)); }

    std::vector<unsigned int> ids;
    std::vector<std::string> texts;
    std::vector<int> ints;
    std::vector<cocos2d::Ref*> objects; // retained
};

template <class Loop>
class DataServiceFixtureOn : public StoreFixtureOn<Loop>
{
protected:
    DataServiceFixtureOn()
    {
        dataService::setToastHook([this](const std::string& text, float seconds) { toasts.push_back({text, seconds}); });
        NSUI::sniffer::setNextInstanceAddress(0, "127.0.0.1");
        dcmSDK::setMsgCallback(&dcmMessageCallback);
    }
    ~DataServiceFixtureOn() override
    {
        dataService::destroyInstance();
        NSUI::sniffer::destroyInstance();
        NSUI::sniffer::setNextInstanceAddress(NSUI::sniffer::kPort, "0.0.0.0");
        dcmSDK::setMsgCallback(nullptr);
        dataService::setToastHook(nullptr);
        dataService::setSweepPort(dataService::kDefaultSweepPort);
        notifications.reset();
    }

    dataService* service()
    {
        if (_service == nullptr) {
            _service = dataService::getInstance();
        }
        return _service;
    }

    // Steps the loop (in real time) until the predicate holds.
    ::testing::AssertionResult until(const std::function<bool()>& predicate, const std::string& what,
                                     int timeoutMs = 20000)
    {
        return this->loop.waitUntil(predicate, timeoutMs, what);
    }

    std::vector<Toast> toasts;
    std::unique_ptr<NotificationLog> notifications;

private:
    dataService* _service = nullptr;
};

using DataServiceFixture = DataServiceFixtureOn<testing_support::HeadlessDirector>;

} // namespace storetest
