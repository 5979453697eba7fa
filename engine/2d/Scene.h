// Scene: the root of a screen's scene graph, run by the Director's scene
// stack. Its content size is the window size and it is placed by its corner
// (the anchor is ignored for position). It owns the list of its cameras, with
// the default camera made by init, and draws itself once per camera.
//
// Message node: setMessageNode(node, seconds) shows a node of this scene for
// that many seconds and then hides it. A new call restarts the time (and
// hides the previous node when it is another one). The timer belongs to the
// scene: it pauses while the scene is not running and dies with the scene's
// cleanup or destruction, so it never fires on a scene that is gone.
//
// Return key: a scene that enables it pops itself from the Director's stack.
//
// Main thread only.
#pragma once

#include "2d/Node.h"

#include <vector>

namespace cocos2d {

class Camera;
class Renderer;

class Scene : public Node
{
public:
    static Scene* create();
    bool init() override;

    // Sorted by depth; equal depths in the order they were added.
    const std::vector<Camera*>& getCameras();
    Camera* getDefaultCamera() const { return _defaultCamera; }

    // One pass per visible camera, by depth; leaves the default camera as the
    // visiting camera afterwards.
    virtual void render(Renderer* renderer);

    void setMessageNode(Node* node, float seconds);
    Node* getMessageNode() const { return _messageNode; }

    // Pops this scene; true.
    bool onResponseReturn() override;
    void cleanup() override;

    // Called by Camera as it enters and leaves the stage.
    void addCamera(Camera* camera);
    void removeCamera(Camera* camera);
    void setCameraOrderDirty() { _cameraOrderDirty = true; }

protected:
    Scene();
    ~Scene() override;

private:
    void hideMessageNode();

    std::vector<Camera*> _cameras; // not retained: each is a node of this scene
    bool _cameraOrderDirty = false;
    Camera* _defaultCamera = nullptr; // a child of the scene
    Node* _messageNode = nullptr;     // retained while its timer runs
};

} // namespace cocos2d
