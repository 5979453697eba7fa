/*
 * Runs cocos2d actions on nodes with frames stepped by hand and compares what the nodes show with
 * exact values. A Stage supplies a running scene, a test starts actions on a node, steps some
 * frames and reads position, opacity, angle or action count back. Steady progress is covered by a
 * table whose rows list the reading expected after each frame. The single tests after it cover
 * long frames, stopping, leaving the scene, tags, and calls that change actions while a sequence
 * is running. Frame counts matter: with the default frame length, three steps after runAction mean
 * half a second of progress, not three quarters.
 */
#include "2d/ActionManager.h"
#include "2d/CallFunc.h"
#include "2d/DelayTime.h"
#include "2d/EaseCubicActionIn.h"
#include "2d/EaseCubicActionOut.h"
#include "2d/FadeIn.h"
#include "2d/FadeOut.h"
#include "2d/FadeTo.h"
#include "2d/Hide.h"
#include "2d/MoveBy.h"
#include "2d/MoveTo.h"
#include "2d/Node.h"
#include "2d/RepeatForever.h"
#include "2d/RotateBy.h"
#include "2d/ScaleTo.h"
#include "2d/Scene.h"
#include "2d/Sequence.h"
#include "2d/Show.h"
#include "2d/Spawn.h"
#include "base/Director.h"

#include "HeadlessDirector.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace cocos2d;

namespace {

// Frames of exactly 0.25 s, so every expected value is exact. The first
// frame after runAction starts the action at progress 0; each later frame
// adds 0.25 s.
constexpr float kDt = 0.25f;

// Holds the headless director for one test, so the director's frames run only when a test steps
// them. Nodes from addNode belong to the scene; a test that takes one off the scene and still
// needs it must retain it first.
class Stage
{
public:
    // The initializer sets up the headless director before the body asks Director for its
    // instance. One frame is spent here, after the scene is handed over, so it does not count
    // among the frames a test steps after runAction.
    Stage() : _frames(Size(800, 600), kDt)
    {
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        _frames.step();
    }

    Node* addNode()
    {
        Node* node = Node::create();
        scene->addChild(node);
        return node;
    }
    void step(int frames = 1) { _frames.step(frames); }
    void stepWithDt(float dt) { _frames.stepWithDt(dt); }

