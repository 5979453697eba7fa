// dcmReader pixels: values as stored across every transfer syntax, bit
// layouts, colour forms, frames, JPEG 2000, the header-only pixel type, and
// the PNG rendering against dcmj2pnm.
#include "dcmTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using dcmSDK::dcmReader;
using namespace dcmtest;

namespace {

// Runs dcmReader over DICOM files whose pixel values are known beforehand and compares type, count
// and bytes with an independent answer: literal values, pydicom's decoding, a lossless sibling
// file or dcmj2pnm's picture. The suite setup generates the input files once into a shared
// temporary directory, and the tests add converted copies and tool output to the same place.
// Expected bytes are in the reader's output form, which is low byte first for 16-bit values and
// interleaved for RGB. The rendering test at the end captures the picture through a callback, so
// no PNG is written.
class dcmReaderPixelTest : public ::testing::Test
{
protected:
    // GoogleTest calls this once, before the first test of the suite, so the costly generators do
    // not run again for each test.
    static void SetUpTestSuite()
    {
        dir = new TempDir();
        // The && chain stops at the first generator that fails, so made is true only when the
        // reader cases, the two-slice CT series and the 30-frame cine file were all produced.
        made = makeReaderCases(dir->file("cases")) && makeCtSeries(dir->file("ct"), 2, 48) &&
               makeMultiframe(dir->file("cine.dcm"), 30, 32);
    }
    static void TearDownTestSuite()
    {
        delete dir;
        // Clearing the pointer keeps it from dangling after the suite, and a repeated run in the
        // same process assigns a new directory in the setup.
        dir = nullptr;
    }
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to work
    // with half-made input files.
    void SetUp() override { ASSERT_TRUE(made) << "fixture generators failed in " << dir->path(); }

    static std::string caseFile(const std::string& name) { return dir->file("cases/" + name); }

