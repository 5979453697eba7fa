// UILocalConfig: the settings mix-in. String and integer settings live in the
// engine's key-value store (cocos2d::UserDefault), the stored key being the
// Base64 text of the setting's key and the stored value the Base64 text of
// the value ("" for an empty value). It also answers text lookups in the
// current language table. The mix-in has no state: its operations are static
// and behave alike whichever object they are called on; the free functions
// below are their twins for code without such an object.
//
// Threads: the store itself is safe from any thread, but settings are read
// and written on the main loop. The language table and the service base
// address are process-wide values that any thread may read.
#pragma once

#include <string>

namespace NSUI {

class NSLanguage;

class UILocalConfig
{
public:
    // The stored value decoded, or defaultValue when the key is empty, the
    // setting is absent, or the stored text equals defaultValue; "" for a
    // value stored empty or stored text that does not decode.
    static std::string getStringForKey(const char* key, const std::string& defaultValue);
    // Stores the value and flushes the store. An empty key stores nothing.
    static void setStringForKey(const char* key, const std::string& value);
    // The setting as a decimal number (0 when it is not one); defaultValue
    // when absent.
    static int getIntForKey(const char* key, int defaultValue);
    static void setIntForKey(const char* key, int value);

    // A copy of the current language table's text for key; "" while no table
    // is set.
    static std::string getLanguageString(const char* key);
    static std::string getLanguageString(const std::string& key);

    // The table that text lookups read; not owned. The application
    // configuration sets it after loading the table and clears it (null)
    // before destroying the table.
    static void setLanguageTable(NSLanguage* language);
    static NSLanguage* getLanguageTable();
};

// getStringForKey's twin.
std::string getLocalString(const char* key, const std::string& defaultValue);
// setStringForKey's twin, without the flush: the store is written at the next
// flush or at exit.
void setLocalString(const char* key, const std::string& value);
// getLanguageString's twin.
std::string getLanguageString(const std::string& key);

// The online service's base address ("http://127.0.0.1" until the
// application configuration replaces it). Any thread.
std::string getServerBaseUrl();
void setServerBaseUrl(const std::string& url);

} // namespace NSUI
