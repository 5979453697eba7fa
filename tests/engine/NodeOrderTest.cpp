/*
 * Checks the order in which nodes are sorted, drawn and searched. Marker nodes queue a custom
 * command that names them as owner, and after a frame step the fixture turns the renderer's
 * recorded commands back into node names. Comparing those names with a list covers local z,
 * protected children, global z, 3D commands and visibility. The sorting and search tests need no
 * frame and work on trees that are never put on stage.
 */
#include "2d/Node.h"
#include "2d/ProtectedNode.h"
#include "2d/Scene.h"
#include "base/Director.h"
#include "HeadlessDirector.h"
#include "renderer/CustomCommand.h"
#include "renderer/Renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cocos2d;
using testing_support::HeadlessDirector;

namespace {

// Queues one command per draw, owned by itself, so the recorded frame shows
// the drawing order by node.
class Marker : public Node
{
public:
    static Marker* create(const std::string& name, bool is3D = false)
    {
        auto* marker = new Marker();
        marker->init();
        marker->setName(name);
        marker->_is3D = is3D;
        marker->autorelease();
        return marker;
    }
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override
    {
        // The node's global z is handed to the command, because that is what the renderer orders
        // commands by.
        _command.init(_globalZOrder, transform, flags);
        _command.set3D(_is3D);
        _command.setOwner(this);
        // The renderer receives a pointer, not a copy, so the command is a member: a local one
        // would be gone before the queue is processed.
        renderer->addCommand(&_command);
    }

private:
    CustomCommand _command;
    bool _is3D = false;
};

class NodeOrderTest : public ::testing::Test
{
protected:
    // No frame is stepped here. The drawing tests build their tree first and then step once, so
    // the recorded commands already show the finished tree.
    void SetUp() override
    {
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
    }

    // Names of the nodes in the order the last frame drew them.
    std::vector<std::string> drawnOrder()
    {
        std::vector<std::string> names;
        for (const auto& record : Director::getInstance()->getRenderer()->getRecordedCommands()) {
            // The cast relies on the owner being a Node that is still alive. Marker and Widget
            // both set themselves as owner, and the scene holds them while the names are read.
            names.push_back(static_cast<const Node*>(record.owner)->getName());
        }
        return names;
    }

    // Reads the child list as it is stored. Sorting after a z change is deferred, so callers run
    // sortAllChildren() first.
    std::vector<std::string> childNames(Node* node)
    {
        std::vector<std::string> names;
        for (Node* child : node->getChildren()) {
            names.push_back(child->getName());
        }
        return names;
    }

    HeadlessDirector frames;
    Scene* scene = nullptr;
};

} // namespace

TEST_F(NodeOrderTest, ChildrenSortByLocalZThenArrival)
{
    auto* parent = Node::create();
    parent->addChild(Marker::create("c1"), 1);
    parent->addChild(Marker::create("c2"), 0);
    parent->addChild(Marker::create("c3"), 1);
    parent->addChild(Marker::create("c4"), -1);
    // The z values are 1, 0, 1 and -1 in order of arrival. Sorted, c4 (-1) leads, then c2 (0), and
    // the tie at 1 is settled by arrival: c1 before c3.
    parent->sortAllChildren();
    EXPECT_EQ(childNames(parent), (std::vector<std::string>{"c4", "c2", "c1", "c3"}));

    // A new local z makes the child the latest arrival among its equals.
    parent->getChildByName("c1")->setLocalZOrder(5);
    // Going through 5 makes both calls real changes of value. c1 ends at 1 again, but now behind
    // c3.
    parent->getChildByName("c1")->setLocalZOrder(1);
    parent->sortAllChildren();
    EXPECT_EQ(childNames(parent), (std::vector<std::string>{"c4", "c2", "c3", "c1"}));
}

TEST_F(NodeOrderTest, NegativeChildrenDrawBeforeTheirParent)
{
    auto* parent = Marker::create("parent");
    parent->addChild(Marker::create("plus1"), 1);
    parent->addChild(Marker::create("zero"), 0);
    parent->addChild(Marker::create("minus1"), -1);
    parent->addChild(Marker::create("minus2"), -2);
    auto* behindGrandchild = Marker::create("minus1.child");
    // The grandchild has local z 0, which counts only among the children of minus1. It is drawn
    // after minus1 yet still before "parent", because the whole negative subtree comes first.
    parent->getChildByName("minus1")->addChild(behindGrandchild);
    scene->addChild(parent);
    frames.step();

    EXPECT_EQ(drawnOrder(), (std::vector<std::string>{"minus2", "minus1", "minus1.child", "parent", "zero", "plus1"}));
}

