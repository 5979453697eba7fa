/*
 * Turns render commands into OpenGL calls and supplies the function that compiles and links
 * programs. A frame runs clear(), then for each pass beginPass(), execute() per command and
 * endPass(). Scissor and depth settings are remembered between commands to skip repeated calls,
 * while program, texture, blend and vertex array changes go through the GL state cache. Code that
 * changes scissor or depth state directly has to call forgetState() afterwards, or the next
 * command may skip a call it needs. Without a ready context the drawing calls do nothing.
 */
#include "renderer/GLRenderBackend.h"

#include "base/Console.h"
#include "base/Director.h"
#include "platform/GLView.h"
#include "renderer/CustomCommand.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"
#include "renderer/TrianglesCommand.h"

#include <GL/glew.h>

#include <cmath>
#include <cstddef>

namespace cocos2d {

namespace {

std::string shaderLog(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The reported length includes the terminating zero, which the loop below strips together with
    // trailing line breaks.
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) glGetShaderInfoLog(shader, length, nullptr, text.data());
    while (!text.empty() && (text.back() == '\0' || text.back() == '\n')) text.pop_back();
    return text;
}

std::string programLog(GLuint program)
{
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) glGetProgramInfoLog(program, length, nullptr, text.data());
    while (!text.empty() && (text.back() == '\0' || text.back() == '\n')) text.pop_back();
    return text;
}

GLuint compileShader(GLenum type, const std::string& source)
{
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        log("GLRenderBackend: the %s shader does not compile: %s",
            type == GL_VERTEX_SHADER ? "vertex" : "fragment", shaderLog(shader).c_str());
        // The log is read above, while the shader object still exists.
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

Size windowSize()
{
    // The viewport needs the size of the real window; the Director's size stands in when there is
    // no view.
    GLView* view = Director::getInstance()->getOpenGLView();
    return view != nullptr ? view->getFrameSize() : Director::getInstance()->getWinSize();
}

} // namespace

GLRenderBackend::GLRenderBackend(Renderer* renderer) : _renderer(renderer)
{
    // beginPass() enables this again, so a backend made before its context still gets it.
    if (GL::isContextReady()) {
        // The point program sets its own size.
        glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    }
}

GLRenderBackend::~GLRenderBackend() = default;

