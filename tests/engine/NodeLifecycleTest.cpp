/*
 * Checks which lifecycle callbacks a node receives, and in what order, as subtrees join and leave
 * a running scene. Probe nodes append each callback to a journal held by the fixture, and
 * callsOf() filters that journal by node name so that one node's sequence can be compared with a
 * fixed list. The fixture puts a scene on stage before the test body runs, because most checks
 * depend on a parent that is already running. Timers scheduled on probes, together with extra
 * frame steps, show whether scheduled work is paused, kept or dropped.
 */
#include "2d/Node.h"
#include "2d/ProtectedNode.h"
#include "2d/Scene.h"
#include "base/Director.h"
#include "base/Scheduler.h"
#include "HeadlessDirector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cocos2d;
using testing_support::HeadlessDirector;

namespace {

using Journal = std::vector<std::string>;

// Writes each lifecycle call as "name.call" into a shared journal.
template <class Base>
class Probe : public Base
{
public:
    static Probe* create(Journal* journal, const std::string& name)
    {
        // The result is autoreleased, so a probe that is neither added to a parent nor retained is
        // gone once the pool drains at a frame step.
        auto* probe = new Probe();
        // Must be set before any callback can fire, because note() uses the pointer without a null
        // check.
        probe->_journal = journal;
        probe->setName(name);
        probe->init();
        probe->autorelease();
        return probe;
    }
    void onEnter() override
    {
        // The base runs first, so the line is written only after the base has passed the call on
        // to the children; a descendant's line therefore precedes its ancestor's.
        Base::onEnter();
        note("onEnter");
    }
    void onEnterTransitionDidFinish() override
    {
        Base::onEnterTransitionDidFinish();
        note("onEnterTransitionDidFinish");
    }
    void onExitTransitionDidStart() override
    {
        Base::onExitTransitionDidStart();
        note("onExitTransitionDidStart");
    }
    void onExit() override
    {
        Base::onExit();
        note("onExit");
    }
    void cleanup() override
    {
        Base::cleanup();
        note("cleanup");
    }

private:
    // The explicit this-> is required: getName() comes from a base that depends on the template
    // parameter, and a plain call would not be looked up there.
    void note(const char* call) { _journal->push_back(this->getName() + "." + call); }
    Journal* _journal = nullptr;
};

using NodeProbe = Probe<Node>;
using ProtectedProbe = Probe<ProtectedNode>;

// Returns the calls of one node in the order they were made, with the name stripped. Order between
// different nodes is lost, so these tests do not pin it down.
Journal callsOf(const Journal& journal, const std::string& name)
{
    Journal mine;
    for (const auto& line : journal) {
        // The dot is part of the prefix and the match starts at position 0. For "child" the first
        // 6 characters must be "child.", so "child.onExit" yields "onExit" while
        // "grandchild.onExit" is skipped.
        if (line.compare(0, name.size() + 1, name + ".") == 0) {
            mine.push_back(line.substr(name.size() + 1));
        }
    }
    return mine;
}

class NodeLifecycleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        // The scene takes the stage during this step; the assertion below stops the test early if
        // it did not.
        frames.step();
        ASSERT_EQ(Director::getInstance()->getRunningScene(), scene);
    }

    // Declared first, destroyed last: the director's teardown still writes to it.
    Journal journal;
    HeadlessDirector frames;
    // Not retained here: the director keeps the running scene alive.
    Scene* scene = nullptr;
};

// These lists are compared as whole vectors, so a missing, repeated or reordered call fails the
// test.
const Journal kEnter = {"onEnter", "onEnterTransitionDidFinish"};
const Journal kExitWithCleanup = {"onExitTransitionDidStart", "onExit", "cleanup"};
const Journal kExitWithoutCleanup = {"onExitTransitionDidStart", "onExit"};

} // namespace

TEST_F(NodeLifecycleTest, AddingToARunningParentEntersTheWholeSubtree)
{
    auto* child = NodeProbe::create(&journal, "child");
    auto* grandchild = NodeProbe::create(&journal, "grandchild");
    auto* widget = ProtectedProbe::create(&journal, "widget");
    auto* renderer = NodeProbe::create(&journal, "renderer");
    // The tree is built from plain and protected links while off stage, so a single addChild() on
    // the scene has to reach three levels and both kinds of child.
    child->addChild(grandchild);
    child->addChild(widget);
    widget->addProtectedChild(renderer);
    EXPECT_TRUE(journal.empty()) << "nothing runs before the subtree reaches the stage";

    scene->addChild(child);

    EXPECT_EQ(callsOf(journal, "child"), kEnter);
    EXPECT_EQ(callsOf(journal, "grandchild"), kEnter);
    EXPECT_EQ(callsOf(journal, "widget"), kEnter);
    EXPECT_EQ(callsOf(journal, "renderer"), kEnter) << "protected children follow their node";
    EXPECT_TRUE(renderer->isRunning());
}

TEST_F(NodeLifecycleTest, AddingToAParentOffStageCallsNothing)
{
    auto* parent = NodeProbe::create(&journal, "parent");
    auto* child = NodeProbe::create(&journal, "child");
    parent->addChild(child);
    EXPECT_TRUE(journal.empty());
    EXPECT_FALSE(child->isRunning());
}

