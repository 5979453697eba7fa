/*
 * Resolves widgets by name among a layout's direct children and reads or changes them, with find()
 * taking the null layout for the other three functions.
 */
#include "formLayout.h"

#include "ui/Text.h"

namespace formLayout {

cocos2d::Node* find(cocos2d::Node* layout, const std::string& name)
{
    return layout != nullptr ? layout->getChildByName(name) : nullptr;
}

void setLabel(cocos2d::Node* layout, const std::string& name, const std::string& text)
{
    // The cast yields null both for an absent child and for one that is no Text.
    if (auto* label = dynamic_cast<cocos2d::ui::Text*>(find(layout, name))) {
        label->setString(text);
    }
}

std::string getLabel(cocos2d::Node* layout, const std::string& name)
{
    auto* label = dynamic_cast<cocos2d::ui::Text*>(find(layout, name));
    return label != nullptr ? label->getString() : std::string();
}

void setShown(cocos2d::Node* layout, const std::string& name, bool shown)
{
    if (cocos2d::Node* node = find(layout, name)) {
        node->setVisible(shown);
    }
}

} // namespace formLayout
