// GLProgram: a shader program. The engine's built-in programs are known by
// name (getBuiltIn, the engine's program cache); others are built from GLSL
// source. Every source is GLSL 1.20 and sees the built-in declarations
// first: the matrices CC_PMatrix (the pass's view-projection), CC_MVMatrix,
// CC_MVPMatrix, and the samplers CC_Texture0 (unit 0) and CC_Texture1 (unit 1).
// Attributes are bound by name: a_position 0, a_color 1, a_texCoord 2.
//
// The program object is built in the current GL context when first used, and
// built again in a later context, from the sources kept. In the null renderer
// (no compiler set) createWithByteArrays fails (logged) and callers take their
// processor fallback, as they must when a driver refuses a shader; built-in
// programs still exist by name there, with no program object.
//
// Main thread only.
#pragma once

#include "base/Ref.h"
#include "math/Mat4.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace cocos2d {

class GLProgram : public Ref
{
public:
    static constexpr const char* SHADER_NAME_POSITION_TEXTURE_COLOR = "ShaderPositionTextureColor";
    static constexpr const char* SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP = "ShaderPositionTextureColor_noMVP";
    static constexpr const char* SHADER_NAME_POSITION_COLOR = "ShaderPositionColor";
    static constexpr const char* SHADER_NAME_POSITION_COLOR_NO_MVP = "ShaderPositionColor_noMVP";
    static constexpr const char* SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR = "ShaderPositionLengthTextureColor";
    static constexpr const char* SHADER_NAME_POSITION_COLOR_TEXASPOINTSIZE = "ShaderPositionColorTexAsPointsize";
    static constexpr const char* SHADER_NAME_LABEL_NORMAL = "ShaderLabelNormal";

    enum VertexAttrib : unsigned int
    {
        VERTEX_ATTRIB_POSITION = 0,
        VERTEX_ATTRIB_COLOR = 1,
        VERTEX_ATTRIB_TEX_COORD = 2,
    };
    static constexpr const char* ATTRIBUTE_NAME_POSITION = "a_position";
    static constexpr const char* ATTRIBUTE_NAME_COLOR = "a_color";
    static constexpr const char* ATTRIBUTE_NAME_TEX_COORD = "a_texCoord";
    static constexpr const char* UNIFORM_NAME_P_MATRIX = "CC_PMatrix";
    static constexpr const char* UNIFORM_NAME_MV_MATRIX = "CC_MVMatrix";
    static constexpr const char* UNIFORM_NAME_MVP_MATRIX = "CC_MVPMatrix";
    static constexpr const char* UNIFORM_NAME_SAMPLER0 = "CC_Texture0";
    static constexpr const char* UNIFORM_NAME_SAMPLER1 = "CC_Texture1";

    // Builds from GLSL sources; null (logged) when no backend can compile or
    // the driver refuses them.
    static GLProgram* createWithByteArrays(const char* vShaderByteArray, const char* fShaderByteArray);
    // The built-in program of that name (shared, never null for a known
    // name); null (logged) for an unknown name.
    static GLProgram* getBuiltIn(const std::string& name);
    // Frees the built-in programs' objects while their context still exists;
    // they are built again in the next one.
    static void releaseBuiltInObjects();

    // The OpenGL backend's compiler: given the two whole sources, returns
    // the linked program object or 0 (with its own log line). Unset in the
    // null renderer.
    using Compiler = std::function<unsigned int(const std::string& vertex, const std::string& fragment)>;
    static void setCompiler(Compiler compiler);
    static bool hasCompiler();
    // The built-in declarations put ahead of a source.
    static std::string withBuiltInDeclarations(const std::string& source);

    const std::string& getName() const { return _name; }
    // The program object in the current context; 0 when none can be built.
    unsigned int getProgram();
    const std::string& getVertexSource() const { return _vertexSource; }
    const std::string& getFragmentSource() const { return _fragmentSource; }

    // Makes the program current (building it first when needed).
    void use();
    // The built-in matrices for a model-view: CC_PMatrix is the current
    // camera pass's view-projection.
    void setUniformsForBuiltins(const Mat4& modelView);
    void setUniformsForBuiltins();
    // -1 for a uniform the program does not have (or no program object).
    int getUniformLocation(const std::string& name);

    ~GLProgram() override;

protected:
    GLProgram() = default;
    bool initWithByteArrays(const char* vShaderByteArray, const char* fShaderByteArray);

private:
    bool build();

    std::string _name;
    std::string _vertexSource;
    std::string _fragmentSource;
    unsigned int _program = 0;
    uint32_t _generation = 0; // context the program object belongs to
    std::unordered_map<std::string, int> _uniformLocations;
};

} // namespace cocos2d