TEST_F(NodeLifecycleTest, RemovalExitsAndCleansUpOnlyWhenAsked)
{
    struct Case
    {
        const char* how;
        std::function<void(Node* parent, Node* child)> remove;
        Journal expected;
        // Whether the grandchild's timer is still registered after the removal; in the table this
        // is true exactly for the rows without cleanup.
        bool timerSurvives;
    };
    const std::vector<Case> cases = {
        {"removeChild(c, true)", [](Node* p, Node* c) { p->removeChild(c, true); }, kExitWithCleanup, false},
        {"removeChild(c, false)", [](Node* p, Node* c) { p->removeChild(c, false); }, kExitWithoutCleanup, true},
        {"removeFromParent()", [](Node*, Node* c) { c->removeFromParent(); }, kExitWithCleanup, false},
        {"removeFromParentAndCleanup(false)", [](Node*, Node* c) { c->removeFromParentAndCleanup(false); },
         kExitWithoutCleanup, true},
        {"removeAllChildren()", [](Node* p, Node*) { p->removeAllChildren(); }, kExitWithCleanup, false},
        {"removeAllChildrenWithCleanup(false)", [](Node* p, Node*) { p->removeAllChildrenWithCleanup(false); },
         kExitWithoutCleanup, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // Drops what the previous round wrote, including the calls from its closing removals.
        journal.clear();
        auto* parent = Node::create();
        scene->addChild(parent);
        auto* child = NodeProbe::create(&journal, "child");
        auto* grandchild = NodeProbe::create(&journal, "grandchild");
        child->addChild(grandchild);
        parent->addChild(child);
        // The timer callback holds a reference to this round's counter, so it must be unscheduled
        // before the round ends.
        int ticks = 0;
        grandchild->schedule([&ticks](float) { ++ticks; }, "tick");
        child->retain(); // keep it to look at after removal
        // Adding the subtree has just logged the enter calls; clearing them leaves only what the
        // removal itself causes.
        journal.clear();

        c.remove(parent, child);

        EXPECT_EQ(callsOf(journal, "child"), c.expected);
        EXPECT_EQ(callsOf(journal, "grandchild"), c.expected) << "the calls recurse";
        EXPECT_EQ(child->getParent(), nullptr);
        EXPECT_FALSE(child->isRunning());
        EXPECT_EQ(grandchild->isScheduled("tick"), c.timerSurvives);
        // No frame has run since the timer was scheduled, so a tick counted now could only have
        // come from these off-stage steps.
        frames.step(3);
        EXPECT_EQ(ticks, 0) << "a node off stage is paused, cleaned or not";

        if (c.timerSurvives) {
            // A recycled node (table cells) comes back with its timers running.
            scene->addChild(child);
            frames.step(2);
            EXPECT_GT(ticks, 0);
            // This form cleans up, which unschedules the timer that was kept; otherwise it would
            // outlive the ticks variable it refers to.
            child->removeFromParent();
        }
        // Balances the retain() above, and the grandchild goes with its parent.
        child->release();
        parent->removeFromParent();
    }
}

TEST_F(NodeLifecycleTest, DestructionDoesNotCleanUpButLeavesNothingScheduled)
{
    int ticks = 0;
    auto* orphan = NodeProbe::create(&journal, "orphan");
    // Takes a reference of our own, so the node outlives the pool drain below and is destroyed
    // exactly at release().
    orphan->retain();
    orphan->schedule([&ticks](float) { ++ticks; }, "tick");
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    // Without this check the test could pass simply because the timer had never been registered.
    ASSERT_TRUE(scheduler->isScheduled("tick", orphan));
    frames.step(); // drains the pool: our reference is the last one
    orphan->release();
    frames.step(3); // a timer left behind would call into freed memory here
    EXPECT_TRUE(callsOf(journal, "orphan").empty()) << "the destructor must not run cleanup()";
}

TEST_F(NodeLifecycleTest, ANodeAddedWhileItsParentEntersIsEnteredOnce)
{
    class Spawner : public Node
    {
    public:
        Journal* journal = nullptr;
        void onEnter() override
        {
            Node::onEnter();
            // By now Node::onEnter() has finished its pass over the children, so the new child was
            // not part of it. It must still get both enter calls, once each.
            addChild(NodeProbe::create(journal, "late"));
        }
    };
    auto* spawner = new Spawner();
    // Has to happen before the node joins the scene, since onEnter() hands the pointer to the new
    // probe.
    spawner->journal = &journal;
    spawner->init();
    spawner->autorelease();
    scene->addChild(spawner);
    EXPECT_EQ(callsOf(journal, "late"), kEnter);
}

TEST_F(NodeLifecycleTest, AChildIsAddedOnlyOnce)
{
    auto* a = Node::create();
    auto* b = Node::create();
    auto* child = Node::create();
    a->addChild(child);
    b->addChild(child); // refused: it already has a parent
    EXPECT_EQ(child->getParent(), a);
    EXPECT_EQ(b->getChildrenCount(), 0);
    // A null child is ignored: the count stays at 1, from the child added above.
    a->addChild(nullptr);
    EXPECT_EQ(a->getChildrenCount(), 1);
}
