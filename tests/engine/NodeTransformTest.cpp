/*
 * Checks how position, anchor, scale, rotation and an additional transform carry local points to
 * world points and back. A table pairs local and world points and tests each pair in both
 * directions, so the forward matrix and its inverse answer to the same numbers. Further tests
 * cover layers, nested parents, a node that supplies its own matrix, and 3D placement. Conversions
 * work on nodes that are off stage; only the test with the overridden matrix runs a scene, to
 * compare the recorded draw command with the converted points.
 */
#include "2d/Layer.h"
#include "2d/Node.h"
#include "2d/Scene.h"
#include "base/Director.h"
#include "HeadlessDirector.h"
#include "renderer/CustomCommand.h"
#include "renderer/Renderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace cocos2d;
using testing_support::HeadlessDirector;

namespace {

// Rotations go through floating-point sine and cosine, so results are compared within a margin
// rather than exactly.
constexpr float kTolerance = 1e-3f;

void expectNear(const Vec2& actual, const Vec2& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, kTolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, kTolerance) << what;
}

// Places itself by a fixed matrix, as the imaging nodes do.
class MatrixNode : public Node
{
public:
    static MatrixNode* create(const Mat4& matrix)
    {
        auto* node = new MatrixNode();
        node->_matrix = matrix;
        node->init();
        node->autorelease();
        return node;
    }
    // Replaces the matrix normally built from position, scale and rotation, so those setters no
    // longer affect where the node lands. The reference stays valid as long as the node lives.
    const Mat4& getNodeToParentTransform() const override { return _matrix; }
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override
    {
        _command.init(0.0f, transform, flags);
        _command.setOwner(this);
        renderer->addCommand(&_command);
    }

private:
    Mat4 _matrix;
    CustomCommand _command;
};

class NodeTransformTest : public ::testing::Test
{
protected:
    HeadlessDirector frames{Size(800, 600)};
};

} // namespace

TEST_F(NodeTransformTest, PositionIsTheAnchorsPlaceInTheParent)
{
    // A node of 100 x 50 at (10, 20); where its corners and centre land.
    struct Case
    {
        const char* what;
        std::function<void(Node*)> setup;
        Vec2 localPoint;
        Vec2 worldPoint;
    };
    const std::vector<Case> cases = {
        {"default anchor is the bottom-left corner", [](Node*) {}, Vec2(0, 0), Vec2(10, 20)},
        {"anchor in the middle", [](Node* n) { n->setAnchorPoint(Vec2(0.5f, 0.5f)); }, Vec2(0, 0), Vec2(-40, -5)},
        {"anchor middle, centre point", [](Node* n) { n->setAnchorPoint(Vec2(0.5f, 0.5f)); }, Vec2(50, 25),
         Vec2(10, 20)},
        {"scale 2 about the middle anchor",
         [](Node* n) {
             // The anchor lies at (50, 25) inside the node. Scale 2 puts the corner (100, 50) away
             // from it, so the corner lands at (10 - 100, 20 - 50) = (-90, -30).
             n->setAnchorPoint(Vec2(0.5f, 0.5f));
             n->setScale(2.0f);
         },
         Vec2(0, 0), Vec2(-90, -30)},
        {"separate x and y scale", [](Node* n) { n->setScale(3.0f, 0.5f); }, Vec2(100, 50), Vec2(310, 45)},
        {"90 degrees is clockwise", [](Node* n) { n->setRotation(90.0f); }, Vec2(1, 0), Vec2(10, 19)},
        {"rotation about the anchor",
         [](Node* n) {
             // The anchor is the bottom-right corner, local (100, 0). The origin lies 100 to its
             // left, and half a turn puts it 100 to the right: (110, 20).
             n->setAnchorPoint(Vec2(1.0f, 0.0f));
             n->setRotation(180.0f);
         },
         Vec2(0, 0), Vec2(110, 20)},
        {"additional transform acts in local space",
         [](Node* n) {
             // With no scale or rotation in this row the shift simply adds to the position: (10 +
             // 5, 20 + 7).
             Mat4 shift;
             Mat4::createTranslation(5, 7, 0, &shift);
             n->setAdditionalTransform(shift);
         },
         Vec2(0, 0), Vec2(15, 27)},
    };
    for (const auto& c : cases) {
        auto* node = Node::create();
        // The anchor is a fraction of the content size, so the expected numbers hold only for 100
        // x 50. Each row gets a fresh node so that settings do not leak between rows.
        node->setContentSize(Size(100, 50));
        node->setPosition(10, 20);
        c.setup(node);
        expectNear(node->convertToWorldSpace(c.localPoint), c.worldPoint, c.what);
        expectNear(node->convertToNodeSpace(c.worldPoint), c.localPoint, std::string(c.what) + " (inverse)");
    }
}