    Scene* scene = nullptr;

private:
    testing_support::HeadlessDirector _frames;
};

// %g keeps six significant digits and drops trailing zeros, so 100 reads "100" and the float
// nearest to 0.3 reads "0.3". That lets readings be compared as text without a tolerance.
std::string fmt(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

std::string position(Node* node)
{
    return "(" + fmt(node->getPositionX()) + "," + fmt(node->getPositionY()) + ")";
}

// One row of the table: setup prepares the node before the action starts, make builds a new action
// for each run, and read turns the node into the text to compare. The length of perFrame also
// decides how many frames the test runs.
struct ActionCase
{
    std::string title;
    std::function<void(Node*)> setup;
    std::function<Action*()> make;
    std::function<std::string(Node*)> read;
    std::vector<std::string> perFrame; // from the first frame after runAction
};

// The table is a static inside the function, so it is built on the first call and the returned
// reference stays valid for later ones. Test registration and the test body both come here.
const std::vector<ActionCase>& actionCases()
{
    const auto none = [](Node*) {};
    const auto x = [](Node* n) { return fmt(n->getPositionX()); };
    const auto opacity = [](Node* n) { return fmt(n->getOpacity()); };
    // Readings follow from quarter steps. MoveBy by (-40,8) from (10,5) adds (-10,2) a frame. Half
    // of a fade from 255 is 127.5 and reads 128. The cubic ease in gives 64 * 0.25^3 = 1, then 8,
    // 27 and 64; the ease out mirrors it, 64 * (1 - 0.75^3) = 37. In the Spawn row the fade is
    // over at 0.5 s and stays at 0 while the move goes on. The blinking row takes four frames a
    // turn, with no extra frame where one turn meets the next.
    static const std::vector<ActionCase> table = {
        {"MoveTo", none, [] { return MoveTo::create(1, Vec2(100, 40)); }, position,
         {"(0,0)", "(25,10)", "(50,20)", "(75,30)", "(100,40)", "(100,40)"}},
        {"MoveBy from where the node is", [](Node* n) { n->setPosition(10, 5); },
         [] { return MoveBy::create(1, Vec2(-40, 8)); }, position,
         {"(10,5)", "(0,7)", "(-10,9)", "(-20,11)", "(-30,13)"}},
        {"MoveTo with no duration lands at once", none, [] { return MoveTo::create(0, Vec2(7, 3)); }, position,
         {"(7,3)", "(7,3)"}},
        {"FadeTo", none, [] { return FadeTo::create(1, 55); }, opacity, {"255", "205", "155", "105", "55"}},
        {"FadeOut rounds half-way values", none, [] { return FadeOut::create(0.5f); }, opacity, {"255", "128", "0"}},
        {"FadeIn from transparent", [](Node* n) { n->setOpacity(0); }, [] { return FadeIn::create(0.5f); }, opacity,
         {"0", "128", "255"}},
        {"RotateBy in the plane, from the current angle", [](Node* n) { n->setRotation(30); },
         [] { return RotateBy::create(1, 360); }, [](Node* n) { return fmt(n->getRotation()); },
         {"30", "120", "210", "300", "390"}},
        {"RotateBy about the x axis", none, [] { return RotateBy::create(1, Vec3(360, 0, 0)); },
         [](Node* n) { return fmt(n->getRotation3D().x) + "/" + fmt(n->getRotation3D().z); },
         {"0/0", "90/0", "180/0", "270/0", "360/0"}},
        {"ScaleTo both axes", none, [] { return ScaleTo::create(1, 2); },
         [](Node* n) { return fmt(n->getScaleX()) + "x" + fmt(n->getScaleY()); },
         {"1x1", "1.25x1.25", "1.5x1.5", "1.75x1.75", "2x2"}},
        {"ScaleTo each axis", [](Node* n) { n->setScale(0.5f); }, [] { return ScaleTo::create(0.5f, 1.5f, 0.1f); },
         [](Node* n) { return fmt(n->getScaleX()) + "x" + fmt(n->getScaleY()); }, {"0.5x0.5", "1x0.3", "1.5x0.1"}},
        {"EaseCubicActionIn starts slowly", none,
         [] { return EaseCubicActionIn::create(MoveTo::create(1, Vec2(64, 0))); }, x, {"0", "1", "8", "27", "64"}},
        {"EaseCubicActionOut starts fast", none,
         [] { return EaseCubicActionOut::create(MoveTo::create(1, Vec2(64, 0))); }, x, {"0", "37", "56", "63", "64"}},
        {"Sequence runs one action after the other", none,
         [] { return Sequence::create(MoveTo::create(0.5f, Vec2(10, 0)), MoveTo::create(0.5f, Vec2(10, 20)), nullptr); },
         position, {"(0,0)", "(5,0)", "(10,0)", "(10,10)", "(10,20)"}},
        {"Sequence with a delay", none,
         [] { return Sequence::create(DelayTime::create(0.5f), MoveTo::create(0.5f, Vec2(8, 0))); }, x,
         {"0", "0", "0", "4", "8"}},
        {"Spawn runs actions together, each to its own end", none,
         [] { return Spawn::create(MoveTo::create(1, Vec2(40, 0)), FadeTo::create(0.5f, 0), nullptr); },
         [](Node* n) { return fmt(n->getPositionX()) + "/" + fmt(n->getOpacity()); },
         {"0/255", "10/128", "20/0", "30/0", "40/0"}},
        {"Hide and Show as steps of a Sequence", none,
         [] { return Sequence::create(Hide::create(), DelayTime::create(0.5f), Show::create(), nullptr); },
         [](Node* n) { return std::string(n->isVisible() ? "shown" : "hidden"); },
         {"hidden", "hidden", "shown", "shown"}},
        {"RepeatForever blinks", none,
         [] { return RepeatForever::create(Sequence::create(FadeOut::create(0.5f), FadeIn::create(0.5f), nullptr)); },
         opacity, {"255", "128", "0", "128", "255", "128", "0", "128", "255"}},
    };
    return table;
}

// The parameter is an index into actionCases(), not the row itself; SCOPED_TRACE adds the row's
// title to a failure.
class ActionCaseTest : public ::testing::TestWithParam<size_t>
{
};

TEST_P(ActionCaseTest, ProgressesWithFixedFrames)
{
    const ActionCase& c = actionCases()[GetParam()];
    SCOPED_TRACE(c.title);
    Stage stage;
    Node* node = stage.addNode();
    c.setup(node);
    node->runAction(c.make());
    // Readings are collected first and compared once, so a failure shows the whole progression
    // instead of its first wrong frame.
    std::vector<std::string> seen;
    for (size_t frame = 0; frame < c.perFrame.size(); ++frame) {
        stage.step();
        seen.push_back(c.read(node));
    }
    EXPECT_EQ(seen, c.perFrame);
}

// The end of Range is exclusive, so the indexes run from 0 to size() - 1 and a new row becomes a
// test without a change here.
INSTANTIATE_TEST_SUITE_P(Actions, ActionCaseTest, ::testing::Range<size_t>(0, actionCases().size()));

TEST(ActionTest, FinishedActionsLeaveTheManager)
{
    Stage stage;
    Node* node = stage.addNode();
    node->runAction(MoveTo::create(0.5f, Vec2(4, 4)));
    EXPECT_EQ(node->getNumberOfRunningActions(), 1);
    // Three frames are the least that finish a 0.5 s move: start, 0.25 s, 0.5 s. The action must
    // be gone in the same frame that completes it.
    stage.step(3);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0);
}

// The 5 s frame crosses both moves and both calls at once. Each call logs the position it sees, so
// the log proves that a move was brought to its end before the call behind it ran, and that
// neither call ran twice.
TEST(ActionTest, LongFrameRunsEachCallOfASequenceOnceInOrder)
{
    Stage stage;
    Node* node = stage.addNode();
    std::vector<std::string> log;
    node->runAction(Sequence::create(MoveTo::create(0.5f, Vec2(10, 0)),
                                     CallFunc::create([&] { log.push_back("first at " + position(node)); }),
                                     MoveTo::create(0.5f, Vec2(20, 0)),
                                     CallFunc::create([&] { log.push_back("last at " + position(node)); }), nullptr));
    stage.step();          // the start
    stage.stepWithDt(5.0f); // far past the end
    stage.step(2);
    EXPECT_EQ(log, (std::vector<std::string>{"first at (10,0)", "last at (20,0)"}));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0);
}

