// test-labels: gl
#include "isNodeImageByShader.h"

#include "PaneView.h"
#include "SliceFixture.h"

#include "isShaderSwitch.h"
#include "isSliceTexture.h"

#include "LogCapture.h"
#include "NSNotificationCenter.h"

#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/Texture2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using isImageSDK::isClut;
using isImageSDK::isNodeImage;
using isImageSDK::isNodeImageByShader;
using isImageSDK::isShaderSwitch;
using isImageSDK::isSliceTexture;
using testing_support::OffscreenDirector;
using namespace slicefixture;

namespace {

// The pane is two slices wide, 96 by 32: the shader's picture fills the left half and the
// processor's the right, so one frame holds both.
constexpr int kWidth = 48;
constexpr int kHeight = 32;

class isNodeImageByShaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Pinned, so that a slow test machine cannot push the nodes onto the processor path
        // halfway through a comparison.
        isShaderSwitch::getInstance()->reset(isShaderSwitch::Mode::PINNED_GPU);
        // A fatal failure here ends SetUp, and the test body is then not run, so no test meets a
        // null scene.
        ASSERT_TRUE(frames.isReady());
        scene = frames.startScene();
        addPaneCamera(scene, 2 * kWidth, kHeight);
    }
    void TearDown() override
    {
        // The switch is a singleton; without this reset the pinned mode would carry over into
        // later tests.
        isShaderSwitch::getInstance()->reset();
        NSUI::NSNotificationCenter::destroyInstance();
    }
    // A node of either kind on the table, its slice placed at x offset.
    template <typename Node>
    Node* addNode(isClut* clut, float x)
    {
        Node* node = Node::create();
        EXPECT_NE(node, nullptr);
        // The mask has to match the pane camera's flag, or that camera would not draw the node.
        // The node itself gets no position: the matrix its slice carries, usually from at(),
        // places the picture.
        node->setCameraMask(kPaneFlag);
        node->setClut(clut);
        scene->addChild(node);
        (void)x;
        return node;
    }
    // The slice's first pixel centred on the pane pixel (x, 0): one texel a pixel.
    static cocos2d::Mat4 at(float x)
    {
        cocos2d::Mat4 m;
        // Pixel centres lie at halves, so pixel 0 is centred on 0.5 and at(48) puts the first
        // texel on 48.5, the first pixel of the right half.
        cocos2d::Mat4::createTranslation(x + 0.5f, 0.5f, 0.0f, &m);
        return m;
    }

    testing_support::OffscreenDirector frames{cocos2d::Size(2 * kWidth, kHeight)};
    cocos2d::Scene* scene = nullptr;
};

// One row of the comparison: a pixel type, a window, a curve and the function that fills the
// slice. For RGB the function packs red, green and blue into one number, red highest.
struct Case
{
    const char* name;
    int pixelType;
    isClut::Curve curve;
    float width;
    float centre;
    std::function<double(int x, int y)> value;
    // Whether the processor's and the shader's rules agree (within one index).
    bool agree;
};

// The shader's index of a texture value, as the fragment shader computes it.
int shaderIndex(double t, const isSliceTexture::WindowUniforms& u)
{
    // With wwMin 32608 and wwLinear 0.6375, a texture value of 32808 gives 200 * 0.6375 = 127.5,
    // so index 127. The clamp takes care of values outside the window.
    if (u.curve == 0) return static_cast<int>(std::clamp(std::floor((t - u.wwMin) * u.wwLinear), 0.0, 255.0));
    // Both ends are settled before the logarithms, which keeps their arguments at 1 or more. With
    // a width of 400 and a ratio of 0.0225 the argument runs from 1 to 10, so the logarithm runs
    // from 0 to 1. Halfway, log10(5.5) gives index 188 on the log curve and 66 on the inverse one.
    if (t >= u.wwMax) return 255;
    if (t <= u.wwMin) return 0;
    if (u.curve == 1) return static_cast<int>(std::floor(std::log10((t - u.wwMin) * u.wwLogRatio + 1.0) * 255.0));
    return static_cast<int>(std::floor((1.0 - std::log10((u.wwMax - t) * u.wwLogRatio + 1.0)) * 255.0));
}

} // namespace

