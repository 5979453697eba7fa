// test-labels: gl
#include "isActorCrossLine.h"

#include "isNodeLine.h"
#include "isRenderWindow.h"

#include "../render/RenderWindowScene.h"
#include "PlaneJson.h"

#include "OffscreenDirector.h"

#include "NSNotificationCenter.h"
#include "NotificationIds.h"

#include "2d/DrawNode.h"
#include "renderer/Image.h"

#include <gtest/gtest.h>

#include <string>

using isImageSDK::isActorCrossLine;
using isImageSDK::isNodeLine;
using isImageSDK::isRenderWindow;
using namespace windowscene;
using cocos2d::Color4B;
using cocos2d::Color4F;
using cocos2d::Size;
using cocos2d::Vec2;
using cocos2d::Vec3;
using testing_support::OffscreenDirector;

namespace {

using planejson::Plane;
using planejson::planeJson;

// Scopes the message to the one window and hands the plane over as JSON text. Tests then run
// deliver(frames) before looking at the actor, so they check what arrived through the notification
// queue.
void postPlane(const std::string& json, isRenderWindow* window)
{
    NSUI::NSNotificationCenter::getInstance()->postStringNotification(nullptr, NSUI::CMD_CROSSLINE_MATRIX, json,
                                                                      window, true);
}

// cocos2d matrices are stored column by column, so column c starts at element c * 4. Column 3, for
// example, is elements 12, 13 and 14, the translation. The fourth element of the column is left
// out.
Vec3 column(const cocos2d::Mat4& m, int c)
{
    return Vec3(m.m[c * 4], m.m[c * 4 + 1], m.m[c * 4 + 2]);
}

// Compares each component on its own within 0.001. The checks are non-fatal, so one failing axis
// still lets the others report.
void expectNear(const Vec3& got, const Vec3& wanted, const char* what)
{
    EXPECT_NEAR(got.x, wanted.x, 1e-3f) << what;
    EXPECT_NEAR(got.y, wanted.y, 1e-3f) << what;
    EXPECT_NEAR(got.z, wanted.z, 1e-3f) << what;
}

// Vertices store their colour as bytes while the palette is in floats. Converting the wanted
// colour the same way makes an exact comparison possible.
Color4B bytes(const Color4F& c)
{
    return Color4B(c);
}

// An actor made by hand, as the manager makes it, attached to window.
isActorCrossLine* attachedActor(isRenderWindow* window)
{
    // The retain gives the caller a reference that lasts across frames, independent of the scene.
    // Each caller must balance it with one release, which the fixtures do in TearDown.
    isActorCrossLine* actor = isActorCrossLine::create();
    actor->retain();
    actor->attachToWindow(window);
    return actor;
}

// Checks the actor's state and vertex lists without reading pixels. Every test starts with a new
// actor on a 400 x 300 window, with no plane posted, no colour index set and nothing switched
// visible.
class isActorCrossLineTest : public WindowSceneTest
{
protected:
    isActorCrossLineTest() : WindowSceneTest(Size(400, 300)) {}
    void SetUp() override
    {
        // The base class must run first, because placeWindow needs its scene and the actor needs
        // the window.
        WindowSceneTest::SetUp();
        window = placeWindow<isRenderWindow>(scene, Vec2(0, 0), Size(400, 300));
        actor = attachedActor(window);
    }
    void TearDown() override
    {
        // Gives back the reference taken in attachedActor while the scene it was attached in still
        // stands.
        actor->release();
        WindowSceneTest::TearDown();
    }

    isRenderWindow* window = nullptr;
    isActorCrossLine* actor = nullptr;
};

} // namespace

