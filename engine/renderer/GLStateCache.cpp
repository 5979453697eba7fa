/*
 * Remembers the GL state last set through these functions, so that a call repeating it is skipped,
 * and numbers the contexts so that objects of a dead one are not deleted in its successor. All
 * functions share one static record, which beginContext() and endContext() reset. Between those
 * two calls the generation is non-zero; outside them the GL functions here do nothing. Code that
 * changes the same state with direct GL calls has to call invalidateStateCache() afterwards.
 */
#include "renderer/GLStateCache.h"

#include <GL/glew.h>

namespace cocos2d {
namespace GL {

namespace {

// Higher units still work but are not remembered: a bind on unit 20 reaches the driver each time.
constexpr int kMaxTextureUnits = 16;

// The defaults describe a new context. Generation 0 means no context, while lastGeneration
// outlives endContext() so that a number is not handed out twice.
struct State
{
    uint32_t generation = 0;
    uint32_t lastGeneration = 0;
    unsigned int program = 0;
    unsigned int activeUnit = 0;
    unsigned int textures[kMaxTextureUnits] = {};
    unsigned int blendSrc = GL_ONE;
    unsigned int blendDst = GL_ZERO;
    bool blendKnown = false;
    unsigned int vao = 0;
};

// Main thread only, like every GL call.
State& state()
{
    static State instance;
    return instance;
}

} // namespace

uint32_t contextGeneration()
{
    return state().generation;
}

bool isContextReady()
{
    return state().generation != 0;
}

void beginContext()
{
    State& s = state();
    // The first context gets 1; after endContext() the generation is 0, and the next context gets
    // 2. An object recorded under 1 then fails the generation check in the delete functions.
    const uint32_t next = s.lastGeneration + 1;
    s = State();
    s.generation = next;
    s.lastGeneration = next;
}

void endContext()
{
    State& s = state();
    const uint32_t last = s.lastGeneration;
    s = State();
    s.lastGeneration = last;
}

void invalidateStateCache()
{
    State& s = state();
    s.program = 0;
    s.activeUnit = 0;
    for (unsigned int& t : s.textures) t = 0;
    s.blendKnown = false;
    s.vao = 0;
    if (isContextReady()) {
        // Program, active unit and vertex array are set to the values just recorded, so cache and
        // driver agree on them.
        glUseProgram(0);
        glActiveTexture(GL_TEXTURE0);
        if (glBindVertexArray != nullptr) glBindVertexArray(0);
    }
}

void useProgram(unsigned int program)
{
    State& s = state();
    if (!isContextReady() || s.program == program) return;
    s.program = program;
    glUseProgram(program);
}

void deleteProgram(unsigned int program, uint32_t generation)
{
    State& s = state();
    if (program == 0 || !isContextReady() || generation != s.generation) return;
    // GL only marks a program for deletion while it is current. Clearing the cached number also
    // matters because a new program may get the same one, and useProgram() would then skip it.
    if (s.program == program) {
        s.program = 0;
        glUseProgram(0);
    }
    glDeleteProgram(program);
}

void activeTexture(unsigned int textureUnit)
{
    State& s = state();
    if (!isContextReady() || s.activeUnit == textureUnit) return;
    s.activeUnit = textureUnit;
    glActiveTexture(GL_TEXTURE0 + textureUnit);
}

void bindTexture2DN(unsigned int textureUnit, unsigned int textureName)
{
    State& s = state();
    if (!isContextReady()) return;
    // Done even when the texture is already bound, so callers can rely on this unit being active
    // afterwards.
    activeTexture(textureUnit);
    if (textureUnit < kMaxTextureUnits && s.textures[textureUnit] == textureName) return;
    if (textureUnit < kMaxTextureUnits) s.textures[textureUnit] = textureName;
    glBindTexture(GL_TEXTURE_2D, textureName);
}

void bindTexture2D(unsigned int textureName)
{
    bindTexture2DN(0, textureName);
}

void deleteTexture(unsigned int textureName)
{
    // Takes the texture as one of the current context; use the other overload for a name that may
    // be older.
    deleteTexture(textureName, state().generation);
}

void deleteTexture(unsigned int textureName, uint32_t generation)
{
    State& s = state();
    if (textureName == 0 || !isContextReady() || generation != s.generation) return;
    for (unsigned int& bound : s.textures) {
        // Deleting a bound texture makes GL bind 0 in its place, and the cache follows. Otherwise
        // a new texture with the same name would seem bound already.
        if (bound == textureName) bound = 0;
    }
    glDeleteTextures(1, &textureName);
}

void blendFunc(unsigned int sfactor, unsigned int dfactor)
{
    State& s = state();
    if (!isContextReady()) return;
    // The stored factors count only while blendKnown is set, so the first call in a context or
    // after an invalidation goes through.
    if (s.blendKnown && s.blendSrc == sfactor && s.blendDst == dfactor) return;
    s.blendKnown = true;
    s.blendSrc = sfactor;
    s.blendDst = dfactor;
    // Source times one plus destination times zero is the source itself, so blending can be off.
    if (sfactor == GL_ONE && dfactor == GL_ZERO) {
        glDisable(GL_BLEND);
    } else {
        glEnable(GL_BLEND);
        glBlendFunc(sfactor, dfactor);
    }
}

void bindVAO(unsigned int vaoId)
{
    State& s = state();
    // GLEW leaves this pointer null where the driver has no vertex array objects.
    if (!isContextReady() || glBindVertexArray == nullptr || s.vao == vaoId) return;
    s.vao = vaoId;
    glBindVertexArray(vaoId);
}

void deleteBuffer(unsigned int buffer, uint32_t generation)
{
    // Buffer bindings are not cached, so there is nothing to reset here.
    if (buffer == 0 || !isContextReady() || generation != state().generation) return;
    glDeleteBuffers(1, &buffer);
}

void deleteVertexArray(unsigned int vao, uint32_t generation)
{
    State& s = state();
    if (vao == 0 || !isContextReady() || generation != s.generation || glDeleteVertexArrays == nullptr) return;
    if (s.vao == vao) {
        s.vao = 0;
        glBindVertexArray(0);
    }
    glDeleteVertexArrays(1, &vao);
}

void setViewport(int x, int y, int width, int height)
{
    if (!isContextReady()) return;
    glViewport(x, y, width, height);
}

} // namespace GL
} // namespace cocos2d
