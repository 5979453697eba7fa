// NSNotificationData: the payload of one notification. The poster makes it
// with new (reference count 1), fills it, posts it and releases its own
// reference; every queued record keeps one more reference until the record is
// delivered or dropped. Which field an id uses is given in NotificationIds.h.
//
// Threads: filled on the posting thread before the post, read by observers on
// the main loop; the centre's lock orders the two. Nobody writes it after
// posting.
#pragma once

#include "base/Ref.h"

#include <cstdint>
#include <string>

namespace NSUI {

class NSNotificationData : public cocos2d::Ref
{
public:
    NSNotificationData();
    ~NSNotificationData() override;

    // Back to the state of a new payload: empty text, zeros, no object (the
    // held one is released), no user data.
    virtual bool init();

    const std::string& getStringValue() const { return _stringValue; }
    void setStringValue(const std::string& value) { _stringValue = value; }

    int32_t getIntValue() const { return _intValue; }
    void setIntValue(int32_t value) { _intValue = value; }

    float getFloatValue() const { return _floatValue; }
    void setFloatValue(float value) { _floatValue = value; }

    // A slice index, a group key or a file key, as the id defines.
    int32_t getIndexValue() const { return _indexValue; }
    void setIndexValue(int32_t value) { _indexValue = value; }

    // A task id, a Ref id or a measurement id.
    uint32_t getUintValue() const { return _uintValue; }
    void setUintValue(uint32_t value) { _uintValue = value; }

    // Owned: the payload retains the new object and releases the old one.
    cocos2d::Ref* getObject() const { return _object; }
    void setObject(cocos2d::Ref* object);

    // Not owned: stored as given, never freed here.
    void* getUserData() const { return _userData; }
    void setUserData(void* userData) { _userData = userData; }

private:
    std::string _stringValue;
    int32_t _intValue = 0;
    float _floatValue = 0.0f;
    int32_t _indexValue = 0;
    uint32_t _uintValue = 0;
    cocos2d::Ref* _object = nullptr;
    void* _userData = nullptr;
};

} // namespace NSUI