TEST_F(isActorCrossLineTest, APlaneRoundTripsAndDrawsFourSegmentsWithTheGapInTheColourPairs)
{
    actor->setLinesVisible(true);
    // The axes are turned within the z = 0 plane, so a transposed matrix would be caught: column 0
    // would then read (0.6, -0.8, 0) instead of (0.6, 0.8, 0).
    const Plane plane{Vec3(0.6f, 0.8f, 0.0f), Vec3(-0.8f, 0.6f, 0.0f), Vec3(0.0f, 0.0f, 1.0f),
                      Vec3(12.5f, -7.25f, 3.0f)};
    postPlane(planeJson(plane), window);
    deliver(frames);

    const cocos2d::Mat4& m = actor->getPlaneMatrix();
    expectNear(column(m, 0), plane.x, "x axis");
    expectNear(column(m, 1), plane.y, "y axis");
    expectNear(column(m, 2), plane.normal, "normal");
    expectNear(column(m, 3), plane.point, "cursor point");
    EXPECT_FALSE(actor->isDirty()) << "the window's next draw redrew the lines";

    const auto& v = actor->getLineNode()->getVertices();
    // Four segments of two ends each make eight vertices. The check is fatal because the code
    // below indexes up to 7.
    ASSERT_EQ(v.size(), 8u);
    // The gap is in world units and depends on the zoom, so it is read from the actor rather than
    // fixed here.
    const float d = actor->getLastGap();
    EXPECT_GE(d, isActorCrossLine::kMinGap);
    const Vec3 c = plane.point;
    // Each pair runs from the edge of the gap to a point 10000 units out, in the order +x, -x, +y,
    // -y. Vertex 2, for example, is the near end of the -x segment.
    const Vec3 ends[8] = {c + plane.x * d, c + plane.x * 10000.0f, c - plane.x * d, c - plane.x * 10000.0f,
                          c + plane.y * d, c + plane.y * 10000.0f, c - plane.y * d, c - plane.y * 10000.0f};
    for (int i = 0; i < 8; ++i) {
        // The tolerance is wider than in expectNear because the far ends lie 10000 units out,
        // where neighbouring floats are already about 0.001 apart.
        EXPECT_NEAR(v[i].vertices.distance(ends[i]), 0.0f, 0.05f) << "vertex " << i;
    }
    // Axial pane: x-axis line blue, y-axis line orange.
    EXPECT_EQ(v[0].colors, bytes(Color4F::BLUE));
    // Vertices 0 and 3 are the first and last of the two x segments, 4 and 7 those of the two y
    // segments, so each check pair spans both sides of the cursor.
    EXPECT_EQ(v[3].colors, bytes(Color4F::BLUE));
    EXPECT_EQ(v[4].colors, bytes(Color4F::ORANGE));
    EXPECT_EQ(v[7].colors, bytes(Color4F::ORANGE));
    EXPECT_TRUE(actor->getLineNode()->isVisible());
    EXPECT_EQ(actor->getLineNode()->getLineWidth(), 4);

    // The gap is 30 window units on each side of the point.
    Vec2 centre;
    Vec2 gapEnd;
    window->worldToWindow(c, centre);
    // Projects the cursor and the end of the gap separately, which measures the gap as it appears
    // in the window instead of trusting the world distance.
    window->worldToWindow(c + plane.x * d, gapEnd);
    EXPECT_NEAR(centre.distance(gapEnd), 30.0f, 0.1f);
}

TEST_F(isActorCrossLineTest, APlaneOfOnlyAPointCollapsesEverySegmentOntoIt)
{
    actor->setLinesVisible(true);
    // With no axis given, every end is the point plus or minus zero times a distance. All eight
    // vertices therefore fall on (4.5, -2, 7), and the list keeps its usual length.
    postPlane("{\"x\":\"4.5\",\"y\":\"-2\",\"z\":\"7\"}", window);
    deliver(frames);
    expectNear(column(actor->getPlaneMatrix(), 0), Vec3::ZERO, "missing axes read as 0");
    const auto& v = actor->getLineNode()->getVertices();
    ASSERT_EQ(v.size(), 8u);
    for (const isNodeLine::V3F_C4B& vertex : v) {
        expectNear(vertex.vertices, Vec3(4.5f, -2.0f, 7.0f), "collapsed onto the point");
    }
}

