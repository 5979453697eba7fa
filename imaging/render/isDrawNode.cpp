/*
 * The shape calls only write vertices into the CPU-side batches. On each visit draw() queues a
 * command for every batch that holds something, and the renderer later runs drawBatch(), which
 * makes the GL objects if needed, uploads a dirty batch and draws it. Line width and stipple are
 * read when that command runs, so one setting applies to all the node's lines, not to each
 * drawLine() call. The context generation kept with the GL objects tells when they must be made
 * and filled again.
 */
#include "isDrawNode.h"

#include "base/Configuration.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"

#include <GL/glew.h>

#include <cmath>
#include <vector>

namespace isImageSDK {

namespace {

// Scales while the channels are still floats, so rounding to bytes happens once: (1, 0.5, 0, 0.5)
// becomes (0.5, 0.25, 0, 0.5) before conversion. The blend function does not multiply the source
// by alpha again.
cocos2d::Color4B premultiplied(const cocos2d::Color4F& c)
{
    return cocos2d::Color4B(cocos2d::Color4F(c.r * c.a, c.g * c.a, c.b * c.a, c.a));
}

} // namespace

cocos2d::Vec3 vec3Cross(const cocos2d::Vec3& a, const cocos2d::Vec3& b)
{
    return cocos2d::Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

isDrawNode* isDrawNode::create()
{
    auto* node = new isDrawNode();
    if (!node->init()) {
        node->release();
        return nullptr;
    }
    node->autorelease();
    return node;
}

isDrawNode::~isDrawNode()
{
    // Each name goes with its generation, since a GL name means something only in the context that
    // made it.
    for (GLObjects& objects : _gl) {
        cocos2d::GL::deleteBuffer(objects.vbo, objects.generation);
        cocos2d::GL::deleteVertexArray(objects.vao, objects.generation);
    }
}

bool isDrawNode::init()
{
    if (!Node::init()) {
        return false;
    }
    _blendFunc = cocos2d::BlendFunc::ALPHA_PREMULTIPLIED;
    setGLProgramState(cocos2d::GLProgramState::getOrCreateWithGLProgramName(
        cocos2d::GLProgram::SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR));
    for (isDrawBatch& batch : _batches) {
        batch.setDirty(true);
    }
    removeCameraMask(1, true);
    return true;
}

void isDrawNode::drawPoint(const cocos2d::Vec3& p, float size, const cocos2d::Color4F& color)
{
    // append() gives null when memory runs out; the point is then dropped and the batch stays as
    // it was.
    if (cocos2d::V3F_C4B_T2F* v = _batches[POINTS].append(1)) {
        *v = {p, premultiplied(color), {size, 0.0f}};
    }
    setNeedsRedraw();
}

void isDrawNode::drawLine(const cocos2d::Vec3& from, const cocos2d::Vec3& to, const cocos2d::Color4F& color)
{
    if (cocos2d::V3F_C4B_T2F* v = _batches[LINES].append(2)) {
        const cocos2d::Color4B c = premultiplied(color);
        v[0] = {from, c, {0.0f, 0.0f}};
        v[1] = {to, c, {0.0f, 0.0f}};
    }
    setNeedsRedraw();
}

void isDrawNode::drawPoly(const cocos2d::Vec3* points, unsigned int count, const cocos2d::Color4F& color)
{
    if (points == nullptr || count == 0) {
        return;
    }
    // Every point starts one segment, so n points take 2n vertices: a triangle takes 6. The cast
    // comes before the multiplication so that the product is formed in size_t.
    cocos2d::V3F_C4B_T2F* v = _batches[LINES].append(2 * static_cast<size_t>(count));
    if (v == nullptr) {
        return;
    }
    const cocos2d::Color4B c = premultiplied(color);
    for (unsigned int i = 0; i < count; ++i) {
        v[2 * i] = {points[i], c, {0.0f, 0.0f}};
        // The modulo closes the outline: with 3 points the segments are 0-1, 1-2 and 2-0. A single
        // point gives a segment from the point to itself.
        v[2 * i + 1] = {points[(i + 1) % count], c, {0.0f, 0.0f}};
    }
    setNeedsRedraw();
}

void isDrawNode::drawEllipse(const cocos2d::Vec3& center, const cocos2d::Vec3& axisU, const cocos2d::Vec3& axisV,
                             float radius, float startAngle, float scaleU, float scaleV,
                             const cocos2d::Color4F& color)
{
    // Point 50 lies at 50 steps, a full turn, and so falls on point 0 up to rounding. Each ellipse
    // adds 102 line vertices: two fit in the initial reserve of 256, the third makes the batch
    // grow to 512.
    cocos2d::Vec3 points[kEllipsePoints];
    for (int i = 0; i < kEllipsePoints; ++i) {
        const float a = startAngle + static_cast<float>(i) * kEllipseStep;
        const float u = radius * scaleU * std::cos(a);
        const float w = radius * scaleV * std::sin(a);
        points[i] = cocos2d::Vec3(center.x + u * axisU.x + w * axisV.x, center.y + u * axisU.y + w * axisV.y,
                                  center.z + u * axisU.z + w * axisV.z);
    }
    drawPoly(points, kEllipsePoints, color);
}

// The stipple setting survives a clear, unlike the line width.
void isDrawNode::clear()
{
    for (isDrawBatch& batch : _batches) {
        batch.clear();
    }
    _lineWidth = kDefaultLineWidth;
    setNeedsRedraw();
}

void isDrawNode::draw(cocos2d::Renderer* renderer, const cocos2d::Mat4& transform, uint32_t flags)
{
    // The scissor calls must enclose the queued batches, since clipping has to be in force when
    // the renderer reaches them.
    beginScissor(renderer);
    for (int k = 0; k < KIND_COUNT; ++k) {
        if (_batches[k].isEmpty()) {
            continue;
        }
        const Kind kind = static_cast<Kind>(k);
        // The command is a member because the renderer is given its address and runs it after
        // draw() has returned. For the same reason the lambda takes its own copy of the transform.
        cocos2d::CustomCommand& command = _commands[k];
        command.init(_globalZOrder, transform, flags);
        command.func = [this, kind, transform, renderer]() { drawBatch(kind, transform, renderer); };
        applyDepthTest(command);
        renderer->addCommand(&command);
    }
    endScissor(renderer);
}

// The buffer to read from must be bound beforehand, since glVertexAttribPointer records the
// current GL_ARRAY_BUFFER. Offsets follow the vertex layout: 12 bytes of position, 4 of colour,
// then the texture coordinate at 16. GL_TRUE maps colour bytes 0..255 to 0..1.
void isDrawNode::vertexAttributes()
{
    const GLsizei stride = sizeof(cocos2d::V3F_C4B_T2F);
    glEnableVertexAttribArray(cocos2d::GLProgram::VERTEX_ATTRIB_POSITION);
    glEnableVertexAttribArray(cocos2d::GLProgram::VERTEX_ATTRIB_COLOR);
    glEnableVertexAttribArray(cocos2d::GLProgram::VERTEX_ATTRIB_TEX_COORD);
    glVertexAttribPointer(cocos2d::GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(0));
    glVertexAttribPointer(cocos2d::GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const void*>(12));
    glVertexAttribPointer(cocos2d::GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(16));
}

void isDrawNode::makeGLObjects(GLObjects& objects)
{
    const uint32_t generation = cocos2d::GL::contextGeneration();
    if (objects.vbo != 0 && objects.generation == generation) {
        return;
    }
    // Objects of a context that is gone are gone with it.
    objects = GLObjects();
    objects.generation = generation;
    glGenBuffers(1, &objects.vbo);
    // The vertex array remembers the attribute setup, so it is done once here. Where vao stays 0,
    // drawBatch() repeats the setup for every draw.
    if (cocos2d::Configuration::getInstance()->supportsShareableVAO()) {
        glGenVertexArrays(1, &objects.vao);
        cocos2d::GL::bindVAO(objects.vao);
        glBindBuffer(GL_ARRAY_BUFFER, objects.vbo);
        vertexAttributes();
        cocos2d::GL::bindVAO(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
}

void isDrawNode::drawBatch(Kind kind, const cocos2d::Mat4& transform, cocos2d::Renderer* renderer)
{
    isDrawBatch& batch = _batches[kind];
    if (batch.isEmpty() || !cocos2d::GL::isContextReady()) {
        return;
    }
    GLObjects& objects = _gl[kind];
    // A new context means a new, empty buffer, so the vertices must go up again even if nothing
    // was added. This test has to precede makeGLObjects(), which brings the generation up to date.
    if (objects.generation != cocos2d::GL::contextGeneration()) {
        batch.setDirty(true);
    }
    makeGLObjects(objects);

    cocos2d::GLProgram* program = nullptr;
    // The node's own program state affects triangles only; points and lines use fixed built-in
    // programs.
    if (kind == TRIANGLES && getGLProgramState() != nullptr) {
        program = getGLProgramState()->getGLProgram();
    } else {
        program = cocos2d::GLProgram::getBuiltIn(kind == POINTS
                                                     ? cocos2d::GLProgram::SHADER_NAME_POSITION_COLOR_TEXASPOINTSIZE
                                                     : cocos2d::GLProgram::SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR);
    }
    program->use();
    program->setUniformsForBuiltins(transform);
    cocos2d::GL::blendFunc(_blendFunc.src, _blendFunc.dst);

    if (batch.isDirty()) {
        glBindBuffer(GL_ARRAY_BUFFER, objects.vbo);
        // Sends the full capacity, used or not; the draw call below limits itself to the count.
        // With 100 of 256 line vertices in use, 256 are uploaded and 100 drawn.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch.getCapacity() * sizeof(cocos2d::V3F_C4B_T2F)),
                     batch.getVertices(), GL_DYNAMIC_DRAW);
        batch.setDirty(false);
    }
    if (objects.vao != 0) {
        cocos2d::GL::bindVAO(objects.vao);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, objects.vbo);
        vertexAttributes();
    }
    if (kind == LINES) {
        if (_lineStipple) {
            glLineStipple(kStippleFactor, kStipplePattern);
            glEnable(GL_LINE_STIPPLE);
        }
        glLineWidth(static_cast<GLfloat>(_lineWidth));
    }
    const GLenum mode = kind == TRIANGLES ? GL_TRIANGLES : kind == POINTS ? GL_POINTS : GL_LINES;
    glDrawArrays(mode, 0, static_cast<GLsizei>(batch.getCount()));
    if (kind == LINES) {
        // Width and stipple are global GL state, so they are put back for whatever is drawn next.
        glDisable(GL_LINE_STIPPLE);
        glLineWidth(1.0f);
    }
    cocos2d::GL::bindVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    renderer->addDrawnBatches(1);
    renderer->addDrawnVertices(static_cast<int>(batch.getCount()));
}

} // namespace isImageSDK
