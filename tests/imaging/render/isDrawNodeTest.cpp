// test-labels: gl
#include "isDrawNode.h"
#include "isNodeLine.h"

#include "ImageNodeScene.h"
#include "PaneView.h"

#include "HeadlessDirector.h"

#include "base/Director.h"
#include "renderer/Renderer.h"

#include <gtest/gtest.h>

#include <cmath>

using isImageSDK::isDrawNode;
using isImageSDK::isNodeLine;
using namespace slicefixture;
using cocos2d::Color4F;
using cocos2d::Vec3;

namespace {

const Color4F kRed(1.0f, 0.0f, 0.0f, 1.0f);

// Queues its children's commands inside a scissor rectangle, as a clipping
// pane does (window pixels, origin bottom-left).
class ClipNode : public cocos2d::Node
{
public:
    static ClipNode* create(const cocos2d::Rect& rect)
    {
        auto* node = new ClipNode();
        node->init();
        node->_rect = rect;
        // The node is autoreleased, so it has to be added to a parent before the pool is next
        // drained.
        node->autorelease();
        return node;
    }
    void visit(cocos2d::Renderer* renderer, const cocos2d::Mat4& parentTransform, uint32_t parentFlags) override
    {
        // The rectangle applies to what the children queue between push and pop; without the pop
        // it would also clip whatever is visited after this node.
        renderer->pushScissorRect(_rect);
        Node::visit(renderer, parentTransform, parentFlags);
        renderer->popScissorRect();
    }

private:
    cocos2d::Rect _rect;
};

// Bounds rather than an exact match, so slight blending or rounding in the drawn colour still
// counts as red.
bool isRed(const cocos2d::Color4B& c)
{
    return c.r > 200 && c.g < 60 && c.b < 60;
}

} // namespace

TEST(isDrawNodeBatches, AFreshNodeAddsNoCommand)
{
    testing_support::HeadlessDirector frames;
    cocos2d::Scene* scene = startPaneScene();
    isDrawNode* node = isDrawNode::create();
    node->setCameraMask(kPaneCameraFlag);
    scene->addChild(node);
    frames.step();
    for (const auto& command : cocos2d::Director::getInstance()->getRenderer()->getRecordedCommands()) {
        EXPECT_NE(command.owner, node);
    }
    EXPECT_EQ(node->getLineWidth(), 4);
    EXPECT_FALSE(node->isLineStipple());
    size_t custom = 0;
    // One line and one point fill two of the three batches; the triangle batch stays empty and
    // adds no third command.
    node->drawLine(Vec3(0, 0, 0), Vec3(1, 1, 0), kRed);
    node->drawPoint(Vec3(2, 2, 0), 5.0f, kRed);
    frames.step();
    for (const auto& command : cocos2d::Director::getInstance()->getRenderer()->getRecordedCommands()) {
        custom += command.type == cocos2d::RenderCommand::Type::CUSTOM;
    }
    EXPECT_EQ(custom, 2u) << "points and lines, no empty triangle batch";
}

TEST(isDrawNodeBatches, LinesGrowByTheCapacityWhenFull)
{
    testing_support::HeadlessDirector frames;
    isDrawNode* node = isDrawNode::create();
    EXPECT_EQ(node->getLineBatch().getCapacity(), 256u);
    EXPECT_EQ(node->getPointBatch().getCapacity(), 64u);
    EXPECT_EQ(node->getTriangleBatch().getCapacity(), 512u);
    // 128 lines of two vertices fill the 256 places exactly, so the batch must not grow yet. The
    // 129th line needs 258 and adds another 256 places, giving 512.
    for (int i = 0; i < 128; ++i) node->drawLine(Vec3(i, 0, 0), Vec3(i, 1, 0), kRed);
    EXPECT_EQ(node->getLineBatch().getCapacity(), 256u);
    EXPECT_EQ(node->getLineBatch().getCount(), 256u);
    node->drawLine(Vec3(0, 0, 0), Vec3(1, 0, 0), kRed);
    EXPECT_EQ(node->getLineBatch().getCapacity(), 512u);
    EXPECT_EQ(node->getLineBatch().getCount(), 258u);
    EXPECT_EQ(node->getLineBatch().getVertices()[256].vertices, Vec3(0, 0, 0)) << "old vertices kept";
    EXPECT_EQ(node->getLineBatch().getVertices()[255].vertices, Vec3(127, 1, 0));

    // A polygon larger than the capacity grows by what it needs.
    isDrawNode* big = isDrawNode::create();
    std::vector<Vec3> points(300, Vec3(1, 2, 3));
    // 300 points make 300 closed segments, hence 600 vertices. That is more than one step of 256,
    // so the batch grows by 600 to 856.
    big->drawPoly(points.data(), 300, kRed);
    EXPECT_EQ(big->getLineBatch().getCapacity(), 256u + 600u);
}