// Compares three things for each case: the shader node's pixels, the processor node's pixels and
// the bytes buildTexture() makes. The processor's pixels must equal those bytes exactly. The
// shader's may be one index off, since the two round separately, except for RGB, which must match
// exactly.
TEST_F(isNodeImageByShaderTest, TheShaderShowsWhatTheProcessorShows)
{
    using isImageSDK::IS_PIXEL_FLOAT32;
    using isImageSDK::IS_PIXEL_INT16;
    using isImageSDK::IS_PIXEL_RGB24;
    using isImageSDK::IS_PIXEL_UINT16;
    using isImageSDK::IS_PIXEL_UINT8;
    // Values differ along x and y, so a flip or transposition shows.
    const Case cases[] = {
        {"u8 linear", IS_PIXEL_UINT8, isClut::Curve::LINEAR, 255, 127, [](int x, int y) { return x * 5 + y; }, true},
        {"i16 linear", IS_PIXEL_INT16, isClut::Curve::LINEAR, 400, 40,
         [](int x, int y) { return -300 + x * 14 + y * 3; }, true},
        {"u16 log", IS_PIXEL_UINT16, isClut::Curve::LOG, 512, 1000,
         [](int x, int y) { return 700 + x * 13 + y * 2; }, true},
        {"i16 inverse log", IS_PIXEL_INT16, isClut::Curve::INVERSE_LOG, 600, -200,
         [](int x, int y) { return -550 + x * 15 + y * 4; }, true},
        {"float linear", IS_PIXEL_FLOAT32, isClut::Curve::LINEAR, 200, 100,
         [](int x, int y) { return -50.25 + x * 6.5 + y * 0.5; }, true},
        {"float log", IS_PIXEL_FLOAT32, isClut::Curve::LOG, 150, 60,
         [](int x, int y) { return -20 + x * 3.5 + y * 0.25; }, true},
        {"rgb", IS_PIXEL_RGB24, isClut::Curve::LINEAR, 255, 128,
         [](int x, int y) { return (x * 5 << 16) | (y * 7 << 8) | ((x + y) * 3); }, true},
        // The processor's map stops at the type's top (span 55), the shader's window does not (range 100).
        {"u8 window past the top", IS_PIXEL_UINT8, isClut::Curve::LINEAR, 100, 250,
         [](int x, int y) { return 150 + x * 2 + y; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Owned<isClut> clut = makeClut();
        // Gives the indices colours that can be told apart, so that distinctIndex() can turn a
        // pixel read from the frame back into its index; a negative result means a colour outside
        // the table.
        setDistinctColours(*clut);
        if (c.pixelType == IS_PIXEL_FLOAT32) clut->setMode(isClut::kFloatMode);
        clut->setWindow(c.width, c.centre);
        clut->setCurve(c.curve);
        // Two slices with the same values are needed because each carries its own placement, left
        // half or right half.
        SliceHolder gpuSlice = makeSlice(c.pixelType, kWidth, kHeight, 1, [&](int x, int y, int) { return c.value(x, y); }, at(0));
        SliceHolder cpuSlice = makeSlice(c.pixelType, kWidth, kHeight, 1, [&](int x, int y, int) { return c.value(x, y); },
                                         at(kWidth));
        auto* gpu = addNode<isNodeImageByShader>(clut.get(), 0);
        auto* cpu = addNode<isNodeImage>(clut.get(), kWidth);
        // On the processor path this node would be compared with its own kind, and the test would
        // pass without running the shader.
        ASSERT_FALSE(gpu->isCpuMode());
        gpu->setSlice(gpuSlice.slice);
        cpu->setSlice(cpuSlice.slice);
        auto frame = frames.drawAndRead();
        ASSERT_NE(frame, nullptr);
        // Writes one case out as a picture to look at; no check depends on it.
        if (c.pixelType == IS_PIXEL_INT16 && c.curve == isClut::Curve::LINEAR) {
            OffscreenDirector::writePng(*frame, "isNodeImageByShaderTest-i16.png");
        }
        std::vector<unsigned char> expected;
        ASSERT_TRUE(isSliceTexture::buildTexture(cpuSlice.slice, 0, clut.get(), expected));
        isSliceTexture::Upload upload;
        // Repeats the node's upload outside it: the float scaling feeds the expected uniforms, and
        // the bytes give the texture values for the case where the two rules differ.
        ASSERT_TRUE(isSliceTexture::buildUpload(*gpuSlice.slice, 0, upload));
        const auto uniforms = isSliceTexture::windowUniforms(c.pixelType, static_cast<int>(c.curve), c.centre,
                                                             c.width, upload.floatIntercept, upload.floatSlope);
        int worst = 0;
        int mismatches = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const cocos2d::Color4B g = topLeftPixel(*frame, x, y);
                const cocos2d::Color4B p = topLeftPixel(*frame, kWidth + x, y);
                // Three bytes a pixel, row after row: pixel (2, 1) starts at (48 + 2) * 3 = 150.
                const unsigned char* e = &expected[(static_cast<size_t>(y) * kWidth + x) * 3];
                // The processor's texture drawn 1:1 is its bytes, row 0 at the top.
                if (p.r != e[0] || p.g != e[1] || p.b != e[2]) ++mismatches;
                // Colour pixels do not go through the table, so there is no index to recover and
                // the bytes are compared directly.
                if (c.pixelType == IS_PIXEL_RGB24) {
                    if (g.r != e[0] || g.g != e[1] || g.b != e[2]) ++mismatches;
                    continue;
                }
                const int gi = distinctIndex(g.r, g.g, g.b);
                const int pi = distinctIndex(p.r, p.g, p.b);
                ASSERT_GE(gi, 0) << "shader colour at " << x << "," << y << " is not in the table";
                ASSERT_GE(pi, 0);
                if (c.agree) {
                    worst = std::max(worst, std::abs(gi - pi));
                } else {
                    // Here the window runs from 200 to 300, so 227 is 27 parts of 100 to the
                    // shader but 27 of 55 to the processor. The shader is therefore held to its
                    // own formula, fed with the uploaded value: two bytes a texel, low byte first,
                    // so 44 and 1 make 300.
                    const size_t i = static_cast<size_t>(y) * kWidth + x;
                    const double t = upload.bytes[i * 2] + 256.0 * upload.bytes[i * 2 + 1];
                    worst = std::max(worst, std::abs(gi - shaderIndex(t, uniforms)));
                }
            }
        }
        EXPECT_EQ(mismatches, 0) << "processor pixels that are not its texture";
        EXPECT_LE(worst, 1);
        // Both nodes leave the scene so that the next case's frame shows only its own pair.
        gpu->removeFromParent();
        cpu->removeFromParent();
    }
}

