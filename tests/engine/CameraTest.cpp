/*
 * Checks which nodes each camera draws, in what order a scene lists its cameras, and how an
 * additional projection is combined. The fixture runs a scene on a headless director, and the
 * tests build small trees under it. When a frame draws a Marker, it queues a command owned by
 * itself; drawn() then turns the renderer's recorded commands back into pairs of node name and
 * camera flag. Those records describe the last frame, so a test has to step the director after
 * changing the tree and before reading them.
 */
#include "2d/Camera.h"
#include "2d/Node.h"
#include "2d/Scene.h"
#include "base/Director.h"
#include "HeadlessDirector.h"
#include "renderer/CustomCommand.h"
#include "renderer/Renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace cocos2d;
using testing_support::HeadlessDirector;

namespace {

// Queues one command per draw and notes which camera was visiting.
class Marker : public Node
{
public:
    // The returned marker is held only by the autorelease pool, so it has to be added to a parent
    // before the next frame ends, or the drain destroys it.
    static Marker* create(const std::string& name)
    {
        auto* marker = new Marker();
        marker->init();
        marker->setName(name);
        marker->autorelease();
        return marker;
    }
    // The command is queued by address, which is why it is a member and not a local: it has to
    // outlive this call. The owner set here is what drawn() casts back to a Node to read the name.
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override
    {
        seenBy.push_back(Camera::getVisitingCamera());
        _command.init(_globalZOrder, transform, flags);
        _command.setOwner(this);
        renderer->addCommand(&_command);
    }
    // Grows with each draw over all frames and is not cleared, so the tests look at back() for the
    // latest camera.
    std::vector<Camera*> seenBy;

private:
    CustomCommand _command;
};

unsigned short flagOf(const Camera* camera)
{
    return static_cast<unsigned short>(camera->getCameraFlag());
}

class CameraTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The scene handed to the director becomes the running one in the step that follows.
        // Without that step, cameras added by a test would not be listed at once, as the not yet
        // running scene in ASceneListsItsCamerasByDepth shows.
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        frames.step();
    }

    // (node name, camera flag) of every command of the last frame, in order.
    std::vector<std::pair<std::string, unsigned short>> drawn()
    {
        std::vector<std::pair<std::string, unsigned short>> out;
        for (const auto& record : Director::getInstance()->getRenderer()->getRecordedCommands()) {
            // The cast holds only while the commands come from nodes that set themselves as owner,
            // so anything else added to these scenes that queues commands must do the same.
            out.emplace_back(static_cast<const Node*>(record.owner)->getName(), record.cameraFlag);
        }
        return out;
    }

    // Flag and depth are set before the camera enters the tree, so the scene meets it with its
    // final sort key. The parent keeps the camera alive; the returned pointer is borrowed.
    Camera* addCamera(Node* parent, unsigned short flag, int8_t depth)
    {
        auto* camera = Camera::create();
        camera->setCameraFlag(static_cast<CameraFlag>(flag));
        camera->setDepth(depth);
        parent->addChild(camera);
        return camera;
    }

    HeadlessDirector frames;
    Scene* scene = nullptr;
};

using Drawn = std::vector<std::pair<std::string, unsigned short>>;

} // namespace

TEST_F(CameraTest, ANodeKeepsAListOfCameraMasks)
{
    auto* parent = Node::create();
    auto* child = Node::create();
    parent->addChild(child);
    EXPECT_EQ(parent->getCameraMasks(), (std::vector<unsigned short>{1})) << "drawn by the default camera";

    // The second argument says whether the change goes down to the children. Setting a mask
    // replaces the list: the child goes from {1} to {4} below, not to {1, 4}.
    parent->setCameraMask(3, false);
    EXPECT_EQ(parent->getCameraMask(), 3);
    EXPECT_EQ(child->getCameraMask(), 1) << "children keep theirs unless asked";

    parent->setCameraMask(4, true);
    EXPECT_EQ(child->getCameraMasks(), (std::vector<unsigned short>{4}));

    parent->removeCameraMask(4, true);
    EXPECT_TRUE(parent->getCameraMasks().empty());
    EXPECT_TRUE(child->getCameraMasks().empty());
    // An empty list reads as mask 0 through the single-value getter.
    EXPECT_EQ(parent->getCameraMask(), 0);
    EXPECT_EQ(Camera::getVisitingCamera(), scene->getDefaultCamera());
    EXPECT_FALSE(parent->isVisitableByVisitingCamera()) << "the default camera no longer sees it...";
    Camera::setVisitingCamera(nullptr);
    EXPECT_TRUE(parent->isVisitableByVisitingCamera()) << "...and with no camera every node is visitable";
}

TEST_F(CameraTest, ASceneListsItsCamerasByDepth)
{
    Camera* defaultCamera = scene->getDefaultCamera();
    ASSERT_NE(defaultCamera, nullptr);
    EXPECT_EQ(defaultCamera->getCameraFlag(), CameraFlag::DEFAULT);
    EXPECT_EQ(scene->getCameras(), (std::vector<Camera*>{defaultCamera}));

    auto* window = Node::create();
    scene->addChild(window);
    // The cameras are added in the reverse of their depth order, so the expected list (depths 0,
    // 1, 2) can only come from sorting, not from the order of adding.
    Camera* overlay = addCamera(window, 3, 2);
    Camera* sceneCamera = addCamera(window, 2, 1);
    EXPECT_EQ(scene->getCameras(), (std::vector<Camera*>{defaultCamera, sceneCamera, overlay}));
    EXPECT_EQ(overlay->getScene(), scene);

    window->removeFromParent();
    EXPECT_EQ(scene->getCameras(), (std::vector<Camera*>{defaultCamera})) << "cameras leave with their node";

    // A camera of a scene that is not on stage yet joins when the scene runs.
    auto* next = Scene::create();
    Camera* waiting = addCamera(next, 5, 0);
    EXPECT_EQ(next->getCameras().size(), 1u);
    // The replacement takes effect during the next step, which is when the waiting camera joins.
    // It shares depth 0 with the default camera, and the default one stays first.
    Director::getInstance()->replaceScene(next);
    frames.step();
    EXPECT_EQ(next->getCameras(), (std::vector<Camera*>{next->getDefaultCamera(), waiting}));
}

