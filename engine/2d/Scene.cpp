/*
 * Keeps a scene's cameras in a list sorted only when it is read after a change, and draws the
 * whole graph once for each visible camera. Cameras and scene point at each other without owning,
 * so adding, removing and destruction each update both sides. The message node, in contrast, is
 * retained, and one timer under a fixed key hides and releases it.
 */
#include "2d/Scene.h"

#include "2d/Camera.h"
#include "base/Console.h"
#include "base/Director.h"
#include "renderer/Renderer.h"

#include <algorithm>

namespace cocos2d {

namespace {

constexpr const char* kMessageTimerKey = "_Scene_messageNode";

} // namespace

Scene::Scene()
{
    _ignoreAnchorPointForPosition = true;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    // Every camera pass starts here, whichever nodes below it draws.
    _cameraVisitThroughChild = true;
}

Scene::~Scene()
{
    // Not a cleanup: only the timer and the node it would touch.
    unschedule(kMessageTimerKey);
    CC_SAFE_RELEASE_NULL(_messageNode);
    // Clears the back pointers, so a camera kept alive elsewhere is not left pointing at a
    // destroyed scene.
    for (Camera* camera : _cameras) {
        camera->setRegisteredScene(nullptr);
    }
    _cameras.clear();
}

Scene* Scene::create()
{
    auto* scene = new Scene();
    if (!scene->init()) {
        scene->release();
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

bool Scene::init()
{
    if (!Node::init()) {
        return false;
    }
    setContentSize(Director::getInstance()->getWinSize());
    // A second init keeps the camera already made.
    if (_defaultCamera == nullptr) {
        _defaultCamera = Camera::create();
        if (_defaultCamera == nullptr) {
            log("Scene::init: cannot make the default camera");
            return false;
        }
        // Drawn after the scene's other cameras (depth -1).
        _defaultCamera->setDepth(0);
        addChild(_defaultCamera);
        // addCamera ignores a camera already in the list, so registering here cannot give it two
        // passes.
        addCamera(_defaultCamera);
    }
    return true;
}

const std::vector<Camera*>& Scene::getCameras()
{
    if (_cameraOrderDirty) {
        // Depths 0, -1, -1 become -1, -1, 0, and the two equal ones keep the order in which they
        // were added. A depth change needs setCameraOrderDirty to be seen here.
        std::stable_sort(_cameras.begin(), _cameras.end(),
                         [](const Camera* a, const Camera* b) { return a->getDepth() < b->getDepth(); });
        _cameraOrderDirty = false;
    }
    return _cameras;
}

void Scene::addCamera(Camera* camera)
{
    if (camera == nullptr || std::find(_cameras.begin(), _cameras.end(), camera) != _cameras.end()) {
        return;
    }
    _cameras.push_back(camera);
    camera->setRegisteredScene(this);
    _cameraOrderDirty = true;
}

void Scene::removeCamera(Camera* camera)
{
    auto found = std::find(_cameras.begin(), _cameras.end(), camera);
    if (found == _cameras.end()) {
        return;
    }
    // Erasing keeps the others in order, so no new sort is needed.
    _cameras.erase(found);
    camera->setRegisteredScene(nullptr);
    // render ends by making this pointer the visiting camera, so it must not keep naming a camera
    // that has left.
    if (_defaultCamera == camera) {
        _defaultCamera = nullptr;
    }
}

void Scene::render(Renderer* renderer)
{
    // A copy: a camera may leave the scene while a pass runs.
    const std::vector<Camera*> cameras = getCameras();
    for (Camera* camera : cameras) {
        if (!camera->isVisible()) {
            continue;
        }
        Camera::setVisitingCamera(camera);
        renderer->setViewProjection(camera->getViewProjectionMatrix(),
                                    static_cast<unsigned short>(camera->getCameraFlag()));
        camera->applyViewport();
        visit(renderer, Mat4::IDENTITY, 0);
        // Draws what this visit queued before the next camera replaces the matrix and viewport.
        renderer->render();
    }
    Camera::setVisitingCamera(_defaultCamera);
}

void Scene::setMessageNode(Node* node, float seconds)
{
    if (node == nullptr) {
        log("Scene::setMessageNode: no node given; nothing is shown");
        return;
    }
    if (_messageNode != node) {
        if (_messageNode != nullptr) {
            _messageNode->setVisible(false);
        }
        // The scene holds its own reference, so the timer can still hide the node after it has
        // been removed from the graph.
        node->retain();
        CC_SAFE_RELEASE(_messageNode);
        _messageNode = node;
    }
    node->setVisible(true);
    // Scheduling an existing key only changes its interval: drop the old
    // timer so the time starts again.
    unschedule(kMessageTimerKey);
    // Zero or negative seconds give a delay of 0.
    scheduleOnce([this](float) { hideMessageNode(); }, seconds > 0.0f ? seconds : 0.0f, kMessageTimerKey);
}

void Scene::hideMessageNode()
{
    if (_messageNode != nullptr) {
        _messageNode->setVisible(false);
        CC_SAFE_RELEASE_NULL(_messageNode);
    }
}

bool Scene::onResponseReturn()
{
    Director* director = Director::getInstance();
    if (director->getRunningScene() == this) {
        director->popScene();
    }
    return true;
}

void Scene::cleanup()
{
    Node::cleanup(); // unschedules the message timer with every other timer
    // With the timer gone, hideMessageNode will not run to drop this reference.
    CC_SAFE_RELEASE_NULL(_messageNode);
}

} // namespace cocos2d
