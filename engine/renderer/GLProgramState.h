// GLProgramState: a program together with the uniform values one node draws
// it with. Uniforms are kept by name until apply() hands them to the program
// at draw time; the null renderer only keeps them, so tests can read what a
// node set. Samplers set by name take texture units from 1 up (unit 0 is the
// draw command's own texture).
//
// Main thread only.
#pragma once

#include "base/Ref.h"
#include "math/Mat4.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/Vec4.h"

#include <map>
#include <string>

namespace cocos2d {

class GLProgram;

class GLProgramState : public Ref
{
public:
    struct UniformValue
    {
        enum class Kind : int
        {
            INT = 0,
            FLOAT = 1,
            VEC2 = 2,
            VEC3 = 3,
            VEC4 = 4,
            MAT4 = 5,
            TEXTURE = 6,
        };
        Kind kind = Kind::INT;
        int intValue = 0;        // INT; the texture unit for TEXTURE
        float floats[16] = {};   // FLOAT, VEC2-4, MAT4 (column-major)
        unsigned int texture = 0; // TEXTURE: the GL texture name
    };

    static GLProgramState* create(GLProgram* program);
    // A new state on the program (the engine keeps no shared states).
    static GLProgramState* getOrCreateWithGLProgram(GLProgram* program);
    // A state on the built-in program of that name; null (logged) for an unknown name.
    static GLProgramState* getOrCreateWithGLProgramName(const std::string& name);

    GLProgram* getGLProgram() const { return _program; }

    void setUniformInt(const std::string& name, int value);
    void setUniformFloat(const std::string& name, float value);
    void setUniformVec2(const std::string& name, const Vec2& value);
    void setUniformVec3(const std::string& name, const Vec3& value);
    void setUniformVec4(const std::string& name, const Vec4& value);
    void setUniformMat4(const std::string& name, const Mat4& value);
    void setUniformTexture(const std::string& name, unsigned int textureName);

    // Makes the program current with the built-in matrices for the
    // model-view and every uniform set; textures bound on their units, unit
    // 0 active afterwards. Nothing without a GL context.
    void apply(const Mat4& modelView);

    const std::map<std::string, UniformValue>& getUniforms() const { return _uniforms; }
    // Null when the uniform was never set.
    const UniformValue* getUniform(const std::string& name) const;

    ~GLProgramState() override;

protected:
    GLProgramState() = default;
    bool init(GLProgram* program);

private:
    GLProgram* _program = nullptr; // retained
    std::map<std::string, UniformValue> _uniforms;
    // Unit 0 carries the texture of the draw command itself; samplers set by
    // name take the units after it.
    int _nextTextureUnit = 1;
};

} // namespace cocos2d