// 360 degrees in 2 s is 135 degrees per 0.75 s frame. The fourth progress reading is 3 s * 180 =
// 540; a turn that dropped its overrun would show 360 instead of 405 in the frame before.
TEST(ActionTest, RepeatForeverCarriesTheOverrunIntoTheNextTurn)
{
    Stage stage;
    Node* node = stage.addNode();
    node->runAction(RepeatForever::create(RotateBy::create(2, 360)));
    std::vector<std::string> angles;
    for (int frame = 0; frame < 5; ++frame) {
        stage.stepWithDt(0.75f);
        angles.push_back(fmt(node->getRotation()));
    }
    // 0.75 s frames: the turn ends at 2 s, and 0.25 s of the frame that
    // crossed it already count towards the second turn.
    EXPECT_EQ(angles, (std::vector<std::string>{"0", "135", "270", "405", "540"}));
    EXPECT_EQ(node->getNumberOfRunningActions(), 1);
}

TEST(ActionTest, StopAllActionsFreezesTheNode)
{
    Stage stage;
    Node* node = stage.addNode();
    node->runAction(MoveTo::create(1, Vec2(100, 0)));
    node->runAction(FadeTo::create(1, 0));
    // Start plus 0.5 s: the move is at 50 and the opacity at 127.5, read as 128. The four frames
    // after the stop would have finished both actions.
    stage.step(3);
    node->stopAllActions();
    EXPECT_EQ(node->getNumberOfRunningActions(), 0);
    stage.step(4);
    EXPECT_EQ(position(node), "(50,0)");
    EXPECT_EQ(node->getOpacity(), 128);
}

