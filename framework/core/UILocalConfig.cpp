/*
 * Setting names and values are stored as Base64 text: storedKeyFor makes the stored key, and
 * storeSetting encodes the value and writes the pair. Both string setters end in storeSetting, but
 * the member one also flushes the store. Integers travel as decimal text through the string
 * functions. Reading makes the same key and decodes what comes back, unless it is the default. The
 * language table pointer and the service address are separate process-wide values, held in an
 * atomic and behind a mutex.
 */
#include "UILocalConfig.h"

#include "DebugLog.h"
#include "NSLanguage.h"
#include "StringUtil.h"

#include "base/UserDefault.h"
#include "base/base64.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace NSUI {

namespace {

constexpr const char* kInitialServerBaseUrl = "http://127.0.0.1";

std::atomic<NSLanguage*> s_languageTable{nullptr};

// A function-local static is built on first use, so the mutex and the address below also work when
// called from another file's static initialiser.
std::mutex& serverBaseUrlMutex()
{
    static std::mutex m; // guards serverBaseUrl()
    return m;
}

std::string& serverBaseUrl()
{
    static std::string url = kInitialServerBaseUrl;
    return url;
}

// Base64 of text; false when the encoder refuses it.
bool encode(const std::string& text, std::string& out)
{
    // The encoder allocates the buffer and this function owns it afterwards, so both ways out free
    // it.
    char* encoded = nullptr;
    const int length = cocos2d::safeBase64Encode(reinterpret_cast<const unsigned char*>(text.data()),
                                                 static_cast<unsigned int>(text.size()), &encoded);
    if (length < 0 || encoded == nullptr) {
        std::free(encoded);
        return false;
    }
    out.assign(encoded, static_cast<size_t>(length));
    std::free(encoded);
    return true;
}

// The stored key of a setting; false for an empty key or one that cannot be encoded.
bool storedKeyFor(const char* key, std::string& out)
{
    if (key == nullptr || *key == '\0') {
        return false;
    }
    if (!encode(key, out) || out.empty()) {
        debugLog("settings: key \"%s\" cannot be Base64-encoded", key);
        return false;
    }
    return true;
}

// Stores the setting; false when nothing was stored.
bool storeSetting(const char* key, const std::string& value)
{
    std::string storedKey;
    if (!storedKeyFor(key, storedKey)) {
        return false;
    }
    std::string storedValue;
    // An empty value skips the encoder and is stored as empty text, which getStringForKey returns
    // as "" without decoding.
    if (!value.empty() && !encode(value, storedValue)) {
        debugLog("settings: the value of \"%s\" (%zu bytes) cannot be Base64-encoded; nothing stored", key,
                 value.size());
        return false;
    }
    cocos2d::UserDefault::getInstance()->setStringForKey(storedKey.c_str(), storedValue);
    return true;
}

} // namespace

std::string UILocalConfig::getStringForKey(const char* key, const std::string& defaultValue)
{
    std::string storedKey;
    if (!storedKeyFor(key, storedKey)) {
        return defaultValue;
    }
    const std::string stored = cocos2d::UserDefault::getInstance()->getStringForKey(storedKey.c_str(), defaultValue);
    // An absent setting comes back as the default, which is plain text and must leave before the
    // decoder. With default "abc", a saved "abc" is stored as "YWJj", differs from the default and
    // is decoded.
    if (stored == defaultValue) {
        return defaultValue;
    }
    if (stored.empty()) {
        return std::string();
    }
    const std::string decoded = cocos2d::safeBase64DecodeString(stored);
    // A value ends at its first NUL byte, as C strings stored by other writers do.
    return decoded.substr(0, strnlen(decoded.c_str(), decoded.size()));
}

void UILocalConfig::setStringForKey(const char* key, const std::string& value)
{
    if (storeSetting(key, value)) {
        cocos2d::UserDefault::getInstance()->flush();
    }
}

int UILocalConfig::getIntForKey(const char* key, int defaultValue)
{
    // The default makes the trip as text too: 7 becomes "7" and reads back as 7. A stored "12px"
    // reads as 12.
    return std::atoi(getStringForKey(key, formatString("%i", defaultValue)).c_str());
}

void UILocalConfig::setIntForKey(const char* key, int value)
{
    setStringForKey(key, formatString("%i", value));
    cocos2d::UserDefault::getInstance()->flush();
}

std::string UILocalConfig::getLanguageString(const char* key)
{
    return getLanguageString(std::string(key != nullptr ? key : ""));
}

std::string UILocalConfig::getLanguageString(const std::string& key)
{
    // One load serves both the null test and the lookup, so a change by another thread cannot come
    // between them. Acquire pairs with the release in setLanguageTable: a table filled before it
    // was set is seen filled.
    const NSLanguage* language = s_languageTable.load(std::memory_order_acquire);
    return language != nullptr ? language->getString(key) : std::string();
}

void UILocalConfig::setLanguageTable(NSLanguage* language)
{
    s_languageTable.store(language, std::memory_order_release);
}

NSLanguage* UILocalConfig::getLanguageTable()
{
    return s_languageTable.load(std::memory_order_acquire);
}

std::string getLocalString(const char* key, const std::string& defaultValue)
{
    return UILocalConfig::getStringForKey(key, defaultValue);
}

void setLocalString(const char* key, const std::string& value)
{
    storeSetting(key, value);
}

std::string getLanguageString(const std::string& key)
{
    return UILocalConfig::getLanguageString(key);
}

std::string getServerBaseUrl()
{
    // The returned copy is made while the lock is held, so a concurrent setServerBaseUrl cannot
    // change the text halfway through.
    std::lock_guard<std::mutex> lock(serverBaseUrlMutex());
    return serverBaseUrl();
}

void setServerBaseUrl(const std::string& url)
{
    std::lock_guard<std::mutex> lock(serverBaseUrlMutex());
    serverBaseUrl() = url;
}

} // namespace NSUI
