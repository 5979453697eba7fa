// test-labels: gl
// The image nodes' grey levels against an independent renderer: DCMTK's
// dcmj2pnm, which applies the DICOM linear VOI function (centre - 0.5,
// width - 1, rounded) where the nodes truncate over the window's integer
// span; for windows at least 256 wide its byte is ours or ours + 1.
#include "isNodeImage.h"
#include "isNodeImageByShader.h"

#include "PaneView.h"
#include "SliceFixture.h"

#include "isDcmReader.h"
#include "isShaderSwitch.h"
#include "isSliceTexture.h"

#include "NSNotificationCenter.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using isImageSDK::isClut;
using isImageSDK::isSliceTexture;
using namespace slicefixture;

namespace {

// Ends in a slash because file names are appended to it directly.
const std::string kPydicomFiles = "/usr/lib/python3/dist-packages/pydicom/data/test_files/";

std::string writableDir()
{
    // The variable's value is used as it stands, and callers append file names to it, so it has to
    // end in a slash. An unset or empty variable falls back to the directory under /tmp.
    const char* w = std::getenv("GLENARCH_WRITABLE_PATH");
    const std::string dir = w != nullptr && w[0] != '\0' ? w : "/tmp/isNodeImageOracleTest/";
    std::filesystem::create_directories(dir);
    return dir;
}

// dcmj2pnm's 8-bit picture of the file at the window; empty when it fails.
std::vector<unsigned char> dcmj2pnm(const std::string& file, int centre, int width, int& w, int& h)
{
    // Each call reuses this one name, so a picture has to be read back before the next call
    // replaces it.
    const std::string out = writableDir() + "oracle.pgm";
    const std::string command = "dcmj2pnm +Ww " + std::to_string(centre) + " " + std::to_string(width) + " '" +
                                file + "' '" + out + "'";
    // A non-zero exit returns before w and h are written, so the caller still sees the values it
    // passed in.
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(out, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> w >> h >> maxValue;
    // One whitespace byte separates the PGM header from the pixels. Without this the first pixel
    // read would be that byte and the whole picture would be shifted by one.
    in.get();
    if (magic != "P5" || maxValue != 255) return {};
    std::vector<unsigned char> bytes(static_cast<size_t>(w) * h);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A short read sets the stream's fail state, so a truncated picture is returned as empty and
    // not as partly zeroed pixels.
    return in ? bytes : std::vector<unsigned char>{};
}

// The table's own rule over the stored values, written out from its
// definition: truncated edges held to the type's range, truncated index.
int tableRule(double v, int centre, int width, int inputMin, int inputMax)
{
    // Centre 40 and width 400 on signed 16-bit input give edges -160 and 240. A stored 40 is then
    // 200 * 255 / 400 = 127.5, truncated to 127. With an input minimum of 0 the lower edge becomes
    // 0 and the span shrinks to 240, which makes the ramp steeper.
    int64_t lo = std::max<int64_t>(static_cast<int64_t>(std::trunc(centre - width * 0.5)), inputMin);
    int64_t hi = std::min<int64_t>(inputMax, static_cast<int64_t>(std::trunc(centre + width * 0.5)));
    // Keeps the divisor at least 1. Centre 40 with width 0 gives both edges 40, so hi becomes 41;
    // a window wholly outside the type's range collapses the same way.
    if (hi <= lo) hi = lo + 1;
    if (v < lo) return 0;
    if (v > hi) return 255;
    return static_cast<int>(std::trunc((v - lo) * 255.0 / static_cast<double>(hi - lo)));
}

// Only the two 16-bit types are cast. Any other pixel type is read through the element type of
// pixels, so a further wide type needs a case of its own here.
double storedValue(const isImageSDK::isSliceInfo& s, size_t i)
{
    switch (s.pixelType) {
    case isImageSDK::IS_PIXEL_INT16: return reinterpret_cast<const int16_t*>(s.pixels)[i];
    case isImageSDK::IS_PIXEL_UINT16: return reinterpret_cast<const uint16_t*>(s.pixels)[i];
    default: return s.pixels[i];
    }
}

class isNodeImageOracleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The shader mode sits in a singleton that outlives the test, so it is pinned to the GPU
        // before anything is drawn and put back in TearDown.
        isImageSDK::isShaderSwitch::getInstance()->reset(isImageSDK::isShaderSwitch::Mode::PINNED_GPU);
        ASSERT_TRUE(frames.isReady());
        scene = frames.startScene();
        addPaneCamera(scene, 128, 128);
    }
    void TearDown() override
    {
        isImageSDK::isShaderSwitch::getInstance()->reset();
        NSUI::NSNotificationCenter::destroyInstance();
    }
    // One texel is drawn to one pixel, so a slice compared here may be at most 128 pixels on
    // either side.
    testing_support::OffscreenDirector frames{cocos2d::Size(128, 128)};
    cocos2d::Scene* scene = nullptr;
};

} // namespace

