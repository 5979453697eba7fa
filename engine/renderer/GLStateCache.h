// GL: the engine's cache of OpenGL binding state, so that nodes and the
// backend skip redundant calls, and the record of which GL context is
// current. GL objects remember the context generation they were made in; a
// delete for an object of a context that is gone (or of no context) does
// nothing, so objects that outlive the window, or that were made by the null
// renderer, are freed safely.
//
// The window (GLViewImpl) opens and closes the context generation. Without a
// context every call here does nothing. Main thread only.
#pragma once

#include <cstdint>

namespace cocos2d {
namespace GL {

// 0 while no context is current; a new number for each context made.
uint32_t contextGeneration();
bool isContextReady();
// Called by the window: a new context is current (the cache starts empty),
// and the context is about to be destroyed.
void beginContext();
void endContext();
// Forgets every cached binding (after GL calls that bypass the cache).
void invalidateStateCache();

void useProgram(unsigned int program);
void deleteProgram(unsigned int program, uint32_t generation);
// Binds the texture on that unit (0-based) and leaves that unit active.
void bindTexture2DN(unsigned int textureUnit, unsigned int textureName);
void bindTexture2D(unsigned int textureName);
void activeTexture(unsigned int textureUnit);
void deleteTexture(unsigned int textureName);
void deleteTexture(unsigned int textureName, uint32_t generation);
// GL_ONE, GL_ZERO switches blending off.
void blendFunc(unsigned int sfactor, unsigned int dfactor);
void bindVAO(unsigned int vaoId);
void deleteBuffer(unsigned int buffer, uint32_t generation);
void deleteVertexArray(unsigned int vao, uint32_t generation);
// Window pixels, origin bottom-left.
void setViewport(int x, int y, int width, int height);

} // namespace GL
} // namespace cocos2d
