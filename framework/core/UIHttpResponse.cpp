/*
 * Creates autoreleased replies that start out as "no answer yet", tag "-1" and status -1, for the
 * HTTP mix-in to fill.
 */
#include "UIHttpResponse.h"

namespace NSUI {

UIHttpResponse* UIHttpResponse::create()
{
    auto* response = new UIHttpResponse();
    if (!response->init()) {
        delete response;
        return nullptr;
    }
    response->autorelease();
    return response;
}

bool UIHttpResponse::init()
{
    _tag = "-1";
    _succeeded = false;
    _responseCode = -1;
    _text.clear();
    return true;
}

} // namespace NSUI
