/*
 * Asks the engine's own tree check, so hidden ancestors count too.
 */
#include "NodeVisibility.h"

#include "2d/Node.h"

namespace NSUI {

bool NodeVisibility::isShown(const cocos2d::Node& node)
{
    return node.isVisibleInTree();
}

} // namespace NSUI