TEST(isDrawNodeBatches, PolygonsCloseAndAnEmptyPolygonDrawsNothing)
{
    testing_support::HeadlessDirector frames;
    isDrawNode* node = isDrawNode::create();
    const Vec3 triangle[3] = {Vec3(0, 0, 0), Vec3(4, 0, 0), Vec3(0, 3, 0)};
    node->drawPoly(triangle, 0, kRed);
    EXPECT_EQ(node->getLineBatch().getCount(), 0u);
    node->drawPoly(triangle, 3, kRed);
    // Segments are stored as vertex pairs 0-1, 1-2 and 2-0, three points giving six vertices.
    ASSERT_EQ(node->getLineBatch().getCount(), 6u);
    const auto* v = node->getLineBatch().getVertices();
    EXPECT_EQ(v[4].vertices, triangle[2]);
    EXPECT_EQ(v[5].vertices, triangle[0]) << "closing segment";
    node->clear();
    EXPECT_EQ(node->getLineBatch().getCount(), 0u);
    EXPECT_TRUE(node->getLineBatch().isDirty());
}

TEST(isDrawNodeBatches, AnEllipseOfRadiusTenIsACircleOfFiftyOnePoints)
{
    testing_support::HeadlessDirector frames;
    isDrawNode* node = isDrawNode::create();
    const Vec3 centre(5, 6, 7);
    node->drawEllipse(centre, Vec3(1, 0, 0), Vec3(0, 1, 0), 10.0f, 0.3f, 1.0f, 1.0f, kRed);
    // 51 points joined in a ring give 51 pairs, or 102 vertices. Vertex 2i is the start of segment
    // i, so the last point is vertex 100.
    ASSERT_EQ(node->getLineBatch().getCount(), 102u);
    const auto* v = node->getLineBatch().getVertices();
    for (int i = 0; i < 51; ++i) {
        EXPECT_NEAR(v[2 * i].vertices.distance(centre), 10.0f, 1e-4f) << "point " << i;
    }
    EXPECT_NEAR(v[100].vertices.distance(v[0].vertices), 0.0f, 1e-4f) << "the last point lies on the first";
    EXPECT_NEAR(v[0].vertices.x, 5.0f + 10.0f * std::cos(0.3f), 1e-4f);
}

TEST(isDrawNodeBatches, PointsCarryTheirSizeAndCrossIsRightHanded)
{
    testing_support::HeadlessDirector frames;
    isDrawNode* node = isDrawNode::create();
    node->drawPoint(Vec3(1, 2, 3), 7.5f, Color4F(1.0f, 1.0f, 1.0f, 0.5f));
    const auto& p = node->getPointBatch().getVertices()[0];
    // The point size travels in the texture coordinate u. Alpha 0.5 becomes 0.5 * 255 = 127.5,
    // rounded to 128, and white scaled by that alpha gives 128 as well.
    EXPECT_FLOAT_EQ(p.texCoords.u, 7.5f);
    EXPECT_EQ(p.colors.a, 128);
    EXPECT_EQ(p.colors.r, 128) << "premultiplied";
    EXPECT_EQ(isImageSDK::vec3Cross(Vec3(1, 0, 0), Vec3(0, 1, 0)), Vec3(0, 0, 1));
    EXPECT_EQ(isImageSDK::vec3Cross(Vec3(0, 0, 2), Vec3(0, 3, 0)), Vec3(-6, 0, 0));
}

TEST(isNodeLineTest, SegmentsAreKeptUntilCleared)
{
    testing_support::HeadlessDirector frames;
    isNodeLine* line = isNodeLine::create();
    EXPECT_EQ(line->getLineWidth(), 4);
    line->addLine(Vec3(0, 0, 0), Vec3(1, 0, 0), Color4F(0.0f, 1.0f, 0.0f, 1.0f));
    ASSERT_EQ(line->getVertices().size(), 2u);
    EXPECT_EQ(line->getVertices()[1].colors, cocos2d::Color4B(0, 255, 0, 255));
    line->clearLines();
    EXPECT_TRUE(line->getVertices().empty());
}

