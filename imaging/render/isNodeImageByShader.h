// isNodeImageByShader: the image node of the 2D panes. It uploads the raw
// frame of a slice once (16-bit values split over the two channels of a
// luminance-alpha texture, or RGB bytes) and applies window, curve and the
// 256-entry colour table in a fragment shader at every draw, so a window
// change costs no rebuild and a colour change re-uploads 768 bytes.
//
// Modes: GPU (after init with the shader switch on) and processor (the whole
// isNodeImage path: after init with the switch off, or after fallbackToCpu).
// The move is one way. A draw in GPU mode after a frame slower than 0.3 s
// logs once for the run, turns the shared switch off and falls back; any
// other GPU node falls back at its next draw.
//
// GL objects: the colour-table texture is made when the GL backend first
// draws the node, so the node also lives on the null renderer (where init
// fails, as no program can be built there, and the image actor takes the
// processor node).
//
// Draw order of a GPU frame: bind the colour table on unit 1, the sprite's
// triangles with the node's program, unbind. The uniforms are kept by name
// on the node's GLProgramState.
//
// Owner: the image actor (create() autoreleases). Main loop only.
#pragma once

#include "isNodeImage.h"

#include "renderer/CustomCommand.h"

#include <cstdint>

namespace isImageSDK {

class isNodeImageByShader : public isNodeImage
{
public:
    static constexpr const char* kVertexShaderFile = "i.v";
    static constexpr const char* kFragmentShaderFile = "id.f";
    static constexpr const char* kSlowLogLine = "Rendering is too slow. Disable cubic shader program.";

    static isNodeImageByShader* create();
    // Whether both shader resources decode and build a program here (the
    // program is not kept).
    static bool isShaderSupported();

    bool init() override;
    void cleanup() override;
    void draw(cocos2d::Renderer* renderer, const cocos2d::Mat4& transform, uint32_t flags) override;

    void setClut(isClut* clut) override;
    void onWindowChanged() override;
    void onColorTableChanged() override;

    // Processor mode from now on: the engine's sprite program, no colour-
    // table texture, the processor texture rebuilt.
    void fallbackToCpu();

    bool isCpuMode() const { return _cpuMode; }
    bool isLutDirty() const { return _lutDirty; }
    unsigned int getLutTexture() const { return _lutTexture; }
    float getFloatIntercept() const { return _floatIntercept; }
    float getFloatSlope() const { return _floatSlope; }

protected:
    isNodeImageByShader() = default;
    ~isNodeImageByShader() override;

    // GPU mode: the raw frame (uploadTexture); slices of other pixel types
    // and processor mode: the processor's frame. So setSlice and
    // refreshTexture are isNodeImage's with this texture.
    cocos2d::Texture2D* makeTexture() override;
    // The current slice and frame as a texture (autoreleased); null when
    // there is none to upload.
    cocos2d::Texture2D* uploadTexture();
    // Run by the renderer around the image's triangles.
    void uploadLut();
    void bindLut();
    void unbindLut();
    void setWindowUniforms();
    void deleteLut();

private:
    cocos2d::CustomCommand _lutBindCommand;
    cocos2d::CustomCommand _lutUnbindCommand;
    unsigned int _lutTexture = 0;
    uint32_t _lutGeneration = 0; // the GL context _lutTexture belongs to
    float _floatIntercept = 0.0f;
    float _floatSlope = 1.0f;
    bool _cpuMode = true;
    bool _lutDirty = false;
};

} // namespace isImageSDK
