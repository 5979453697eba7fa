// UIJson: reads and writes one member of a flat JSON object held in a string.
// Every JSON message, notification payload and record text of the system is
// built with it. The mix-in has no state: its operations are static and
// behave alike whichever object they are called on.
//
// Reading: members are found at the top level only (nested arrays and objects
// are skipped whole). A quoted value reads unescaped (\" \\ \/ \b \f \n \r \t
// and \uXXXX, which becomes UTF-8); any other backslash stays as it stands,
// since older peers wrote DICOM multi-values such as 40\400 unescaped. When
// a quote after a backslash cannot be where the value goes on (the text
// after the string's end is not , } ] : or the end), the value ends at the
// first quote instead: those peers also wrote "C:\" unescaped. An
// unquoted value (a number, true, false) reads as its text; an array or
// object value as its raw text. Numbers are read from quoted and unquoted
// values alike.
//
// Writing: values are always written quoted, with ", \ and control
// characters escaped; a text without those characters is written byte for
// byte, so peers that never escape read it unchanged. A new member is added
// before the object's closing brace.
//
// Threads: works on the caller's own strings; any thread.
#pragma once

#include <string>

namespace NSUI {

class UIJson
{
public:
    // Whether key is a top-level member. For a quoted value, begin and end
    // are the positions of its two quotes; otherwise the value is the text
    // strictly between begin and end (begin is the colon or the last blank
    // before the value, end the character after it).
    static bool findValue(const std::string& json, const std::string& key, int& begin, int& end);
    // Whether the text, blanks aside, is one object whose brackets and
    // strings close where it ends: a proxy's page or a portal's is not.
    static bool isObject(const std::string& json);

    // The value's text (unescaped when quoted); "" when the key is missing.
    static std::string getString(const std::string& json, const std::string& key);
    static std::string getStringWithDefault(const std::string& json, const std::string& key,
                                            const std::string& defaultValue);
    // The value as a decimal number (0 when it is not one); defaultValue when
    // the key is missing.
    static int getInt(const std::string& json, const std::string& key, int defaultValue);
    static float getFloat(const std::string& json, const std::string& key, float defaultValue);

    // Replaces the value of key, or adds "key":"value" as the last member; an
    // empty (or blank) text becomes an object of that one member. A text
    // that is not an object, or that cannot be read to its end, is left
// unchanged (and logged).
    static void setString(std::string& json, const std::string& key, const std::string& value);
    // The value printed "%i".
    static void setInt(std::string& json, const std::string& key, int value);
    // The value printed "%.6f".
    static void setFloat(std::string& json, const std::string& key, float value);
};

} // namespace NSUI
