// dcmNativePixels: every file it reads straight gives the bytes dcmReader
// decodes from it; every file of another form, or broken, is declined.
#include "dcmTestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using dcmSDK::dcmNativePixels;
using namespace dcmtest;

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads the file straight; empty when declined or unread.
std::vector<unsigned char> straight(const std::string& path)
{
    dcmNativePixels file;
    if (!file.open(path.c_str()))
        return {};
    std::vector<unsigned char> out(file.byteCount());
    size_t handed = 0;
    const bool read = file.read(out.data(), [&](unsigned char* block, size_t values) {
        EXPECT_EQ(block, out.data() + handed * 2) << "blocks are handed over in order";
        handed += values;
    });
    if (!read)
        return {};
    EXPECT_EQ(handed, size_t(file.count())) << "every value is handed over once";
    return out;
}

// True when the straight read accepts the file; it must then give exactly
// what dcmReader decodes.
bool agreesWithDecoding(const std::string& path)
{
    const std::vector<unsigned char> read = straight(path);
    if (read.empty())
        return false;
    const Pixels decoded = readPixels(path);
    EXPECT_TRUE(decoded.ok) << path << ": read straight but not decoded";
    EXPECT_EQ(decoded.type, dcmSDK::dcmReader::PIXEL_INT16) << path;
    EXPECT_TRUE(read == decoded.bytes) << path << ": the straight read differs from the decoded values";
    return true;
}

class dcmNativePixelsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = new TempDir();
        made = makeCtSeries(dir->file("ct"), 3, 256) && makeReaderCases(dir->file("cases")) &&
               run("/usr/bin/python3 " + testing_support::sourceDir() + "/tools/make_pixel_layout_cases.py " +
                   dir->file("layouts")) == 0 &&
               makeMultiframe(dir->file("cine.dcm"), 4, 16);
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(made) << "fixture generators failed in " << dir->path(); }

    static std::string layout(const std::string& name) { return dir->file("layouts/" + name); }

    static std::vector<std::string> filesIn(const std::string& folder)
    {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.is_regular_file())
                files.push_back(entry.path().string());
        std::sort(files.begin(), files.end());
        return files;
    }

    static TempDir* dir;
    static bool made;
    LogCollector log;
};

TempDir* dcmNativePixelsTest::dir = nullptr;
bool dcmNativePixelsTest::made = false;

// pydicom's real files (every transfer syntax, colour, frames, broken ones),
// our reader cases and synthetic series: what is read straight equals what
// is decoded; the plain 16-bit grey slices among them are read straight.
TEST_F(dcmNativePixelsTest, EveryFileReadStraightEqualsItsDecodedValues)
{
    DCMTEST_REQUIRE_FILE(pydicomFile("CT_small.dcm"));
    std::vector<std::string> files = filesIn(pydicomData() + "test_files");
    for (const std::string& folder : {pydicomData() + "charset_files", dir->file("cases"), dir->file("ct")})
        for (const std::string& file : filesIn(folder))
            files.push_back(file);
    files.push_back(dir->file("cine.dcm"));
    std::vector<std::string> accepted;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        if (agreesWithDecoding(file))
            accepted.push_back(std::filesystem::path(file).filename().string());
    }
    for (const char* expected : {"CT_small.dcm", "MR_small.dcm", "MR_small_implicit.dcm"})
        EXPECT_NE(std::find(accepted.begin(), accepted.end(), expected), accepted.end())
            << expected << " is a plain 16-bit grey slice";
    for (const char* declined : {"MR_small_bigendian.dcm", "MR_small_RLE.dcm", "MR_truncated.dcm",
                                        "no_meta.dcm", "ExplVR_LitEndNoMeta.dcm", "rtdose_1frame.dcm"})
        EXPECT_EQ(std::find(accepted.begin(), accepted.end(), declined), accepted.end())
            << declined << " must go through DCMTK";
    int series = 0;
    for (const std::string& file : filesIn(dir->file("ct")))
        series += std::find(accepted.begin(), accepted.end(), std::filesystem::path(file).filename().string()) !=
                  accepted.end();
    EXPECT_EQ(series, 3) << "every slice of the synthetic series is read straight";
}