// Neighbouring columns straddle 256, 512 and 768, for example 250 and 280, where the low byte
// falls as the high byte rises. Blending between texels must still give a ramp that only climbs.
TEST_F(isNodeImageByShaderTest, ARampAcrossMultiplesOf256MagnifiedHasNoSeams)
{
    Owned<isClut> clut = makeClut();
    setDistinctColours(*clut);
    clut->setWindow(1000.0f, 600.0f);
    // 24 columns of 100..790, magnified 4x: one pane row of 96 pixels.
    cocos2d::Mat4 where;
    // A magnified texel is 4 pixels wide, so centring the first one on 2 makes the ramp start at
    // the pane's left edge.
    cocos2d::Mat4::createTranslation(2.0f, 2.0f, 0.0f, &where);
    SliceHolder ramp = makeSlice(isImageSDK::IS_PIXEL_UINT16, 24, 8, 1, [](int x, int, int) { return 100 + x * 30; },
                                 where, 4.0f, 4.0f);
    auto* gpu = addNode<isNodeImageByShader>(clut.get(), 0);
    gpu->setSlice(ramp.slice);
    auto frame = frames.drawAndRead();
    ASSERT_NE(frame, nullptr);
    int previous = -1;
    int biggestStep = 0;
    // The first and last texel centres lie at 2 and 94, so these pixels all fall between two texel
    // centres, and the outer half texels are left out.
    for (int x = 2; x < 94; ++x) {
        const cocos2d::Color4B c = topLeftPixel(*frame, x, 10);
        const int index = distinctIndex(c.r, c.g, c.b);
        ASSERT_GE(index, 0) << "at x " << x;
        // -1 means that no pixel has been read yet, so the first one has nothing to be compared
        // with.
        if (previous >= 0) {
            EXPECT_GE(index, previous) << "the ramp falls back at x " << x;
            biggestStep = std::max(biggestStep, index - previous);
        }
        previous = index;
    }
    // 30 values a texel over 4 pixels is 1.9 indices a pixel; a byte-wise
    // blend would jump by dozens where the high byte changes.
    EXPECT_LE(biggestStep, 3);
}