// Fixture that draws for real and reads pixels back, unlike the batch tests above, which look at
// vertices and recorded commands. The pane camera covers the whole 96 x 64 frame, with y counted
// from the top.
class isDrawNodePixels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(frames.isReady());
        scene = frames.startScene();
        addPaneCamera(scene, kW, kH);
    }
    // Red pixels in window column x (rows from the top), or in row y.
    int redInColumn(const cocos2d::Image& image, int x)
    {
        int n = 0;
        for (int y = 0; y < kH; ++y) n += isRed(topLeftPixel(image, x, y));
        return n;
    }
    static constexpr int kW = 96;
    static constexpr int kH = 64;
    testing_support::OffscreenDirector frames{cocos2d::Size(kW, kH)};
    cocos2d::Scene* scene = nullptr;
};

TEST_F(isDrawNodePixels, LinesAreFourPixelsWideStippledOnRequestAndPointsTakeTheirSize)
{
    isDrawNode* node = isDrawNode::create();
    node->setCameraMask(kPaneFlag);
    scene->addChild(node);
    node->drawLine(Vec3(4, 12, 0), Vec3(90, 12, 0), kRed);
    node->drawPoint(Vec3(60, 44, 0), 8.0f, kRed);
    auto frame = frames.drawAndRead();
    ASSERT_NE(frame, nullptr);
    testing_support::OffscreenDirector::writePng(*frame, "isDrawNodeTest-lines.png");
    // Column 30 crosses just the line around y 12; column 60 also crosses the point around y 44,
    // so the two widths add up to 12.
    EXPECT_EQ(redInColumn(*frame, 30), 4) << "a 4-pixel line and nothing else in that column";
    EXPECT_EQ(redInColumn(*frame, 60), 4 + 8) << "the line and the 8-pixel point";
    // Two draw calls of the node (points, lines) and their three vertices in the frame's statistics.
    EXPECT_GE(cocos2d::Director::getInstance()->getRenderer()->getDrawnBatches(), 2);
    EXPECT_GE(cocos2d::Director::getInstance()->getRenderer()->getDrawnVertices(), 3);

    isDrawNode* dashed = isDrawNode::create();
    dashed->setCameraMask(kPaneFlag);
    dashed->setLineStipple(true);
    dashed->setLineWidth(1);
    // At y 30.5 the line runs through the centre of pixel row 30, so a width of 1 fills that row
    // and no neighbour. The first node's line and point lie well clear of it.
    dashed->drawLine(Vec3(4, 30.5f, 0), Vec3(90, 30.5f, 0), kRed);
    scene->addChild(dashed);
    frame = frames.drawAndRead();
    ASSERT_NE(frame, nullptr);
    int on = 0;
    int runs = 0;
    bool previous = false;
    // 70 columns are sampled, away from the line's ends. A pattern of 4 pixels gives 70 / 2 = 35
    // lit pixels and 70 / 4 = 17.5 runs; the tolerance of 2 covers where the pattern starts.
    for (int x = 10; x < 80; ++x) {
        const bool red = isRed(topLeftPixel(*frame, x, 30));
        on += red;
        // A run is counted where red follows non-red, so previous has to be updated after this
        // line.
        runs += red && !previous;
        previous = red;
    }
    // Two pixels on, two off along the line.
    EXPECT_NEAR(on, 35, 2);
    EXPECT_NEAR(runs, 17, 2);
}

TEST_F(isDrawNodePixels, ALineIsCutAtThePaneEdge)
{
    // The pane: the window's left half.
    ClipNode* pane = ClipNode::create(cocos2d::Rect(0, 0, kW / 2, kH));
    pane->setCameraMask(kPaneFlag);
    scene->addChild(pane);
    isNodeLine* line = isNodeLine::create();
    line->setCameraMask(kPaneFlag);
    line->addLine(Vec3(2, 20, 0), Vec3(94, 20, 0), kRed);
    // The line spans x 2 to 94 but becomes a child of the pane, whose rectangle ends at x 48:
    // column 47 is the last one drawn and column 49 must be empty.
    pane->addChild(line);
    auto frame = frames.drawAndRead();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(redInColumn(*frame, 20), 4);
    EXPECT_EQ(redInColumn(*frame, kW / 2 - 1), 4);
    EXPECT_EQ(redInColumn(*frame, kW / 2 + 1), 0) << "beyond the pane's edge";
    EXPECT_EQ(redInColumn(*frame, 90), 0);
}
