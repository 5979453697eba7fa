// test-labels: gl
#include "2d/DrawNode.h"
#include "2d/Scene.h"
#include "base/Director.h"
#include "HeadlessDirector.h"
#include "OffscreenDirector.h"
#include "renderer/CustomCommand.h"
#include "renderer/GLProgram.h"
#include "renderer/GLStateCache.h"
#include "renderer/Image.h"
#include "renderer/Renderer.h"
#include "renderer/V3F_C4B_T2F.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace cocos2d;
using testing_support::HeadlessDirector;
using testing_support::OffscreenDirector;

namespace {

// Alpha is ignored, so a shape under test needs a nonzero red, green or blue to be told from the
// background.
bool isBackground(const Color4B& c)
{
    return c.r == 0 && c.g == 0 && c.b == 0;
}

// A node that draws with a function of its own, as the imaging draw nodes do.
class CustomNode : public Node
{
public:
    static CustomNode* create(std::function<void(const Mat4&)> drawing)
    {
        auto* node = new CustomNode();
        node->init();
        node->_drawing = std::move(drawing);
        // The reference from new passes to the autorelease pool, so the caller has to add the node
        // to a parent or retain it before the pool drains.
        node->autorelease();
        return node;
    }
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override
    {
        _command.init(_globalZOrder, transform, flags);
        // The transform is captured by copy because the caller's matrix may be gone when the
        // command runs. The node is captured as a bare pointer, so it must still be alive then.
        _command.func = [this, transform] { _drawing(transform); };
        renderer->addCommand(&_command);
    }

private:
    std::function<void(const Mat4&)> _drawing;
    // A member rather than a local of draw, since the renderer is handed its address and uses it
    // after draw has returned.
    CustomCommand _command;
};

// Client-side vertices through a built-in program.
void drawVertices(const char* programName, const Mat4& transform, GLenum mode,
                  const std::vector<V3F_C4B_T2F>& vertices)
{
    GLProgram* program = GLProgram::getBuiltIn(programName);
    program->use();
    program->setUniformsForBuiltins(transform);
    // Source times one plus destination times zero overwrites what is there, so the pixels read
    // back hold the program's output unmixed.
    GL::blendFunc(GL_ONE, GL_ZERO);
    // With no buffer bound, the attribute pointers below are addresses in client memory; with one
    // still bound they would be taken as offsets into it.
    GL::bindVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    const char* base = reinterpret_cast<const char*>(vertices.data());
    for (unsigned int a : {0u, 1u, 2u}) glEnableVertexAttribArray(a);
    // The stride of 24 is 12 bytes of position, 4 of colour and 8 of texture coordinates, hence
    // the offsets 0, 12 and 16. A change to V3F_C4B_T2F has to be carried over here.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, base);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 24, base + 12);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 24, base + 16);
    glDrawArrays(mode, 0, static_cast<GLsizei>(vertices.size()));
}

// The vertex is opaque white at z 0. The point size test passes its size of 9 through u.
V3F_C4B_T2F vertex(float x, float y, float u = 0.0f)
{
    V3F_C4B_T2F v;
    v.vertices = Vec3(x, y, 0);
    v.colors = Color4B(255, 255, 255, 255);
    v.texCoords = Tex2F{u, 0};
    return v;
}

class DrawNodePixelsTest : public ::testing::Test
{
protected:
    // A fatal failure here makes gtest skip the test body, so the tests can use scene without
    // checking it.
    void SetUp() override
    {
        ASSERT_TRUE(frames.isReady()) << "no offscreen GL window";
        scene = frames.startScene();
    }

    OffscreenDirector frames{Size(320, 240)};
    Scene* scene = nullptr;
};

} // namespace

TEST(DrawNode, KeepsItsShapesUntilClearedAndDrawsNothingWhenEmpty)
{
    HeadlessDirector frames(Size(320, 240));
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    DrawNode* node = DrawNode::create();
    scene->addChild(node);
    frames.step();
    for (const auto& record : Director::getInstance()->getRenderer()->getRecordedCommands()) {
        EXPECT_NE(record.owner, node) << "an empty draw node queues no command";
    }
    node->drawRect(Vec2(0, 0), Vec2(10, 10), Color4F(1, 0, 0, 1));
    node->drawSolidRect(Vec2(0, 0), Vec2(10, 10), Color4F(1, 0, 0, 1));
    // Four edges of two vertices each give 8, and two triangles of three give 6.
    EXPECT_EQ(node->getLineVertexCount(), 8u);
    EXPECT_EQ(node->getTriangleVertexCount(), 6u);
    node->clear();
    EXPECT_EQ(node->getLineVertexCount(), 0u);
    EXPECT_EQ(node->getTriangleVertexCount(), 0u);
}

