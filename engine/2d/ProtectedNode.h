// ProtectedNode: a node with a second list of children that belong to the
// node itself (a widget's renderers, a scroll view's inner container) and are
// hidden from the ordinary child operations: getChildren, removeAllChildren
// and the deep searches do not see them. They are drawn, entered, exited,
// cleaned up, coloured and masked for cameras with the node.
//
// Drawing order: children with a negative local z, protected children with a
// negative local z, the node itself, the other protected children, the other
// children.
//
// Main thread only.
#pragma once

#include "2d/Node.h"

namespace cocos2d {

class ProtectedNode : public Node
{
public:
    static ProtectedNode* create();

    virtual void addProtectedChild(Node* child);
    virtual void addProtectedChild(Node* child, int localZOrder);
    virtual void addProtectedChild(Node* child, int localZOrder, int tag);
    virtual Node* getProtectedChildByTag(int tag) const;
    virtual void removeProtectedChild(Node* child, bool cleanup = true);
    virtual void removeProtectedChildByTag(int tag, bool cleanup = true);
    virtual void removeAllProtectedChildren();
    virtual void removeAllProtectedChildrenWithCleanup(bool cleanup);
    virtual void reorderProtectedChild(Node* child, int localZOrder);
    virtual void sortAllProtectedChildren();
    Vector<Node*>& getProtectedChildren() { return _protectedChildren; }
    const Vector<Node*>& getProtectedChildren() const { return _protectedChildren; }

    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExitTransitionDidStart() override;
    void onExit() override;
    void cleanup() override;
    void setCameraMask(unsigned short mask, bool applyChildren = true) override;
    void removeCameraMask(unsigned short mask, bool applyChildren = true) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void updateDisplayedColor(const Color3B& parentColor) override;
    void setCascadeOpacityEnabled(bool enabled) override;
    void setCascadeColorEnabled(bool enabled) override;

protected:
    ProtectedNode() = default;
    ~ProtectedNode() override;

    Vector<Node*> _protectedChildren;
    bool _reorderProtectedChildDirty = false;
};

} // namespace cocos2d
