// messageView: the invisible holder node through which showMessageBox uses
// the message-box mix-in; one per scene, a child of that scene, which it
// remembers (not owned: the scene owns the holder).
//
// Main loop only.
#pragma once

#include "UIControlBase.h"

#include "2d/Node.h"

namespace cocos2d {
class Scene;
}

namespace NSUI {

class messageView : public cocos2d::Node, public UIControlBase
{
public:
    static messageView* create();
    bool init() override;

    void setScene(cocos2d::Scene* scene) { _scene = scene; }
    cocos2d::Scene* getOwnerScene() const { return _scene; }

protected:
    messageView() = default;

private:
    cocos2d::Scene* _scene = nullptr; // not owned
};

} // namespace NSUI
