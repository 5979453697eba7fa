/*
 * Draws a slice by uploading its raw pixels as a texture and letting a fragment program apply
 * window, curve and colours, with the base class's processor path as the alternative. makeTexture
 * chooses the path for a slice and draw chooses it again for the frame, both from _cpuMode. A
 * colour change just sets _lutDirty; the GL work waits until the renderer runs the queued bind
 * command, when a context is there. Bind, triangles and unbind must reach the renderer in that
 * order. The intercept and slope kept by uploadTexture feed the uniforms of later draws.
 */
#include "isNodeImageByShader.h"

#include "isClut.h"
#include "isShaderSwitch.h"
#include "isSliceInfo.h"
#include "isSliceTexture.h"

#include "base/Console.h"
#include "base/Director.h"
#include "base/base64.h"
#include "platform/FileUtils.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"

#include <GL/glew.h>

#include <cstdlib>
#include <string>

namespace isImageSDK {

namespace {

// The decoded text of one shader resource; false when it is missing or does
// not decode.
bool readShader(const char* name, std::string& source)
{
    cocos2d::FileUtils* files = cocos2d::FileUtils::getInstance();
    const std::string path = files->fullPathForFilename(name);
    if (path.empty()) {
        cocos2d::log("isNodeImageByShader: cannot read the shader \"%s\": it is not among the resources", name);
        return false;
    }
    const std::string text = files->getStringFromFile(path);
    unsigned char* decoded = nullptr;
    // The decoder allocates the buffer and this function owns it, so both the failing and the
    // succeeding path release it with free, which accepts null.
    const int length = cocos2d::safeBase64Decode(reinterpret_cast<const unsigned char*>(text.data()),
                                                 static_cast<unsigned int>(text.size()), &decoded);
    if (length <= 0 || decoded == nullptr) {
        cocos2d::log("isNodeImageByShader: cannot read the shader \"%s\" (%s): it is not valid base64", name,
                     path.c_str());
        free(decoded);
        return false;
    }
    // The length is given explicitly because the decoded bytes need not end in a zero; the string
    // adds the one that c_str() relies on in buildProgram.
    source.assign(reinterpret_cast<const char*>(decoded), static_cast<size_t>(length));
    free(decoded);
    return true;
}

// The program of the two resources, autoreleased; null when either is
// missing or the program does not build (the engine logs why).
cocos2d::GLProgram* buildProgram()
{
    std::string vertex;
    std::string fragment;
    if (!readShader(isNodeImageByShader::kVertexShaderFile, vertex) ||
        !readShader(isNodeImageByShader::kFragmentShaderFile, fragment)) {
        return nullptr;
    }
    return cocos2d::GLProgram::createWithByteArrays(vertex.c_str(), fragment.c_str());
}

} // namespace

isNodeImageByShader* isNodeImageByShader::create()
{
    auto* node = new isNodeImageByShader();
    if (!node->init()) {
        node->release();
        return nullptr;
    }
    node->autorelease();
    return node;
}

bool isNodeImageByShader::isShaderSupported()
{
    // Each call reads, decodes and builds both resources again, so the answer is better kept than
    // asked for repeatedly.
    return buildProgram() != nullptr;
}

isNodeImageByShader::~isNodeImageByShader()
{
    // Covers a node destroyed without cleanup; after cleanup the texture name is 0 and the call
    // does nothing.
    deleteLut();
}

bool isNodeImageByShader::init()
{
    if (!isNodeImage::init()) {
        return false;
    }
    _lutTexture = 0;
    _lutDirty = false;
    _floatIntercept = 0.0f;
    _floatSlope = 1.0f;
    // With the switch off the shader resources are not touched and init succeeds on the program
    // the base init left. With it on, a program that cannot be built fails init, so create returns
    // null.
    if (!isShaderSwitch::getInstance()->isOn()) {
        _cpuMode = true;
        return true;
    }
    cocos2d::GLProgram* program = buildProgram();
    if (program == nullptr) {
        return false;
    }
    setGLProgram(program);
    _cpuMode = false;
    return true;
}

void isNodeImageByShader::cleanup()
{
    isNodeImage::cleanup();
    deleteLut();
}

void isNodeImageByShader::deleteLut()
{
    if (_lutTexture != 0) {
        // The generation recorded at creation goes along with the name, because the same number
        // may denote another texture once the context has been replaced.
        cocos2d::GL::deleteTexture(_lutTexture, _lutGeneration);
        _lutTexture = 0;
    }
}

cocos2d::Texture2D* isNodeImageByShader::makeTexture()
{
    if (_cpuMode || _slice == nullptr || !isValidPixelType(_slice->pixelType)) {
        return buildTexture();
    }
    return uploadTexture();
}

void isNodeImageByShader::setClut(isClut* clut)
{
    isNodeImage::setClut(clut);
    if (!_cpuMode) {
        // Processor mode has no table to refresh, as its colours are already in the texture's
        // pixels.
        _lutDirty = true;
    }
}

void isNodeImageByShader::onWindowChanged()
{
    // In GPU mode the window reaches the shader as uniforms at every draw.
    if (_cpuMode) {
        isNodeImage::onWindowChanged();
    }
    // Asked for in both modes: a GPU window change rebuilds no texture, so without this request
    // the new uniforms would wait for some other cause to draw a frame.
    setNeedsRedraw();
}

void isNodeImageByShader::onColorTableChanged()
{
    if (_cpuMode) {
        isNodeImage::onColorTableChanged();
    } else {
        _lutDirty = true;
    }
    setNeedsRedraw();
}

cocos2d::Texture2D* isNodeImageByShader::uploadTexture()
{
    if (_slice == nullptr) {
        return nullptr;
    }
    isSliceTexture::Upload upload;
    if (!isSliceTexture::buildUpload(*_slice, _frameIndex, upload)) {
        return nullptr;
    }
    // Kept beyond this call because setWindowUniforms needs the mapping of the uploaded frame at
    // every draw, long after the upload bytes are gone.
    _floatIntercept = upload.floatIntercept;
    _floatSlope = upload.floatSlope;
    auto* texture = new cocos2d::Texture2D();
    const auto format = upload.rgb ? cocos2d::Texture2D::PixelFormat::RGB888 : cocos2d::Texture2D::PixelFormat::AI88;
    if (!texture->initWithData(upload.bytes.data(), upload.bytes.size(), format, _slice->width, _slice->height,
                               cocos2d::Size(_slice->width, _slice->height))) {
        texture->release();
        return nullptr;
    }
    texture->setTexParameters({GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE});
    texture->autorelease();
    return texture;
}

void isNodeImageByShader::uploadLut()
{
    if (_cpuMode || _clut == nullptr || !cocos2d::GL::isContextReady()) {
        return;
    }
    // Texture names do not outlive their context. The old one is forgotten rather than deleted,
    // since the new context may have given the same number to something else.
    if (_lutTexture != 0 && _lutGeneration != cocos2d::GL::contextGeneration()) {
        _lutTexture = 0; // made in a context that is gone
    }
    if (_lutTexture == 0) {
        glGenTextures(1, &_lutTexture);
        _lutGeneration = cocos2d::GL::contextGeneration();
        // A new texture has no storage, so it must be filled even when the colours have not
        // changed since the last upload.
        _lutDirty = true;
    }
    if (!_lutDirty) {
        return;
    }
    unsigned char rgb[isClut::kColorCount * 3];
    _clut->getColorTableRGB(rgb);
    cocos2d::GL::bindTexture2DN(1, _lutTexture);
    // Alignment 1 declares the row tightly packed whatever its length; the 256 entries here take
    // 256 * 3 = 768 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, isClut::kColorCount, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    // Just level 0 is uploaded. GL's default minifying filter expects mipmaps and would leave the
    // texture incomplete, so it has to be replaced.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamping keeps linear filtering at either end of the table from blending the first colour
    // with the last.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    cocos2d::GL::activeTexture(0);
    _lutDirty = false;
}

void isNodeImageByShader::bindLut()
{
    uploadLut();
    // uploadLut can return early without binding, for instance when the table is unchanged, so the
    // bind is done here in any case. Unit 0 is then made active again for the sprite's own
    // texture.
    cocos2d::GL::bindTexture2DN(1, _lutTexture);
    cocos2d::GL::activeTexture(0);
}

void isNodeImageByShader::unbindLut()
{
    cocos2d::GL::bindTexture2DN(1, 0);
    cocos2d::GL::activeTexture(0);
}

void isNodeImageByShader::fallbackToCpu()
{
    // Set before setSlice below, so that the texture it makes through makeTexture already comes
    // from the processor path.
    _cpuMode = true;
    setGLProgramState(cocos2d::GLProgramState::getOrCreateWithGLProgramName(
        cocos2d::GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));
    deleteLut();
    _lutDirty = false;
    setSlice(_slice);
    _textureDirty = true;
}

void isNodeImageByShader::setWindowUniforms()
{
    // Uses _slice, _texture and the program state unchecked; draw tests all three first. Without a
    // clut, curve 0 with centre 128 and width 255 stands in, so the program still gets defined
    // values.
    const isSliceTexture::WindowUniforms u = isSliceTexture::windowUniforms(
        _slice->pixelType, _clut != nullptr ? static_cast<int>(_clut->getCurve()) : 0,
        _clut != nullptr ? _clut->getWindowCentre() : 128.0f, _clut != nullptr ? _clut->getWindowWidth() : 255.0f,
        _floatIntercept, _floatSlope);
    cocos2d::GLProgramState* state = getGLProgramState();
    state->setUniformInt("u_opacity", u.curve);
    state->setUniformFloat("u_wwMin", u.wwMin);
    state->setUniformFloat("u_wwLinear", u.wwLinear);
    state->setUniformFloat("u_wwMax", u.wwMax);
    state->setUniformFloat("u_wwLogRatio", u.wwLogRatio);
    state->setUniformInt("u_pt", u.pixelKind);
    state->setUniformInt("u_fs", 0);
    state->setUniformFloat("u_vw", static_cast<float>(_texture->getPixelsWide()));
    state->setUniformFloat("u_vh", static_cast<float>(_texture->getPixelsHigh()));
}

void isNodeImageByShader::draw(cocos2d::Renderer* renderer, const cocos2d::Mat4& transform, uint32_t flags)
{
    if (!_cpuMode) {
        isShaderSwitch* shaderSwitch = isShaderSwitch::getInstance();
        // A true result brings the log line, while a switch found already off falls back silently.
        // Either way _cpuMode is set before the test below, so this same draw goes on through the
        // sprite path.
        if (shaderSwitch->reportFrameTime(cocos2d::Director::getInstance()->getDeltaTime())) {
            cocos2d::log("%s", kSlowLogLine);
            fallbackToCpu();
        } else if (!shaderSwitch->isOn()) {
            fallbackToCpu();
        }
    }
    if (_cpuMode || _slice == nullptr || !isValidPixelType(_slice->pixelType) || _texture == nullptr ||
        getGLProgramState() == nullptr) {
        Sprite::draw(renderer, transform, flags);
        return;
    }
    // Visibility is worked out again when the flags report a change; otherwise the result of an
    // earlier draw stands.
    if (flags & FLAGS_DIRTY_MASK) {
        _insideBounds = renderer->checkVisibility(transform, _contentSize);
    }
    if (!_insideBounds) {
        return;
    }
    beginScissor(renderer);
    _lutBindCommand.init(_globalZOrder);
    // The function runs later, when the renderer works through its queue. The commands are members
    // because the renderer refers to them until then, and the node must live that long too.
    _lutBindCommand.func = [this]() { bindLut(); };
    applyDepthTest(_lutBindCommand);
    renderer->addCommand(&_lutBindCommand);

    setWindowUniforms();
    // The three commands share one global z order so that they stay in the order they were added;
    // a different value on one would sort the table's bind or unbind away from the triangles.
    _trianglesCommand.init(_globalZOrder, _texture, getGLProgramState(), _blendFunc, _triangles, transform, flags);
    _trianglesCommand.setOwner(this);
    applyDepthTest(_trianglesCommand);
    renderer->addCommand(&_trianglesCommand);

    _lutUnbindCommand.init(_globalZOrder);
    _lutUnbindCommand.func = [this]() { unbindLut(); };
    applyDepthTest(_lutUnbindCommand);
    renderer->addCommand(&_lutUnbindCommand);
    endScissor(renderer);
}

} // namespace isImageSDK
