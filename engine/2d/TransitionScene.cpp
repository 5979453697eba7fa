#include "2d/TransitionScene.h"

#include "base/Console.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"

namespace cocos2d {

namespace {

constexpr const char* kSetNewSceneKey = "_TransitionScene_setNewScene";

} // namespace

TransitionScene::~TransitionScene()
{
    CC_SAFE_RELEASE(_inScene);
    CC_SAFE_RELEASE(_outScene);
}

bool TransitionScene::initWithDuration(float duration, Scene* scene)
{
    if (scene == nullptr) {
        log("TransitionScene::initWithDuration: no incoming scene; no transition");
        return false;
    }
    if (!Scene::init()) {
        return false;
    }
    Scene* running = Director::getInstance()->getRunningScene();
    if (scene == running) {
        log("TransitionScene::initWithDuration: the incoming scene \"%s\" is already running; no transition",
            scene->getName().c_str());
        return false;
    }
    _duration = duration > 0.0f ? duration : 0.0f;
    scene->retain();
    CC_SAFE_RELEASE(_inScene);
    _inScene = scene;
    Scene* out = running != nullptr ? running : Scene::create();
    if (out == nullptr) {
        return false;
    }
    out->retain();
    CC_SAFE_RELEASE(_outScene);
    _outScene = out;
    sceneOrder();
    return true;
}

void TransitionScene::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    Scene::draw(renderer, transform, flags);
    Scene* first = _isInSceneOnTop ? _outScene : _inScene;
    Scene* second = _isInSceneOnTop ? _inScene : _outScene;
    first->visit(renderer, transform, flags);
    second->visit(renderer, transform, flags);
}

void TransitionScene::finish()
{
    _inScene->setVisible(true);
    _inScene->setPosition(Vec2::ZERO);
    _inScene->setScale(1.0f);
    _inScene->setRotation3D(Vec3::ZERO);
    _outScene->setVisible(false);
    _outScene->setPosition(Vec2::ZERO);
    _outScene->setScale(1.0f);
    _outScene->setRotation3D(Vec3::ZERO);
    // Not inside the action that called us: the switch comes at the next frame.
    scheduleOnce([this](float) { setNewScene(); }, 0.0f, kSetNewSceneKey);
}

void TransitionScene::setNewScene()
{
    Director::getInstance()->replaceScene(_inScene);
    // A pushed-over scene may be drawn again when it comes back.
    _outScene->setVisible(true);
}

void TransitionScene::hideOutShowIn()
{
    _inScene->setVisible(true);
    _outScene->setVisible(false);
}

void TransitionScene::onEnter()
{
    Scene::onEnter();
    // No touch may reach either scene half-way through the animation.
    _eventDispatcher->setEnabled(false);
    _outScene->onExitTransitionDidStart();
    _inScene->onEnter();
}

void TransitionScene::onExit()
{
    Scene::onExit();
    _eventDispatcher->setEnabled(true);
    _inScene->stopActionByTag(kTransitionActionTag);
    _outScene->stopActionByTag(kTransitionActionTag);
    _outScene->onExit();
    // The incoming scene is now the running one: its entrance is complete.
    _inScene->onEnterTransitionDidFinish();
}

void TransitionScene::cleanup()
{
    Scene::cleanup();
    Director* director = Director::getInstance();
    if (!director->isSceneInStack(_outScene)) {
        _outScene->cleanup();
    }
    // Ended before finishing (the program stopped): the incoming scene never
    // took the stage and leaves with the transition.
    if (_inScene->isRunning() && director->getRunningScene() != _inScene && !director->isSceneInStack(_inScene)) {
        _inScene->onExitTransitionDidStart();
        _inScene->onExit();
        _inScene->cleanup();
    }
}

} // namespace cocos2d
