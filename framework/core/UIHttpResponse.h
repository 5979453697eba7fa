// UIHttpResponse: the reply that reaches an object's HTTP hook: the tag its
// request carried, whether the exchange succeeded, the status code and the
// body as text (or, when the body is empty, the failure text).
//
// Made by the HTTP mix-in on the main loop, autoreleased; the hook reads it
// on the main loop and retains it to keep it beyond the call.
#pragma once

#include "base/Ref.h"

#include <cstdint>
#include <string>

namespace NSUI {

class UIHttpResponse : public cocos2d::Ref
{
public:
    static UIHttpResponse* create();

    virtual bool init();

    const std::string& getTag() const { return _tag; }
    void setTag(const std::string& tag) { _tag = tag; }

    bool isSucceeded() const { return _succeeded; }
    void setSucceeded(bool succeeded) { _succeeded = succeeded; }

    // -1 when no status was obtained.
    int32_t getResponseCode() const { return _responseCode; }
    void setResponseCode(int32_t code) { _responseCode = code; }

    const std::string& getText() const { return _text; }
    void setText(const std::string& text) { _text = text; }

protected:
    UIHttpResponse() = default;

private:
    std::string _tag = "-1";
    bool _succeeded = false;
    int32_t _responseCode = -1;
    std::string _text;
};

} // namespace NSUI
