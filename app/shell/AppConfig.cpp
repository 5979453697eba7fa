/*
 * Builds the configuration object that the shell's screens share, and publishes part of it
 * process-wide. The constructor registers the object and sets the service's base address, then
 * init() fills in the theme, the first-run settings and the identifier. loadLanguage() is a
 * separate, later step that lends the object's own table to UILocalConfig, and the destructor
 * takes it back. The window size exists twice: winSize for the main loop and a locked copy for
 * other threads. Display protocols are read from their file on demand.
 */
#include "AppConfig.h"

#include "isDcmScan.h"

#include "NSDictionary.h"
#include "StringUtil.h"
#include "TimeUtil.h"
#include "UILocalConfig.h"

#include "base/Console.h"
#include "base/__String.h"
#include "platform/Application.h"
#include "platform/Device.h"
#include "platform/FileUtils.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Set by the constructor and cleared by the destructor. It holds no reference, so it does not keep
// the object alive.
AppConfig* s_instance = nullptr; // main loop only

std::mutex s_windowSizeMutex; // guards s_windowSize
cocos2d::Size s_windowSize(960, 640);

constexpr const char* kCurrentVersionKey = "app_current_version";
constexpr const char* kInstallTimeKey = "app_install_time";
constexpr const char* kInitDbKey = "app_init_db";
constexpr const char* kIdentifierKey = "app_identifier";

// The spelling "protocal" belongs to the file's keys and is matched letter for letter.
// isProtocolTypeKey() and readProtocols() build on the same spelling.
constexpr const char* kProtocolCountKey = "protocal.number";

