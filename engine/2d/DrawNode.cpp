/*
 * Collects coloured triangles and line segments as vertices in main memory and replays them
 * through OpenGL. The shape methods append to two vectors and ask for a redraw; draw() queues a
 * custom command when either vector holds something, and the renderer later calls back into
 * onDraw(), which sends the vectors from client memory. Colours are premultiplied on the way in,
 * so the stored vertices already suit the blend function set at the end.
 */
#include "2d/DrawNode.h"

#include "base/Director.h"
#include "math/BlendFunc.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"

#include <GL/glew.h>

#include <array>

namespace cocos2d {

namespace {

// Clamps alpha to 0..1 before scaling, while the colour channels are scaled as given: (1, 0.5, 0,
// 0.5) becomes (0.5, 0.25, 0, 0.5).
Color4B premultiplied(const Color4F& color)
{
    const float a = color.a < 0.0f ? 0.0f : (color.a > 1.0f ? 1.0f : color.a);
    return Color4B(Color4F(color.r * a, color.g * a, color.b * a, a));
}

V3F_C4B_T2F vertex(const Vec2& p, const Color4B& color)
{
    V3F_C4B_T2F v;
    v.vertices = Vec3(p.x, p.y, 0.0f);
    v.colors = color;
    return v;
}

// Counter-clockwise from the origin corner.
std::array<Vec2, 4> corners(const Vec2& origin, const Vec2& destination)
{
    return {Vec2(origin.x, origin.y), Vec2(destination.x, origin.y), Vec2(destination.x, destination.y),
            Vec2(origin.x, destination.y)};
}

// The pointers refer to the vector's own storage, so it must not change before the draw call that
// follows. The offsets 12 and 16 step over three position floats and then four colour bytes, and
// must match the layout of V3F_C4B_T2F.
void pointAttributes(const std::vector<V3F_C4B_T2F>& vertices)
{
    const GLsizei stride = sizeof(V3F_C4B_T2F);
    const char* base = reinterpret_cast<const char*>(vertices.data());
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, stride, base);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, base + 12);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride, base + 16);
}

} // namespace

DrawNode* DrawNode::create()
{
    auto* node = new DrawNode();
    if (!node->init()) {
        node->release();
        return nullptr;
    }
    node->autorelease();
    return node;
}

bool DrawNode::init()
{
    if (!Node::init()) {
        return false;
    }
    setGLProgramState(
        GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR));
    return true;
}

void DrawNode::addLine(const Vec2& from, const Vec2& to, const Color4B& color)
{
    _lines.push_back(vertex(from, color));
    _lines.push_back(vertex(to, color));
    setNeedsRedraw();
}

void DrawNode::drawRect(const Vec2& origin, const Vec2& destination, const Color4F& color)
{
    const Color4B c = premultiplied(color);
    const std::array<Vec2, 4> corner = corners(origin, destination);
    for (size_t i = 0; i < corner.size(); ++i) {
        // The modulo joins the last corner back to the first, giving four segments and eight
        // vertices.
        addLine(corner[i], corner[(i + 1) % corner.size()], c);
    }
}

void DrawNode::drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color)
{
    const Color4B c = premultiplied(color);
    const std::array<Vec2, 4> corner = corners(origin, destination);
    // Two triangles share the diagonal from corner 0 to corner 2, so a rectangle adds six
    // vertices.
    for (size_t i : {0, 1, 2, 0, 2, 3}) {
        _triangles.push_back(vertex(corner[i], c));
    }
    setNeedsRedraw();
}

void DrawNode::clear()
{
    if (_triangles.empty() && _lines.empty()) {
        return;
    }
    _triangles.clear();
    _lines.clear();
    setNeedsRedraw();
}

void DrawNode::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    if (_triangles.empty() && _lines.empty()) {
        return;
    }
    _command.init(_globalZOrder, transform, flags);
    _command.setOwner(this);
    // The transform is captured by value because the command runs after draw() has returned; the
    // vectors are read only then, through this.
    _command.func = [this, transform] { onDraw(transform); };
    renderer->addCommand(&_command);
}

void DrawNode::onDraw(const Mat4& transform)
{
    GLProgram* program = _glProgramState != nullptr ? _glProgramState->getGLProgram() : nullptr;
    if (program == nullptr || program->getProgram() == 0) {
        return;
    }
    _glProgramState->apply(transform);
    GL::blendFunc(BlendFunc::ALPHA_PREMULTIPLIED.src, BlendFunc::ALPHA_PREMULTIPLIED.dst);
    // With no vertex array object or buffer bound, OpenGL takes the attribute pointers as client
    // memory addresses; with a buffer bound it would read them as offsets.
    GL::bindVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_POSITION);
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_COLOR);
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_TEX_COORD);
    Renderer* renderer = Director::getInstance()->getRenderer();
    if (!_triangles.empty()) {
        pointAttributes(_triangles);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(_triangles.size()));
        renderer->addDrawnBatches(1);
        renderer->addDrawnVertices(static_cast<int>(_triangles.size()));
    }
    if (!_lines.empty()) {
        pointAttributes(_lines);
        glLineWidth(_lineWidth);
        glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(_lines.size()));
        // Line width is global OpenGL state, so it goes back to 1 for whatever draws next.
        glLineWidth(1.0f);
        renderer->addDrawnBatches(1);
        renderer->addDrawnVertices(static_cast<int>(_lines.size()));
    }
}

} // namespace cocos2d
