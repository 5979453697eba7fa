/*
 * Stores uniform values by name and sends them to a program at draw time. The setters only write
 * into the map and need neither a context nor a built program; apply() makes the program current,
 * sets the built-in uniforms, then looks up and uploads each stored value. Because names are
 * resolved at that point, the values survive a rebuild of the program in a new context. The state
 * holds a reference to its program from init() until its destructor.
 */
#include "renderer/GLProgramState.h"

#include "base/Console.h"
#include "renderer/GLProgram.h"
#include "renderer/GLStateCache.h"

#include <GL/glew.h>

namespace cocos2d {

GLProgramState* GLProgramState::create(GLProgram* program)
{
    auto* state = new GLProgramState();
    if (!state->init(program)) {
        state->release();
        return nullptr;
    }
    state->autorelease();
    return state;
}

GLProgramState* GLProgramState::getOrCreateWithGLProgram(GLProgram* program)
{
    return create(program);
}

GLProgramState* GLProgramState::getOrCreateWithGLProgramName(const std::string& name)
{
    GLProgram* program = GLProgram::getBuiltIn(name);
    return program != nullptr ? create(program) : nullptr;
}

bool GLProgramState::init(GLProgram* program)
{
    if (program == nullptr) {
        log("GLProgramState: cannot make a program state: the program is null");
        return false;
    }
    // Balanced by the destructor, which also runs for a state whose init() failed and so has to
    // accept a null program.
    program->retain();
    _program = program;
    return true;
}

GLProgramState::~GLProgramState()
{
    CC_SAFE_RELEASE(_program);
}

void GLProgramState::setUniformInt(const std::string& name, int value)
{
    // Creates the entry on first use and otherwise overwrites it; the last setter called for a
    // name decides its kind.
    UniformValue& u = _uniforms[name];
    u.kind = UniformValue::Kind::INT;
    u.intValue = value;
}

void GLProgramState::setUniformFloat(const std::string& name, float value)
{
    UniformValue& u = _uniforms[name];
    u.kind = UniformValue::Kind::FLOAT;
    u.floats[0] = value;
}

void GLProgramState::setUniformVec2(const std::string& name, const Vec2& value)
{
    UniformValue& u = _uniforms[name];
    u.kind = UniformValue::Kind::VEC2;
    u.floats[0] = value.x;
    u.floats[1] = value.y;
}

void GLProgramState::setUniformVec3(const std::string& name, const Vec3& value)
{
    UniformValue& u = _uniforms[name];
    u.kind = UniformValue::Kind::VEC3;
    u.floats[0] = value.x;
    u.floats[1] = value.y;
    u.floats[2] = value.z;
}

void GLProgramState::setUniformVec4(const std::string& name, const Vec4& value)
{
    UniformValue& u = _uniforms[name];
    u.kind = UniformValue::Kind::VEC4;
    u.floats[0] = value.x;
    u.floats[1] = value.y;
    u.floats[2] = value.z;
    u.floats[3] = value.w;
}

void GLProgramState::setUniformMat4(const std::string& name, const Mat4& value)
{
    UniformValue& u = _uniforms[name];
    u.kind = UniformValue::Kind::MAT4;
    for (int i = 0; i < 16; ++i) {
        u.floats[i] = value.m[i];
    }
}

void GLProgramState::setUniformTexture(const std::string& name, unsigned int textureName)
{
    // Looked up before operator[] below inserts the name, since afterwards a new sampler could not
    // be told from a known one. Inserting into a std::map leaves the end iterator valid, so the
    // later comparison holds.
    auto found = _uniforms.find(name);
    UniformValue& u = _uniforms[name];
    // The first two samplers get units 1 and 2, and setting the first again keeps unit 1. If that
    // name is then set as an int and later as a texture, it takes unit 3, as its stored value no
    // longer stands for a unit.
    if (found == _uniforms.end() || u.kind != UniformValue::Kind::TEXTURE) {
        // Each sampler gets the next free unit the first time it is set.
        u.intValue = _nextTextureUnit++;
    }
    u.kind = UniformValue::Kind::TEXTURE;
    // Only the GL name is stored; the texture is not kept alive by this state.
    u.texture = textureName;
}

const GLProgramState::UniformValue* GLProgramState::getUniform(const std::string& name) const
{
    // The pointer stays valid while the state lives, as entries are never erased, but a later
    // setter changes what it points to.
    auto found = _uniforms.find(name);
    return found != _uniforms.end() ? &found->second : nullptr;
}

void GLProgramState::apply(const Mat4& modelView)
{
    if (_program == nullptr || !GL::isContextReady() || _program->getProgram() == 0) {
        return;
    }
    _program->use();
    // Runs before the stored values, so a stored uniform with a built-in name replaces the
    // built-in value.
    _program->setUniformsForBuiltins(modelView);
    bool boundTexture = false;
    for (const auto& entry : _uniforms) {
        const int location = _program->getUniformLocation(entry.first);
        // The program has no such active uniform; for a sampler this also means its texture is not
        // bound.
        if (location < 0) {
            continue;
        }
        const UniformValue& u = entry.second;
        switch (u.kind) {
        case UniformValue::Kind::INT: glUniform1i(location, u.intValue); break;
        case UniformValue::Kind::FLOAT: glUniform1f(location, u.floats[0]); break;
        case UniformValue::Kind::VEC2: glUniform2fv(location, 1, u.floats); break;
        case UniformValue::Kind::VEC3: glUniform3fv(location, 1, u.floats); break;
        case UniformValue::Kind::VEC4: glUniform4fv(location, 1, u.floats); break;
        case UniformValue::Kind::MAT4: glUniformMatrix4fv(location, 1, GL_FALSE, u.floats); break;
        case UniformValue::Kind::TEXTURE:
            GL::bindTexture2DN(static_cast<unsigned int>(u.intValue), u.texture);
            // A sampler uniform takes the unit number, not the texture name.
            glUniform1i(location, u.intValue);
            boundTexture = true;
            break;
        }
    }
    if (boundTexture) {
        GL::activeTexture(0);
    }
}

} // namespace cocos2d
