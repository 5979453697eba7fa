/*
 * Creates objects in two steps, deleting one whose init() fails before the autorelease pool holds
 * it.
 */
#include "NSObject.h"

namespace NSUI {

NSObject* NSObject::create()
{
    auto* object = new NSObject();
    if (!object->init()) {
        delete object;
        return nullptr;
    }
    object->autorelease();
    return object;
}

bool NSObject::init()
{
    return true;
}

} // namespace NSUI
