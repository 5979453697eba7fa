/*
 * Collects line segments as pairs of coloured vertices and draws them all with one GL call.
 * addLine just appends and asks for a frame; draw queues a custom command, and drawLines does the
 * GL work when the renderer runs it, reading the vertex array directly from memory.
 */
#include "isNodeLine.h"

#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"

#include <GL/glew.h>

namespace isImageSDK {

isNodeLine* isNodeLine::create()
{
    auto* node = new isNodeLine();
    if (!node->init()) {
        node->release();
        return nullptr;
    }
    node->autorelease();
    return node;
}

bool isNodeLine::init()
{
    if (!Node::init()) {
        return false;
    }
    _lineWidth = kDefaultLineWidth;
    setGLProgramState(
        cocos2d::GLProgramState::getOrCreateWithGLProgramName(cocos2d::GLProgram::SHADER_NAME_POSITION_COLOR));
    // Bit 1 is the engine's default camera flag; with it cleared, another camera's bit must be set
    // for the lines to show.
    removeCameraMask(1, true);
    return true;
}

void isNodeLine::addLine(const cocos2d::Vec3& from, const cocos2d::Vec3& to, const cocos2d::Color4F& color)
{
    const cocos2d::Color4B c(color);
    _vertices.push_back({from, c});
    _vertices.push_back({to, c});
    setNeedsRedraw();
}

void isNodeLine::draw(cocos2d::Renderer* renderer, const cocos2d::Mat4& transform, uint32_t flags)
{
    if (_vertices.empty()) {
        return;
    }
    beginScissor(renderer);
    _command.init(_globalZOrder, transform, flags);
    // The transform is captured by value because the reference may not last until the command
    // runs. The vertices are read at that time, through this.
    _command.func = [this, transform, renderer]() { drawLines(transform, renderer); };
    applyDepthTest(_command);
    renderer->addCommand(&_command);
    endScissor(renderer);
}

void isNodeLine::drawLines(const cocos2d::Mat4& transform, cocos2d::Renderer* renderer)
{
    cocos2d::GLProgramState* state = getGLProgramState();
    if (_vertices.empty() || state == nullptr || !cocos2d::GL::isContextReady()) {
        return;
    }
    cocos2d::GLProgram* program = state->getGLProgram();
    program->use();
    program->setUniformsForBuiltins(transform);
    // With a vertex array object or buffer bound, the pointers below would be taken as buffer
    // offsets instead of memory addresses.
    cocos2d::GL::bindVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    const GLsizei stride = sizeof(V3F_C4B);
    const char* base = reinterpret_cast<const char*>(_vertices.data());
    glEnableVertexAttribArray(cocos2d::GLProgram::VERTEX_ATTRIB_POSITION);
    glEnableVertexAttribArray(cocos2d::GLProgram::VERTEX_ATTRIB_COLOR);
    glDisableVertexAttribArray(cocos2d::GLProgram::VERTEX_ATTRIB_TEX_COORD);
    glVertexAttribPointer(cocos2d::GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, stride, base);
    // The colour starts after three 4-byte floats, at byte 12; GL_TRUE scales its bytes from
    // 0..255 to 0..1.
    glVertexAttribPointer(cocos2d::GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, base + 12);
    glLineWidth(static_cast<GLfloat>(_lineWidth));
    glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(_vertices.size()));
    // Line width is global GL state, so it is put back for whatever draws lines next.
    glLineWidth(1.0f);
    renderer->addDrawnBatches(1);
    renderer->addDrawnVertices(static_cast<int>(_vertices.size()));
}

} // namespace isImageSDK
