// loginScene: the account screens in a scene of their own (the phone
// layout): the secondary-screen frame titled "Welcome" above an account
// layer that fills the window below the bar. Back ("goBack" or the back
// key) goes to the layer: views 2-4 return to the base view, views 0 and 1
// pop the scene. Pushed with TransitionMoveInLeftTop over 0.5 s.
//
// Main thread only; the Director's scene stack owns it.
#pragma once

#include "2d/Scene.h"

class login;

class loginScene : public cocos2d::Scene
{
public:
    static constexpr const char* kTitle = "Welcome";
    static constexpr float kTransitionSeconds = 0.5f;

    // Builds the scene, pushes it and returns its layer (null when the
    // layouts are missing, and nothing is pushed).
    static login* create();

    bool onResponseReturn() override;
    login* getLayer() const { return _layer; }

protected:
    loginScene() = default;

private:
    login* _layer = nullptr; // a child of this scene
};