TEST_F(NodeTransformTest, LayersAndScenesArePlacedByTheirCornerUnlessTold)
{
    auto* layer = Layer::create();
    layer->setContentSize(Size(200, 100));
    layer->setAnchorPoint(Vec2(0.5f, 0.5f));
    layer->setPosition(30, 40);
    // Had the anchor counted, the corner would be at (30 - 100, 40 - 50) = (-70, -10), which is
    // the result expected once the flag is turned off.
    expectNear(layer->convertToWorldSpace(Vec2(0, 0)), Vec2(30, 40), "layer ignores its anchor");

    layer->setIgnoreAnchorPointForPosition(false);
    expectNear(layer->convertToWorldSpace(Vec2(0, 0)), Vec2(-70, -10), "layer told to use its anchor");

    auto* scene = Scene::create();
    expectNear(scene->convertToWorldSpace(Vec2(0, 0)), Vec2(0, 0), "scene");
}

TEST_F(NodeTransformTest, NestedTransformsComposeAndInvert)
{
    auto* parent = Node::create();
    parent->setPosition(100, 100);
    parent->setScale(2.0f);
    parent->setRotation(90.0f);
    auto* child = Node::create();
    child->setPosition(10, 5);
    parent->addChild(child);

    // Child origin: parent's local (10, 5), scaled (20, 10), turned clockwise
    // to (10, -20), then moved: (110, 80).
    expectNear(child->convertToWorldSpace(Vec2(0, 0)), Vec2(110, 80), "child origin");
    // Includes a negative and a fractional coordinate; the scale and rotation of the parent must
    // cancel out exactly once on the way back.
    for (const Vec2& p : {Vec2(0, 0), Vec2(3, -7), Vec2(12.5f, 40)}) {
        expectNear(child->convertToNodeSpace(child->convertToWorldSpace(p)), p, "round trip");
    }
    // The box is in parent space: 10 x 20 doubled gives 20 x 40, and centring it on (50, 60) puts
    // the origin at (40, 40).
    const Rect box = [] {
        auto* n = Node::create();
        n->setContentSize(Size(10, 20));
        n->setAnchorPoint(Vec2(0.5f, 0.5f));
        n->setPosition(50, 60);
        n->setScale(2.0f);
        return n->getBoundingBox();
    }();
    EXPECT_NEAR(box.origin.x, 40, kTolerance);
    EXPECT_NEAR(box.origin.y, 40, kTolerance);
    EXPECT_NEAR(box.size.width, 20, kTolerance);
    EXPECT_NEAR(box.size.height, 40, kTolerance);
}

TEST_F(NodeTransformTest, AnOverriddenNodeToParentTransformIsHonouredEverywhere)
{
    Mat4 matrix;
    Mat4::createTranslation(7, 9, 0, &matrix);
    // Scaling after the translation multiplies on the right, so points are scaled first and then
    // moved: (1, 1) becomes (3, 3), then (10, 12). The holder adds 100 in x, giving (110, 12).
    matrix.scale(3.0f);
    auto* placed = MatrixNode::create(matrix);
    placed->setPosition(500, 500); // ignored: the matrix places the node
    auto* holder = Node::create();
    holder->setPosition(100, 0);
    holder->addChild(placed);
    auto* child = Node::create();
    // Goes through the same matrix: (1, 2) becomes (3, 6), then (10, 15), and with the holder
    // (110, 15).
    child->setPosition(1, 2);
    placed->addChild(child);

    expectNear(placed->convertToWorldSpace(Vec2(1, 1)), Vec2(110, 12), "the node itself");
    expectNear(child->convertToWorldSpace(Vec2(0, 0)), Vec2(110, 15), "its child");
    expectNear(placed->convertToNodeSpace(Vec2(110, 12)), Vec2(1, 1), "the inverse");

    auto* scene = Scene::create();
    scene->addChild(holder);
    Director::getInstance()->runWithScene(scene);
    frames.step();
    const auto& recorded = Director::getInstance()->getRenderer()->getRecordedCommands();
    // Only the matrix node queues a command; the holder and the child are plain nodes that draw
    // nothing.
    ASSERT_EQ(recorded.size(), 1u);
    Vec3 origin;
    // Takes the same local point as the conversion above, so drawing and convertToWorldSpace()
    // must agree on the placement.
    recorded[0].modelView.transformPoint(Vec3(1, 1, 0), &origin);
    EXPECT_NEAR(origin.x, 110, kTolerance) << "the draw uses the overridden transform";
    EXPECT_NEAR(origin.y, 12, kTolerance);
}

TEST_F(NodeTransformTest, Rotation3DAndPosition3DReachTheTransform)
{
    auto* node = Node::create();
    node->setPosition3D(Vec3(1, 2, 3));
    EXPECT_EQ(node->getPosition3D(), Vec3(1, 2, 3));
    node->setRotation3D(Vec3(90, 0, 0));
    EXPECT_EQ(node->getRotation3D(), Vec3(90, 0, 0));
    Vec3 p;
    // The rotated point (0, 0, 1) is added to the position (1, 2, 3), giving (1, 2, 4). The node
    // has no content size, so its anchor adds no offset.
    node->getNodeToParentTransform().transformPoint(Vec3(0, 1, 0), &p);
    // A quarter turn about x takes +y to +z.
    EXPECT_NEAR(p.x, 1, kTolerance);
    EXPECT_NEAR(p.y, 2, kTolerance);
    EXPECT_NEAR(p.z, 4, kTolerance);
}
