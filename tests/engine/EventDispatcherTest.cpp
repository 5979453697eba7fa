/*
 * Checks which listeners the event dispatcher calls, and in what order, for touch, mouse, keyboard
 * and custom events. Most tests let the listeners append text to a log and compare the whole log
 * with the expected one, so a missing, extra or misplaced call fails alike. The touch ordering and
 * claiming rules are run from a table of scripts; the tests after it cover listeners and nodes
 * that change during a dispatch, pausing, refused registrations and the other event kinds. The
 * dispatcher belongs to the shared Director, so a SceneFixture has to exist before listeners are
 * registered, and the log must outlive each dispatch.
 */
#include "2d/Node.h"
#include "2d/ProtectedNode.h"
#include "2d/Scene.h"
#include "base/Director.h"
#include "base/EventCustom.h"
#include "base/EventDispatcher.h"
#include "base/EventKeyboard.h"
#include "base/EventListenerCustom.h"
#include "base/EventListenerKeyboard.h"
#include "base/EventListenerMouse.h"
#include "base/EventListenerTouchAllAtOnce.h"
#include "base/EventListenerTouchOneByOne.h"
#include "base/EventMouse.h"
#include "base/EventTouch.h"
#include "base/Touch.h"

#include "HeadlessDirector.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace cocos2d;

namespace {

using Code = EventTouch::EventCode;

const char* codeName(Code code)
{
    switch (code) {
    case Code::BEGAN: return "began";
    case Code::MOVED: return "moved";
    case Code::ENDED: return "ended";
    case Code::CANCELLED: return "cancelled";
    }
    // Reached just for a value outside the four enumerators, as the switch has no default.
    return "?";
}

// A running scene whose nodes have known priorities. Draw order: scene, a1
// (local z -1 under a), a, c (local z 1), b (local z 2); c has global z 3.
// Front-most first: c, b, a, a1, scene. "off" is never added to the scene.
class SceneFixture
{
public:
    SceneFixture() : _frames(Size(800, 600))
    {
        // The headless director in _frames is already built here, since members are initialised
        // before the constructor body runs.
        scene = Scene::create();
        a = Node::create();
        a1 = Node::create();
        b = Node::create();
        c = Node::create();
        off = Node::create();
        // The node has no parent to hold a reference, so without this one it would go when the
        // autorelease pool drains. The destructor gives the reference back.
        off->retain();
        scene->addChild(a, 0);
        a->addChild(a1, -1);
        scene->addChild(b, 2);
        scene->addChild(c, 1);
        // By local z alone c would lie behind b, 1 against 2. The global z of 3 moves it to the
        // front, so the tests can tell the two orders apart.
        c->setGlobalZOrder(3);
        Director::getInstance()->runWithScene(scene);
        // One frame gets the scene running before a test registers anything. Listeners on nodes
        // that are not running start paused and would hear nothing.
        _frames.step();
    }
    // Runs before _frames is destroyed, so the node is released while the headless director still
    // exists.
    ~SceneFixture() { off->release(); }

    EventDispatcher* dispatcher() const { return Director::getInstance()->getEventDispatcher(); }

    // The map is built on each call, so it reflects the current pointers, including one a test has
    // set to null. An unknown name makes at() throw, which fails a script with a mistyped node.
    Node* node(const std::string& name) const
    {
        const std::map<std::string, Node*> nodes{{"scene", scene}, {"a", a}, {"a1", a1}, {"b", b}, {"c", c},
                                                 {"off", off}};
        return nodes.at(name);
    }

