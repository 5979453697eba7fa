/*
 * Sets the starting id and name, and serialises name access through one mutex; the id is
 * unguarded.
 */
#include "isObject.h"

namespace isImageSDK {

void isObject::cleanup()
{
}

bool isObject::init()
{
    _id = -1;
    // setName() locks the non-recursive _nameLock itself, so it must not be held here.
    setName(std::string());
    return true;
}

std::string isObject::getName() const
{
    // Held until the returned copy is made.
    std::lock_guard<std::mutex> guard(_nameLock);
    return _name;
}

void isObject::setName(const std::string& name)
{
    std::lock_guard<std::mutex> guard(_nameLock);
    _name = name;
}

bool isObject::hasName(const std::string& name) const
{
    std::lock_guard<std::mutex> guard(_nameLock);
    return _name == name;
}

} // namespace isImageSDK