// Guards the conversion from window units to world units on each redraw. A gap computed once and
// kept would look twice as wide after this zoom.
TEST_F(isActorCrossLineTest, AZoomChangesTheGapSoItStaysThirtyWindowUnits)
{
    actor->setLinesVisible(true);
    postPlane(planeJson({Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), Vec3(0, 0, 0)}), window);
    deliver(frames);
    const float before = actor->getLastGap();

    window->zoomBy(2.0f); // 9089 to the window's watchers
    // Nothing calls redraw here: the zoom's own notification has to reach the actor and lead to
    // new lines.
    deliver(frames);
    const float after = actor->getLastGap();
    // A world gap of 30, for example, would have to become 15. The margin is one percent of the
    // earlier gap.
    EXPECT_NEAR(after, before / 2.0f, before * 0.01f) << "twice the zoom, half the world gap";
    Vec2 centre;
    Vec2 gapEnd;
    window->worldToWindow(Vec3::ZERO, centre);
    window->worldToWindow(Vec3(after, 0, 0), gapEnd);
    EXPECT_NEAR(centre.distance(gapEnd), 30.0f, 0.1f);
}

TEST_F(isActorCrossLineTest, HiddenLinesStayUndrawnAndTheRedrawClearsTheDirtyFlag)
{
    actor->setLinesVisible(true);
    // Switching on and then off shows that the latest call counts, before any plane has arrived.
    actor->setLinesVisible(false);
    postPlane(planeJson({Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), Vec3(1, 2, 3)}), window);
    deliver(frames);
    // The flag must clear even though nothing is drawn, so hidden lines do not leave the actor
    // waiting for a redraw.
    EXPECT_FALSE(actor->isDirty());
    EXPECT_TRUE(actor->getLineNode()->getVertices().empty());
    EXPECT_FALSE(actor->getLineNode()->isVisible());
    // Twenty steps of half a second give time for any delayed change to bring the lines back.
    frames.stepWithDt(0.5f, 20);
    EXPECT_FALSE(actor->getLineNode()->isVisible()) << "10 s later";
}

// Shown lines stay until the pane hides them, however long the pane rests.
TEST_F(isActorCrossLineTest, ShownLinesStayLongAfterTheirLastRedraw)
{
    actor->setLinesVisible(true);
    // Calls the handler directly with neither sender nor data, then redraws by hand, so this test
    // depends on neither the queue nor a frame to get its lines.
    actor->onNotification(nullptr, NSUI::CMD_CAMERA_CHANGED, nullptr);
    actor->redraw();
    const size_t drawn = actor->getLineNode()->getVertices().size();
    // Without this check the later comparison could pass with zero vertices on both sides.
    ASSERT_GT(drawn, 0u);
    frames.stepWithDt(0.5f, 40);
    EXPECT_TRUE(actor->getLineNode()->isVisible()) << "20 s after the last redraw";
    EXPECT_EQ(actor->getLineNode()->getVertices().size(), drawn);
    actor->setLinesVisible(false);
    EXPECT_FALSE(actor->getLineNode()->isVisible());
}

// Lines are drawn first so that cleanup has a node to take out of the window. The actor must stay
// usable as an object afterwards, since its matrix is read here and TearDown still releases it.
TEST_F(isActorCrossLineTest, CleanupStopsTheObservations)
{
    actor->setLinesVisible(true);
    actor->onNotification(nullptr, NSUI::CMD_CAMERA_CHANGED, nullptr);
    actor->redraw();
    actor->cleanup();
    EXPECT_EQ(actor->getWindow(), nullptr);
    EXPECT_TRUE(window->getSceneNodes().size() == 1u) << "only the background is left";
    postPlane(planeJson({Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), Vec3(9, 9, 9)}), window);
    deliver(frames);
    // No plane was posted before cleanup, so the translation is still zero. Had the actor heard
    // this one, the column would read (9, 9, 9).
    expectNear(column(actor->getPlaneMatrix(), 3), Vec3::ZERO, "no 9087 heard after cleanup");
}

