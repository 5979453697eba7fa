/*
 * Loads the language file once and serves display texts from the sub-table of one language. load()
 * reads the whole file, replaces its text with the Base64 decoding if there is one, parses the
 * result as a property list and then picks the table. getString() looks keys up in that table, and
 * translateNode() uses it to fill the controls of a layout. Both work before a load or after a
 * failed one: lookups then give the empty string and controls keep their texts.
 */
#include "NSLanguage.h"

#include "DebugLog.h"
#include "NSDictionary.h"
#include "NSPlaceholderTarget.h"

#include "2d/Node.h"
#include "base/Console.h"
#include "base/__String.h"
#include "base/base64.h"
#include "platform/Application.h"
#include "platform/FileUtils.h"
#include "platform/PlistParser.h"
#include "ui/Button.h"
#include "ui/Text.h"

#include <cstdlib>
#include <cstring>

namespace NSUI {

namespace {

// Indexed by the engine's LanguageType.
constexpr const char* kLanguageNames[] = {
    "english", "chinese", "french",    "italian", "german",    "spanish", "dutch",
    "russian", "korean",  "japanese",  "hungarian", "portuguese", "arabic", "norwegian",
    "polish",  "turkish", "ukrainian", "romanian", "bulgarian",
};
constexpr size_t kLanguageCount = sizeof(kLanguageNames) / sizeof(kLanguageNames[0]);
// Checks the number of names only. Their order must be kept in step with LanguageType by hand,
// because the enum's value is the index.
static_assert(kLanguageCount == 19, "one name for each LanguageType");

// getString() returns a reference, so its empty result needs a string that outlives the call.
const std::string& emptyText()
{
    static const std::string empty;
    return empty;
}

} // namespace

NSLanguage::NSLanguage() : _fileName("language.dat") {}

NSLanguage::~NSLanguage()
{
    CC_SAFE_RELEASE(_root);
}

const char* NSLanguage::getLanguageName(cocos2d::LanguageType language)
{
    // A negative value turns into a huge size_t, so one comparison covers both ends: 18 gives
    // "bulgarian", while 19 and -1 give "english".
    const auto index = static_cast<size_t>(language);
    return index < kLanguageCount ? kLanguageNames[index] : kLanguageNames[0];
}

void NSLanguage::load()
{
    cocos2d::Application* application = cocos2d::Application::getInstance();
    load(application != nullptr ? application->getCurrentLanguage() : cocos2d::LanguageType::ENGLISH);
}

void NSLanguage::load(cocos2d::LanguageType language)
{
    // _root is set only after a successful parse, so a failed load can be tried again, but a
    // loaded table is not replaced even for another language.
    if (_root != nullptr) {
        return;
    }
    cocos2d::FileUtils* files = cocos2d::FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(_fileName);
    if (fullPath.empty() || !files->isFileExist(fullPath)) {
        cocos2d::log("Failed to load config file of language %s: no such file",
                     fullPath.empty() ? _fileName.c_str() : fullPath.c_str());
        return;
    }
    std::string text = files->getStringFromFile(fullPath);
    if (text.empty()) {
        cocos2d::log("Failed to load config file of language %s: the file is empty or unreadable", fullPath.c_str());
        return;
    }
    unsigned char* decoded = nullptr;
    const int decodedLength = cocos2d::safeBase64Decode(reinterpret_cast<const unsigned char*>(text.data()),
                                                        static_cast<unsigned int>(text.size()), &decoded);
    // When decoding yields nothing, text keeps the file's own bytes and is parsed as it stands.
    if (decodedLength > 0 && decoded != nullptr) {
        const char* bytes = reinterpret_cast<const char*>(decoded);
        // Cuts the text at the first zero byte, if there is one; the length limit keeps the scan
        // inside the decoded buffer.
        text.assign(bytes, strnlen(bytes, static_cast<size_t>(decodedLength)));
    }
    // Outside the branch, so that a buffer returned with a length of 0 is freed too; free accepts
    // null.
    std::free(decoded);

    cocos2d::ValueMap map;
    std::string error;
    if (!cocos2d::PlistParser::parseDictionary(text.data(), text.size(), map, error)) {
        cocos2d::log("Failed to load config file of language %s: %s", fullPath.c_str(), error.c_str());
        return;
    }
    NSDictionary* root = NSDictionary::createWithValueMap(map);
    root->retain();
    _root = root;

    // An entry that is not a table casts to null and so falls back to English as well.
    _current = dynamic_cast<NSDictionary*>(root->objectForKey(std::string(getLanguageName(language))));
    if (_current == nullptr) {
        _current = dynamic_cast<NSDictionary*>(root->objectForKey(std::string(kLanguageNames[0])));
    }
    if (_current == nullptr) {
        // Every text would be empty: say so once rather than show a blank UI silently.
        cocos2d::log("Failed to load config file of language %s: it has no table for %s or %s", fullPath.c_str(),
                     getLanguageName(language), kLanguageNames[0]);
    }
}

const std::string& NSLanguage::getString(const std::string& key) const
{
    if (_current == nullptr || key.empty()) {
        return emptyText();
    }
    const auto* text = dynamic_cast<const cocos2d::__String*>(_current->objectForKey(key));
    return text != nullptr ? text->getString() : emptyText();
}

void NSLanguage::translateNode(cocos2d::Node* root, const std::string& prefix) const
{
    if (root == nullptr) {
        return;
    }
    // A copy: a control's setter may not change the list, but a walk must
    // never depend on that.
    const cocos2d::Vector<cocos2d::Node*> children = root->getChildren();
    for (cocos2d::Node* child : children) {
        // With prefix "shop_", a child named "title" takes the text of "shop_title", however deep
        // it sits; root's own name is not looked up.
        const std::string& text = getString(prefix + child->getName());
        if (auto* label = dynamic_cast<cocos2d::ui::Text*>(child)) {
            if (!text.empty()) {
                label->setString(text);
            }
        } else if (auto* button = dynamic_cast<cocos2d::ui::Button*>(child)) {
            if (!text.empty()) {
                button->setTitleText(text);
            }
        } else if (auto* field = dynamic_cast<NSPlaceholderTarget*>(child)) {
            if (!text.empty()) {
                field->setTranslatedPlaceholder(text);
            }
        } else if (child->getChildrenCount() > 0) {
            translateNode(child, prefix);
        }
    }
}

} // namespace NSUI
