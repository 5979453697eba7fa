/*
 * Builds shader programs from GLSL text, keeps the text, and builds the program object again when
 * the GL context has changed. Sources come from the caller or from GLBuiltInShaders; build() puts
 * the declarations ahead of them and hands both to the one compiler function shared by the whole
 * process, which has to be set before anything can be built. Use, uniform lookup and the matrix
 * setters go through getProgram(), which compares the program's context generation with the
 * current one and rebuilds on a difference. Uniform locations are cached for the object they were
 * asked from.
 */
#include "renderer/GLProgram.h"

#include "base/Console.h"
#include "base/Director.h"
#include "renderer/GLBuiltInShaders.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"

#include <GL/glew.h>

#include <map>

namespace cocos2d {

namespace {

GLProgram::Compiler& compiler()
{
    static GLProgram::Compiler instance;
    return instance;
}

// Built-in programs live for the whole run; each is made once and released
// at exit.
struct BuiltIns
{
    std::map<std::string, GLProgram*> programs;
    ~BuiltIns()
    {
        for (auto& entry : programs) {
            entry.second->release();
        }
    }
};

BuiltIns& builtIns()
{
    static BuiltIns instance;
    return instance;
}

// The precision qualifiers are defined as nothing, so a source that marks its variables with them
// still compiles as desktop GLSL.
constexpr const char* kDeclarations =
    "#define lowp\n"
    "#define mediump\n"
    "#define highp\n"
    "uniform mat4 CC_PMatrix;\n"
    "uniform mat4 CC_MVMatrix;\n"
    "uniform mat4 CC_MVPMatrix;\n"
    "uniform sampler2D CC_Texture0;\n"
    "uniform sampler2D CC_Texture1;\n";

} // namespace

void GLProgram::setCompiler(Compiler compilerFunction)
{
    compiler() = std::move(compilerFunction);
}

bool GLProgram::hasCompiler()
{
    return static_cast<bool>(compiler());
}

std::string GLProgram::withBuiltInDeclarations(const std::string& source)
{
    // A source's own #version line must stay first.
    std::string version = "#version 120\n";
    std::string body = source;
    const size_t start = body.find_first_not_of(" \t\r\n");
    // Only white space is skipped before this check. For "#version 110\nvoid main() {}" the
    // version becomes "#version 110\n" and the body "void main() {}", so the declarations land
    // between the two. A source that is a version line alone leaves an empty body.
    if (start != std::string::npos && body.compare(start, 8, "#version") == 0) {
        const size_t end = body.find('\n', start);
        version = body.substr(start, end == std::string::npos ? std::string::npos : end - start) + "\n";
        body = end == std::string::npos ? std::string() : body.substr(end + 1);
    }
    // The #line directive restarts the numbering, so the driver's messages do not count the
    // declarations.
    return version + kDeclarations + "#line 1\n" + body;
}

GLProgram* GLProgram::createWithByteArrays(const char* vShaderByteArray, const char* fShaderByteArray)
{
    auto* program = new GLProgram();
    if (!program->initWithByteArrays(vShaderByteArray, fShaderByteArray)) {
        program->release();
        return nullptr;
    }
    program->autorelease();
    return program;
}

bool GLProgram::initWithByteArrays(const char* vShaderByteArray, const char* fShaderByteArray)
{
    if (vShaderByteArray == nullptr || fShaderByteArray == nullptr) {
        log("GLProgram: cannot build a program: the %s shader source is missing",
            vShaderByteArray == nullptr ? "vertex" : "fragment");
        return false;
    }
    _vertexSource = vShaderByteArray;
    _fragmentSource = fShaderByteArray;
    if (!compiler()) {
        log("GLProgram: cannot build a program: no OpenGL renderer is running (null renderer)");
        return false;
    }
    // Needs a ready context now, unlike a built-in program, which waits for its first use.
    return build();
}

bool GLProgram::build()
{
    // The old object is deleted under the generation it was made in; once that context is gone
    // GL::deleteProgram ignores the call.
    GL::deleteProgram(_program, _generation);
    _program = 0;
    _uniformLocations.clear();
    // Recorded before the outcome is known, so a program the driver refuses is not compiled again
    // by each getProgram() call in the same context.
    _generation = GL::contextGeneration();
    if (!compiler() || !GL::isContextReady()) {
        return false;
    }
    _program = compiler()(withBuiltInDeclarations(_vertexSource), withBuiltInDeclarations(_fragmentSource));
    if (_program == 0) {
        log("GLProgram: the program%s%s%s was not built", _name.empty() ? "" : " \"", _name.c_str(),
            _name.empty() ? "" : "\"");
    }
    return _program != 0;
}

GLProgram::~GLProgram()
{
    GL::deleteProgram(_program, _generation);
}

GLProgram* GLProgram::getBuiltIn(const std::string& name)
{
    auto& programs = builtIns().programs;
    auto found = programs.find(name);
    if (found != programs.end()) {
        return found->second;
    }
    std::string vertex;
    std::string fragment;
    if (!GLBuiltInShaders::sourcesFor(name, vertex, fragment)) {
        log("GLProgram: no built-in program is named \"%s\"", name.c_str());
        return nullptr;
    }
    // No GL work happens here: the generation stays 0, so the first getProgram() with a ready
    // context builds the object. The map keeps the reference that new gives, hence no autorelease.
    auto* program = new GLProgram();
    program->_name = name;
    program->_vertexSource = vertex;
    program->_fragmentSource = fragment;
    programs.emplace(name, program);
    return program;
}

void GLProgram::releaseBuiltInObjects()
{
    for (auto& entry : builtIns().programs) {
        GLProgram* program = entry.second;
        GL::deleteProgram(program->_program, program->_generation);
        program->_program = 0;
        // Generation 0 matches no ready context, so the next getProgram() with one rebuilds the
        // program, even if it is still the same context.
        program->_generation = 0;
        program->_uniformLocations.clear();
    }
}

unsigned int GLProgram::getProgram()
{
    if (GL::isContextReady() && _generation != GL::contextGeneration()) {
        build();
    }
    // A number left from an earlier context is withheld, because in the current one it could name
    // a different object.
    return _generation == GL::contextGeneration() ? _program : 0;
}

void GLProgram::use()
{
    const unsigned int program = getProgram();
    if (program != 0) {
        GL::useProgram(program);
    }
}

int GLProgram::getUniformLocation(const std::string& name)
{
    // Has to come before the cache lookup: a rebuild in here empties the cache, whose locations
    // hold for the old object only.
    const unsigned int program = getProgram();
    if (program == 0) {
        return -1;
    }
    auto found = _uniformLocations.find(name);
    if (found != _uniformLocations.end()) {
        return found->second;
    }
    const int location = glGetUniformLocation(program, name.c_str());
    // A result of -1 is cached too, so the driver is asked once per build about a missing uniform.
    _uniformLocations.emplace(name, location);
    return location;
}

void GLProgram::setUniformsForBuiltins()
{
    setUniformsForBuiltins(Mat4::IDENTITY);
}

void GLProgram::setUniformsForBuiltins(const Mat4& modelView)
{
    if (getProgram() == 0) {
        return;
    }
    // The glUniform calls below write to whichever program is current.
    use();
    const Mat4& projection = Director::getInstance()->getRenderer()->getViewProjection();
    Mat4 mvp;
    // Projection times model-view, so a point goes through the model-view first. With an identity
    // model-view the product equals the projection.
    Mat4::multiply(projection, modelView, &mvp);
    const int p = getUniformLocation(UNIFORM_NAME_P_MATRIX);
    const int mv = getUniformLocation(UNIFORM_NAME_MV_MATRIX);
    const int both = getUniformLocation(UNIFORM_NAME_MVP_MATRIX);
    if (p >= 0) glUniformMatrix4fv(p, 1, GL_FALSE, projection.m);
    if (mv >= 0) glUniformMatrix4fv(mv, 1, GL_FALSE, modelView.m);
    if (both >= 0) glUniformMatrix4fv(both, 1, GL_FALSE, mvp.m);
    const int sampler0 = getUniformLocation(UNIFORM_NAME_SAMPLER0);
    const int sampler1 = getUniformLocation(UNIFORM_NAME_SAMPLER1);
    if (sampler0 >= 0) glUniform1i(sampler0, 0);
    if (sampler1 >= 0) glUniform1i(sampler1, 1);
}

} // namespace cocos2d
