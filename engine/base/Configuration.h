// Configuration: what the OpenGL driver offers, read once when the window's
// context is made (gatherGPUInfo) and forgotten when it goes. Without a
// context every answer is the null renderer's: no VAOs, texture size 0.
//
// A process-wide singleton; main thread only.
#pragma once

#include <string>

namespace cocos2d {

class Configuration
{
public:
    static Configuration* getInstance();

    // Reads the current context's limits; logs each feature the drawing
    // code relies on that the driver lacks. False when one is missing.
    bool gatherGPUInfo();
    // Back to the null renderer's answers (the context is going).
    void reset();

    bool supportsShareableVAO() const { return _supportsShareableVAO; }
    int getMaxTextureSize() const { return _maxTextureSize; }
    float getMaxLineWidth() const { return _maxLineWidth; }
    float getMaxPointSize() const { return _maxPointSize; }
    const std::string& getGLVersion() const { return _glVersion; }
    const std::string& getGLRenderer() const { return _glRenderer; }

private:
    Configuration() = default;

    bool _supportsShareableVAO = false;
    int _maxTextureSize = 0;
    float _maxLineWidth = 0.0f;
    float _maxPointSize = 0.0f;
    std::string _glVersion;
    std::string _glRenderer;
};

} // namespace cocos2d