    // Of these pointers the fixture holds a reference to off alone. The others depend on the
    // director and the scene graph, so a test that removes a node must retain it first or stop
    // using the pointer.
    Scene* scene = nullptr;
    Node* a = nullptr;
    Node* a1 = nullptr;
    Node* b = nullptr;
    Node* c = nullptr;
    Node* off = nullptr;

private:
    testing_support::HeadlessDirector _frames;
};

// Touches by id, kept for a whole script so claims can match them.
class TouchSet
{
public:
    // Gives back the reference that get keeps from new for each touch. Until then the touches stay
    // valid, even after they have ended or been cancelled.
    ~TouchSet()
    {
        for (auto& entry : _touches) entry.second->release();
    }
    // The first call for an id creates the touch and later calls return the same object, which is
    // what lets a move be matched with an earlier began. Id 1 is placed at 11, 21; the callbacks
    // in these tests do not look at positions.
    Touch* get(int id)
    {
        auto found = _touches.find(id);
        if (found != _touches.end()) return found->second;
        auto* touch = new Touch();
        touch->setTouchInfo(id, 10.0f + id, 20.0f + id);
        _touches[id] = touch;
        return touch;
    }
    // Puts all the ids into one event, in the given order. The event lives on the stack, so
    // delivery has to be complete when dispatchEvent returns, and the tests read the log straight
    // afterwards.
    void dispatch(EventDispatcher* dispatcher, Code code, const std::vector<int>& ids)
    {
        std::vector<Touch*> touches;
        for (int id : ids) touches.push_back(get(id));
        EventTouch event;
        event.setEventCode(code);
        event.setTouches(touches);
        dispatcher->dispatchEvent(&event);
    }

private:
    std::map<int, Touch*> _touches;
};

// Touches 0 and 1 give "[0 1]" and an empty list gives "[]". The brackets set the entries of
// all-at-once listeners apart from those of one-by-one listeners, which end in a bare id.
std::string touchList(const std::vector<Touch*>& touches)
{
    std::string text = "[";
    for (size_t i = 0; i < touches.size(); ++i) text += (i ? " " : "") + std::to_string(touches[i]->getId());
    return text + "]";
}

enum class Kind
{
    ONE_BY_ONE,
    ALL_AT_ONCE,
};

// The helpers one, oneFixed, allFixed and stopper fill this struct by position, so a field that is
// added or moved has to be followed up in all four. claims and swallows have an effect for
// ONE_BY_ONE listeners alone.
struct ListenerSpec
{
    std::string name;
    Kind kind;
    std::string node;      // empty: fixed priority
    int fixedPriority = 0; // used when node is empty
    // One character stands for one touch, so ids from 0 to 9 can be claimed. An empty string
    // refuses them all.
    std::string claims;    // touch ids claimed at began, e.g. "01"
    bool swallows = false;
    bool stops = false; // calls stopPropagation in every callback
};

// One dispatched event: several ids here mean one event with several touches, not several events.
struct Step
{
    Code code;
    std::vector<int> ids;
};

// One row of the table. Listeners are registered in the order given and the steps run on one
// dispatcher, so claims carry over from step to step. A listener that must stay silent is checked
// by its absence from expected.
struct Script
{
    std::string title;
    std::vector<ListenerSpec> listeners;
    std::vector<Step> steps;
    std::vector<std::string> expected;
};

EventListener* makeListener(const ListenerSpec& spec, std::vector<std::string>& log)
{
    if (spec.kind == Kind::ONE_BY_ONE) {
        auto* listener = EventListenerTouchOneByOne::create();
        listener->setSwallowTouches(spec.swallows);
        // The spec is copied into the callbacks, which outlive this call. The log is held by
        // reference, so it has to stay in place until the last dispatch.
        const auto note = [spec, &log](const char* what, Touch* touch, Event* event) {
            log.push_back(spec.name + " " + what + " " + std::to_string(touch->getId()));
            if (spec.stops) event->stopPropagation();
        };
        // The call is logged before the claim is decided, so a refused touch shows up in the log
        // too.
        listener->onTouchBegan = [spec, note](Touch* touch, Event* event) {
            note("began", touch, event);
            // With claims "01", touch 1 becomes the character '1', is found and is claimed. Touch
            // 2 is not found and is refused.
            return spec.claims.find(static_cast<char>('0' + touch->getId())) != std::string::npos;
        };
        listener->onTouchMoved = [note](Touch* touch, Event* event) { note("moved", touch, event); };
        listener->onTouchEnded = [note](Touch* touch, Event* event) { note("ended", touch, event); };
        listener->onTouchCancelled = [note](Touch* touch, Event* event) { note("cancelled", touch, event); };
        return listener;
    }
    auto* listener = EventListenerTouchAllAtOnce::create();
    // A call makes one entry whatever the number of touches, so the list shows what the dispatcher
    // left in it. "Pane began [1]" means that touch 0 had been taken out.
    const auto note = [spec, &log](const char* what, const std::vector<Touch*>& touches, Event* event) {
        log.push_back(spec.name + " " + what + " " + touchList(touches));
        if (spec.stops) event->stopPropagation();
    };
    listener->onTouchesBegan = [note](const std::vector<Touch*>& t, Event* e) { note("began", t, e); };
    listener->onTouchesMoved = [note](const std::vector<Touch*>& t, Event* e) { note("moved", t, e); };
    listener->onTouchesEnded = [note](const std::vector<Touch*>& t, Event* e) { note("ended", t, e); };
    listener->onTouchesCancelled = [note](const std::vector<Touch*>& t, Event* e) { note("cancelled", t, e); };
    return listener;
}

// The 0 passed as fixed priority is not used, because a node name selects scene graph priority.
const ListenerSpec one(const std::string& name, const std::string& node, const std::string& claims = "",
                       bool swallows = false)
{
    return ListenerSpec{name, Kind::ONE_BY_ONE, node, 0, claims, swallows, false};
}

// The empty node name is what selects fixed priority. The priority must not be 0, which the
// dispatcher refuses.
const ListenerSpec oneFixed(const std::string& name, int priority, const std::string& claims = "",
                            bool swallows = false)
{
    return ListenerSpec{name, Kind::ONE_BY_ONE, "", priority, claims, swallows, false};
}

const ListenerSpec allFixed(const std::string& name, int priority)
{
    return ListenerSpec{name, Kind::ALL_AT_ONCE, "", priority, "", false, false};
}

// It claims nothing, so what keeps later listeners from being called is stopPropagation and not a
// swallowed touch.
const ListenerSpec stopper(const std::string& name, const std::string& node)
{
    return ListenerSpec{name, Kind::ONE_BY_ONE, node, 0, "", false, true};
}

// A static inside the function is built on the first call, so the table is ready when the suite is
// instantiated during static initialisation, and the references handed out stay valid. To follow
// the per-touch row: Button claims and swallows touch 0 but refuses touch 1, so it logs two began
// entries while Pane gets [1]. In later steps Button hears of touch 0 alone, and Pane of touch 1.
const std::vector<Script>& scripts()
{
    static const std::vector<Script> table = {
        {"scene graph: higher global z first, then later in draw order",
         {one("A1", "a1"), one("A", "a"), one("B", "b"), one("C", "c"), one("S", "scene")},
         {{Code::BEGAN, {0}}},
         {"C began 0", "B began 0", "A began 0", "A1 began 0", "S began 0"}},
        {"fixed negative, then scene graph, then fixed positive, lowest first",
         {oneFixed("F100", 100), oneFixed("F-5", -5), oneFixed("F1", 1), oneFixed("F-10", -10), one("B", "b")},
         {{Code::BEGAN, {0}}},
         {"F-10 began 0", "F-5 began 0", "B began 0", "F1 began 0", "F100 began 0"}},
        {"equal priorities keep the order of registration",
         {oneFixed("First", 7), oneFixed("Second", 7), one("OnA1", "a"), one("OnA2", "a")},
         {{Code::BEGAN, {0}}},
         {"OnA1 began 0", "OnA2 began 0", "First began 0", "Second began 0"}},
        {"one-by-one listeners all come before all-at-once ones",
         {allFixed("Early", -100), oneFixed("Late", 100)},
         {{Code::BEGAN, {0}}},
         {"Late began 0", "Early began [0]"}},
        {"a claim without swallowing: moves and ends reach the claimant and all-at-once only",
         {one("Claim", "c", "0"), one("Other", "b"), allFixed("All", 100)},
         {{Code::BEGAN, {0}}, {Code::MOVED, {0}}, {Code::ENDED, {0}}},
         {"Claim began 0", "Other began 0", "All began [0]", "Claim moved 0", "All moved [0]", "Claim ended 0",
          "All ended [0]"}},
        {"a swallowing claimant hides the touch from everything behind it",
         {one("Front", "c", "0", true), one("Behind", "b"), oneFixed("Before", -1), allFixed("Pane", 100)},
         {{Code::BEGAN, {0}}, {Code::MOVED, {0}}, {Code::ENDED, {0}}},
         {"Before began 0", "Front began 0", "Front moved 0", "Front ended 0"}},
        {"swallowing is per touch: the other touch still reaches all-at-once",
         {one("Button", "c", "0", true), allFixed("Pane", 100)},
         {{Code::BEGAN, {0, 1}}, {Code::MOVED, {0, 1}}, {Code::ENDED, {0, 1}}},
         {"Button began 0", "Button began 1", "Pane began [1]", "Button moved 0", "Pane moved [1]",
          "Button ended 0", "Pane ended [1]"}},
        {"every touch swallowed: all-at-once hears nothing",
         {oneFixed("Modal", -1, "01", true), allFixed("Pane", 100)},
         {{Code::BEGAN, {0, 1}}, {Code::ENDED, {0, 1}}},
         {"Modal began 0", "Modal began 1", "Modal ended 0", "Modal ended 1"}},
        {"a swallowing listener that does not claim lets the touch pass",
         {one("Refuses", "c", "", true), one("Takes", "b", "0")},
         {{Code::BEGAN, {0}}, {Code::ENDED, {0}}},
         {"Refuses began 0", "Takes began 0", "Takes ended 0"}},
        {"listeners of nodes outside the running scene are paused, fixed ones are not",
         {one("Off", "off", "0", true), oneFixed("Fixed", 5)},
         {{Code::BEGAN, {0}}},
         {"Fixed began 0"}},
        {"stopPropagation ends the dispatch, all-at-once included",
         {stopper("Stopper", "c"), one("Behind", "b"), allFixed("All", 100)},
         {{Code::BEGAN, {0}}},
         {"Stopper began 0"}},
        {"a cancel ends the claim like an end",
         {one("C", "c", "0")},
         {{Code::BEGAN, {0}}, {Code::CANCELLED, {0}}, {Code::MOVED, {0}}},
         {"C began 0", "C cancelled 0"}},
    };
    return table;
}

// The parameter is an index into scripts(), so a failing test is named by its row number. The
// trace inside the test adds the title.
class TouchScriptTest : public ::testing::TestWithParam<size_t>
{
};

TEST_P(TouchScriptTest, DeliversInOrder)
{
    const Script& script = scripts()[GetParam()];
    SCOPED_TRACE(script.title);
    SceneFixture fixture;
    std::vector<std::string> log;
    for (const auto& spec : script.listeners) {
        EventListener* listener = makeListener(spec, log);
        // An empty node name means fixed priority. Registering in table order matters for the row
        // on equal priorities, where that order decides.
        if (spec.node.empty()) {
            fixture.dispatcher()->addEventListenerWithFixedPriority(listener, spec.fixedPriority);
        } else {
            fixture.dispatcher()->addEventListenerWithSceneGraphPriority(listener, fixture.node(spec.node));
        }
    }
    TouchSet touches;
    for (const auto& step : script.steps) {
        SCOPED_TRACE(codeName(step.code));
        touches.dispatch(fixture.dispatcher(), step.code, step.ids);
    }
    EXPECT_EQ(log, script.expected);
}

// The end of the range is exclusive, so it runs from 0 to the last row, and a new row in the table
// becomes a test with no change here.
INSTANTIATE_TEST_SUITE_P(Scripts, TouchScriptTest, ::testing::Range<size_t>(0, scripts().size()));

// A began is logged as the bare name and a move as the name with " moved". onTouchBegan is set
// even for listeners that claim nothing, because the dispatcher refuses a one-by-one listener
// without it.
EventListenerTouchOneByOne* recorder(const std::string& name, std::vector<std::string>& log, bool claims = false)
{
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [name, &log, claims](Touch*, Event*) {
        log.push_back(name);
        return claims;
    };
    listener->onTouchMoved = [name, &log](Touch*, Event*) { log.push_back(name + " moved"); };
    return listener;
}

TEST(EventDispatcherTest, ListenerRemovedByAnEarlierOneIsNotCalled)
{
    SceneFixture fixture;
    std::vector<std::string> log;
    auto* behind = recorder("behind", log);
    auto* front = EventListenerTouchOneByOne::create();
    front->onTouchBegan = [&](Touch*, Event*) {
        log.push_back("front");
        fixture.dispatcher()->removeEventListener(behind);
        return false;
    };
    // The one behind is registered first, so it is the place of c in front of b, not the order of
    // registration, that makes front run first.
    fixture.dispatcher()->addEventListenerWithSceneGraphPriority(behind, fixture.b);
    fixture.dispatcher()->addEventListenerWithSceneGraphPriority(front, fixture.c);
    TouchSet touches;
    touches.dispatch(fixture.dispatcher(), Code::BEGAN, {0});
    EXPECT_EQ(log, (std::vector<std::string>{"front"}));
    // The pointer is still readable after the removal because no frame is stepped, so the
    // autorelease pool still holds the reference from create.
    EXPECT_FALSE(behind->isRegistered());
}

TEST(EventDispatcherTest, ListenerThatRemovesItselfSurvivesItsOwnCallback)
{
    SceneFixture fixture;
    std::vector<std::string> log;
    auto* self = EventListenerTouchOneByOne::create();
    // The test reads the listener after it has been removed, so it keeps a reference of its own.
    self->retain();
    self->onTouchBegan = [&](Touch*, Event*) {
        fixture.dispatcher()->removeEventListener(self);
        log.push_back("self");
        // Claims the touch after the listener has already been removed, the case in which a
        // dispatcher could store a claim for a listener it no longer has.
        return true;
    };
    const unsigned int referencesBefore = self->getReferenceCount();
    fixture.dispatcher()->addEventListenerWithFixedPriority(self, -1);
    fixture.dispatcher()->addEventListenerWithFixedPriority(recorder("next", log), 1);
    TouchSet touches;
    touches.dispatch(fixture.dispatcher(), Code::BEGAN, {0});
    touches.dispatch(fixture.dispatcher(), Code::MOVED, {0});
    // Removed in its own began: it keeps no claim, so the move goes nowhere.
    EXPECT_EQ(log, (std::vector<std::string>{"self", "next"}));
    EXPECT_FALSE(self->isRegistered());
    // The count was taken after the retain above and before registration, so equal numbers mean
    // the dispatcher has given back what it took.
    EXPECT_EQ(self->getReferenceCount(), referencesBefore);
    self->release();
}

TEST(EventDispatcherTest, NodeDestroyedDuringDispatchLosesItsListeners)
{
    SceneFixture fixture;
    std::vector<std::string> log;
    fixture.dispatcher()->addEventListenerWithSceneGraphPriority(recorder("b", log), fixture.b);
    auto* closer = EventListenerTouchOneByOne::create();
    closer->onTouchBegan = [&](Touch*, Event*) {
        log.push_back("closer");
        fixture.b->removeFromParent(); // the scene held the only reference
        // The node is gone after the line above, so the fixture must not keep its address.
        fixture.b = nullptr;
        return false;
    };
    fixture.dispatcher()->addEventListenerWithSceneGraphPriority(closer, fixture.c);
    TouchSet touches;
    touches.dispatch(fixture.dispatcher(), Code::BEGAN, {0});
    EXPECT_EQ(log, (std::vector<std::string>{"closer"}));
    // The one listener left is closer. The one on b went with its node and was not called,
    // although it was registered when the dispatch began.
    EXPECT_EQ(fixture.dispatcher()->getListenerCount(EventListenerTouchOneByOne::LISTENER_ID), 1u);
}

TEST(EventDispatcherTest, ListenerAddedDuringDispatchHearsTheNextEvent)
{
    SceneFixture fixture;
    std::vector<std::string> log;
    auto* late = recorder("late", log);
    auto* adder = EventListenerTouchOneByOne::create();
    adder->onTouchBegan = [&](Touch*, Event*) {
        log.push_back("adder");
        // Priority 10 comes after the adder's 1, so late would still be in line during this
        // dispatch if additions took effect at once. The check keeps the second event from
        // registering it again, which would be refused.
        if (!late->isRegistered()) fixture.dispatcher()->addEventListenerWithFixedPriority(late, 10);
        return false;
    };
    fixture.dispatcher()->addEventListenerWithFixedPriority(adder, 1);
    TouchSet touches;
    touches.dispatch(fixture.dispatcher(), Code::BEGAN, {0});
    touches.dispatch(fixture.dispatcher(), Code::BEGAN, {1});
    // The first event gives "adder" and the second "adder", "late".
    EXPECT_EQ(log, (std::vector<std::string>{"adder", "adder", "late"}));
}

TEST(EventDispatcherTest, ListenersPauseWhileTheirNodeIsOffStageAndResumeOnReturn)
{
    SceneFixture fixture;
    std::vector<std::string> log;
    auto* listener = recorder("b", log);
    fixture.dispatcher()->addEventListenerWithSceneGraphPriority(listener, fixture.b);
    TouchSet touches;

    Node* b = fixture.b;
    // Removing the node drops the parent's reference, so this one keeps it alive while it is off
    // the stage. It can be released after addChild, when the scene holds the node again.
    b->retain();
    b->removeFromParentAndCleanup(false);
    EXPECT_TRUE(listener->isPaused());
    touches.dispatch(fixture.dispatcher(), Code::BEGAN, {0});
    EXPECT_TRUE(log.empty());

    fixture.scene->addChild(b, 2);
    b->release();
    EXPECT_FALSE(listener->isPaused());
    touches.dispatch(fixture.dispatcher(), Code::BEGAN, {1});
    EXPECT_EQ(log, (std::vector<std::string>{"b"}));
}

// Entering the running scene resumes the listener at once, with no frame stepped between addChild
// and the check.
TEST(EventDispatcherTest, ListenerAddedForANodeNotRunningStartsPaused)
{
    SceneFixture fixture;
    std::vector<std::string> log;
    auto* listener = recorder("off", log);
    fixture.dispatcher()->addEventListenerWithSceneGraphPriority(listener, fixture.off);
    EXPECT_TRUE(listener->isPaused());
    fixture.scene->addChild(fixture.off);
    EXPECT_FALSE(listener->isPaused());
}

TEST(EventDispatcherTest, TouchEndedWhileItsClaimantWasPausedIsForgotten)
{
    // The claim must not outlive the touch: a later touch object may reuse
    // the same address and would otherwise reach a listener that never
    // claimed it.
    SceneFixture fixture;
    std::vector<std::string> log;
    auto* listener = recorder("b", log, true);
    fixture.dispatcher()->addEventListenerWithSceneGraphPriority(listener, fixture.b);
    TouchSet touches;
    touches.dispatch(fixture.dispatcher(), Code::BEGAN, {0});
    // The pause falls between began and ended, so the listener does not hear the end, yet the
    // dispatcher still has to drop the claim.
    fixture.dispatcher()->pauseEventListenersForTarget(fixture.b);
    touches.dispatch(fixture.dispatcher(), Code::ENDED, {0});
    fixture.dispatcher()->resumeEventListenersForTarget(fixture.b);
    // The touch set returns the same object for id 0, just what a reused address would look like.
    // A claim left behind would add "b moved" to the log.
    touches.dispatch(fixture.dispatcher(), Code::MOVED, {0});
    EXPECT_EQ(log, (std::vector<std::string>{"b"}));
}

// a1 is a child of a, while b is its sibling, so b shows that an operation does not reach beyond
// the subtree. Resuming without the recursive flag leaves a1 paused, and the recursive removal
// then has to take a paused listener too.
TEST(EventDispatcherTest, RecursiveTargetOperationsReachDescendants)
{
    SceneFixture fixture;
    std::vector<std::string> log;
    auto* onA = recorder("a", log);
    auto* onA1 = recorder("a1", log);
    auto* onB = recorder("b", log);
    fixture.dispatcher()->addEventListenerWithSceneGraphPriority(onA, fixture.a);
    fixture.dispatcher()->addEventListenerWithSceneGraphPriority(onA1, fixture.a1);
    fixture.dispatcher()->addEventListenerWithSceneGraphPriority(onB, fixture.b);

    fixture.dispatcher()->pauseEventListenersForTarget(fixture.a, true);
    EXPECT_TRUE(onA->isPaused());
    EXPECT_TRUE(onA1->isPaused());
    EXPECT_FALSE(onB->isPaused());
    fixture.dispatcher()->resumeEventListenersForTarget(fixture.a, false);
    EXPECT_FALSE(onA->isPaused());
    EXPECT_TRUE(onA1->isPaused());

    fixture.dispatcher()->removeEventListenersForTarget(fixture.a, true);
    EXPECT_FALSE(onA->isRegistered());
    EXPECT_FALSE(onA1->isRegistered());
    EXPECT_TRUE(onB->isRegistered());
}

// Drawing runs from the child with z -1 through the widget itself and the protected child to the
// child with z 0, and touches go the other way. The listeners are registered in a different order
// from the expected one, so registration cannot produce the result by chance.
TEST(EventDispatcherTest, ProtectedChildrenSitBetweenTheNodeAndItsChildren)
{
    SceneFixture fixture;
    std::vector<std::string> log;
    auto* widget = ProtectedNode::create();
    auto* renderer = Node::create();
    auto* content = Node::create();
    auto* backdrop = Node::create();
    widget->addProtectedChild(renderer, 0);
    widget->addChild(content, 0);
    widget->addChild(backdrop, -1);
    fixture.scene->addChild(widget, 5);
    fixture.dispatcher()->addEventListenerWithSceneGraphPriority(recorder("renderer", log), renderer);
    fixture.dispatcher()->addEventListenerWithSceneGraphPriority(recorder("widget", log), widget);
    fixture.dispatcher()->addEventListenerWithSceneGraphPriority(recorder("backdrop", log), backdrop);
    fixture.dispatcher()->addEventListenerWithSceneGraphPriority(recorder("content", log), content);
    TouchSet touches;
    touches.dispatch(fixture.dispatcher(), Code::BEGAN, {0});
    EXPECT_EQ(log, (std::vector<std::string>{"content", "renderer", "widget", "backdrop"}));
}

TEST(EventDispatcherTest, RefusedRegistrationsAreLoggedAndIgnored)
{
    SceneFixture fixture;
    // Has to exist before the refused calls, as their messages are looked for in it.
    testing_support::LogCapture capture;
    std::vector<std::string> log;

    fixture.dispatcher()->addEventListenerWithFixedPriority(recorder("zero", log), 0);
    EXPECT_TRUE(capture.contains("fixed priority 0"));

    auto* twice = recorder("twice", log);
    fixture.dispatcher()->addEventListenerWithFixedPriority(twice, 3);
    // The second registration is refused and the first stands, so one touch gives a single "twice"
    // and the count at the end is 1.
    fixture.dispatcher()->addEventListenerWithSceneGraphPriority(twice, fixture.b);
    EXPECT_TRUE(capture.contains("already registered"));

    auto* incomplete = EventListenerTouchOneByOne::create();
    fixture.dispatcher()->addEventListenerWithFixedPriority(incomplete, 4);
    EXPECT_TRUE(capture.contains("onTouchBegan is not set"));
    EXPECT_FALSE(incomplete->isRegistered());

    TouchSet touches;
    touches.dispatch(fixture.dispatcher(), Code::BEGAN, {0});
    EXPECT_EQ(log, (std::vector<std::string>{"twice"}));
    EXPECT_EQ(fixture.dispatcher()->getListenerCount(EventListenerTouchOneByOne::LISTENER_ID), 1u);
}

TEST(EventDispatcherTest, DisabledDispatcherAndDisabledListenersDeliverNothing)
{
    SceneFixture fixture;
    std::vector<std::string> log;
    auto* quiet = recorder("quiet", log);
    fixture.dispatcher()->addEventListenerWithFixedPriority(quiet, 1);
    fixture.dispatcher()->addEventListenerWithFixedPriority(recorder("loud", log), 2);
    TouchSet touches;

    fixture.dispatcher()->setEnabled(false);
    touches.dispatch(fixture.dispatcher(), Code::BEGAN, {0});
    EXPECT_TRUE(log.empty());

    fixture.dispatcher()->setEnabled(true);
    // The listener stays registered and would come first with priority 1, but it is passed over
    // while disabled.
    quiet->setEnabled(false);
    touches.dispatch(fixture.dispatcher(), Code::BEGAN, {1});
    EXPECT_EQ(log, (std::vector<std::string>{"loud"}));
}

TEST(EventDispatcherTest, MouseGoesFrontMostFirstUntilStopped)
{
    SceneFixture fixture;
    std::vector<std::string> log;
    // stops acts on scrolling alone, so a mouse down goes through all four listeners while a
    // scroll ends at b, before a and the fixed pane. The cast to int logs a scroll of 3 as "3" and
    // not as "3.000000".
    const auto mouse = [&log](const std::string& name, bool stops) {
        auto* listener = EventListenerMouse::create();
        listener->onMouseScroll = [name, stops, &log](EventMouse* event) {
            log.push_back(name + " scroll " + std::to_string(static_cast<int>(event->getScrollY())));
            if (stops) event->stopPropagation();
        };
        listener->onMouseDown = [name, &log](EventMouse*) { log.push_back(name + " down"); };
        return listener;
    };
    fixture.dispatcher()->addEventListenerWithSceneGraphPriority(mouse("a", false), fixture.a);
    fixture.dispatcher()->addEventListenerWithSceneGraphPriority(mouse("c", false), fixture.c);
    fixture.dispatcher()->addEventListenerWithSceneGraphPriority(mouse("b", true), fixture.b);
    fixture.dispatcher()->addEventListenerWithFixedPriority(mouse("pane", false), 100);

    EventMouse down(EventMouse::MouseEventType::MOUSE_DOWN);
    fixture.dispatcher()->dispatchEvent(&down);
    EventMouse scroll(EventMouse::MouseEventType::MOUSE_SCROLL);
    scroll.setScrollData(0, 3);
    fixture.dispatcher()->dispatchEvent(&scroll);

    EXPECT_EQ(log, (std::vector<std::string>{"c down", "b down", "a down", "pane down", "c scroll 3",
                                             "b scroll 3"}));
}

TEST(EventDispatcherTest, KeyboardAndCustomEventsReachTheirListeners)
{
    SceneFixture fixture;
    std::vector<std::string> log;
    auto* keys = EventListenerKeyboard::create();
    keys->onKeyPressed = [&log](EventKeyboard::KeyCode code, Event*) {
        log.push_back("pressed " + std::to_string(static_cast<int>(code)));
    };
    keys->onKeyReleased = [&log](EventKeyboard::KeyCode code, Event*) {
        log.push_back("released " + std::to_string(static_cast<int>(code)));
    };
    fixture.dispatcher()->addEventListenerWithSceneGraphPriority(keys, fixture.a);
    int payload = 42;
    // The listener casts the user data back to int, so the event has to carry the address of an
    // int that lives until the dispatch is over.
    fixture.dispatcher()->addEventListenerWithFixedPriority(
        EventListenerCustom::create("update_progress",
                                    [&log](EventCustom* event) {
                                        log.push_back("custom " +
                                                      std::to_string(*static_cast<int*>(event->getUserData())));
                                    }),
        1);

    // The second argument decides the callback: true reaches onKeyPressed and false onKeyReleased.
    EventKeyboard press(EventKeyboard::KeyCode::KEY_CTRL, true);
    fixture.dispatcher()->dispatchEvent(&press);
    EventKeyboard release(EventKeyboard::KeyCode::KEY_ESCAPE, false);
    fixture.dispatcher()->dispatchEvent(&release);
    // An event of another name, which must leave no entry in the log.
    EventCustom other("something_else");
    fixture.dispatcher()->dispatchEvent(&other);
    EventCustom progress("update_progress");
    progress.setUserData(&payload);
    fixture.dispatcher()->dispatchEvent(&progress);

    // 14 and 6 are the numeric values of the two key codes, so renumbering the KeyCode enum
    // changes this expectation.
    EXPECT_EQ(log, (std::vector<std::string>{"pressed 14", "released 6", "custom 42"}));
}

TEST(EventDispatcherTest, CurrentTargetIsTheListenersNode)
{
    SceneFixture fixture;
    std::vector<Node*> targets;
    for (Node* node : {fixture.a, fixture.c}) {
        auto* listener = EventListenerTouchOneByOne::create();
        listener->onTouchBegan = [&targets](Touch*, Event* event) {
            targets.push_back(event->getCurrentTarget());
            return false;
        };
        fixture.dispatcher()->addEventListenerWithSceneGraphPriority(listener, node);
    }
    auto* fixed = EventListenerTouchOneByOne::create();
    fixed->onTouchBegan = [&targets](Touch*, Event* event) {
        targets.push_back(event->getCurrentTarget());
        return false;
    };
    fixture.dispatcher()->addEventListenerWithFixedPriority(fixed, 1);
    TouchSet touches;
    touches.dispatch(fixture.dispatcher(), Code::BEGAN, {0});
    // c comes before a because it is in front, although a was registered first. The fixed listener
    // follows with a null target, as it belongs to no node.
    EXPECT_EQ(targets, (std::vector<Node*>{fixture.c, fixture.a, nullptr}));
}

} // namespace