// The layouts around the common form: which are read straight (and then
// equal the decoding) and which are left to DCMTK.
TEST_F(dcmNativePixelsTest, LayoutsAreReadStraightOnlyInThePlainForm)
{
    const struct
    {
        const char* name;
        bool straight;
    } cases[] = {
        {"plain_explicit.dcm", true},
        {"plain_implicit.dcm", true},
        {"signed_junk.dcm", true},
        {"bits_at_top.dcm", true},
        {"all_bits.dcm", true},
        {"icon_sequence.dcm", true},
        {"nested_undefined.dcm", true},
        {"implicit_sequences.dcm", true},
        {"monochrome_unpadded.dcm", true},
        {"deep_nesting.dcm", false},
        {"frame_count.dcm", false},
        {"big_endian.dcm", false},
        {"pixel_ob.dcm", false},
        {"trailing_padding.dcm", true},
        {"no_samples.dcm", false},
        {"pixels_only_nested.dcm", false},
        {"eight_bits.dcm", false},
        {"palette.dcm", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(agreesWithDecoding(layout(c.name)), c.straight);
    }
    // The icon's own pixels are not the slice's.
    const std::vector<unsigned char> icon = straight(layout("icon_sequence.dcm"));
    EXPECT_EQ(icon.size(), size_t(6 * 5 * 2));
}

// A slice's bytes broken after it was written: the pixel data's length
// disagrees with the frame or the file, what follows the pixels is no
// plain element, or the meta group's length is wrong. None is read straight.
TEST_F(dcmNativePixelsTest, BrokenLengthsAreDeclined)
{
    const std::string good = readAll(layout("plain_explicit.dcm"));
    const size_t pixelBytes = 6 * 5 * 2;
    const size_t lengthAt = good.size() - pixelBytes - 4;
    ASSERT_EQ(good.substr(lengthAt - 8, 6), std::string("\xE0\x7F\x10\x00OW", 6));
    const auto withLength = [&](uint32_t length, const std::string& tail) {
        std::string bytes = good.substr(0, lengthAt);
        bytes.append(reinterpret_cast<const char*>(&length), 4);
        return bytes + tail;
    };
    const std::string pixels = good.substr(good.size() - pixelBytes);
    std::string metaLength = good;
    metaLength[140] = char(metaLength[140] + 2); // (0002,0000)'s value, two bytes too long
    ASSERT_EQ(metaLength.substr(132, 4), std::string("\x02\x00\x00\x00", 4));
    // A CT slice whose (0002,0000) is written with VR US: DCMTK refuses the file.
    std::string shortGroupLength = readAll(filesIn(dir->file("ct")).front());
    ASSERT_EQ(shortGroupLength.substr(132, 6), std::string("\x02\x00\x00\x00UL", 6));
    shortGroupLength[137] = 'S';
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"truncated", good.substr(0, good.size() - 7)},
        {"cut at the pixel header", good.substr(0, lengthAt + 2)},
        {"length two over, two bytes more", withLength(pixelBytes + 2, pixels + std::string(2, '\0'))},
        {"length two under, two bytes less", withLength(pixelBytes - 2, pixels.substr(0, pixelBytes - 2))},
        {"length over the file", withLength(pixelBytes + 64, pixels)},
        {"undefined length", withLength(0xFFFFFFFFu, pixels)},
        {"padding longer than the file", good + std::string("\xFC\xFF\xFC\xFFOB\0\0\x10\0\0\0", 12)},
        {"bytes after the pixels that are no element", good + "junk"},
        {"an element below Pixel Data after it", good + std::string("\x08\x00\x60\x00" "CS" "\x02\x00" "CT", 10)},
        {"meta group length wrong", metaLength},
        {"meta group length written as US", shortGroupLength},
        {"no DICM prefix", good.substr(0, 128) + "DICN" + good.substr(132)},
        {"empty", std::string()},
    };
    ASSERT_TRUE(agreesWithDecoding(layout("plain_explicit.dcm")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir->file("broken.dcm");
        writeFile(path, c.bytes);
        EXPECT_TRUE(straight(path).empty());
    }
    dcmNativePixels none;
    EXPECT_FALSE(none.open(dir->file("no such file.dcm").c_str()));
    EXPECT_FALSE(none.open(dir->path().c_str())) << "a folder";
    EXPECT_FALSE(none.open(nullptr));
}

// A slice of several blocks (256 x 256) is read straight too, above.
// The file is cut between the walk and the read: the read fails and says so.
TEST_F(dcmNativePixelsTest, AFileCutAfterTheWalkFailsTheRead)
{
    const std::string path = dir->file("cut later.dcm");
    std::filesystem::copy_file(filesIn(dir->file("ct")).front(), path,
                               std::filesystem::copy_options::overwrite_existing);
    dcmNativePixels file;
    ASSERT_TRUE(file.open(path.c_str()));
    EXPECT_EQ(file.count(), 256 * 256); // more than one block
    std::filesystem::resize_file(path, file.pixelOffset() + 1000);
    std::vector<unsigned char> out(file.byteCount());
    EXPECT_FALSE(file.read(out.data()));
    file.close();
    EXPECT_FALSE(file.read(out.data())) << "closed";
}

} // namespace
