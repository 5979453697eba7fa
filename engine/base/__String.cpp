/*
 * Numbers are parsed from the text on every call by the C library, which skips leading white space
 * and stops at the first character that does not fit. Since the text is constant, a clone can
 * simply be a new object made through create().
 */
#include "__String.h"

#include <cstdlib>
#include <cstring>

namespace cocos2d {

__String::__String(const std::string& text) : _string(text) {}

__String* __String::create(const std::string& text)
{
    auto* object = new __String(text);
    object->autorelease();
    return object;
}

int __String::intValue() const
{
    // Base 10 only: "12px" gives 12, while "0x1F" stops at the x and gives 0.
    return static_cast<int>(std::strtol(_string.c_str(), nullptr, 10));
}

unsigned int __String::uintValue() const
{
    return static_cast<unsigned int>(std::strtoul(_string.c_str(), nullptr, 10));
}

float __String::floatValue() const
{
    return std::strtof(_string.c_str(), nullptr);
}

double __String::doubleValue() const
{
    return std::strtod(_string.c_str(), nullptr);
}

bool __String::boolValue() const
{
    // The match is exact, so "False", "00" and " " are all true.
    return !(_string.empty() || _string == "0" || _string == "false");
}

int __String::compare(const char* text) const
{
    return std::strcmp(_string.c_str(), text != nullptr ? text : "");
}

bool __String::isEqual(const Ref* other) const
{
    // The cast gives null for a null pointer or another type, and both compare unequal.
    const auto* text = dynamic_cast<const __String*>(other);
    return text != nullptr && text->_string == _string;
}

__String* __String::clone() const
{
    return create(_string);
}

} // namespace cocos2d
