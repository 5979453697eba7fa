#include "NodeVisibility.h"

#include "2d/Node.h"

namespace NSUI {

bool NodeVisibility::isShown(const cocos2d::Node& node)
{
    for (const cocos2d::Node* walk = &node; walk != nullptr; walk = walk->getParent()) {
        if (!walk->isVisible()) {
            return false;
        }
    }
    return true;
}

} // namespace NSUI
