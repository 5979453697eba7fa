#include "ui/Helper.h"

#include "ui/Widget.h"

namespace cocos2d {
namespace ui {

void Helper::doLayout(Node* root)
{
    if (root == nullptr) {
        return;
    }
    const Size parentSize = root->getContentSize();
    for (Node* child : root->getChildren()) {
        auto* widget = dynamic_cast<Widget*>(child);
        if (widget != nullptr && widget->hasLayoutComponent()) {
            widget->getLayoutComponent().apply(widget, parentSize);
        }
        doLayout(child);
    }
}

Widget* Helper::seekWidgetByName(Node* root, const std::string& name)
{
    if (root == nullptr) {
        return nullptr;
    }
    auto* widget = dynamic_cast<Widget*>(root);
    if (widget != nullptr && widget->getName() == name) {
        return widget;
    }
    for (Node* child : root->getChildren()) {
        if (Widget* found = seekWidgetByName(child, name)) {
            return found;
        }
    }
    return nullptr;
}

Widget* Helper::seekWidgetByTag(Node* root, int tag)
{
    if (root == nullptr) {
        return nullptr;
    }
    auto* widget = dynamic_cast<Widget*>(root);
    if (widget != nullptr && widget->getTag() == tag) {
        return widget;
    }
    for (Node* child : root->getChildren()) {
        if (Widget* found = seekWidgetByTag(child, tag)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace ui
} // namespace cocos2d