TEST_F(NodeOrderTest, ProtectedChildrenDrawBetweenTheNodeAndItsChildren)
{
    class Widget : public ProtectedNode
    {
    public:
        CustomCommand command;
        void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override
        {
            // Uses global z 0 like the markers here, so no command jumps the queue and the
            // recording shows pure tree order.
            command.init(0.0f, transform, flags);
            command.setOwner(this);
            renderer->addCommand(&command);
        }
    };
    auto* widget = new Widget();
    widget->init();
    widget->autorelease();
    widget->setName("widget");
    // Ordinary children are added before protected ones, and z 0 before z -1, so the expected
    // order cannot come from insertion order alone.
    widget->addChild(Marker::create("child"), 0);
    widget->addChild(Marker::create("childBehind"), -1);
    widget->addProtectedChild(Marker::create("renderer"), 0);
    widget->addProtectedChild(Marker::create("rendererBehind"), -1);
    scene->addChild(widget);
    frames.step();

    EXPECT_EQ(drawnOrder(),
              (std::vector<std::string>{"childBehind", "rendererBehind", "widget", "renderer", "child"}));
    EXPECT_EQ(widget->getChildrenCount(), 2) << "protected children stay out of the child list";
}

TEST_F(NodeOrderTest, GlobalZBeatsTreeOrder)
{
    // Tree order: a b c d e f; global z and 3D pick the queues.
    auto* a = Marker::create("a");
    a->setGlobalZOrder(20);
    auto* b = Marker::create("b");
    auto* c = Marker::create("c");
    c->setGlobalZOrder(-1);
    auto* d = Marker::create("d", true);
    auto* e = Marker::create("e");
    e->setGlobalZOrder(10);
    auto* f = Marker::create("f");
    f->setGlobalZOrder(-5);
    for (Node* n : {static_cast<Node*>(a), static_cast<Node*>(b), static_cast<Node*>(c), static_cast<Node*>(d),
                    static_cast<Node*>(e), static_cast<Node*>(f)}) {
        scene->addChild(n);
    }
    auto* g = Marker::create("g");
    g->setGlobalZOrder(10); // ties keep tree order
    scene->addChild(g);
    frames.step();

    // Negative global z comes first in ascending order: f (-5), c (-1). At 0 the 3D command d goes
    // ahead of b, although b is earlier in the tree. Positive values follow: e and g tie at 10 and
    // keep tree order, then a at 20.
    EXPECT_EQ(drawnOrder(), (std::vector<std::string>{"f", "c", "d", "b", "e", "g", "a"}));
}

TEST_F(NodeOrderTest, HighZOrderLiftsAWholeSubtree)
{
    auto* dialog = Marker::create("dialog");
    dialog->addChild(Marker::create("field"));
    auto* other = Marker::create("other");
    // The dialog is added first and has the default global z, so without the lift both of its
    // nodes would be drawn before this one.
    other->setGlobalZOrder(1000);
    scene->addChild(dialog);
    scene->addChild(other);
    dialog->updateChildrenToHighZOrder();
    frames.step();

    EXPECT_EQ(drawnOrder(), (std::vector<std::string>{"other", "dialog", "field"}));
    // The child's own value must exceed 1000 too; raising only the dialog would leave the field
    // underneath.
    EXPECT_GT(dialog->getChildByName("field")->getGlobalZOrder(), 1000.0f);
}

TEST_F(NodeOrderTest, InvisibleNodesAndTheirSubtreesAreNotDrawn)
{
    auto* hidden = Marker::create("hidden");
    // This child keeps its own visible flag, so it is left out only because its parent is hidden.
    hidden->addChild(Marker::create("inside"));
    hidden->setVisible(false);
    scene->addChild(hidden);
    scene->addChild(Marker::create("shown"));
    frames.step();
    EXPECT_EQ(drawnOrder(), (std::vector<std::string>{"shown"}));
}

TEST_F(NodeOrderTest, DeepSearchIsPreOrderDepthFirstInChildOrder)
{
    //        root
    //    a(z 0)        b "target" (z 0, later)
    //    a1 "target"
    auto* root = Node::create();
    auto* a = Node::create();
    a->setName("a");
    a->setTag(1);
    auto* a1 = Node::create();
    a1->setName("target");
    a1->setTag(7);
    auto* b = Node::create();
    b->setName("target");
    b->setTag(7);
    a->addChild(a1);
    root->addChild(a);
    root->addChild(b);

    // Visits a, then a1, then b. Both a1 and b carry the wanted name and tag, so the result shows
    // which one was reached first.
    EXPECT_EQ(root->findChildByName("target"), a1) << "a's subtree comes before its later sibling";
    EXPECT_EQ(root->findChildByTag(7), a1);
    EXPECT_EQ(root->getChildByName("target"), b) << "the direct lookup sees children only";
    EXPECT_EQ(root->findChildByName("missing"), nullptr);
    EXPECT_EQ(a1->findChildByName("target"), nullptr) << "the node itself is not a match";

    // No explicit sort follows, so the search itself has to respect the new order: b at -1 is now
    // visited before a at 0 and a's subtree.
    b->setLocalZOrder(-1); // now b comes first in child order
    EXPECT_EQ(root->findChildByName("target"), b);
}