TEST_F(isActorCrossLineTest, FrameFollowsTheColourIndexAndTheCornerMarkKeepsItsFirst)
{
    actor->setFrameVisible(true);
    ASSERT_NE(actor->getFrameNode(), nullptr);
    EXPECT_EQ(actor->getFrameNode()->getParent(), window);
    // Two vertices per edge. The count is checked again after the colour changes, where a frame
    // drawn on top of the old one would give 16.
    EXPECT_EQ(actor->getFrameNode()->getLineVertexCount(), 8u) << "four edges";
    EXPECT_EQ(actor->getFrameNode()->getLineWidth(), 4.0f);

    actor->setColorIndex(2);
    actor->showCornerMark();
    EXPECT_TRUE(actor->isCornerMarkDrawn());
    EXPECT_EQ(actor->getCornerMarkNode()->getParent(), window);
    // Two triangles of three vertices form one square mark.
    EXPECT_EQ(actor->getCornerMarkNode()->getTriangleVertexCount(), 6u);
    // The second showCornerMark comes after a colour change, the case in which a repeated draw is
    // most tempting. Twelve vertices would mean a second square on the first.
    actor->setColorIndex(0);
    actor->showCornerMark();
    EXPECT_EQ(actor->getCornerMarkNode()->getTriangleVertexCount(), 6u) << "drawn once";
    EXPECT_EQ(actor->getFrameNode()->getLineVertexCount(), 8u) << "the frame redrawn, not added to";

    // Uses an index past the end while 0 is current, so clamping to 2 would be noticed as well as
    // storing 7.
    actor->setColorIndex(7);
    EXPECT_EQ(actor->getColorIndex(), 0) << "an index outside 0-2 is ignored";
    actor->setFrameVisible(false);
    EXPECT_FALSE(actor->getFrameNode()->isVisible());
}

TEST(isActorCrossLineColours, EachPaneDrawsTheOtherTwoPlanesColours)
{
    struct Case
    {
        int index;
        Color4F own;
        Color4F x;
        Color4F y;
    };
    // Each row's line colours are the own colours of the other two rows. Pane 0, for example, owns
    // magenta and draws its lines in blue, which pane 2 owns, and orange, which pane 1 owns.
    const Case cases[] = {
        {0, Color4F::MAGENTA, Color4F::BLUE, Color4F::ORANGE},
        {1, Color4F::ORANGE, Color4F::BLUE, Color4F::MAGENTA},
        {2, Color4F::BLUE, Color4F::ORANGE, Color4F::MAGENTA},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bytes(isActorCrossLine::ownColor(c.index)), bytes(c.own)) << c.index;
        EXPECT_EQ(bytes(isActorCrossLine::xAxisColor(c.index)), bytes(c.x)) << c.index;
        EXPECT_EQ(bytes(isActorCrossLine::yAxisColor(c.index)), bytes(c.y)) << c.index;
    }
}

// ---- On screen ---------------------------------------------------------------

namespace {

constexpr int kPane = 256;

// Allows 40 levels per channel and ignores alpha. Blue, orange and magenta differ by far more than
// that in at least one channel, so none can pass for another.
bool near(const Color4B& got, const Color4F& wanted)
{
    const Color4B w(wanted);
    return std::abs(got.r - w.r) < 40 && std::abs(got.g - w.g) < 40 && std::abs(got.b - w.b) < 40;
}

// All three channels must be dark. Pure blue has no red or green but fails on its blue channel, so
// a blue line is not taken for background.
bool isBlack(const Color4B& c)
{
    return c.r < 30 && c.g < 30 && c.b < 30;
}

// Draws real frames and reads their pixels back. Each test places its own window, because sizes
// and clipping differ, and stores its actor in the fixture so that TearDown can release it.
class isActorCrossLineDraw : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(frames.isReady());
        scene = frames.startScene();
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp stops at its fatal check, so both pointers may still be
        // null.
        if (actor != nullptr) {
            actor->release();
        }
        if (scene != nullptr) {
            scene->removeAllChildren();
        }
        frames.step();
        // The notification centre goes last, after the actor and the windows that use it are gone
        // and one more frame has run.
        NSUI::NSNotificationCenter::destroyInstance();
    }

    OffscreenDirector frames{Size(kPane, kPane)};
    cocos2d::Scene* scene = nullptr;
    isActorCrossLine* actor = nullptr;
};

} // namespace

