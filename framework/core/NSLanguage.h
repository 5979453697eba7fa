// NSLanguage: the language table. Its file ("language.dat" unless set
// otherwise) is the Base64 text of a property list whose top-level keys are
// language names, each mapping text keys to display texts; a file that is not
// Base64 is read as the property list itself. load() keeps the sub-table of
// the running language, falling back to "english".
//
// Owner: the application configuration, which loads it once at launch and
// publishes it to the settings mix-in (UILocalConfig::setLanguageTable).
// Threads: load() on the main loop before the table is published; after
// that the table is read-only and getString() may be called from any thread.
#pragma once

#include "platform/ApplicationProtocol.h"

#include <string>

namespace cocos2d {
class Node;
}

namespace NSUI {

class NSDictionary;

class NSLanguage
{
public:
    NSLanguage();
    virtual ~NSLanguage();
    NSLanguage(const NSLanguage&) = delete;
    NSLanguage& operator=(const NSLanguage&) = delete;

    // A name that FileUtils looks up, or a full path.
    void setFileName(const std::string& fileName) { _fileName = fileName; }
    const std::string& getFileName() const { return _fileName; }

    // Loads the table for the running application's language (English when
    // no application object exists). Does nothing once a table is loaded;
    // a missing, empty or unreadable file leaves every text "".
    void load();
    // The same for a given language; a value outside the known ones means
    // English.
    void load(cocos2d::LanguageType language);
    bool isLoaded() const { return _root != nullptr; }

    // The display text of key in the loaded language: "" when no table is
    // loaded, the key is empty or missing, or its value is not a text. The
    // reference stays valid as long as this object.
    const std::string& getString(const std::string& key) const;

    // Sets the texts of a loaded layout: each child of root is looked up
    // under prefix + its name; a ui::Text gets its string, a ui::Button its
    // title, a text field (NSPlaceholderTarget) its placeholder; other nodes
    // are walked with the same prefix, controls are not walked into. A key
    // with no text leaves the control as the layout made it.
    void translateNode(cocos2d::Node* root, const std::string& prefix) const;

    // The name under which the table of a language is kept ("english",
    // "chinese", ...); "english" for a value outside the known ones.
    static const char* getLanguageName(cocos2d::LanguageType language);

private:
    std::string _fileName;
    NSDictionary* _current = nullptr; // the running language's table, owned through _root
    NSDictionary* _root = nullptr;    // retained
};

} // namespace NSUI
