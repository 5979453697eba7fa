/*
 * Asks the current OpenGL context for its strings and limits, keeps them for the getters, and
 * checks them against what the drawing needs. It must run while a context is current. The last
 * check is a real one-texel upload, judged by the error it leaves.
 */
#include "base/Configuration.h"

#include "base/Console.h"

#include <GL/glew.h>

namespace cocos2d {

namespace {

constexpr float kLineWidthNeeded = 4.0f; // measurement and frame lines
constexpr float kPointSizeNeeded = 9.0f; // measurement handles

std::string glString(GLenum name)
{
    // A failed query returns null, from which a std::string must not be built.
    const GLubyte* text = glGetString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : std::string();
}

// A 1x1 GL_LUMINANCE_ALPHA upload: the 16-bit image textures depend on it.
bool luminanceAlphaUploads()
{
    // GL errors stay queued until read; older ones are dropped here so that the check below
    // reports this upload alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint probe = 0;
    glGenTextures(1, &probe);
    glBindTexture(GL_TEXTURE_2D, probe);
    const unsigned char texel[2] = {0x60, 0x7F};
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, 1, 1, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, texel);
    const bool ok = glGetError() == GL_NO_ERROR;
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &probe);
    return ok;
}

} // namespace

Configuration* Configuration::getInstance()
{
    static Configuration instance;
    return &instance;
}

bool Configuration::gatherGPUInfo()
{
    _glVersion = glString(GL_VERSION);
    _glRenderer = glString(GL_RENDERER);
    GLint maxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    _maxTextureSize = maxTexture;
    GLfloat lineRange[2] = {0.0f, 0.0f};
    glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, lineRange);
    // The range comes as smallest, then largest. The zeros set beforehand make a failed query
    // count as too narrow.
    _maxLineWidth = lineRange[1];
    GLfloat pointRange[2] = {0.0f, 0.0f};
    glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, pointRange);
    _maxPointSize = pointRange[1];
    // GLEW leaves these function pointers null when the driver does not offer them.
    _supportsShareableVAO = glGenVertexArrays != nullptr && glBindVertexArray != nullptr;

    // A failed check clears ok and goes on, so one run logs all the missing features.
    bool ok = true;
    // A core profile drops line stipple, wide lines and client-side arrays.
    GLint profile = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    // A context that does not know the profile query raises an error and leaves profile at 0,
    // which counts as not core. The error is cleared here.
    while (glGetError() != GL_NO_ERROR) {
    }
    if ((profile & GL_CONTEXT_CORE_PROFILE_BIT) != 0) {
        log("Configuration: OpenGL \"%s\" on \"%s\" is a core profile: no line stipple, wide lines or "
            "client-side arrays", _glVersion.c_str(), _glRenderer.c_str());
        ok = false;
    }
    if (_maxLineWidth < kLineWidthNeeded) {
        log("Configuration: OpenGL \"%s\" draws lines at most %g pixels wide; %g are needed", _glVersion.c_str(),
            _maxLineWidth, kLineWidthNeeded);
        ok = false;
    }
    if (_maxPointSize < kPointSizeNeeded) {
        log("Configuration: OpenGL \"%s\" draws points at most %g pixels wide; %g are needed", _glVersion.c_str(),
            _maxPointSize, kPointSizeNeeded);
        ok = false;
    }
    if (!luminanceAlphaUploads()) {
        log("Configuration: OpenGL \"%s\" refuses GL_LUMINANCE_ALPHA textures: 16-bit images cannot be uploaded",
            _glVersion.c_str());
        ok = false;
    }
    return ok;
}

void Configuration::reset()
{
    *this = Configuration();
}

} // namespace cocos2d