TEST_F(isActorCrossLineDraw, LinesFrameAndCornerMarkInEachPanesColours)
{
    // Away from the origin on both axes, so lines drawn through the origin would miss the probes
    // below.
    const Vec3 cursor(-20.0f, 15.0f, 0.0f);
    isRenderWindow* window = nullptr;
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        if (window != nullptr) {
            // The previous pass's actor is released before its window is removed. The actor of the
            // last pass is left for TearDown.
            actor->release();
            window->removeFromParentAndCleanup(true);
        }
        window = placeWindow<isRenderWindow>(scene, Vec2(0, 0), Size(kPane, kPane));
        actor = attachedActor(window);
        actor->setColorIndex(index);
        actor->setLinesVisible(true);
        actor->setFrameVisible(true);
        actor->showCornerMark();
        postPlane(planeJson({Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), cursor}), window);
        deliver(frames);

        auto frame = frames.drawAndRead();
        ASSERT_NE(frame, nullptr);
        OffscreenDirector::writePng(*frame, "isActorCrossLineTest-" + std::to_string(index) + ".png");
        // Cuts the position down to whole pixels. Rows count from the bottom: y = 1 is the bottom
        // edge and kPane - 2 the top one.
        const auto at = [&frame](float x, float y) {
            return OffscreenDirector::pixelAt(*frame, static_cast<int>(x), static_cast<int>(y));
        };
        Vec2 c;
        window->worldToWindow(cursor, c);
        // With up (0, -1, 0) the world's x axis runs right and its y axis down.
        const Color4F xColour = isActorCrossLine::xAxisColor(index);
        const Color4F yColour = isActorCrossLine::yAxisColor(index);
        for (float side : {-1.0f, 1.0f}) {
            EXPECT_TRUE(near(at(c.x + side * 40, c.y), xColour)) << "x-axis line, side " << side;
            EXPECT_TRUE(near(at(c.x + side * 40, c.y + 1), xColour)) << "4 wide";
            EXPECT_TRUE(isBlack(at(c.x + side * 40, c.y + 5))) << "no wider than 4";
            EXPECT_TRUE(near(at(c.x, c.y + side * 40), yColour)) << "y-axis line, side " << side;
            EXPECT_TRUE(isBlack(at(c.x + 5, c.y + side * 40))) << "no wider than 4";
            EXPECT_TRUE(isBlack(at(c.x + side * 27, c.y))) << "the gap along x";
            EXPECT_TRUE(isBlack(at(c.x, c.y + side * 27))) << "the gap along y";
        }
        EXPECT_TRUE(isBlack(at(c.x, c.y))) << "the cursor point itself is free";

        const Color4F own = isActorCrossLine::ownColor(index);
        // A third of the side is pixel 85, well away from the corners, so each probe meets one
        // edge alone.
        EXPECT_TRUE(near(at(1, kPane / 3), own)) << "frame, left edge";
        EXPECT_TRUE(near(at(kPane / 3, kPane - 2), own)) << "frame, top edge";
        EXPECT_TRUE(near(at(kPane - 2, kPane / 3), own)) << "frame, right edge";
        EXPECT_TRUE(near(at(kPane / 3, 1), own)) << "frame, bottom edge";
        EXPECT_TRUE(isBlack(at(8, kPane / 3))) << "the frame is 4 wide";
        // The mark runs from 25 to 5 pixels in from the top right, here 231 to 251 on both axes.
        // Its centre is 241, 232 is just inside and 228 just outside.
        EXPECT_TRUE(near(at(kPane - 15, kPane - 15), own)) << "corner mark centre";
        EXPECT_TRUE(near(at(kPane - 24, kPane - 24), own)) << "corner mark, inner corner";
        EXPECT_TRUE(isBlack(at(kPane - 28, kPane - 15))) << "left of the corner mark";
        EXPECT_TRUE(isBlack(at(kPane - 15, kPane - 28))) << "below the corner mark";
    }
}

TEST_F(isActorCrossLineDraw, LinePixelsFrameAndMarkStayOnAPaneAtRest)
{
    auto* window = placeWindow<isRenderWindow>(scene, Vec2(0, 0), Size(kPane, kPane));
    actor = attachedActor(window);
    actor->setLinesVisible(true);
    actor->setFrameVisible(true);
    actor->showCornerMark();
    postPlane(planeJson({Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), Vec3::ZERO}), window);
    deliver(frames);
    Vec2 c;
    window->worldToWindow(Vec3::ZERO, c);
    const auto linePixels = [&]() {
        auto frame = frames.drawAndRead();
        int count = 0;
        // Starts and ends 6 pixels in, so the frame's sides are not counted. Of the 244 pixels
        // left, the gap takes about 60, leaving roughly 184 lit, well over the 100 asked for.
        for (int x = 6; x < kPane - 6; ++x) {
            const Color4B p = OffscreenDirector::pixelAt(*frame, x, static_cast<int>(c.y));
            count += isBlack(p) ? 0 : 1;
        }
        return count;
    };
    EXPECT_GT(linePixels(), 100);
    // Time passes without any new plane, zoom or redraw call, so what shows afterwards is what
    // stayed.
    frames.stepWithDt(0.5f, 11);
    EXPECT_GT(linePixels(), 100) << "5.5 s after the last redraw";
    auto frame = frames.drawAndRead();
    // No colour index was set, so frame and mark have the colour of index 0.
    EXPECT_TRUE(near(OffscreenDirector::pixelAt(*frame, 1, 100), Color4F::MAGENTA));
    EXPECT_TRUE(near(OffscreenDirector::pixelAt(*frame, kPane - 15, kPane - 15), Color4F::MAGENTA));
}

