#include "renderer/GLProgram.h"

#include "base/Console.h"

#include <map>

namespace cocos2d {

namespace {

GLProgram::Compiler& compiler()
{
    static GLProgram::Compiler instance;
    return instance;
}

} // namespace

void GLProgram::setCompiler(Compiler compilerFunction)
{
    compiler() = std::move(compilerFunction);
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
    _program = compiler()(_vertexSource, _fragmentSource);
    return _program != 0;
}

GLProgram* GLProgram::getBuiltIn(const std::string& name)
{
    // Built-in programs live for the whole run, like the GL context they
    // will belong to; each is made once and released at exit.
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
    static BuiltIns instance;
    auto& builtIns = instance.programs;
    auto found = builtIns.find(name);
    if (found != builtIns.end()) {
        return found->second;
    }
    static const char* const known[] = {
        SHADER_NAME_POSITION_TEXTURE_COLOR, SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP,
        SHADER_NAME_POSITION_COLOR, SHADER_NAME_POSITION_COLOR_NO_MVP,
        SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR, SHADER_NAME_LABEL_NORMAL,
    };
    for (const char* candidate : known) {
        if (name == candidate) {
            auto* program = new GLProgram();
            program->_name = name;
            builtIns.emplace(name, program);
            return program;
        }
    }
    log("GLProgram: no built-in program is named \"%s\"", name.c_str());
    return nullptr;
}

} // namespace cocos2d
