// GLBuiltInShaders: the GLSL 1.20 sources of the engine's built-in programs,
// by program name (GLProgram::SHADER_NAME_...). The sources rely on the
// declarations GLProgram puts ahead of them.
//
// Stateless; any thread.
#pragma once

#include <string>

namespace cocos2d {

class GLBuiltInShaders
{
public:
    // False for a name that is no built-in program.
    static bool sourcesFor(const std::string& name, std::string& vertex, std::string& fragment);
};

} // namespace cocos2d
