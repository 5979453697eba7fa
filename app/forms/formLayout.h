// formLayout: reading and setting the named widgets of a loaded layout, as
// the forms' cells refill them. A missing widget is skipped: a layout that
// came with a resource update may lack one, and a cell then shows less
// rather than failing. Free functions; main loop only.
#pragma once

#include <string>

namespace cocos2d {
class Node;
}

namespace formLayout {

// The direct child of that name, or null (also for a null layout).
cocos2d::Node* find(cocos2d::Node* layout, const std::string& name);
// Sets the text of the label of that name.
void setLabel(cocos2d::Node* layout, const std::string& name, const std::string& text);
// The label's text, empty without such a label.
std::string getLabel(cocos2d::Node* layout, const std::string& name);
void setShown(cocos2d::Node* layout, const std::string& name, bool shown);

} // namespace formLayout
