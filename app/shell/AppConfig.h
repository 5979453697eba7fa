// AppConfig: the application-wide configuration: the language table and its
// text lookups, the window and design sizes, the theme's font sizes, colours
// and font files, the version text, the first-run settings, the identifier
// that the online services and the LAN discovery send, the online service's
// base address and the display protocols of "protocal/protocal.xml".
//
// Owner: the application delegate holds the one lasting reference from
// launch until exit; getInstance() hands out the same object meanwhile.
// Threads: made, changed and released on the main loop. Once loadLanguage()
// has run, getString() may be called from any thread (the table is
// read-only); getServerBaseUrl() and getWindowSize() from any thread.
#pragma once

#include "protocolItem.h"

#include "NSLanguage.h"

#include "base/Ref.h"
#include "math/Color.h"
#include "math/Size.h"
#include "platform/ApplicationProtocol.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace cocos2d {
class Node;
}

class AppConfig : public cocos2d::Ref
{
public:
    static constexpr const char* kVersion = "1.4";
    static constexpr const char* kDefaultServerBaseUrl = "http://127.0.0.1";
    // Points the whole shell at another service (tests, the process test).
    static constexpr const char* kServiceUrlVariable = "GLENARCH_SERVICE_URL";
    static constexpr const char* kLanguageFile = "language.dat";
    static constexpr const char* kProtocolFile = "protocal/protocal.xml";
    static constexpr const char* kPadLayoutFolder = "res/pad";
    static constexpr const char* kPhoneLayoutFolder = "res/phone";

    // Made on first call (constructed, init, autoreleased): the caller that
    // keeps it retains it.
    static AppConfig* getInstance();
    // The live configuration, or null; never makes one.
    static AppConfig* getInstanceIfExists();

    virtual bool init();

    // Loads "language.dat" for the running language and makes it the table
    // that every text lookup of the process reads.
    void loadLanguage();
    // The text of key in the running language, "" when missing. The
    // reference points into the read-only table and stays valid, and
    // unchanged, while the configuration lives.
    const std::string& getString(const std::string& key) const;
    // Sets the texts of the widgets below root from the table: key = prefix
    // followed by the widget's name; widgets without a text keep theirs.
    void translateNode(cocos2d::Node* root, const std::string& prefix) const;

    // Whether the live configuration asks for the phone layouts (false
    // without a configuration).
    static bool phoneLayout();
    // The resource search paths with the phone layouts' folder before the
    // pad folder when isPhone is set, so that a layout file of the same name
    // comes from the phone folder; the paths unchanged otherwise.
    std::vector<std::string> layoutSearchPaths(const std::vector<std::string>& paths) const;
    // The layout file of one folder (kPadLayoutFolder or kPhoneLayoutFolder),
    // for a screen whose file name the other folder holds too: the search
    // order cannot hand it the other screen's layout.
    static std::string layoutIn(const char* folder, const char* file) { return std::string(folder) + "/" + file; }

    const cocos2d::Size& getDesignSize() const { return designSize; }
    void setDesignSize(const cocos2d::Size& size) { designSize = size; }
    // Stores winSize and the process-wide copy.
    void setWinSize(const cocos2d::Size& size);
    // The process-wide copy of the window size (960 x 640 until set).
    static cocos2d::Size getWindowSize();

    static std::string getVersion() { return kVersion; }
    static std::string getServerBaseUrl();
    std::string getAppIdentifier() const { return _appIdentifier; }

    // Read from "protocal/protocal.xml" on the first call that finds the file
    // with at least one protocol, then kept. File order.
    const std::vector<std::unique_ptr<protocolItem>>& getProtocols();

    // The theme and the window, read by every screen. The window size is
    // changed through setWinSize so that the process-wide copy follows.
    cocos2d::Size winSize;
    cocos2d::Size designSize;
    std::array<int, 8> fontSizes{};               // largest first; screens pick by index
    std::array<cocos2d::Color3B, 7> themeColors{};
    std::string fontFile;
    std::string fontFileLower;
    bool isPhone = false;                          // "--phone": the phone layouts and forms
    cocos2d::LanguageType currentLanguage = cocos2d::LanguageType::ENGLISH;

protected:
    AppConfig();
    ~AppConfig() override;

private:
    void storeFirstRunSettings();
    void makeAppIdentifier();
    void readProtocols();

    NSUI::NSLanguage _language;
    std::string _appIdentifier;
    std::vector<std::unique_ptr<protocolItem>> _protocols;
};
