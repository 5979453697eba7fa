#include "NSNotificationData.h"

namespace NSUI {

NSNotificationData::NSNotificationData() = default;

NSNotificationData::~NSNotificationData()
{
    CC_SAFE_RELEASE(_object);
}

bool NSNotificationData::init()
{
    _stringValue.clear();
    _intValue = 0;
    _floatValue = 0.0f;
    _indexValue = 0;
    _uintValue = 0;
    setObject(nullptr);
    _userData = nullptr;
    return true;
}

void NSNotificationData::setObject(cocos2d::Ref* object)
{
    // Retain first: setting the object already held must not free it.
    CC_SAFE_RETAIN(object);
    CC_SAFE_RELEASE(_object);
    _object = object;
}

} // namespace NSUI