TEST_F(isNodeImageByShaderTest, UniformsAreSetByNameOnTheProgramState)
{
    struct UniformCase
    {
        int pixelType;
        isClut::Curve curve;
        float wwMin, wwMax, wwLinear, wwLogRatio;
        int curveSent, pixelKind;
    };
    // A width of 400 around 40 gives -160 to 240, a slope of 255 / 400 = 0.6375 and a log ratio of
    // 9 / 400 = 0.0225. Signed 16-bit values are stored shifted up by 32768, hence 32608 and
    // 33008. The last row has a curve number outside the three named ones, which is sent as 0,
    // linear.
    const UniformCase cases[] = {
        {isImageSDK::IS_PIXEL_INT16, isClut::Curve::LINEAR, 32608, 33008, 0.6375f, 0.0225f, 0, 1},
        {isImageSDK::IS_PIXEL_RGB24, isClut::Curve::LINEAR, -160, 240, 0.6375f, 0.0225f, 0, 2},
        {isImageSDK::IS_PIXEL_UINT16, static_cast<isClut::Curve>(3), -160, 240, 0.6375f, 0.0225f, 0, 1},
    };
    for (const UniformCase& c : cases) {
        Owned<isClut> clut = makeClut();
        clut->setWindow(400.0f, 40.0f);
        clut->setCurve(c.curve);
        SliceHolder s = makeSlice(c.pixelType, 5, 3, 1, [](int x, int, int) { return x; });
        auto* gpu = addNode<isNodeImageByShader>(clut.get(), 0);
        gpu->setSlice(s.slice);
        // A frame has to be drawn before the checks, because the table's texture is made only at
        // the first draw.
        frames.step();
        const cocos2d::GLProgramState* state = gpu->getGLProgramState();
        // A uniform that was never set comes back as NaN, or as -99 in the integer version, so the
        // comparison fails under its name instead of reading through null.
        auto f = [&](const char* name) { return state->getUniform(name) ? state->getUniform(name)->floats[0] : NAN; };
        auto i = [&](const char* name) { return state->getUniform(name) ? state->getUniform(name)->intValue : -99; };
        EXPECT_FLOAT_EQ(f("u_wwMin"), c.wwMin);
        EXPECT_FLOAT_EQ(f("u_wwMax"), c.wwMax);
        EXPECT_FLOAT_EQ(f("u_wwLinear"), c.wwLinear);
        EXPECT_FLOAT_EQ(f("u_wwLogRatio"), c.wwLogRatio);
        // Despite its name, u_opacity carries the curve number.
        EXPECT_EQ(i("u_opacity"), c.curveSent);
        EXPECT_EQ(i("u_pt"), c.pixelKind);
        EXPECT_EQ(i("u_fs"), 0);
        EXPECT_FLOAT_EQ(f("u_vw"), 5.0f);
        EXPECT_FLOAT_EQ(f("u_vh"), 3.0f);
        EXPECT_NE(gpu->getLutTexture(), 0u) << "made at the first draw";
        gpu->removeFromParent();
    }
}

// All pixels are equal, so the range to scale by is zero. The slope must still be finite: 5 *
// 65535 - 327675 = 0, so every texel is stored as 0. No frame is stepped, as setSlice() alone sets
// the scaling and the texture.
TEST_F(isNodeImageByShaderTest, AConstantFloatFrameUploadsAsZeros)
{
    Owned<isClut> clut = makeClut();
    SliceHolder s = makeSlice(isImageSDK::IS_PIXEL_FLOAT32, 4, 4, 1, [](int, int, int) { return 5.0; });
    auto* gpu = addNode<isNodeImageByShader>(clut.get(), 0);
    gpu->setSlice(s.slice);
    EXPECT_FLOAT_EQ(gpu->getFloatIntercept(), -327675.0f);
    EXPECT_FLOAT_EQ(gpu->getFloatSlope(), 65535.0f);
    EXPECT_EQ(gpu->getTexture()->getPixelFormat(), cocos2d::Texture2D::PixelFormat::AI88);
}

