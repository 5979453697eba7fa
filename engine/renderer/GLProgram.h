// GLProgram: a shader program. The engine's built-in programs are known by
// name; a program built from source needs the OpenGL backend, so in the null
// renderer createWithByteArrays fails (logged) and callers take their
// processor fallback, as they must when a driver refuses a shader.
//
// Main thread only.
#pragma once

#include "base/Ref.h"

#include <functional>
#include <string>

namespace cocos2d {

class GLProgram : public Ref
{
public:
    static constexpr const char* SHADER_NAME_POSITION_TEXTURE_COLOR = "ShaderPositionTextureColor";
    static constexpr const char* SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP = "ShaderPositionTextureColor_noMVP";
    static constexpr const char* SHADER_NAME_POSITION_COLOR = "ShaderPositionColor";
    static constexpr const char* SHADER_NAME_POSITION_COLOR_NO_MVP = "ShaderPositionColor_noMVP";
    static constexpr const char* SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR = "ShaderPositionLengthTextureColor";
    static constexpr const char* SHADER_NAME_LABEL_NORMAL = "ShaderLabelNormal";

    // Builds from GLSL sources; null (logged) when no backend can compile.
    static GLProgram* createWithByteArrays(const char* vShaderByteArray, const char* fShaderByteArray);
    // The built-in program of that name (shared, never null for a known
    // name); null (logged) for an unknown name.
    static GLProgram* getBuiltIn(const std::string& name);

    // The compiler of the OpenGL backend: given the two sources, returns the
    // linked GL program object or 0 (with its own log line). Unset in the null
    // renderer.
    using Compiler = std::function<unsigned int(const std::string& vertex, const std::string& fragment)>;
    static void setCompiler(Compiler compiler);

    const std::string& getName() const { return _name; }
    unsigned int getProgram() const { return _program; }
    const std::string& getVertexSource() const { return _vertexSource; }
    const std::string& getFragmentSource() const { return _fragmentSource; }

protected:
    GLProgram() = default;
    bool initWithByteArrays(const char* vShaderByteArray, const char* fShaderByteArray);

private:
    std::string _name;
    std::string _vertexSource;
    std::string _fragmentSource;
    unsigned int _program = 0;
};

} // namespace cocos2d
