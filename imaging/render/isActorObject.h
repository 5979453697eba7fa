// isActorObject: the base of everything that puts nodes into a render window
// (the image, the cross lines, the corner texts, the measurements, the volume
// rendering). It owns the actor's nodes in three lists and hands them to one
// window:
//   layout nodes  -> plain children of the window
//   scene nodes   -> the window's scene layer (its scene camera)
//   overlay nodes -> the window's overlay layer (its overlay camera, on top)
// Every node carries the actor's reference id as its tag and is held once
// (adding it again does nothing). Nodes added after the actor is attached go
// to the window at once.
//
//   attachToWindow(w), no window yet -> keeps w (retained), hands it every node
//   attachToWindow(any), attached    -> nothing: the first window stays
//   detachFromWindow                 -> nodes out of the window, lists and window kept
//   cleanup (also at destruction)    -> observers dropped, detached, window and
//                                       nodes released
//
// Owner: its actor manager (retained there). Main loop only.
#pragma once

#include "isObject.h"

#include <vector>

namespace cocos2d {
class Node;
}

namespace isImageSDK {

class isRenderWindow;

class isActorObject : public isObject
{
public:
    void cleanup() override;
    // Id -1, empty name, no window; the visible flag is left as it is.
    bool init() override;
    virtual void attachToWindow(isRenderWindow* window);
    virtual void setVisible(bool visible) { _visible = visible; }

    void detachFromWindow();
    void addNode(cocos2d::Node* node);
    void addSceneNode(cocos2d::Node* node);

    isRenderWindow* getWindow() const { return _window; }
    bool isVisible() const { return _visible; }
    const std::vector<cocos2d::Node*>& getLayoutNodes() const { return _layoutNodes; }
    const std::vector<cocos2d::Node*>& getSceneNodes() const { return _sceneNodes; }
    const std::vector<cocos2d::Node*>& getOverlayNodes() const { return _overlayNodes; }

protected:
    isActorObject() = default;
    ~isActorObject() override;

    // For subclasses: the overlay list, by the same rules as the other two.
    void addOverlayNode(cocos2d::Node* node);

    bool _visible = true;

private:
    // Appends node (retained, tagged) unless it is there; false when it was.
    bool keep(std::vector<cocos2d::Node*>& list, cocos2d::Node* node);

    std::vector<cocos2d::Node*> _layoutNodes;  // each retained
    std::vector<cocos2d::Node*> _sceneNodes;   // each retained
    std::vector<cocos2d::Node*> _overlayNodes; // each retained
    isRenderWindow* _window = nullptr;         // retained
};

} // namespace isImageSDK