    // The pixel array pydicom decodes (uncompressed and RLE only), as raw bytes
    // in the reader's output form; an independent reading of the same file.
    static std::vector<unsigned char> pydicomPixels(const std::string& file, const std::string& form)
    {
        const std::string out = dir->file("reference.raw");
        // Removing the previous result first means that a failed Python run leaves no file to
        // read. The function then returns an empty vector instead of the pixels of an earlier
        // call.
        std::remove(out.c_str());
        // The script travels inside double quotes on a shell command line, so the Python text and
        // the form passed in may use single quotes only. The form is a statement that reassigns a,
        // such as a=a.astype(np.uint8), and decides the sample width of the bytes written.
        const std::string script = "import pydicom,numpy as np;ds=pydicom.dcmread('" + file +
                                   "');a=ds.pixel_array;" + form + ";open('" + out + "','wb').write(a.tobytes())";
        // This is EXPECT and not ASSERT because the ASSERT macros return without a value, which a
        // function returning a vector does not allow.
        EXPECT_EQ(run("/usr/bin/python3 -c \"" + script + "\""), 0) << "pydicom could not decode " << file;
        std::ifstream in(out, std::ios::binary);
        return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Returns the worst single-byte difference between two buffers, not an average, so one wrong
    // pixel is enough to break a tolerance.
    static int largestDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
    {
        // Two bytes differ by 255 at most, so 256 marks buffers of unequal size and exceeds every
        // tolerance the tests use.
        if (a.size() != b.size())
            return 256;
        int largest = 0;
        for (size_t i = 0; i < a.size(); ++i)
            largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
        return largest;
    }

    // Static, because GoogleTest builds a new fixture object for each test while the directory has
    // to outlive them all. Tests share it, so a file name used twice is overwritten.
    static TempDir* dir;
    static bool made;
    // A plain member, so it is constructed and destroyed along with the fixture object of each
    // test.
    LogCollector log;
};

TempDir* dcmReaderPixelTest::dir = nullptr;
bool dcmReaderPixelTest::made = false;

// For each of two images, the generated copies join the ready-made ones in one list, and each copy
// must decode to exactly the bytes of the reference. The CT image has no ready-made copies and
// relies on the generated ones alone.
TEST_F(dcmReaderPixelTest, losslessTransferSyntaxesDecodeToIdenticalValues)
{
    DCMTEST_REQUIRE_FILE(pydicomFile("MR_small.dcm"));
    const std::string ct = dir->file("ct/CT0001.dcm");
    // Compressed and re-encoded copies made now with DCMTK's own tools.
    struct Made
    {
        // Program and option only; the loop appends the source and target paths. The name becomes
        // part of the target file, so "rle" gives mr_rle.dcm and ct_rle.dcm.
        std::string command;
        std::string name;
    } made[] = {
        {"dcmconv +ti", "implicit"}, {"dcmconv +tb", "bigendian"}, {"dcmconv +td", "deflated"},
        {"dcmcjpeg +e1", "jpeg_sv1"}, {"dcmcjpeg +el", "jpeg_lossless"}, {"dcmcjpls", "jpegls"},
        {"dcmcrle", "rle"},
    };
    struct Image
    {
        std::string reference;
        std::vector<std::string> copies;
    };
    Image images[] = {
        {pydicomFile("MR_small.dcm"),
         {pydicomFile("MR_small_implicit.dcm"), pydicomFile("MR_small_bigendian.dcm"), pydicomFile("MR_small_expb.dcm"),
          pydicomFile("MR_small_RLE.dcm"), pydicomFile("MR_small_jpeg_ls_lossless.dcm"),
          pydicomFile("MR_small_jp2klossless.dcm")}},
        {ct, {}},
    };
    // The reference is not const because the loop appends the generated copies to the image's own
    // list before comparing.
    for (Image& image : images) {
        const std::string stem = image.reference == ct ? "ct" : "mr";
        for (const Made& m : made) {
            const std::string copy = dir->file(stem + "_" + m.name + ".dcm");
            // Fatal, since a copy that was never written would only show up later as a misleading
            // decoding failure.
            ASSERT_EQ(run(m.command + " " + image.reference + " " + copy), 0) << m.command << " " << image.reference;
            image.copies.push_back(copy);
        }
        const Pixels expected = readPixels(image.reference);
        ASSERT_TRUE(expected.ok) << image.reference;
        EXPECT_EQ(expected.type, dcmReader::PIXEL_INT16);
        // Checking the reference against pydicom anchors the whole comparison. Without it, a
        // reader that misread every copy in the same way would still find them all equal.
        EXPECT_EQ(expected.bytes, pydicomPixels(image.reference, "a=a.astype(np.int16)")) << "pydicom disagrees on "
                                                                                           << image.reference;
        for (const std::string& copy : image.copies) {
            const Pixels pixels = readPixels(copy);
            ASSERT_TRUE(pixels.ok) << copy;
            EXPECT_EQ(pixels.type, expected.type) << copy;
            EXPECT_EQ(pixels.count, expected.count) << copy;
            // Comparing with == inside EXPECT_TRUE makes a mismatch print the file name and not
            // the contents of two long byte vectors.
            EXPECT_TRUE(pixels.bytes == expected.bytes) << copy << " decodes to other values";
        }
    }
}

// Expected values are written out by hand, so this test depends on no other decoder. Sign
// extension matters for narrow signed samples: -1234 in 12 bits is 0xB2E, which would read as 2862
// if the upper four bits were left at zero.
TEST_F(dcmReaderPixelTest, greyValuesAreMaskedAndSignExtendedAsStored)
{
    struct Case
    {
        std::string file;
        dcmReader::PixelType type;
        std::vector<int> values;
    } cases[] = {
        {"signed12.dcm", dcmReader::PIXEL_INT16, {-2048, -1000, -1, 0, 1, 7, 100, 999, 2047, -77, 1234, -1234}},
        {"highbit.dcm", dcmReader::PIXEL_INT16, {5, 88, 171, 254, 337, 420, 503, 586, 669, 752, 835, 918}},
        // MONOCHROME1 comes back as stored, not inverted; the window is left to the caller.
        {"mono1.dcm", dcmReader::PIXEL_INT16, {17, 1017, 2017, 3017, 4017, 5017, 6017, 7017, 8017, 9017, 10017, 11017}},
        // 16 allocated with 8 stored keeps its 16-bit width.
        {"alloc16stored8.dcm", dcmReader::PIXEL_INT16, {3, 24, 45, 66, 87, 108, 129, 150, 171, 192, 213, 234}},
        {"grey8_signed.dcm", dcmReader::PIXEL_UINT8, {0, 1, 63, -64, -63, -1, 5, -58, 30, 31, 32, 33}},
    };
    for (const Case& c : cases) {
        const Pixels pixels = readPixels(caseFile(c.file));
        ASSERT_TRUE(pixels.ok) << c.file;
        EXPECT_EQ(pixels.type, c.type) << c.file;
        // Fatal, because the loop below uses the pixel count to index the list of expected values.
        ASSERT_EQ(pixels.count, int(c.values.size())) << c.file;
        for (int i = 0; i < pixels.count; ++i) {
            // PIXEL_UINT8 says nothing about sign, so the test reinterprets each byte itself: a
            // byte of 0xC0 is 192 as returned and -64 after the cast, which is the value listed
            // for the signed 8-bit file.
            const int value = c.type == dcmReader::PIXEL_INT16 ? pixels.word(i) : int(int8_t(pixels.bytes[size_t(i)]));
            EXPECT_EQ(value, c.values[size_t(i)]) << c.file << " pixel " << i;
        }
    }
}

// All files in the table show the same picture of 10000 pixels, so a single pydicom decoding
// serves as reference for each of them. The 16-bit file is held to the same 8-bit reference, which
// means its samples must come back reduced to one byte each.
TEST_F(dcmReaderPixelTest, colourFormsAllComeBackAsInterleavedRgb)
{
    DCMTEST_REQUIRE_FILE(pydicomFile("SC_rgb_rle.dcm"));
    const std::vector<unsigned char> reference = pydicomPixels(pydicomFile("SC_rgb_rle.dcm"), "a=a.astype(np.uint8)");
    // 10000 pixels of three bytes. Checking the size here keeps a failed pydicom run, which yields
    // an empty vector, from being used as the reference.
    ASSERT_EQ(reference.size(), 30000u);
    struct Case
    {
        std::string file;
        int tolerance; // 0: lossless; small: YBR rounding; larger: lossy JPEG
    } cases[] = {
        {caseFile("rgb_planar0.dcm"), 0},
        {caseFile("rgb_planar1.dcm"), 0},
        {caseFile("ybr_full_planar0.dcm"), 2},
        {caseFile("ybr_full_planar1.dcm"), 2},
        {pydicomFile("SC_rgb_rle.dcm"), 0},
        {pydicomFile("SC_rgb_rle_16bit.dcm"), 0},
        {pydicomFile("SC_rgb_jpeg_gdcm.dcm"), 0},           // JPEG lossless, RGB
        {pydicomFile("SC_rgb_gdcm_KY.dcm"), 0},             // JPEG 2000 lossless, RGB
        {pydicomFile("SC_ybr_full_422_uncompressed.dcm"), 8}, // subsampled chroma loses detail at edges
    };
    for (const Case& c : cases) {
        const Pixels pixels = readPixels(c.file);
        ASSERT_TRUE(pixels.ok) << c.file;
        EXPECT_EQ(pixels.type, dcmReader::PIXEL_RGB24) << c.file;
        EXPECT_EQ(pixels.count, 10000) << c.file << ": count is pixels, not bytes";
        EXPECT_LE(largestDifference(pixels.bytes, reference), c.tolerance) << c.file;
    }
}

// dcmdjpeg decompresses the file and pydicom reads the raw result. The comparison is exact
// although the compression is lossy, so the reader has to decode, upsample and convert colours
// just as dcmdjpeg does, down to the rounding.
TEST_F(dcmReaderPixelTest, lossyJpegColourMatchesDcmdjpegReadByPydicom)
{
    const char* files[] = {"SC_rgb_dcmtk_+eb+cr.dcm", "SC_rgb_dcmtk_+eb+cy+n1.dcm", "SC_rgb_dcmtk_+eb+cy+np.dcm",
                           "SC_rgb_dcmtk_+eb+cy+s2.dcm", "SC_rgb_jpeg_lossy_gdcm.dcm", "SC_rgb_small_odd_jpeg.dcm"};
    for (const char* name : files) {
        DCMTEST_REQUIRE_FILE(pydicomFile(name));
        // The same name serves all files in turn; each comparison is finished before the next
        // round overwrites it.
        const std::string decompressed = dir->file("decompressed.dcm");
        ASSERT_EQ(run("dcmdjpeg " + pydicomFile(name) + " " + decompressed), 0) << name;
        const Pixels pixels = readPixels(pydicomFile(name));
        ASSERT_TRUE(pixels.ok) << name;
        EXPECT_EQ(pixels.type, dcmReader::PIXEL_RGB24) << name;
        EXPECT_TRUE(pixels.bytes == pydicomPixels(decompressed, "a=a.astype(np.uint8)")) << name;
    }
}

TEST_F(dcmReaderPixelTest, planarBigEndianRgbMatchesPydicom)
{
    DCMTEST_REQUIRE_FILE(pydicomFile("ExplVR_BigEnd.dcm"));
    const Pixels pixels = readPixels(pydicomFile("ExplVR_BigEnd.dcm"));
    ASSERT_TRUE(pixels.ok);
    // Pixels and not samples: 4800 pixels stand for 14400 bytes of RGB.
    EXPECT_EQ(pixels.count, 60 * 80);
    EXPECT_EQ(pixels.bytes, pydicomPixels(pydicomFile("ExplVR_BigEnd.dcm"), "a=a.astype(np.uint8)"));
}

// Uncompressed layouts the table above leaves out: all 16 bits stored and
// unsigned (values above 32767 must not turn negative), 8-bit values above
// 127, frames of an odd number of bytes one after another, interleaved RGB,
// and the same files in big endian.
TEST_F(dcmReaderPixelTest, uncompressedLayoutsReadAsStoredInEitherByteOrder)
{
    const std::string script = dir->file("make_layouts.py");
    // The values in the last three calls of this script are repeated in C++ below as the expected
    // bytes, so the two have to be changed together. Pixel data must have an even length, so the
    // 27 bytes of odd8.dcm get one padding byte, which must not come back as a pixel.
    writeFile(script, R"(import sys, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
def make(name, rows, cols, frames, samples, allocated, values):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = Dataset()
    ds.file_meta = meta
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    ds.SOPClassUID = meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.Rows = rows
    ds.Columns = cols
    ds.SamplesPerPixel = samples
    ds.PhotometricInterpretation = 'RGB' if samples == 3 else 'MONOCHROME2'
    if samples == 3:
        ds.PlanarConfiguration = 0
    if frames > 1:
        ds.NumberOfFrames = frames
    ds.BitsAllocated = allocated
    ds.BitsStored = allocated
    ds.HighBit = allocated - 1
    ds.PixelRepresentation = 0
    raw = np.array(values).astype('<u2' if allocated == 16 else 'u1').tobytes()
    ds.PixelData = raw + (b'\0' if len(raw) % 2 else b'')
    ds['PixelData'].VR = 'OW' if allocated == 16 else 'OB'
    ds.save_as(sys.argv[1] + '/' + name, write_like_original=False)
make('full16.dcm', 4, 3, 1, 1, 16, [0, 1, 255, 256, 32767, 32768, 40000, 50001, 65534, 65535, 12345, 54321])
make('odd8.dcm', 3, 3, 3, 1, 8, [(i * 37 + 11) % 256 for i in range(27)])
make('rgb_odd.dcm', 3, 3, 2, 3, 8, [(i * 53 + 7) % 256 for i in range(54)])
)");
    ASSERT_EQ(run("/usr/bin/python3 " + script + " " + dir->path()), 0) << "generating layouts with pydicom";

    const std::vector<int> full16 = {0, 1, 255, 256, 32767, 32768, 40000, 50001, 65534, 65535, 12345, 54321};
    std::vector<unsigned char> full16Bytes;
    // Splits each value low byte first, for example 50001 = 0xC351 into 0x51 and 0xC3. The same
    // bytes are expected from the big-endian copy, because the reader's output order does not
    // follow the file's.
    for (int value : full16) {
        full16Bytes.push_back(static_cast<unsigned char>(value & 0xFF));
        full16Bytes.push_back(static_cast<unsigned char>(value >> 8));
    }
    std::vector<unsigned char> odd8Bytes, rgbOddBytes;
    // Three frames of 9 bytes, so the second frame starts at the odd offset 9. The formula wraps
    // at 256: i = 7 gives 270 and so 14.
    for (int i = 0; i < 27; ++i)
        odd8Bytes.push_back(static_cast<unsigned char>((i * 37 + 11) % 256));
    // Two frames of 3 x 3 pixels with three samples each make 54 bytes, and the second frame
    // starts at the odd offset 27.
    for (int i = 0; i < 54; ++i)
        rgbOddBytes.push_back(static_cast<unsigned char>((i * 53 + 7) % 256));
    DCMTEST_REQUIRE_FILE(pydicomFile("SC_rgb_small_odd.dcm"));
    const std::vector<unsigned char> smallOdd =
        pydicomPixels(pydicomFile("SC_rgb_small_odd.dcm"), "a=a.astype(np.uint8)");
    // The little-endian reading of these two is checked value by value above.
    const Pixels signed12 = readPixels(caseFile("signed12.dcm"));
    const Pixels highBit = readPixels(caseFile("highbit.dcm"));
    // Both results become expected bytes in the table, so a failed read has to end the test here.
    ASSERT_TRUE(signed12.ok && highBit.ok);

    struct Case
    {
        std::string file;
        dcmReader::PixelType type;
        // Counts pixels over all frames: 18 for rgb_odd.dcm, whose two frames of 9 pixels fill 54
        // bytes.
        int count;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {dir->file("full16.dcm"), dcmReader::PIXEL_INT16, 12, full16Bytes},
        {dir->file("odd8.dcm"), dcmReader::PIXEL_UINT8, 27, odd8Bytes},
        {dir->file("rgb_odd.dcm"), dcmReader::PIXEL_RGB24, 18, rgbOddBytes},
        {pydicomFile("SC_rgb_small_odd.dcm"), dcmReader::PIXEL_RGB24, 9, smallOdd},
        {caseFile("signed12.dcm"), dcmReader::PIXEL_INT16, 12, signed12.bytes},
        {caseFile("highbit.dcm"), dcmReader::PIXEL_INT16, 12, highBit.bytes},
    };
    for (const Case& c : cases) {
        // The copy takes only the stem of the source, so it lands in the temporary directory even
        // when the source belongs to pydicom. Two table entries with the same stem would overwrite
        // each other.
        const std::string copy = dir->file(std::filesystem::path(c.file).stem().string() + "_bigendian.dcm");
        ASSERT_EQ(run("dcmconv +tb " + c.file + " " + copy), 0) << c.file;
        // The original and its big-endian copy are held to the same type, count and bytes.
        for (const std::string& file : {c.file, copy}) {
            const Pixels pixels = readPixels(file);
            ASSERT_TRUE(pixels.ok) << file;
            EXPECT_EQ(pixels.type, c.type) << file;
            EXPECT_EQ(pixels.count, c.count) << file;
            EXPECT_TRUE(pixels.bytes == c.bytes) << file << " decodes to other values";
        }
    }
}

// The expected colours follow from formulas on the table entry, so they are computed here and not
// read from another decoder.
TEST_F(dcmReaderPixelTest, paletteColourIsLookedUp)
{
    const Pixels pixels = readPixels(caseFile("palette8.dcm"));
    ASSERT_TRUE(pixels.ok);
    ASSERT_EQ(pixels.type, dcmReader::PIXEL_RGB24);
    // These are the palette indices stored in the file, in pixel order. 9 and 0 lie below the
    // start of the tables and exercise the clamping.
    const int indices[] = {10, 11, 12, 50, 100, 200, 255, 9, 0, 30, 40, 60};
    for (int i = 0; i < 12; ++i) {
        // Tables start at index 10; values below are clamped to the first entry.
        const int entry = std::max(0, indices[i] - 10);
        // Index 200 selects entry 190, so red is 190, green is 255 - 190 = 65 and blue is 1330 &
        // 255 = 50. Three different formulas reveal swapped channels.
        EXPECT_EQ(pixels.bytes[size_t(i) * 3], entry) << i;
        EXPECT_EQ(pixels.bytes[size_t(i) * 3 + 1], 255 - entry) << i;
        EXPECT_EQ(pixels.bytes[size_t(i) * 3 + 2], (entry * 7) & 255) << i;
    }
}

TEST_F(dcmReaderPixelTest, allFramesComeInOneBufferInOrder)
{
    const Pixels cine = readPixels(dir->file("cine.dcm"));
    ASSERT_TRUE(cine.ok);
    EXPECT_EQ(cine.count, 32 * 32 * 30);
    // Each frame has 1024 pixels, so frame 29 begins at pixel 29696. Its first pixel holds the
    // frame number, which exposes frames that are missing, repeated or out of order.
    for (int frame = 0; frame < 30; ++frame)
        EXPECT_EQ(cine.word(frame * 32 * 32), frame) << "frame " << frame << " marks its pixel (0,0)";

    DCMTEST_REQUIRE_FILE(pydicomFile("SC_rgb_rle_2frame.dcm"));
    const Pixels rgb = readPixels(pydicomFile("SC_rgb_rle_2frame.dcm"));
    ASSERT_TRUE(rgb.ok);
    EXPECT_EQ(rgb.count, 20000);
    EXPECT_EQ(rgb.bytes, pydicomPixels(pydicomFile("SC_rgb_rle_2frame.dcm"), "a=a.astype(np.uint8)"));
}

TEST_F(dcmReaderPixelTest, jpeg2000FilesDecodeWithTheDatasetsSignedness)
{
    DCMTEST_REQUIRE_FILE(pydicomFile("J2K_pixelrep_mismatch.dcm"));
    // Pixel Representation 1, while the code stream says unsigned: values of
    // air below zero show that the dataset decided.
    const Pixels mismatch = readPixels(pydicomFile("J2K_pixelrep_mismatch.dcm"));
    ASSERT_TRUE(mismatch.ok);
    EXPECT_EQ(mismatch.count, 512 * 512);
    // Taken as an unsigned 16-bit number, the same bits would read 63536.
    EXPECT_EQ(mismatch.word(0), -2000);
    int positive = 0;
    for (int i = 0; i < mismatch.count; ++i)
        positive += mismatch.word(i) > 0;
    // One correct negative value could also come from an image shifted down as a whole, so a fair
    // number of pixels must lie above zero too.
    EXPECT_GT(positive, 1000) << "tissue above zero as well";

    // For these files only success is asked here; the type and size of the last one are checked
    // below.
    for (const char* name : {"693_J2KI.dcm", "JPEG2000.dcm", "GDCMJ2K_TextGBR.dcm"}) {
        const Pixels pixels = readPixels(pydicomFile(name));
        EXPECT_TRUE(pixels.ok) << name;
    }
    const Pixels text = readPixels(pydicomFile("GDCMJ2K_TextGBR.dcm"));
    EXPECT_EQ(text.type, dcmReader::PIXEL_RGB24);
    EXPECT_EQ(text.count, 400 * 400);
}

// Each file is asked twice: for the type alone, and for the decoded pixels. Both answers must
// agree, so a caller can rely on the type without paying for a decode.
TEST_F(dcmReaderPixelTest, pixelTypeIsDecidedFromTheHeader)
{
    // Only the transfer syntax UID in the meta header is changed, while the JPEG 2000 data stays
    // as it was. The refusal therefore has to come from the declared syntax.
    const std::string noDecoder = dir->file("mpeg2.dcm");
    ASSERT_EQ(run("/usr/bin/python3 -c \"import pydicom;ds=pydicom.dcmread('" + pydicomFile("JPEG2000.dcm") +
                  "');ds.file_meta.TransferSyntaxUID='1.2.840.10008.1.2.4.100';ds.save_as('" + noDecoder + "')\""),
              0);
    struct Case
    {
        std::string file;
        // An int and not the enum, so that -1 can stand for a refusal beside the real pixel types.
        // The last check in the loop relies on those being zero or greater.
        int type; // -1: false
    } cases[] = {
        {pydicomFile("CT_small.dcm"), dcmReader::PIXEL_INT16},
        {pydicomFile("image_dfl.dcm"), dcmReader::PIXEL_UINT8},
        {pydicomFile("SC_rgb_rle.dcm"), dcmReader::PIXEL_RGB24},
        {pydicomFile("SC_rgb_rle_16bit.dcm"), dcmReader::PIXEL_RGB24},
        {pydicomFile("JPEG2000.dcm"), dcmReader::PIXEL_INT16},
        {pydicomFile("MR_small_jpeg_ls_lossless.dcm"), dcmReader::PIXEL_INT16},
        {caseFile("palette8.dcm"), dcmReader::PIXEL_RGB24},
        {caseFile("alloc16stored8.dcm"), dcmReader::PIXEL_INT16},
        {pydicomFile("rtdose.dcm"), -1},        // 32 bits allocated
        {pydicomFile("liver_1frame.dcm"), -1},  // 1 bit allocated
        {pydicomFile("test-SR.dcm"), -1},       // no pixels
        {noDecoder, -1},                        // MPEG-2: no decoder
        {caseFile("colour_hsv.dcm"), -1},       // a colour model nothing converts to RGB
        {caseFile("ybr422_odd.dcm"), -1},       // subsampled chroma with an odd number of columns
    };
    for (const Case& c : cases) {
        dcmReader reader;
        ASSERT_TRUE(reader.setFile(c.file.c_str())) << c.file;
        dcmReader::PixelType type = dcmReader::PIXEL_UINT8;
        const bool known = reader.readDicomPixelType(type);
        EXPECT_EQ(known ? int(type) : -1, c.type) << c.file;
        int count = 0;
        const char* pixels = reader.readDicomPixelPointer(type, count);
        EXPECT_EQ(pixels != nullptr, c.type >= 0) << c.file << ": decode agrees with the header's answer";
    }
    EXPECT_TRUE(LogCollector::contains("mpeg2.dcm")) << "the refusal is logged with the file";
}

// Rendering against dcmj2pnm, DCMTK's own renderer, with the same window rule.
struct SavedPng
{
    // The callback receives no context argument, so the picture travels from it to the test
    // through this one shared object.
    static SavedPng& last()
    {
        static SavedPng saved;
        return saved;
    }
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    std::string path;
};

// Stands in for a PNG writer: it copies the picture for later comparison and reports success.
// Nothing reaches the disk, so the /out folder named by the test need not exist.
bool savePng(int width, int height, const unsigned char* rgb, const char* path)
{
    SavedPng& saved = SavedPng::last();
    saved.width = width;
    saved.height = height;
    // The cast to size_t comes first so that the whole product is computed in that type and not in
    // int.
    saved.rgb.assign(rgb, rgb + size_t(width) * height * 3);
    saved.path = path;
    return true;
}

// Each case renders one file twice, by the reader through the callback and by dcmj2pnm into a PNM
// file, and the RGB bytes must be identical. The options column has to ask dcmj2pnm for the same
// window that the reader is expected to choose.
TEST_F(dcmReaderPixelTest, pngRenderingMatchesDcmj2pnm)
{
    dcmSDK::setSavePngCallback(savePng);
    struct Case
    {
        std::string file;
        bool useFileWindow;
        std::string oracleOptions;
    } cases[] = {
        {dir->file("ct/CT0001.dcm"), true, "+Wi 1"}, // the file's first window
        {dir->file("ct/CT0001.dcm"), false, "+Wm"},  // min-max on request
        {caseFile("mono1.dcm"), true, "+Wi 1"},      // MONOCHROME1 shown inverted, as displayed
        {dir->file("cine.dcm"), true, "+Wi 1"},      // first frame only
        {caseFile("signed12.dcm"), true, "+Wm"},     // no window in the file: min-max
        {pydicomFile("SC_rgb_rle.dcm"), true, ""},
        {caseFile("palette8.dcm"), true, ""},
    };
    for (const Case& c : cases) {
        dcmReader reader;
        ASSERT_TRUE(reader.setFile(c.file.c_str())) << c.file;
        // Clears the picture of the previous case, so a conversion that never calls the callback
        // cannot pass on old data.
        SavedPng::last() = SavedPng();
        ASSERT_TRUE(reader.convertToPngFile("/out/thumb.png", c.useFileWindow)) << c.file;
        EXPECT_EQ(SavedPng::last().path, "/out/thumb.png");
        const std::string oracle = dir->file("oracle.pnm");
        ASSERT_EQ(run("dcmj2pnm " + c.oracleOptions + " " + c.file + " " + oracle), 0) << c.file;
        int width = 0, height = 0;
        std::vector<unsigned char> expected;
        ASSERT_TRUE(readPnm(oracle, width, height, expected)) << c.file;
        EXPECT_EQ(SavedPng::last().width, width) << c.file;
        EXPECT_EQ(SavedPng::last().height, height) << c.file;
        EXPECT_TRUE(SavedPng::last().rgb == expected) << c.file << " renders otherwise than dcmj2pnm " << c.oracleOptions;
    }
    // With the callback removed, the same kind of conversion must fail and log the reason.
    dcmSDK::setSavePngCallback(nullptr);
    dcmReader reader;
    ASSERT_TRUE(reader.setFile(caseFile("mono1.dcm").c_str()));
    EXPECT_FALSE(reader.convertToPngFile("/out/x.png", true)) << "no PNG writer registered";
    EXPECT_TRUE(LogCollector::contains("no PNG writer"));
}

} // namespace

TEST_F(dcmReaderPixelTest, oneReaderThroughFilesOfEverySizeGivesWhatAFreshReaderGives)
{
    // The decode buffer is kept from file to file: a larger file after a
    // smaller one, a smaller after a larger, colour after grey and a file
    // that fails in between must each come out as on their own.
    const std::vector<std::string> files = {
        caseFile("odd8.dcm"), dir->file("cine.dcm"), caseFile("full16.dcm"), caseFile("rgb_odd.dcm"),
        dir->file("missing.dcm"), dir->file("ct/CT0001.dcm"), caseFile("odd8.dcm"), dir->file("cine.dcm"),
    };
    // This one reader goes through the whole list, while readPixels supplies the result to compare
    // with for each file.
    dcmReader reader;
    for (const std::string& file : files) {
        const Pixels alone = readPixels(file);
        // A file the shared reader refuses must fail in the separate reading as well. The loop
        // then goes on with the same reader, so the next file also tests recovery after a failed
        // open.
        if (!reader.setFile(file.c_str())) {
            EXPECT_FALSE(alone.ok) << file;
            continue;
        }
        dcmReader::PixelType type = dcmReader::PIXEL_UINT8;
        int count = 0;
        const char* data = reader.readDicomPixelPointer(type, count);
        ASSERT_TRUE(alone.ok) << file;
        ASSERT_NE(data, nullptr) << file;
        EXPECT_EQ(type, alone.type) << file;
        ASSERT_EQ(count, alone.count) << file;
        // std::equal gets no end for data, so the length it may read rests on the type and count
        // compared above. The comparison is done before the next setFile, because the buffer is
        // reused from file to file.
        EXPECT_TRUE(std::equal(alone.bytes.begin(), alone.bytes.end(), reinterpret_cast<const unsigned char*>(data)))
            << file << " decodes differently after the files before it";
    }
}