// The service address without trailing "/": every request appends a path
// that starts with one.
std::string withoutTrailingSlashes(std::string url)
{
    while (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    return url;
}

std::string serviceUrlFromEnvironment()
{
    const char* value = std::getenv(AppConfig::kServiceUrlVariable);
    // getenv() gives null for an unset variable, and a std::string must not be made from null.
    // Unset, empty and "/" all end as an empty url here, which selects the default address.
    const std::string url = withoutTrailingSlashes(value != nullptr ? value : "");
    return url.empty() ? AppConfig::kDefaultServerBaseUrl : url;
}

std::string textForKey(const NSUI::NSDictionary* dictionary, const std::string& key)
{
    // The cast gives null for a missing object as well as for a value that is not a string, so
    // both read as empty text.
    const auto* text = dynamic_cast<const cocos2d::__String*>(dictionary->objectForKey(key));
    return text != nullptr ? text->getCString() : std::string();
}

// Whether key reads "protocal.<n>.type" with n a decimal number above 0.
bool isProtocolTypeKey(const std::string& key)
{
    static const std::string prefix = "protocal.";
    static const std::string suffix = ".type";
    // The length test comes first: it keeps both compare() positions inside the key and leaves at
    // least one character for the number. The shortest key that passes is 15 long, such as
    // "protocal.1.type".
    if (key.size() <= prefix.size() + suffix.size() || key.compare(0, prefix.size(), prefix) != 0 ||
        key.compare(key.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    const std::string number = key.substr(prefix.size(), key.size() - prefix.size() - suffix.size());
    // Nine digits reach 999999999 at most, which fits an int, so atoi() below cannot overflow. The
    // digit test also turns away signs, as in "protocal.-1.type".
    if (number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    return std::atoi(number.c_str()) > 0;
}

} // namespace

AppConfig* AppConfig::getInstance()
{
    if (s_instance == nullptr) {
        auto* config = new AppConfig();
        // The constructor has already set s_instance, so a getInstance() call made during init()
        // finds this object instead of building a second one.
        config->init();
        // Hands the only reference to the autorelease pool. If nobody retains the object before
        // the pool is drained, the destructor clears s_instance and the next call builds a new
        // configuration.
        config->autorelease();
    }
    return s_instance;
}

AppConfig* AppConfig::getInstanceIfExists()
{
    return s_instance;
}

AppConfig::AppConfig()
    : winSize(960, 640)
    , designSize(960, 640)
{
    s_instance = this;
    cocos2d::Application* application = cocos2d::Application::getInstance();
    currentLanguage = application != nullptr ? application->getCurrentLanguage() : cocos2d::LanguageType::ENGLISH;
    // The address is kept outside the object, which is why the static getServerBaseUrl() works
    // without an instance.
    NSUI::setServerBaseUrl(serviceUrlFromEnvironment());
}

AppConfig::~AppConfig()
{
    // Lookups made after exit must not reach into the table that goes with us.
    if (NSUI::UILocalConfig::getLanguageTable() == &_language) {
        NSUI::UILocalConfig::setLanguageTable(nullptr);
    }
    // The comparison keeps the destruction of one object from clearing the pointer to another.
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

bool AppConfig::init()
{
    fontSizes = {60, 50, 35, 30, 25, 20, 15, 10};
    themeColors = {cocos2d::Color3B(100, 100, 100), cocos2d::Color3B(44, 44, 44), cocos2d::Color3B(166, 166, 166),
                   cocos2d::Color3B(44, 44, 44),    cocos2d::Color3B(0, 187, 253), cocos2d::Color3B(255, 255, 255),
                   cocos2d::Color3B(0, 0, 0)};
    fontFile = "DFPGB_H3.TTF";
    fontFileLower = "DFPGB_H3.ttf";
    storeFirstRunSettings();
    makeAppIdentifier();
    return true;
}

// A stored version is the sign of an earlier run. With "1.3" stored and kVersion "1.4", only the
// version is rewritten; the install time and the database mark keep their first-run values.
void AppConfig::storeFirstRunSettings()
{
    const std::string stored = NSUI::UILocalConfig::getStringForKey(kCurrentVersionKey, "");
    if (!stored.empty()) {
        if (stored != kVersion) {
            NSUI::UILocalConfig::setStringForKey(kCurrentVersionKey, kVersion);
        }
        return;
    }
    NSUI::UILocalConfig::setStringForKey(kCurrentVersionKey, kVersion);
    NSUI::UILocalConfig::setStringForKey(kInstallTimeKey, NSUI::getCurrentTimeString());
    NSUI::UILocalConfig::setStringForKey(kInitDbKey, "1");
}

void AppConfig::makeAppIdentifier()
{
    _appIdentifier = NSUI::UILocalConfig::getStringForKey(kIdentifierKey, "");
    if (!_appIdentifier.empty()) {
        return;
    }
    // Runs only while no identifier is stored. The time is part of the seed, so an identifier made
    // again after the setting was lost starts from a different seed.
    const std::string seed = cocos2d::Device::getDeviceInfo() + NSUI::getCurrentTimeString();
    _appIdentifier = NSUI::formatString("%u", isImageSDK::foldedKey(seed));
    NSUI::UILocalConfig::setStringForKey(kIdentifierKey, _appIdentifier);
}

void AppConfig::loadLanguage()
{
    _language.setFileName(kLanguageFile);
    _language.load(currentLanguage);
    // Published after load(), so lookups through UILocalConfig do not meet a table that is still
    // being filled. The pointer leads into this object, hence the reset in the destructor.
    NSUI::UILocalConfig::setLanguageTable(&_language);
}

const std::string& AppConfig::getString(const std::string& key) const
{
    return _language.getString(key);
}

void AppConfig::translateNode(cocos2d::Node* root, const std::string& prefix) const
{
    _language.translateNode(root, prefix);
}

void AppConfig::setWinSize(const cocos2d::Size& size)
{
    winSize = size;
    // The lock covers only the shared copy; winSize above is written without it and belongs to the
    // main loop.
    std::lock_guard<std::mutex> guard(s_windowSizeMutex);
    s_windowSize = size;
}

cocos2d::Size AppConfig::getWindowSize()
{
    std::lock_guard<std::mutex> guard(s_windowSizeMutex);
    return s_windowSize;
}

std::string AppConfig::getServerBaseUrl()
{
    return NSUI::getServerBaseUrl();
}

const std::vector<std::unique_ptr<protocolItem>>& AppConfig::getProtocols()
{
    // An empty list doubles as "not read yet": while the file is missing or yields no protocol,
    // each call tries again. Once filled, the list is not read again.
    if (_protocols.empty()) {
        readProtocols();
    }
    return _protocols;
}

void AppConfig::readProtocols()
{
    cocos2d::FileUtils* files = cocos2d::FileUtils::getInstance();
    if (!files->isFileExist(kProtocolFile)) {
        return;
    }
    const std::string path = files->fullPathForFilename(kProtocolFile);
    const std::string text = files->getStringFromFile(path);
    if (text.empty()) {
        return;
    }
    NSUI::NSDictionary* dictionary = NSUI::NSDictionary::createWithData(text);
    if (dictionary == nullptr) {
        cocos2d::log("AppConfig: %s is not a property list; no display protocols", path.c_str());
        return;
    }
    if (dictionary->objectForKey(kProtocolCountKey) == nullptr) {
        return;
    }
    // Text that is not a number gives 0. A zero or negative count skips the loop below and leaves
    // the list empty.
    int number = std::atoi(textForKey(dictionary, kProtocolCountKey).c_str());
    // The file may come from a resource update: a count beyond the entries it
    // holds must not build empty items by the billion.
    int typeKeys = 0;
    for (const std::string& key : dictionary->allKeys()) {
        typeKeys += isProtocolTypeKey(key) ? 1 : 0;
    }
    // With an announced count of 5 and three type keys, number becomes 3 and entries 1 to 3 are
    // read.
    if (number > typeKeys) {
        cocos2d::log("AppConfig: %s announces %d display protocols but holds %d; reading %d", path.c_str(), number,
                     typeKeys, typeKeys);
        number = typeKeys;
    }
    // Entries are numbered from 1. A title or file that is missing leaves its field empty, and the
    // item is still added.
    for (int i = 1; i <= number; ++i) {
        auto item = std::make_unique<protocolItem>();
        item->type = textForKey(dictionary, NSUI::formatString("protocal.%i.type", i));
        item->title = textForKey(dictionary, NSUI::formatString("protocal.%i.title", i));
        item->file = textForKey(dictionary, NSUI::formatString("protocal.%i.file", i));
        _protocols.push_back(std::move(item));
    }
}

bool AppConfig::phoneLayout()
{
    // Asks for the existing object only, so a layout query does not create a configuration as a
    // side effect.
    const AppConfig* config = getInstanceIfExists();
    return config != nullptr && config->isPhone;
}

std::vector<std::string> AppConfig::layoutSearchPaths(const std::vector<std::string>& paths) const
{
    // Paths may come resolved (absolute, ending in "/"): the folder is
    // recognised by its end, and the phone folder takes the same prefix.
    const auto prefixOf = [](const std::string& path, const std::string& folder, std::string& prefix) {
        std::string bare = path;
        if (!bare.empty() && bare.back() == '/') {
            bare.pop_back();
        }
        // The size test must come first: the subtraction is unsigned and would wrap for a path
        // shorter than the folder.
        if (bare.size() < folder.size() || bare.compare(bare.size() - folder.size(), folder.size(), folder) != 0) {
            return false;
        }
        prefix = bare.substr(0, bare.size() - folder.size());
        // The match has to start at a folder boundary. "/data/res/pad/" matches with the prefix
        // "/data/", while "myres/pad" leaves "my" and is refused.
        return prefix.empty() || prefix.back() == '/';
    };
    std::vector<std::string> result;
    for (const std::string& path : paths) {
        std::string prefix;
        // Dropping the phone folder here makes repeated calls harmless: "res/phone", "res/pad"
        // comes out as the same two entries, not with a second phone folder.
        if (isPhone && prefixOf(path, kPhoneLayoutFolder, prefix)) {
            continue; // put back before the pad folder below
        }
        if (isPhone && prefixOf(path, kPadLayoutFolder, prefix)) {
            result.push_back(prefix + kPhoneLayoutFolder);
        }
        result.push_back(path);
    }
    return result;
}