TEST_F(isNodeImageByShaderTest, ASlowFrameTurnsTheSwitchOffOnceForEveryNode)
{
    // Undoes the fixture's pinning, as only the automatic mode reacts to slow frames.
    isShaderSwitch::getInstance()->reset(isShaderSwitch::Mode::AUTOMATIC);
    Owned<isClut> clut = makeClut();
    SliceHolder s = makeSlice(isImageSDK::IS_PIXEL_INT16, 6, 4, 1, [](int x, int y, int) { return x * 100 + y; });
    auto* first = addNode<isNodeImageByShader>(clut.get(), 0);
    auto* second = addNode<isNodeImageByShader>(clut.get(), 0);
    first->setSlice(s.slice);
    second->setSlice(s.slice);
    // Ordinary frames come first, to show that both nodes start on the shader and that the slow
    // frame is what changes them.
    frames.step(2);
    ASSERT_FALSE(first->isCpuMode());
    ASSERT_FALSE(second->isCpuMode());

    testing_support::LogCapture log;
    // The slow frame must be drawn: a still scene draws none.
    cocos2d::Director::requestRedraw();
    frames.stepWithDt(0.4f);
    EXPECT_TRUE(first->isCpuMode());
    EXPECT_TRUE(second->isCpuMode()) << "the second node falls back at its own draw";
    EXPECT_EQ(first->getLutTexture(), 0u);
    int lines = 0;
    // Adds one for each line that contains the message. Two nodes drew in the slow frame, yet the
    // message must appear once, because the switch they share goes off once.
    for (const std::string& line : log.lines()) lines += line.find(isNodeImageByShader::kSlowLogLine) != std::string::npos;
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(first->getGLProgramState()->getGLProgram()->getName(),
              std::string(cocos2d::GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));

    // Being switched off for slowness is separate from being unsupported: the answer here stays
    // true although new nodes start on the processor.
    EXPECT_TRUE(isNodeImageByShader::isShaderSupported());
    auto* later = addNode<isNodeImageByShader>(clut.get(), 0);
    EXPECT_TRUE(later->isCpuMode()) << "nodes made after the switch went off start on the processor";
    // The processor path still draws the slice.
    later->setSlice(s.slice);
    auto frame = frames.drawAndRead();
    ASSERT_NE(frame, nullptr);
}

// The same 0.4 frame that turns the automatic switch off has no effect here, because SetUp pinned
// the mode.
TEST_F(isNodeImageByShaderTest, APinnedGpuModeIgnoresSlowFrames)
{
    Owned<isClut> clut = makeClut();
    SliceHolder s = makeSlice(isImageSDK::IS_PIXEL_UINT8, 6, 4, 1, [](int x, int, int) { return x; });
    auto* gpu = addNode<isNodeImageByShader>(clut.get(), 0);
    gpu->setSlice(s.slice);
    testing_support::LogCapture log;
    frames.stepWithDt(0.4f);
    EXPECT_FALSE(gpu->isCpuMode());
    EXPECT_FALSE(log.contains(isNodeImageByShader::kSlowLogLine));
}

TEST_F(isNodeImageByShaderTest, WindowChangesOnlyMoveUniformsAndColourChangesOnlyTheTable)
{
    Owned<isClut> clut = makeClut();
    SliceHolder s = makeSlice(isImageSDK::IS_PIXEL_INT16, 6, 4, 1, [](int x, int, int) { return x * 10; });
    auto* gpu = addNode<isNodeImageByShader>(clut.get(), 0);
    gpu->setSlice(s.slice);
    // The first draw uploads the table as well, so the dirty flags checked below can come only
    // from the two calls that follow.
    frames.step();
    cocos2d::Texture2D* uploaded = gpu->getTexture();
    gpu->onWindowChanged();
    EXPECT_FALSE(gpu->isTextureDirty());
    gpu->onColorTableChanged();
    EXPECT_TRUE(gpu->isLutDirty());
    frames.step();
    EXPECT_FALSE(gpu->isLutDirty()) << "uploaded at the draw";
    // The same texture object after both changes shows that neither replaced the slice's upload.
    EXPECT_EQ(gpu->getTexture(), uploaded);
}