TEST_F(DrawNodePixelsTest, AnOutlineLeavesItsInsideWhileASolidRectangleFillsIt)
{
    DrawNode* outline = DrawNode::create();
    outline->setLineWidth(4);
    outline->drawRect(Vec2(20, 20), Vec2(120, 120), Color4F(1, 0, 0, 1));
    DrawNode* solid = DrawNode::create();
    solid->drawSolidRect(Vec2(180, 20), Vec2(280, 120), Color4F(0, 1, 0, 1));
    scene->addChild(outline);
    scene->addChild(solid);
    auto frame = frames.drawAndRead();
    ASSERT_NE(frame, nullptr);
    OffscreenDirector::writePng(*frame, "DrawNodeTest-rects.png");
    EXPECT_TRUE(isBackground(OffscreenDirector::pixelAt(*frame, 70, 70))) << "an outline is hollow";
    // The line is centred on the left edge at x = 20 and reaches 2 pixels to either side, from 18
    // to 22.
    const Color4B edge = OffscreenDirector::pixelAt(*frame, 20, 70);
    EXPECT_EQ(edge.r, 255);
    EXPECT_EQ(edge.g, 0);
    // Four pixels wide: 18..21 lit, 16 and 23 not.
    EXPECT_EQ(OffscreenDirector::pixelAt(*frame, 18, 70).r, 255);
    EXPECT_EQ(OffscreenDirector::pixelAt(*frame, 21, 70).r, 255);
    EXPECT_TRUE(isBackground(OffscreenDirector::pixelAt(*frame, 16, 70)));
    EXPECT_TRUE(isBackground(OffscreenDirector::pixelAt(*frame, 23, 70)));
    const Color4B inside = OffscreenDirector::pixelAt(*frame, 230, 70);
    EXPECT_EQ(inside.g, 255);
    EXPECT_EQ(inside.r, 0);
    EXPECT_TRUE(isBackground(OffscreenDirector::pixelAt(*frame, 290, 70)));
}

// 100.5 is the centre of pixel 100, so a 9 pixel point spans 96 to 105 and lights pixels 96 to 104
// in both directions.
TEST_F(DrawNodePixelsTest, ThePointSizeProgramDrawsANinePixelPointAsANineByNineSquare)
{
    scene->addChild(CustomNode::create([](const Mat4& transform) {
        drawVertices(GLProgram::SHADER_NAME_POSITION_COLOR_TEXASPOINTSIZE, transform, GL_POINTS,
                     {vertex(100.5f, 100.5f, 9.0f)});
    }));
    auto frame = frames.drawAndRead();
    ASSERT_NE(frame, nullptr);
    int lit = 0;
    // The limits start outside the scanned range, so the first lit pixel replaces all four. If
    // nothing is lit, the extents come out negative and the checks fail.
    int minX = 1000, maxX = -1, minY = 1000, maxY = -1;
    for (int y = 80; y < 120; ++y) {
        for (int x = 80; x < 120; ++x) {
            if (!isBackground(OffscreenDirector::pixelAt(*frame, x, y))) {
                ++lit;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    EXPECT_EQ(lit, 81);
    EXPECT_EQ(maxX - minX + 1, 9);
    EXPECT_EQ(maxY - minY + 1, 9);
}

TEST_F(DrawNodePixelsTest, AWideLineIsFourPixelsWideAndAStippledLineHasItsGaps)
{
    scene->addChild(CustomNode::create([](const Mat4& transform) {
        glLineWidth(4.0f);
        drawVertices(GLProgram::SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR, transform, GL_LINES,
                     {vertex(20, 150, 0), vertex(300, 150, 0)});
        glLineWidth(1.0f);
        glLineStipple(2, 0x5555);
        glEnable(GL_LINE_STIPPLE);
        drawVertices(GLProgram::SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR, transform, GL_LINES,
                     {vertex(20, 60.5f, 0), vertex(300, 60.5f, 0)});
        // Stippling is GL state that outlives this callback, so it is switched off before other
        // drawing can pick it up.
        glDisable(GL_LINE_STIPPLE);
    }));
    auto frame = frames.drawAndRead();
    ASSERT_NE(frame, nullptr);
    OffscreenDirector::writePng(*frame, "DrawNodeTest-lines.png");
    int rows = 0;
    for (int y = 140; y < 160; ++y) {
        if (!isBackground(OffscreenDirector::pixelAt(*frame, 100, y))) ++rows;
    }
    EXPECT_EQ(rows, 4) << "line width 4";

    // Pattern 0x5555 repeated twice a bit: two pixels on, two off.
    std::vector<bool> lit;
    for (int x = 40; x < 80; ++x) {
        lit.push_back(!isBackground(OffscreenDirector::pixelAt(*frame, x, 60)));
    }
    int on = 0;
    // Comparing pixels with their neighbours 2 and 4 back checks the rhythm without fixing where
    // in the pattern x = 40 falls. Half of the 40 pixels must then be lit.
    for (size_t i = 0; i < lit.size(); ++i) {
        on += lit[i] ? 1 : 0;
        if (i >= 4) {
            EXPECT_EQ(lit[i], lit[i - 4]) << "the pattern repeats every 4 pixels at " << 40 + i;
        }
        if (i >= 2) {
            EXPECT_NE(lit[i], lit[i - 2]) << "on and off alternate every 2 pixels at " << 40 + i;
        }
    }
    EXPECT_EQ(on, 20);
}