TEST_F(isActorCrossLineDraw, ATenUnitWindowPutsTheCornerMarkPartlyOutside)
{
    // Clipping off, so the part outside the window shows on the screen.
    auto* window = placeWindow<isRenderWindow>(scene, Vec2(100, 100), Size(10, 10));
    window->setClippingEnabled(false);
    actor = attachedActor(window);
    actor->setColorIndex(1);
    actor->showCornerMark();
    // No plane is posted in this test; the mark needs none, and plain frames are enough to show
    // it.
    frames.step(2);
    auto frame = frames.drawAndRead();
    ASSERT_NE(frame, nullptr);
    OffscreenDirector::writePng(*frame, "isActorCrossLineTest-small.png");
    const auto at = [&frame](int x, int y) { return OffscreenDirector::pixelAt(*frame, x, y); };
    // (-15, -15) to (5, 5) in the window: screen 85 to 105.
    EXPECT_TRUE(near(at(86, 86), Color4F::ORANGE));
    // Probes one pixel inside the square's edges at 85 and 105, then two pixels outside them.
    EXPECT_TRUE(near(at(104, 104), Color4F::ORANGE));
    EXPECT_TRUE(near(at(86, 104), Color4F::ORANGE));
    EXPECT_TRUE(isBlack(at(83, 95)));
    EXPECT_TRUE(isBlack(at(95, 83)));
    // Pixel 107 still lies in the window, which spans 100 to 110, but beyond the mark. The check
    // asks just that it is not orange.
    EXPECT_FALSE(near(at(107, 107), Color4F::ORANGE));
}

TEST_F(isActorCrossLineDraw, AResizedPaneKeepsItsFrameOnTheBorderAndItsMarkInTheCorner)
{
    auto* window = placeWindow<isRenderWindow>(scene, Vec2(0, 0), Size(kPane, kPane));
    actor = attachedActor(window);
    // The mark is drawn in blue before the index changes to 0, so mark and magenta frame can be
    // told apart after the resize, and a mark redrawn in the current colour would fail.
    actor->setColorIndex(2);
    actor->showCornerMark();
    actor->setColorIndex(0);
    actor->setFrameVisible(true);
    frames.step(2);

    window->setContentSize(Size(160, 120)); // as a maximise or a re-tiling does
    // The actor is not told of the new size by the test; it has to pick it up from the window.
    deliver(frames);
    auto frame = frames.drawAndRead();
    ASSERT_NE(frame, nullptr);
    OffscreenDirector::writePng(*frame, "isActorCrossLineTest-resized.png");
    const auto at = [&frame](int x, int y) { return OffscreenDirector::pixelAt(*frame, x, y); };
    EXPECT_TRUE(near(at(1, 60), Color4F::MAGENTA)) << "left edge";
    EXPECT_TRUE(near(at(158, 60), Color4F::MAGENTA)) << "the new right edge";
    EXPECT_TRUE(near(at(80, 118), Color4F::MAGENTA)) << "the new top edge";
    // By the same 25 and 5 pixel margins the mark now covers 135 to 155 across and 95 to 115 up,
    // with its centre at (145, 105).
    EXPECT_TRUE(near(at(160 - 15, 120 - 15), Color4F::BLUE)) << "the mark in the new corner, its first colour";
    EXPECT_TRUE(isBlack(at(kPane - 15, kPane - 15))) << "nothing left at the old corner";
    EXPECT_EQ(actor->getCornerMarkNode()->getTriangleVertexCount(), 6u) << "one mark";
}
