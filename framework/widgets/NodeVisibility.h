// NodeVisibility: whether a node can be seen at all, that is whether it and
// every ancestor up to the root are visible. Engine listeners reach hidden
// nodes too, so every widget that reacts to input asks this first. The rule
// itself is the engine's (Node::isVisibleInTree), shared with its widgets.
//
// Main loop only.
#pragma once

namespace cocos2d {
class Node;
}

namespace NSUI {

class NodeVisibility
{
public:
    static bool isShown(const cocos2d::Node& node);
};

} // namespace NSUI
