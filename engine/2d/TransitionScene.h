// TransitionScene: a scene that animates the change from the running scene to
// a new one, then hands the stage to the new scene.
//
// Made by a subclass's create(duration, scene) and given to
// Director::pushScene or replaceScene in place of the new scene. The director
// neither exits the running scene nor enters the new one around a
// transition: the transition does it. On entering, the outgoing scene gets
// onExitTransitionDidStart and the incoming one onEnter; input is off while
// the animation runs; finish() (called by the subclass's animation) puts
// both scenes back in place and, at the next frame, replaces the transition
// with the incoming scene. When the transition leaves, the outgoing scene
// gets onExit and the incoming one onEnterTransitionDidFinish. The outgoing
// scene is cleaned up with the transition when the director's stack no
// longer holds it (a replace), and kept when it does (a push).
//
// Main thread only.
#pragma once

#include "2d/Scene.h"

namespace cocos2d {

class TransitionScene : public Scene
{
public:
    // False (and logged) without an incoming scene, or when it is the
    // running scene itself.
    virtual bool initWithDuration(float duration, Scene* scene);

    Scene* getInScene() const { return _inScene; }
    Scene* getOutScene() const { return _outScene; }
    float getDuration() const { return _duration; }

    // The animation's last step: scenes back in place, the switch queued.
    void finish();
    void hideOutShowIn();

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void onEnter() override;
    void onExit() override;
    void cleanup() override;

protected:
    TransitionScene() = default;
    ~TransitionScene() override;

    // Which scene draws on top; the incoming one unless a subclass says.
    virtual void sceneOrder() { _isInSceneOnTop = true; }

    // Carried by the actions a transition runs on its two scenes, so that
    // they stop when the transition leaves and never call back into it.
    static constexpr int kTransitionActionTag = 0x7452534e;

    Scene* _inScene = nullptr;  // retained
    Scene* _outScene = nullptr; // retained; an empty scene when none ran
    float _duration = 0.0f;
    bool _isInSceneOnTop = true;

private:
    void setNewScene();
};

} // namespace cocos2d
