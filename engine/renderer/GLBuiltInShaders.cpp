#include "renderer/GLBuiltInShaders.h"

#include "renderer/GLProgram.h"

namespace cocos2d {

namespace {

// Triangle commands reach the GPU already in world space with CC_MVMatrix the
// identity, so the "no MVP" programs (projection only) and the others agree
// there; custom commands set their own model-view.
std::string texturedVertex(const char* matrix)
{
    return std::string(R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main()
{
    gl_Position = )") + matrix + R"( * a_position;
    v_fragmentColor = a_color;
    v_texCoord = a_texCoord;
}
)";
}

std::string colourVertex(const char* matrix)
{
    return std::string(R"(
attribute vec4 a_position;
attribute vec4 a_color;
varying vec4 v_fragmentColor;
void main()
{
    gl_Position = )") + matrix + R"( * a_position;
    v_fragmentColor = a_color;
}
)";
}

constexpr const char* kPositionTextureColorFrag = R"(
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main()
{
    gl_FragColor = v_fragmentColor * texture2D(CC_Texture0, v_texCoord);
}
)";

constexpr const char* kPositionColorFrag = R"(
varying vec4 v_fragmentColor;
void main()
{
    gl_FragColor = v_fragmentColor;
}
)";

// Lines carry texture coordinate (0, 0); a coordinate's length beyond 1
// cuts the fragment (round ends of thick segments).
constexpr const char* kPositionLengthTextureColorFrag = R"(
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main()
{
    gl_FragColor = v_fragmentColor * step(0.0, 1.0 - length(v_texCoord));
}
)";

// The point's size in pixels rides in the texture coordinate's x.
constexpr const char* kPointSizeVert = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
varying vec4 v_fragmentColor;
void main()
{
    gl_Position = CC_MVPMatrix * a_position;
    gl_PointSize = a_texCoord.x;
    v_fragmentColor = a_color;
}
)";

// Glyphs are one alpha channel; the vertex colour is premultiplied.
constexpr const char* kLabelNormalFrag = R"(
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main()
{
    gl_FragColor = v_fragmentColor * texture2D(CC_Texture0, v_texCoord).a;
}
)";

constexpr const char* kMvp = "CC_MVPMatrix";
constexpr const char* kProjection = "CC_PMatrix";

} // namespace

bool GLBuiltInShaders::sourcesFor(const std::string& name, std::string& vertex, std::string& fragment)
{
    struct Sources
    {
        const char* name;
        std::string vertex;
        const char* fragment;
    };
    static const Sources builtIns[] = {
        {GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR, texturedVertex(kMvp), kPositionTextureColorFrag},
        {GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP, texturedVertex(kProjection), kPositionTextureColorFrag},
        {GLProgram::SHADER_NAME_POSITION_COLOR, colourVertex(kMvp), kPositionColorFrag},
        {GLProgram::SHADER_NAME_POSITION_COLOR_NO_MVP, colourVertex(kProjection), kPositionColorFrag},
        {GLProgram::SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR, texturedVertex(kMvp), kPositionLengthTextureColorFrag},
        {GLProgram::SHADER_NAME_POSITION_COLOR_TEXASPOINTSIZE, kPointSizeVert, kPositionColorFrag},
        {GLProgram::SHADER_NAME_LABEL_NORMAL, texturedVertex(kProjection), kLabelNormalFrag},
    };
    for (const Sources& s : builtIns) {
        if (name == s.name) {
            vertex = s.vertex;
            fragment = s.fragment;
            return true;
        }
    }
    return false;
}

} // namespace cocos2d
