// __String: a text held as a reference-counted object, the deprecated
// container that the framework's dictionary stores as its leaf values.
// Immutable once made. Any thread may read it; it is made on the thread that
// builds the dictionary.
#pragma once

#include "base/Ref.h"

#include <string>

namespace cocos2d {

class __String : public Ref, public Clonable
{
public:
    // Autoreleased.
    static __String* create(const std::string& text);

    const char* getCString() const { return _string.c_str(); }
    const std::string& getString() const { return _string; }
    int length() const { return static_cast<int>(_string.length()); }

    // Leading number of the text; 0 when it does not start with one.
    int intValue() const;
    unsigned int uintValue() const;
    float floatValue() const;
    double doubleValue() const;
    // "", "0" and "false" are false; any other text is true.
    bool boolValue() const;

    int compare(const char* text) const;
    bool isEqual(const Ref* other) const;

    // A new autoreleased __String with the same text.
    __String* clone() const override;

protected:
    explicit __String(const std::string& text);

private:
    const std::string _string;
};

} // namespace cocos2d