unsigned int GLRenderBackend::compileProgram(const std::string& vertexSource, const std::string& fragmentSource)
{
    if (!GL::isContextReady()) {
        log("GLRenderBackend: cannot build a program: no GL context is current");
        return 0;
    }
    const GLuint vertex = compileShader(GL_VERTEX_SHADER, vertexSource);
    if (vertex == 0) return 0;
    const GLuint fragment = compileShader(GL_FRAGMENT_SHADER, fragmentSource);
    if (fragment == 0) {
        glDeleteShader(vertex);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // Attribute locations take effect at link time, so they are bound before glLinkProgram. They
    // have to match the indices drawTriangles() feeds.
    glBindAttribLocation(program, GLProgram::VERTEX_ATTRIB_POSITION, GLProgram::ATTRIBUTE_NAME_POSITION);
    glBindAttribLocation(program, GLProgram::VERTEX_ATTRIB_COLOR, GLProgram::ATTRIBUTE_NAME_COLOR);
    glBindAttribLocation(program, GLProgram::VERTEX_ATTRIB_TEX_COORD, GLProgram::ATTRIBUTE_NAME_TEX_COORD);
    glLinkProgram(program);
    // A deleted shader is freed only once it is detached. The linked program no longer needs
    // either of them, and this order frees both whether or not linking worked.
    glDetachShader(program, vertex);
    glDetachShader(program, fragment);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        log("GLRenderBackend: the program does not link: %s", programLog(program).c_str());
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

void GLRenderBackend::forgetState()
{
    // -1 equals neither wanted value, so the next command sets both states again. The stored
    // rectangle may stay, as it is compared only while the scissor state is 1.
    _scissorState = -1;
    _depthState = -1;
}

void GLRenderBackend::clear(const Color4F& color)
{
    if (!GL::isContextReady()) return;
    // glClear obeys the scissor test and the depth mask, so a rectangle or a closed mask left by
    // an earlier command would limit what is cleared.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearColor(color.r, color.g, color.b, color.a);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    forgetState();
}

void GLRenderBackend::beginPass(const Mat4& viewProjection)
{
    if (!GL::isContextReady()) return;
    // Read for each pass, so a resized window is picked up.
    const Size size = windowSize();
    GL::setViewport(0, 0, static_cast<int>(size.width), static_cast<int>(size.height));
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    // Colour is kept, so a later pass draws over earlier ones while its depth starts afresh.
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    forgetState();
}

void GLRenderBackend::endPass()
{
    if (!GL::isContextReady()) return;
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    forgetState();
}

void GLRenderBackend::applyScissor(const RenderCommand* command)
{
    if (!command->hasScissor()) {
        if (_scissorState != 0) {
            glDisable(GL_SCISSOR_TEST);
            _scissorState = 0;
        }
        return;
    }
    const Rect& r = command->getScissorRect();
    if (_scissorState != 1) {
        // Coming from off or unknown, the rectangle is sent even if it equals the stored one.
        glEnable(GL_SCISSOR_TEST);
        _scissorState = 1;
    } else if (r.equals(_scissorRect)) {
        return;
    }
    _scissorRect = r;
    // Whole pixels whose centres lie inside the rectangle.
    const int x0 = static_cast<int>(std::lround(r.getMinX()));
    const int y0 = static_cast<int>(std::lround(r.getMinY()));
    const int x1 = static_cast<int>(std::lround(r.getMaxX()));
    const int y1 = static_cast<int>(std::lround(r.getMaxY()));
    // glScissor rejects negative sizes, so an empty or inverted rectangle becomes size 0 and clips
    // everything.
    glScissor(x0, y0, x1 > x0 ? x1 - x0 : 0, y1 > y0 ? y1 - y0 : 0);
}

void GLRenderBackend::applyDepth(bool depthTest)
{
    const int wanted = depthTest ? 1 : 0;
    if (_depthState == wanted) return;
    _depthState = wanted;
    if (depthTest) {
        glEnable(GL_DEPTH_TEST);
        // Equal depth passes, so of two 3D surfaces at the same depth the one drawn later shows.
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
    } else {
        glDisable(GL_DEPTH_TEST);
        // The mask stays closed after this, which is why clear() and beginPass() open it before
        // clearing depth.
        glDepthMask(GL_FALSE);
    }
}

void GLRenderBackend::execute(RenderCommand* command)
{
    if (!GL::isContextReady() || command == nullptr) return;
    // Applied to custom commands as well, so their function starts with the clipping and depth
    // state of the command.
    applyScissor(command);
    applyDepth(command->is3D());
    switch (command->getType()) {
    case RenderCommand::Type::TRIANGLES:
        drawTriangles(static_cast<TrianglesCommand*>(command));
        break;
    case RenderCommand::Type::CUSTOM:
        static_cast<CustomCommand*>(command)->execute();
        // The function may have changed any state behind the caches.
        GL::invalidateStateCache();
        forgetState();
        break;
    case RenderCommand::Type::UNKNOWN:
        break;
    }
}

void GLRenderBackend::drawTriangles(TrianglesCommand* command)
{
    const TrianglesCommand::Triangles& triangles = command->getTriangles();
    if (triangles.verts == nullptr || triangles.indices == nullptr || triangles.vertCount <= 0 ||
        triangles.indexCount <= 0) {
        return;
    }
    const Mat4& modelView = command->getModelView();
    // The command's own vertices stay untouched. The member vector keeps its capacity, so later
    // commands seldom allocate.
    _vertices.assign(triangles.verts, triangles.verts + triangles.vertCount);
    for (V3F_C4B_T2F& v : _vertices) {
        modelView.transformPoint(&v.vertices);
    }

    GLProgramState* state = command->getGLProgramState();
    if (state != nullptr) {
        // The vertices are already in world space; passing the command's model-view here would
        // apply it twice.
        state->apply(Mat4::IDENTITY);
    } else {
        GLProgram* fallback = GLProgram::getBuiltIn(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
        fallback->use();
        fallback->setUniformsForBuiltins(Mat4::IDENTITY);
    }
    // Samplers stored in the state use units from 1 up, so this does not displace them.
    GL::bindTexture2DN(0, command->getTextureName());
    const BlendFunc& blend = command->getBlendType();
    GL::blendFunc(blend.src, blend.dst);

    GL::bindVAO(0);
    // With no buffer bound, the pointers below are read as addresses in client memory; a buffer
    // left bound by a custom command would turn them into offsets.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    const GLsizei stride = sizeof(V3F_C4B_T2F);
    const char* base = reinterpret_cast<const char*>(_vertices.data());
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_POSITION);
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_COLOR);
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_TEX_COORD);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, stride,
                          base + 0);
    // Three position floats fill bytes 0 to 11, four colour bytes 12 to 15, and the texture
    // coordinates start at 16. Colours are normalised, so 255 reaches the shader as 1.0. A change
    // to the vertex struct has to be matched here.
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          base + 12);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                          base + 16);
    // The indices are 16-bit and read from the command's own memory. The client arrays are
    // consumed before the call returns, so the next command may refill the vector.
    glDrawElements(GL_TRIANGLES, triangles.indexCount, GL_UNSIGNED_SHORT, triangles.indices);
    _renderer->addDrawnBatches(1);
    // Counts indices, not distinct vertices: a quad with 4 vertices and 6 indices adds 6.
    _renderer->addDrawnVertices(triangles.indexCount);
}

} // namespace cocos2d