TEST_F(isNodeImageOracleTest, GreyLevelsMatchDcmj2pnm)
{
    const std::string series = writableDir() + "ct-series";
    // Generates the series before it is listed below; a failing script ends the test here and not
    // later as a puzzling read error.
    ASSERT_EQ(std::system(("/usr/bin/python3 " + testing_support::sourceDir() + "/tools/make_ct_series.py '" +
                           series + "' 3 64 > /dev/null")
                              .c_str()),
              0);
    const std::vector<std::string> files = {kPydicomFiles + "CT_small.dcm", kPydicomFiles + "MR_small.dcm",
                                            series + "/CT0002.dcm"};
    // Counts finished file and window pairs, and also marks the first pair, whose frame is written
    // out as a picture.
    int compared = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        Owned<isImageSDK::isDcmReader> reader(isImageSDK::isDcmReader::create());
        reader->setFileName(file);
        reader->update();
        isImageSDK::isImageData* data = reader->getOutputData();
        data->update();
        isImageSDK::isSliceInfo* slice = data->getSlice(0);
        ASSERT_NE(slice, nullptr);
        struct Window
        {
            float width, centre;
        };
        // The first window is the slice's own; the others are given as width, then centre. Only
        // the slice's own can be narrower than 256 and so reach the tableRule branch below.
        const Window windows[] = {{slice->windowWidth, slice->windowCenter}, {400, 40}, {1500, 400}, {1200, 600}};
        for (const Window& window : windows) {
            Owned<isClut> clut = makeClut();
            clut->setAutoUpdate(false);
            clut->setWindow(window.width, window.centre);
            // Read back from the table and cut to integers, so that dcmj2pnm and tableRule are
            // both given the window the table holds, even where the slice's own values have
            // fractions.
            const int width = static_cast<int>(clut->getWindowWidth());
            const int centre = static_cast<int>(clut->getWindowCentre());
            SCOPED_TRACE("c " + std::to_string(centre) + " w " + std::to_string(width));
            std::vector<unsigned char> ours;
            ASSERT_TRUE(isSliceTexture::buildTexture(slice, 0, clut.get(), ours));

            // The GPU node, drawn 1:1 at the window's top-left.
            auto* gpu = isImageSDK::isNodeImageByShader::create();
            ASSERT_NE(gpu, nullptr);
            gpu->setCameraMask(kPaneFlag);
            gpu->setClut(clut.get());
            scene->addChild(gpu);
            gpu->setSlice(slice);
            // Neither spacing nor patient position is the point here: one texel a pixel, at the top-left
            // (the first pixel's centre half a pixel in).
            gpu->setScale(1.0f);
            cocos2d::Mat4 firstPixelCentre;
            cocos2d::Mat4::createTranslation(0.5f, 0.5f, 0.0f, &firstPixelCentre);
            // Placed after setSlice, because setSlice scales and positions the node from the slice
            // and would overwrite both settings.
            gpu->setNodeTransform(firstPixelCentre);
            auto frame = frames.drawAndRead();
            ASSERT_NE(frame, nullptr);
            if (compared == 0) testing_support::OffscreenDirector::writePng(*frame, "isNodeImageOracleTest-ct.png");

            int w = 0;
            int h = 0;
            const std::vector<unsigned char> theirs = dcmj2pnm(file, centre, width, w, h);
            // If the command fails, w and h are still 0, so the test stops here before theirs is
            // indexed.
            ASSERT_EQ(static_cast<size_t>(w) * h, static_cast<size_t>(slice->width) * slice->height);
            int outside = 0;
            int gpuOutside = 0;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const size_t i = static_cast<size_t>(y) * w + x;
                    // The processor's texture has three bytes a pixel, and the first of them is
                    // taken as the grey level.
                    const int mine = ours[i * 3];
                    const int gpuGrey = topLeftPixel(*frame, x, y).r;
                    // Below 256 one stored value spans about a grey level or more, so the two
                    // formulas drift apart. At centre 40 and width 100 a stored 40 gives 127 here
                    // but 128.8, rounded to 129, by the DICOM function. Such windows are checked
                    // against tableRule instead.
                    if (width >= 256) {
                        const int d = theirs[i] - mine;
                        outside += d < 0 || d > 1;
                        const int g = theirs[i] - gpuGrey;
                        // The GPU may be one level off the processor either way, which widens the
                        // bound of 0 to 1 into -1 to 2.
                        gpuOutside += g < -1 || g > 2;
                    } else {
                        const int rule = tableRule(storedValue(*slice, i), centre, width, clut->getInputMin(),
                                                   clut->getInputMax());
                        outside += mine != rule;
                        gpuOutside += std::abs(gpuGrey - rule) > 1;
                    }
                }
            }
            EXPECT_EQ(outside, 0) << "processor pixels off the bound";
            EXPECT_EQ(gpuOutside, 0) << "GPU pixels off the bound";
            ++compared;
            // The next window adds a node of its own; this one would otherwise still be drawn in
            // the same place.
            gpu->removeFromParent();
        }
    }
    // Three files times four windows. Change this with either list; it also catches a loop that
    // compared nothing.
    EXPECT_EQ(compared, 12);
}
