// dcmJsonText: the flat JSON objects of the library's messages, with every
// text value escaped, so that names holding quotes or backslashes stay JSON.
// Threads: any; a value type.
#pragma once

#include <string>

namespace dcmSDK {

class dcmJsonText
{
public:
    dcmJsonText& add(const char* key, const std::string& text);
    dcmJsonText& add(const char* key, long long number);
    dcmJsonText& add(const char* key, double number);
    std::string str() const { return "{" + _body + "}"; }

    static std::string escape(const std::string& text);

private:
    void key(const char* name);

    std::string _body;
};

} // namespace dcmSDK
