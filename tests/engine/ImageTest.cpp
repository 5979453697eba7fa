/*
 * Checks image loading, raw input and saving by passing pixels through real files in a test folder
 * and comparing the bytes that come back. PNG results must match exactly, in premultiplied form,
 * while JPEG results may differ slightly because the codec is lossy. The failing cases check the
 * log as well as the return value, so a failure has to name its file.
 */
#include "LogCapture.h"
#include "TestImageFiles.h"
#include "renderer/Image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

using namespace cocos2d;
using testing_support::LogCapture;
using testing_support::TestImageFiles;

TEST(Image, PngPixelsComeBackTopRowFirstWithAlphaPremultiplied)
{
    TestImageFiles files;
    // 2 x 2 RGBA, straight alpha: opaque red, half white, clear green, opaque blue.
    const std::vector<unsigned char> pixels = {255, 0, 0, 255, 255, 255, 255, 128, 0, 255, 0, 0, 0, 0, 255, 255};
    const std::string path = files.writePng("alpha.png", 2, 2, pixels, true);
    Image image;
    ASSERT_TRUE(image.initWithImageFile(path));
    EXPECT_EQ(image.getWidth(), 2);
    EXPECT_EQ(image.getHeight(), 2);
    EXPECT_TRUE(image.hasAlpha());
    EXPECT_TRUE(image.hasPremultipliedAlpha());
    EXPECT_EQ(image.getRenderFormat(), Texture2D::PixelFormat::RGBA8888);
    // Each colour becomes colour * alpha / 255. Half white gives 255 * 128 / 255 = 128, and the
    // clear green loses its 255 because its alpha is 0.
    const std::vector<unsigned char> expected = {255, 0, 0, 255, 128, 128, 128, 128, 0, 0, 0, 0, 0, 0, 255, 255};
    EXPECT_EQ(std::vector<unsigned char>(image.getData(), image.getData() + image.getDataLen()), expected);
}

TEST(Image, APremultipliedImageSavedWithAlphaReadsBackTheSame)
{
    TestImageFiles files;
    // Premultiplied colours never exceed their alpha. Saving has to divide by alpha and loading
    // multiplies again: 64 at alpha 128 becomes 127.5, and whether that is stored as 127 or 128,
    // it rounds back to 64.
    const std::vector<unsigned char> premultiplied = {128, 64, 0, 128, 10, 20, 30, 255};
    Image image;
    ASSERT_TRUE(image.initWithRawData(premultiplied.data(), premultiplied.size(), 2, 1, true, true));
    const std::string path = files.folder() + "/roundtrip.png";
    ASSERT_TRUE(image.saveToFile(path, false));
    Image back;
    ASSERT_TRUE(back.initWithImageFile(path));
    EXPECT_EQ(std::vector<unsigned char>(back.getData(), back.getData() + back.getDataLen()), premultiplied);
}

TEST(Image, JpegDecodesToRgbWithinTheCodecsError)
{
    TestImageFiles files;
    std::vector<unsigned char> rgb(16 * 16 * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = 200;
        rgb[i + 1] = 100;
        rgb[i + 2] = 50;
    }
    Image image;
    ASSERT_TRUE(image.initWithImageFile(files.writeJpeg("flat.jpg", 16, 16, rgb)));
    EXPECT_FALSE(image.hasAlpha());
    EXPECT_EQ(image.getRenderFormat(), Texture2D::PixelFormat::RGB888);
    // Fatal on a mismatch, because the loop below indexes the decoded data up to rgb.size().
    ASSERT_EQ(image.getDataLen(), rgb.size());
    for (size_t i = 0; i < rgb.size(); ++i) {
        // A channel of 200 may come back as anything from 196 to 204.
        EXPECT_NEAR(image.getData()[i], rgb[i], 4) << "byte " << i;
    }
}

TEST(Image, BadFilesFailWithTheirNameAndReason)
{
    TestImageFiles files;
    struct Case
    {
        std::string name;
        std::string bytes;
        // Text the log must contain. The two cut files give their own name here, so no particular
        // wording is demanded of the decoder.
        std::string reason;
    };
    const std::string png = files.writePng("good.png", 8, 8);
    std::string pngBytes;
    {
        // Binary mode keeps the bytes exact, so that halving them is the only damage done.
        std::ifstream in(png, std::ios::binary);
        pngBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string jpeg = files.writeJpeg("good.jpg", 8, 8);
    std::string jpegBytes;
    {
        std::ifstream in(jpeg, std::ios::binary);
        jpegBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const Case cases[] = {
        {"empty.png", "", "the file is empty"},
        {"text.png", "not pixels at all", "not a PNG or JPEG file"},
        {"cut.png", pngBytes.substr(0, pngBytes.size() / 2), "cut.png"},
        {"cut.jpg", jpegBytes.substr(0, jpegBytes.size() / 2), "cut.jpg"},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so that a message from an earlier file cannot satisfy a later
        // check.
        LogCapture log;
        Image image;
        EXPECT_FALSE(image.initWithImageFile(files.writeBytes(c.name, c.bytes))) << c.name;
        EXPECT_TRUE(log.contains(c.name)) << c.name;
        EXPECT_TRUE(log.contains(c.reason)) << c.name;
        // A failed load must leave no partly decoded pixels, even when half of the file was
        // readable.
        EXPECT_EQ(image.getDataLen(), 0u) << c.name;
    }
}

TEST(Image, SavingToAFolderThatDoesNotExistFailsAndLeavesNothing)
{
    TestImageFiles files;
    const unsigned char rgb[3] = {1, 2, 3};
    Image image;
    ASSERT_TRUE(image.initWithRawData(rgb, sizeof(rgb), 1, 1, false));
    LogCapture log;
    // Nothing creates the "missing" folder, so opening the output has to fail, and saving must not
    // create the folder itself.
    const std::string path = files.folder() + "/missing/out.jpg";
    EXPECT_FALSE(image.saveToFile(path));
    EXPECT_TRUE(log.contains("missing/out.jpg"));
    EXPECT_FALSE(std::filesystem::exists(path));
}