// An action given to a node outside the running scene is counted but makes no progress. Entering
// the scene lets it go on, and leaving without cleanup holds it where it is.
TEST(ActionTest, ActionsWaitWhileTheNodeIsNotRunning)
{
    Stage stage;
    Node* node = Node::create();
    node->runAction(MoveTo::create(1, Vec2(100, 0)));
    stage.step(3);
    EXPECT_EQ(position(node), "(0,0)");

    stage.scene->addChild(node);
    stage.step(3); // start, then 0.5 s
    EXPECT_EQ(position(node), "(50,0)");

    // Removal drops the scene's reference, so the test holds its own until the node is back in the
    // scene. Releasing before the second addChild could free the node.
    node->retain();
    node->removeFromParentAndCleanup(false); // leaves the stage, keeps its actions
    stage.step(3);
    EXPECT_EQ(position(node), "(50,0)");
    EXPECT_EQ(node->getNumberOfRunningActions(), 1);

    stage.scene->addChild(node);
    node->release();
    // Two frames cover the remaining 0.5 s exactly, from 50 to 100. The resumed action needs no
    // new start frame, which shows that it was paused and not begun again.
    stage.step(2);
    EXPECT_EQ(position(node), "(100,0)");
}

TEST(ActionTest, CleanupDropsTheActions)
{
    Stage stage;
    Node* node = stage.addNode();
    // The extra reference keeps the node readable after removeFromParent, which cleans up its
    // actions. The frames after the release then run with nothing left to act on it.
    node->retain();
    node->runAction(MoveTo::create(1, Vec2(100, 0)));
    node->removeFromParent();
    EXPECT_EQ(node->getNumberOfRunningActions(), 0);
    node->release();
    stage.step(2);
}

TEST(ActionTest, TagsFindAndStopOneAction)
{
    Stage stage;
    Node* node = stage.addNode();
    Action* move = MoveTo::create(1, Vec2(100, 0));
    move->setTag(10000);
    node->runAction(move);
    node->runAction(FadeTo::create(1, 0));
    EXPECT_EQ(node->getActionByTag(10000), move);
    EXPECT_EQ(node->getActionByTag(7), nullptr);
    // One start frame and 0.25 s put the move at 25, where the stop leaves it. The fade runs on to
    // 0.75 s: 255 * 0.25 = 63.75, read as 64.
    stage.step(2);
    node->stopActionByTag(10000);
    stage.step(2);
    EXPECT_EQ(position(node), "(25,0)");
    EXPECT_EQ(node->getOpacity(), 64);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1);
}

// The call stops its own sequence while that sequence is being stepped. The move behind it has no
// duration and would land on (9,9) at once if the sequence still went on.
TEST(ActionTest, ACallThatStopsItsOwnSequenceEndsIt)
{
    Stage stage;
    Node* node = stage.addNode();
    node->runAction(Sequence::create(CallFunc::create([node] { node->stopAllActions(); }),
                                     MoveTo::create(0, Vec2(9, 9)), nullptr));
    stage.step(3);
    EXPECT_EQ(position(node), "(0,0)");
    EXPECT_EQ(node->getNumberOfRunningActions(), 0);
}

TEST(ActionTest, ACallMayRemoveItsNodeAndStartOtherActions)
{
    Stage stage;
    Node* doomed = stage.addNode();
    Node* other = stage.addNode();
    doomed->runAction(Sequence::create(DelayTime::create(0.25f), CallFunc::create([doomed, other] {
                                           other->runAction(MoveTo::create(0.5f, Vec2(6, 0)));
                                           doomed->removeFromParent(); // the last reference but ours
                                       }),
                                       nullptr));
    // The delay ends in the second frame, where the call starts the move on other and takes doomed
    // off the scene. From here on doomed may be gone, so the checks look at other only. Three more
    // frames are enough for its 0.5 s move.
    stage.step(2);
    EXPECT_EQ(other->getParent(), stage.scene);
    stage.step(3);
    EXPECT_EQ(position(other), "(6,0)");
}

TEST(ActionTest, RunningTheSameActionTwiceIsRefused)
{
    Stage stage;
    Node* node = stage.addNode();
    testing_support::LogCapture capture;
    Action* move = MoveTo::create(1, Vec2(100, 0));
    node->runAction(move);
    // The second call must leave the first run untouched: the refusal is logged and the count
    // stays at 1.
    node->runAction(move);
    EXPECT_TRUE(capture.contains("already running"));
    EXPECT_EQ(node->getNumberOfRunningActions(), 1);
}

} // namespace