TEST_F(CameraTest, NewCamerasComeBeforeTheDefaultCameraUnlessGivenADepth)
{
    auto* window = Node::create();
    scene->addChild(window);
    // Made without addCamera(), which would set a depth; the untouched depth of -1 is what sorts
    // this camera before the default one at 0.
    Camera* pane = Camera::create();
    pane->setCameraFlag(static_cast<CameraFlag>(2));
    window->addChild(pane);
    EXPECT_EQ(pane->getDepth(), -1);
    EXPECT_EQ(scene->getDefaultCamera()->getDepth(), 0);
    EXPECT_EQ(scene->getCameras(), (std::vector<Camera*>{pane, scene->getDefaultCamera()}))
        << "the default camera draws last, over the panes";
}

TEST_F(CameraTest, EachCameraPassDrawsTheNodesCarryingItsFlag)
{
    auto* plain = Marker::create("plain");
    auto* holder = Marker::create("holder");
    auto* image = Marker::create("image");
    holder->addChild(image);
    scene->addChild(plain);
    scene->addChild(holder);
    Camera* windowCamera = addCamera(scene, 2, 1);
    // Replaces the image's mask 1 with 2, so the default camera skips it. The holder still carries
    // only 1, so the pass of the flag 2 camera stops there and does not reach the image.
    image->setCameraMask(2);
    frames.step();
    EXPECT_EQ(drawn(), (Drawn{{"plain", 1}, {"holder", 1}}))
        << "a holder the second camera does not draw hides its subtree from that camera";

    // Lets the flag 2 pass go down through the holder without drawing it: the holder is still
    // recorded once, with flag 1, and the image now follows with flag 2.
    holder->enableCameraVisitThroughtChild();
    frames.step();
    EXPECT_EQ(drawn(), (Drawn{{"plain", 1}, {"holder", 1}, {"image", 2}}));
    EXPECT_EQ(image->seenBy.back(), windowCamera);
    EXPECT_EQ(plain->seenBy.back(), scene->getDefaultCamera());
    EXPECT_EQ(Camera::getVisitingCamera(), scene->getDefaultCamera())
        << "after drawing, the default camera is the one current for input";

    image->removeCameraMask(2);
    frames.step();
    EXPECT_EQ(drawn(), (Drawn{{"plain", 1}, {"holder", 1}})) << "a node without masks is drawn by no camera";
}

TEST_F(CameraTest, VisitingThroughIsCarriedToLaterAncestors)
{
    auto* outer = Node::create();
    auto* inner = Node::create();
    auto* image = Marker::create("image");
    image->setCameraMask(2);
    inner->addChild(image);
    // The order matters: enabling before the parent exists means the setting has to reach outer
    // later. Neither outer nor inner carries flag 2, so the image shows up only if both let the
    // pass through.
    inner->enableCameraVisitThroughtChild(); // before inner has a parent
    outer->addChild(inner);
    scene->addChild(outer);
    addCamera(scene, 2, 1);
    frames.step();

    EXPECT_TRUE(outer->isCameraVisitThroughChild());
    EXPECT_EQ(drawn(), (Drawn{{"image", 2}}));
}

TEST_F(CameraTest, AnInvisibleCameraDrawsNothing)
{
    auto* image = Marker::create("image");
    // With 2 as its only mask the image cannot be drawn by the default camera, whose flag is 1, so
    // an empty record means that the hidden camera made no pass.
    image->setCameraMask(2);
    scene->addChild(image);
    Camera* camera = addCamera(scene, 2, 1);
    camera->setVisible(false);
    frames.step();
    EXPECT_TRUE(drawn().empty());
    EXPECT_EQ(flagOf(scene->getDefaultCamera()), 1);
}

TEST_F(CameraTest, AnAdditionalProjectionActsAfterTheProjectionInForce)
{
    auto* camera = Camera::createOrthographic(200.0f, 100.0f, 1.0f, 100.0f);
    const Mat4 projection = camera->getProjectionMatrix();
    // Read before the change, so that a product computed from the old projection already exists
    // and a stale one would be noticed below.
    const Mat4 viewProjectionBefore = camera->getViewProjectionMatrix();
    // Squeezes the camera into the left half of the screen.
    Mat4 leftHalf;
    Mat4::createScale(0.5f, 1.0f, 1.0f, &leftHalf);
    // Element 12 is the x translation of the column-major matrix. With the scale of 0.5, clip x of
    // -1 goes to -0.5 - 0.5 = -1 and x of 1 goes to 0.5 - 0.5 = 0, which is the left half.
    leftHalf.m[12] = -0.5f;
    camera->setAdditionalProjection(leftHalf);

    EXPECT_EQ(camera->getProjectionMatrix(), leftHalf * projection);
    // The view-projection is rebuilt from the new projection, not served stale.
    EXPECT_EQ(camera->getViewProjectionMatrix(), leftHalf * viewProjectionBefore);
}
