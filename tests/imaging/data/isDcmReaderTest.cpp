/*
 * Runs DICOM files through the reader and checks the slice that comes out: pixel type and values,
 * geometry, window, patient and PET fields. The files are made once for the whole suite by Python
 * scripts or come from pydicom's own test data. A test sets a file name, updates the reader and
 * takes the first slice of its output, which lives as long as the reader. Where pixels are
 * compared as a whole, the same file is also decoded directly with dcmReader. Two further tests
 * call the parsing and matrix functions of isDcmFileInfo without a file.
 */
#include "isDcmReader.h"

#include "DicomTestFolder.h"
#include "TestPaths.h"
#include "isDcmFileInfo.h"
#include "isImageData.h"

#include "dcmReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace isImageSDK;

namespace {

// Small files, each showing one rule of the reader. Values all differ.
const char* kCasesScript = R"PY(
import os
import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.dataelem import RawDataElement
from pydicom.sequence import Sequence
from pydicom.tag import Tag
from pydicom.uid import generate_uid, ExplicitVRLittleEndian
os.makedirs(OUT, exist_ok=True)
VALUES = np.array([0, 1, 2, 100, 1000, 30000, 65535, 7, 8, 9, 10, 11], dtype=np.uint16)

def base(modality):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.7"
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = Dataset(); ds.file_meta = meta; ds.is_little_endian = True; ds.is_implicit_VR = False
    ds.SOPClassUID = meta.MediaStorageSOPClassUID; ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.Modality = modality; ds.PatientName = "Case^Reader"; ds.PatientID = "C1"
    ds.Rows = 3; ds.Columns = 4; ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = "MONOCHROME2"
    ds.BitsAllocated = 16; ds.BitsStored = 16; ds.HighBit = 15; ds.PixelRepresentation = 0
    ds.ImagePositionPatient = [1, 2, 3]; ds.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
    ds.PixelData = VALUES.tobytes()
    return ds

def save(ds, name):
    ds.save_as(os.path.join(OUT, name), write_like_original=False)

ds = base("PT")
ds.PatientPosition = "FFS"; ds.ImagePositionPatient = [10, 20, 30]
ds.PixelSpacing = [0.7, 0.5]; ds.RescaleSlope = 0.5; ds.RescaleIntercept = 3
ds.PatientSex = "F"; ds.PatientWeight = 61.5; ds.PatientSize = 1.68
ds.Units = "BQML"; ds.DecayCorrection = "START"; ds.DecayFactor = 1.25; ds.TriggerTime = "250"
ds.AcquisitionDate = "20230506"; ds.AcquisitionTime = "070809.123"
ds.SeriesDate = "19990101"; ds.SeriesTime = "000000"
item = Dataset(); item.RadionuclideTotalDose = 370000000; item.RadionuclideHalfLife = 6586.2
item.RadiopharmaceuticalStartTime = "063001"
ds.RadiopharmaceuticalInformationSequence = Sequence([item])
ds.add_new(0x70530010, "LO", "Philips PET Private Group")
ds.add_new(0x70531000, "DS", "1.5")
save(ds, "pet.dcm")

ds = base("PT"); ds.PatientPosition = "HFS"
save(ds, "pet_no_timing.dcm")

ds = base("CT")
save(ds, "ct_no_position.dcm")
ds = base("OT")
save(ds, "ot_no_position.dcm")
ds = base("CT"); ds.PatientPosition = "XYZ"
save(ds, "ct_unknown_position.dcm")
ds = base("CT"); ds.PatientPosition = "HFS "
save(ds, "ct_padded_position.dcm")
ds = base("MR"); ds.PatientPosition = "HFP"
ds.ImagePositionPatient = [1, 2, 3, 4]; ds.ImageOrientationPatient = [0, 1, 0, 0, 0, -1]
save(ds, "mr_four_values.dcm")

ds = base("CT"); ds.PatientPosition = "HFS"
ds.add_new(0x00281050, "DS", None)
ds[Tag(0x00281051)] = RawDataElement(Tag(0x00281051), "DS", 4, b"\\40 ", 0, False, True)
save(ds, "ct_empty_window.dcm")

ds = base("CT"); ds.PatientPosition = "HFS"
ds[Tag(0x00200032)] = RawDataElement(Tag(0x00200032), "DS", 8, b"1\\nan\\3 ", 0, False, True)
save(ds, "ct_nan_position.dcm")
ds = base("CT"); ds.PatientPosition = "HFS"; ds.ImageOrientationPatient = [0, 0, 0, 0, 0, 0]
save(ds, "ct_flat_orientation.dcm")

ds = base("CT"); ds.PatientPosition = "HFS"; ds.RescaleSlope = 1; ds.RescaleIntercept = -34000
save(ds, "ct_saturate_low.dcm")
ds = base("CT"); ds.PatientPosition = "HFS"; ds.RescaleSlope = 1; ds.RescaleIntercept = 65000
save(ds, "ct_saturate_high.dcm")
ds = base("CT"); ds.PatientPosition = "HFS"; ds.RescaleSlope = 2; ds.RescaleIntercept = 0
ds.ScanOptions = "HELICAL_MODE"
save(ds, "ct_slope2.dcm")
ds = base("CT"); del ds.Rows
save(ds, "ct_no_rows.dcm")
ds = base("CT"); ds.PixelSpacing = [0, 0.5]
save(ds, "ct_zero_spacing.dcm")
)PY";

// The same twelve numbers, in the same order, as VALUES in the script above, for 3 rows of 4
// columns. Tests compute their expected pixels from this list, so the two must be changed
// together.
const std::vector<double> kCaseValues = {0, 1, 2, 100, 1000, 30000, 65535, 7, 8, 9, 10, 11};

// Readers are reference counted, so the smart pointer has to call release instead of delete.
struct ReaderRelease
{
    void operator()(isDcmReader* reader) const { reader->release(); }
};
using ReaderPtr = std::unique_ptr<isDcmReader, ReaderRelease>;

// Reads the file through the pipeline; the reader keeps the output alive.
ReaderPtr readFile(const std::string& path)
{
    ReaderPtr reader(isDcmReader::create());
    reader->setFileName(path);
    reader->update();
    return reader;
}

isImageData* output(const ReaderPtr& reader)
{
    return reader->getOutputData();
}

// Stays at count 0 with no bytes when the file cannot be opened or decoded, which the tests catch
// by checking the count or size before they compare.
struct Decoded
{
    dcmSDK::dcmReader::PixelType type = dcmSDK::dcmReader::PIXEL_UINT8;
    int count = 0;
    std::vector<unsigned char> bytes;
};

// What the library decodes, as the independent side of a comparison.
Decoded decode(const std::string& path)
{
    Decoded d;
    dcmSDK::dcmReader reader;
    if (!reader.setFile(path.c_str())) {
        return d;
    }
    const char* data = reader.readDicomPixelPointer(d.type, d.count);
    if (data == nullptr) {
        return d;
    }
    // The library counts pixels, not bytes. A 16 x 16 CT slice has count 256 and two bytes a
    // pixel, so 512 bytes are taken.
    const int bytes = d.type == dcmSDK::dcmReader::PIXEL_RGB24 ? 3 : d.type == dcmSDK::dcmReader::PIXEL_INT16 ? 2 : 1;
    // The bytes are copied out because the library's reader is local and ends with this function.
    d.bytes.assign(data, data + size_t(d.count) * size_t(bytes));
    return d;
}

template <typename T>
T sample(const isSliceInfo* slice, size_t i)
{
    // The slice stores its pixels as plain bytes. Copying into a variable avoids reading them
    // through a pointer of another type, which could be misaligned. The index counts samples of T,
    // not bytes.
    T value;
    std::memcpy(&value, slice->pixels + i * sizeof(T), sizeof(T));
    return value;
}

// cocos2d stores matrices column by column: row direction in elements 0 to 2, column direction in
// 4 to 6, normal in 8 to 10 and position in 12 to 14. Elements 3 and 15 belong to the bottom row
// and must be 0 and 1 for an ordinary placement matrix.
void expectColumns(const cocos2d::Mat4& m, const cocos2d::Vec3& r, const cocos2d::Vec3& c, const cocos2d::Vec3& n,
                   const cocos2d::Vec3& p)
{
    const cocos2d::Vec3 expected[4] = {r, c, n, p};
    for (int column = 0; column < 4; ++column) {
        EXPECT_NEAR(m.m[column * 4 + 0], expected[column].x, 1e-4f) << "column " << column;
        EXPECT_NEAR(m.m[column * 4 + 1], expected[column].y, 1e-4f) << "column " << column;
        EXPECT_NEAR(m.m[column * 4 + 2], expected[column].z, 1e-4f) << "column " << column;
    }
    EXPECT_FLOAT_EQ(m.m[3], 0.0f);
    EXPECT_FLOAT_EQ(m.m[15], 1.0f);
}

class isDcmReaderTest : public ::testing::Test
{
protected:
    // Runs once before the first test, and the tests share the files it makes. The results are
    // kept in two flags, which SetUp checks, so each test reports which script failed instead of
    // failing later on a missing file.
    static void SetUpTestSuite()
    {
        folder = new dicomtest::DicomTestFolder();
        casesMade = folder->runPython(kCasesScript, folder->path("cases"));
        seriesMade = folder->makeCtSeries(folder->path("ct"), 3, 16);
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(casesMade) << "the Python script for the reader cases failed";
        ASSERT_TRUE(seriesMade) << "tools/make_ct_series.py failed";
    }
    // For files written by kCasesScript, which go to the "cases" folder and not next to the CT
    // series.
    static std::string casePath(const std::string& name) { return folder->path("cases/" + name); }

    static dicomtest::DicomTestFolder* folder;
    static bool casesMade;
    static bool seriesMade;
};

dicomtest::DicomTestFolder* isDcmReaderTest::folder = nullptr;
bool isDcmReaderTest::casesMade = false;
bool isDcmReaderTest::seriesMade = false;

} // namespace

// The middle file of a three-slice series goes through the whole path: signed rescaling, geometry,
// window and patient fields.
TEST_F(isDcmReaderTest, CtSliceIsRescaledToSigned16BitWithItsGeometryAndWindow)
{
    const std::string path = folder->path("ct/CT0002.dcm");
    ReaderPtr reader = readFile(path);
    isImageData* data = output(reader);
    int dims[3];
    data->getDimensions(dims);
    EXPECT_EQ(dims[0], 16);
    EXPECT_EQ(dims[1], 16);
    EXPECT_EQ(dims[2], 1);
    EXPECT_FALSE(data->isVolume());
    const isSliceInfo* slice = data->getSlice(0);
    ASSERT_NE(slice, nullptr);
    EXPECT_EQ(slice->pixelType, IS_PIXEL_INT16);
    EXPECT_EQ(slice->modality, IS_MODALITY_CT);
    EXPECT_EQ(slice->greyCode, 0);
    EXPECT_FLOAT_EQ(slice->rescaleIntercept, -1024.0f);
    EXPECT_FLOAT_EQ(slice->windowCenter, 40.0f); // the first of two windows
    EXPECT_FLOAT_EQ(slice->windowWidth, 400.0f);
    EXPECT_FLOAT_EQ(slice->spacingX, 0.8f);
    EXPECT_TRUE(slice->hasPixelSpacing);
    EXPECT_TRUE(slice->hasPosition);
    EXPECT_TRUE(slice->pixelsLoaded);
    EXPECT_EQ(slice->patientName, "Scout^Phantom");
    EXPECT_EQ(slice->filePath, path);
    EXPECT_EQ(slice->patientPosture, IS_POSTURE_SUPINE);
    EXPECT_EQ(slice->patientDirection, IS_DIRECTION_HEAD_FIRST);
    EXPECT_EQ(slice->patientSex, 3); // "O"

    // Head first supine maps (x, y, z) to (x, z, -y).
    const float half = -(16 - 1) / 2.0f * 0.8f;
    // Slice 1 is the middle of three, so z is 0, and half is -7.5 * 0.8 = -6. The file's position
    // (-6, -6, 0) then maps to (-6, 0, 6).
    const float z = (1 - (3 - 1) / 2.0f) * 2.5f;
    expectColumns(slice->sliceToWorld, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {half, z, -half});

    // Every value is the stored value plus the intercept; slice 1's marker is -1024 + 1.
    const Decoded raw = decode(path);
    // Checked before the loop, since a failed decode has count 0 and the loop would then pass
    // without comparing anything.
    ASSERT_EQ(raw.count, 256);
    for (int i = 0; i < raw.count; ++i) {
        uint16_t stored;
        std::memcpy(&stored, raw.bytes.data() + 2 * i, 2);
        // The subtraction is done in int, so a stored value below 1024 gives a true negative
        // number to compare with.
        ASSERT_EQ(sample<int16_t>(slice, size_t(i)), int(stored) - 1024) << "value " << i;
    }
    EXPECT_EQ(sample<int16_t>(slice, 0), -1023);
}

TEST_F(isDcmReaderTest, UnsignedCtWithoutRescaleIsCopiedAsUnsigned16Bit)
{
    const std::string path = folder->path("ct-plain.dcm");
    // The test works on a copy, because the series is shared and another test expects CT0003 with
    // its intercept still in place.
    std::filesystem::copy_file(folder->path("ct/CT0003.dcm"), path);
    // Sets the Rescale Intercept to 0. With nothing left to add, the stored unsigned values can be
    // passed on as they are.
    ASSERT_TRUE(dicomtest::DicomTestFolder::modify(path, "(0028,1052)", "0"));
    ReaderPtr reader = readFile(path);
    const isSliceInfo* slice = output(reader)->getSlice(0);
    ASSERT_NE(slice, nullptr);
    EXPECT_EQ(slice->pixelType, IS_PIXEL_UINT16);
    const Decoded raw = decode(path);
    ASSERT_EQ(raw.count, 256);
    EXPECT_EQ(std::memcmp(slice->pixels, raw.bytes.data(), raw.bytes.size()), 0);
    // The first pixel marks the slice: 0, 1 and 2 in the three files. Here it appears without the
    // -1024.
    EXPECT_EQ(sample<uint16_t>(slice, 0), 2);
}

TEST_F(isDcmReaderTest, RescaledValuesSaturateInsteadOfWrapping)
{
    struct Case
    {
        const char* file;
        int32_t type;
        std::vector<int> expected;
    };
    // The sign of the intercept decides the type in these two files: negative gives signed,
    // positive unsigned. In the first, 30000 - 34000 = -4000 and 65535 - 34000 = 31535 fit, while
    // 1000 - 34000 is held at -32768. In the second, 1000 + 65000 = 66000 is held at 65535, where
    // wrapping would have given 464.
    const Case cases[] = {
        // v - 34000: everything below 32768 - 34000 would have wrapped to large positives.
        {"ct_saturate_low.dcm", IS_PIXEL_INT16,
         {-32768, -32768, -32768, -32768, -32768, -4000, 31535, -32768, -32768, -32768, -32768, -32768}},
        // v + 65000 held at 65535 instead of wrapping to small values.
        {"ct_saturate_high.dcm", IS_PIXEL_UINT16,
         {65000, 65001, 65002, 65100, 65535, 65535, 65535, 65007, 65008, 65009, 65010, 65011}},
    };
    for (const Case& c : cases) {
        ReaderPtr reader = readFile(casePath(c.file));
        const isSliceInfo* slice = output(reader)->getSlice(0);
        ASSERT_NE(slice, nullptr) << c.file;
        ASSERT_EQ(slice->pixelType, c.type) << c.file;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            // Both types are widened to int, so a single list of expected numbers serves signed
            // and unsigned pixels.
            const int value = c.type == IS_PIXEL_INT16 ? int(sample<int16_t>(slice, i)) : int(sample<uint16_t>(slice, i));
            EXPECT_EQ(value, c.expected[i]) << c.file << " value " << i;
        }
    }
}

TEST_F(isDcmReaderTest, SlopeAboveOneGivesFloatAndCtScanOptionsAreCut)
{
    ReaderPtr reader = readFile(casePath("ct_slope2.dcm"));
    const isSliceInfo* slice = output(reader)->getSlice(0);
    ASSERT_NE(slice, nullptr);
    EXPECT_EQ(slice->pixelType, IS_PIXEL_FLOAT32);
    for (size_t i = 0; i < kCaseValues.size(); ++i) {
        // The largest value, 65535 * 2 = 131070, fits neither 16-bit type, but a float holds it
        // exactly.
        EXPECT_FLOAT_EQ(sample<float>(slice, i), float(kCaseValues[i] * 2)) << i;
    }
    // The file says "HELICAL_MODE"; the slice keeps the first nine characters.
    EXPECT_EQ(slice->scanOptions, "HELICAL_M");
}

TEST_F(isDcmReaderTest, MrFromPydicomKeepsItsSignedValues)
{
    const std::string path = dicomtest::pydicomFile("MR_small.dcm");
    if (!std::filesystem::exists(path)) {
        GTEST_SKIP() << "python3-pydicom's " << path << " is missing";
    }
    ReaderPtr reader = readFile(path);
    const isSliceInfo* slice = output(reader)->getSlice(0);
    ASSERT_NE(slice, nullptr);
    EXPECT_EQ(slice->modality, IS_MODALITY_MR);
    EXPECT_EQ(slice->greyCode, 1);
    EXPECT_EQ(slice->pixelType, IS_PIXEL_INT16);
    EXPECT_FLOAT_EQ(slice->windowCenter, 600.0f);
    EXPECT_FLOAT_EQ(slice->spacingX, 0.3125f);
    // Held to the cache's 19 bytes, so a slice shows the same name whether it
    // came from this reader or from the series cache.
    EXPECT_EQ(slice->patientName, "CompressedSamples^M");
    const Decoded raw = decode(path);
    ASSERT_EQ(raw.count, 64 * 64);
    // Equal bytes show that the signed values pass through without any rescaling.
    EXPECT_EQ(std::memcmp(slice->pixels, raw.bytes.data(), raw.bytes.size()), 0);
}

// A PET slice carries what an uptake calculation needs besides its pixels: dose, half life,
// weight, units, decay correction and two times. The first file has them all, the second lacks
// them and shows the fallback values.
TEST_F(isDcmReaderTest, PetIsFloatWithDefaultWindowAndItsUptakeInputs)
{
    ReaderPtr reader = readFile(casePath("pet.dcm"));
    isImageData* data = output(reader);
    const isSliceInfo* slice = data->getSlice(0);
    ASSERT_NE(slice, nullptr);
    EXPECT_EQ(slice->modality, IS_MODALITY_PT);
    EXPECT_EQ(slice->pixelType, IS_PIXEL_FLOAT32);
    for (size_t i = 0; i < kCaseValues.size(); ++i) {
        // The slope of 0.5 gives halves, such as 1 * 0.5 + 3 = 3.5, which an integer type would
        // lose.
        EXPECT_FLOAT_EQ(sample<float>(slice, i), float(kCaseValues[i] * 0.5 + 3)) << i;
    }
    float width = 0, centre = 0;
    data->getDefaultWindow(width, centre);
    // The file has no window of its own, so the output supplies this default for PET.
    EXPECT_FLOAT_EQ(width, 20000.0f);
    EXPECT_FLOAT_EQ(centre, 10000.0f);
    EXPECT_FLOAT_EQ(slice->spacingX, 0.5f); // Pixel Spacing 0.7 \ 0.5: rows first
    EXPECT_FLOAT_EQ(slice->spacingY, 0.7f);
    EXPECT_EQ(slice->patientSex, 2);
    EXPECT_FLOAT_EQ(slice->patientWeight, 61.5f);
    EXPECT_FLOAT_EQ(slice->patientSize, 1.68f);
    // Units and decay correction are stored as codes: BQML gives 1 and START gives 2. The second
    // file below has neither element and gets 3 and 4.
    EXPECT_EQ(slice->petUnits, 1);
    EXPECT_EQ(slice->decayCorrection, 2);
    EXPECT_FLOAT_EQ(slice->decayFactor, 1.25f);
    EXPECT_FLOAT_EQ(slice->totalDose, 3.7e8f);
    EXPECT_FLOAT_EQ(slice->halfLife, 6586.2f);
    // Comes from the private element (7053,1000), which the script writes along with its private
    // creator (7053,0010).
    EXPECT_FLOAT_EQ(slice->suvScaleFactor, 1.5f);
    EXPECT_EQ(slice->triggerValue, 250);
    EXPECT_TRUE(slice->hasPetTiming);
    // The file also has a Series Date in 1999, so the year 2023 shows that the acquisition date is
    // used. The fraction in "070809.123" is dropped.
    const isDateTime& a = slice->acquisitionTime;
    EXPECT_EQ((std::vector<int>{a.year, a.month, a.day, a.hour, a.minute, a.second}),
              (std::vector<int>{2023, 5, 6, 7, 8, 9}));
    // The file gives only a time of day for the injection, "063001". The date is taken from the
    // acquisition.
    const isDateTime& j = slice->injectionTime;
    EXPECT_EQ((std::vector<int>{j.year, j.month, j.day, j.hour, j.minute, j.second}),
              (std::vector<int>{2023, 5, 6, 6, 30, 1}));
    // Feet first supine maps (x, y, z) to (-x, -z, -y).
    EXPECT_EQ(slice->patientDirection, IS_DIRECTION_FEET_FIRST);
    // The position (10, 20, 30) becomes (-10, -30, -20). The third column is the cross product of
    // the first two, here (0, -1, 0).
    expectColumns(slice->sliceToWorld, {-1, 0, 0}, {0, 0, -1}, {0, -1, 0}, {-10, -30, -20});

    ReaderPtr plain = readFile(casePath("pet_no_timing.dcm"));
    const isSliceInfo* untimed = output(plain)->getSlice(0);
    ASSERT_NE(untimed, nullptr);
    // The date still holds a fixed year, 1900, so the flag is what tells a real time from a
    // filler. Code using these times has to look at the flag first.
    EXPECT_FALSE(untimed->hasPetTiming);
    EXPECT_EQ(untimed->acquisitionTime.year, 1900);
    EXPECT_EQ(untimed->petUnits, 3);
    EXPECT_EQ(untimed->decayCorrection, 4);
    EXPECT_FLOAT_EQ(untimed->totalDose, 0.0f);
}

TEST_F(isDcmReaderTest, Monochrome1IsMarkedInverted)
{
    const std::string dir = folder->path("reader-cases");
    // Unlike the other cases, this file comes from a script in the source tree, run here because
    // no other test needs it.
    ASSERT_TRUE(dicomtest::run("/usr/bin/python3 " +
                               dicomtest::quote(testing_support::sourceDir() + "/tools/make_reader_cases.py") + " " +
                               dicomtest::quote(dir)));
    const std::string path = dir + "/mono1.dcm";
    ReaderPtr reader = readFile(path);
    isImageData* data = output(reader);
    const isSliceInfo* slice = data->getSlice(0);
    ASSERT_NE(slice, nullptr);
    EXPECT_EQ(slice->greyCode, 2);
    EXPECT_TRUE(data->isMonochrome1());
    const Decoded raw = decode(path);
    ASSERT_GT(raw.count, 0);
    // The pixels stay as stored. MONOCHROME1 is only marked, by grey code 2, and turning black and
    // white round is left to whoever displays the slice.
    EXPECT_EQ(std::memcmp(slice->pixels, raw.bytes.data(), raw.bytes.size()), 0);
}

// 8-bit colour as decoded; 16-bit colour as DCMTK renders it, 8-bit RGB of
// the top eight stored bits, where the reader used to drop the file.
TEST_F(isDcmReaderTest, RgbIsCopiedThreeBytesAPixelAlsoFromSixteenBitColour)
{
    const struct
    {
        const char* name;
        int side;
    } cases[] = {{"SC_rgb_small_odd.dcm", 3}, {"SC_rgb_rle_16bit.dcm", 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dicomtest::pydicomFile(c.name);
        if (!std::filesystem::exists(path)) {
            // A skip leaves the whole test, not just this round, so the single-pixel checks after
            // the loop run only when both files exist.
            GTEST_SKIP() << "python3-pydicom's " << path << " is missing";
        }
        ReaderPtr reader = readFile(path);
        const isSliceInfo* slice = output(reader)->getSlice(0);
        ASSERT_NE(slice, nullptr);
        EXPECT_EQ(slice->pixelType, IS_PIXEL_RGB24);
        ASSERT_EQ(slice->width, c.side);
        ASSERT_EQ(slice->height, c.side);
        const Decoded raw = decode(path);
        ASSERT_EQ(raw.type, dcmSDK::dcmReader::PIXEL_RGB24);
        // The sizes are compared first, because memcmp below reads as many bytes as the decoded
        // side has.
        ASSERT_EQ(raw.bytes.size(), size_t(c.side) * c.side * 3);
        EXPECT_EQ(std::memcmp(slice->pixels, raw.bytes.data(), raw.bytes.size()), 0);
    }
    // pydicom reads (65535, 0, 0) at row 0, column 0 and (32896, 32896, 65535)
    // at row 50, column 50 of the 16-bit file.
    ReaderPtr reader = readFile(dicomtest::pydicomFile("SC_rgb_rle_16bit.dcm"));
    const isSliceInfo* slice = output(reader)->getSlice(0);
    const auto rgbAt = [slice](int row, int column) {
        // Three bytes a pixel and 100 pixels a row: row 50, column 50 starts at byte 3 * 5050 =
        // 15150.
        const unsigned char* p = slice->pixels + 3 * (size_t(row) * 100 + size_t(column));
        return std::vector<int>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(rgbAt(0, 0), (std::vector<int>{255, 0, 0}));
    // 32896 is 0x8080, whose top eight bits are 0x80, or 128. 65535 becomes 255 in the same way.
    EXPECT_EQ(rgbAt(50, 50), (std::vector<int>{128, 128, 255}));
}

// In this file Window Center has no value, and Window Width starts with a separator, so its first
// value is blank although 40 follows. Neither counts, and the slice falls back to width 255 and
// centre 128.
TEST_F(isDcmReaderTest, EmptyWindowCountsAsNoWindow)
{
    ReaderPtr reader = readFile(casePath("ct_empty_window.dcm"));
    const isSliceInfo* slice = output(reader)->getSlice(0);
    ASSERT_NE(slice, nullptr);
    EXPECT_FLOAT_EQ(slice->windowWidth, 255.0f);
    EXPECT_FLOAT_EQ(slice->windowCenter, 128.0f);
}

TEST_F(isDcmReaderTest, PatientPositionAndValueCountsDecideWhetherTheSliceHasAPlace)
{
    struct Case
    {
        const char* file;
        int32_t posture;
        int32_t direction;
        bool hasPosition;
    };
    // A CT without a patient position still has a place, with its direction unknown, while a file
    // of modality OT has none. A position code that is not known, a position with four values, one
    // that is not a number and an orientation of all zeros each take the place away as well.
    const Case cases[] = {
        {"ct_no_position.dcm", 0, IS_DIRECTION_UNKNOWN, true},
        {"ot_no_position.dcm", 0, IS_DIRECTION_HEAD_FIRST, false},
        {"ct_unknown_position.dcm", 0, IS_DIRECTION_UNKNOWN, false},
        {"mr_four_values.dcm", IS_POSTURE_PRONE, IS_DIRECTION_HEAD_FIRST, false},
        {"ct_nan_position.dcm", 0, IS_DIRECTION_HEAD_FIRST, false},
        {"ct_flat_orientation.dcm", 0, IS_DIRECTION_HEAD_FIRST, false},
    };
    for (const Case& c : cases) {
        ReaderPtr reader = readFile(casePath(c.file));
        const isSliceInfo* slice = output(reader)->getSlice(0);
        ASSERT_NE(slice, nullptr) << c.file;
        EXPECT_EQ(slice->patientPosture, c.posture) << c.file;
        EXPECT_EQ(slice->patientDirection, c.direction) << c.file;
        EXPECT_EQ(slice->hasPosition, c.hasPosition) << c.file;
    }
    // Four position values leave the position at zero; head first prone
    // maps (x, y, z) to (-x, z, y): a sagittal row (0, 1, 0) becomes (0, 0, 1).
    ReaderPtr reader = readFile(casePath("mr_four_values.dcm"));
    // The column direction (0, 0, -1) becomes (0, -1, 0) under the same mapping, and the normal is
    // their cross product, (1, 0, 0).
    expectColumns(output(reader)->getSlice(0)->sliceToWorld, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}, {0, 0, 0});

    // A position that is not a number stays at zero, and an orientation that
    // spans no plane is replaced by the default one, so the matrix keeps an
    // inverse. Head first supine: row (1, 0, 0), column (0, 0, -1).
    ReaderPtr notANumber = readFile(casePath("ct_nan_position.dcm"));
    expectColumns(output(notANumber)->getSlice(0)->sliceToWorld, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {0, 0, 0});
    ReaderPtr flat = readFile(casePath("ct_flat_orientation.dcm"));
    // Only the orientation is replaced. The position (1, 2, 3) is usable and is still mapped, to
    // (1, 3, -2).
    expectColumns(output(flat)->getSlice(0)->sliceToWorld, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {1, 3, -2});

    // The library trims the padding blank, so "HFS " is HFS.
    ReaderPtr padded = readFile(casePath("ct_padded_position.dcm"));
    EXPECT_EQ(output(padded)->getSlice(0)->patientDirection, IS_DIRECTION_HEAD_FIRST);
    EXPECT_TRUE(output(padded)->getSlice(0)->hasPosition);
}

TEST_F(isDcmReaderTest, UnusableSpacingFallsBackToOneMillimetre)
{
    ReaderPtr reader = readFile(casePath("ct_zero_spacing.dcm"));
    const isSliceInfo* slice = output(reader)->getSlice(0);
    ASSERT_NE(slice, nullptr);
    // Only the first of the two values, 0 and 0.5, is unusable, yet both directions fall back to
    // 1. Keeping the good one would give a pixel shape that the file never stated.
    EXPECT_FLOAT_EQ(slice->spacingX, 1.0f);
    EXPECT_FLOAT_EQ(slice->spacingY, 1.0f);
    // A spacing of 1 could also be a real one. This flag is what tells the fallback apart, and it
    // is false too when the element is absent, as in the second file.
    EXPECT_FALSE(slice->hasPixelSpacing);
    ReaderPtr none = readFile(casePath("ct_no_position.dcm"));
    EXPECT_FALSE(output(none)->getSlice(0)->hasPixelSpacing);
}

TEST_F(isDcmReaderTest, FilesThatCannotBeShownLeaveTheOutputEmpty)
{
    // The cases are an image without Rows, a path with no file, a file cut short, a treatment plan
    // without an image and a directory of files.
    const std::vector<std::string> files = {
        casePath("ct_no_rows.dcm"),
        folder->path("missing.dcm"),
        dicomtest::pydicomFile("MR_truncated.dcm"),
        dicomtest::pydicomFile("rtplan.dcm"),
        dicomtest::pydicomFile("dicomdirtests/DICOMDIR"),
    };
    for (const std::string& file : files) {
        ReaderPtr reader = readFile(file);
        int dims[3];
        output(reader)->getDimensions(dims);
        // Failure is reported through the output alone: no slices in the third dimension and a
        // null pointer for the first slice.
        EXPECT_EQ(dims[2], 0) << file;
        EXPECT_EQ(output(reader)->getSlice(0), nullptr) << file;
    }
}

TEST_F(isDcmReaderTest, ANewFileNameReplacesTheSlice)
{
    ReaderPtr reader = readFile(folder->path("ct/CT0001.dcm"));
    EXPECT_EQ(sample<int16_t>(output(reader)->getSlice(0), 0), -1024);
    // The same reader is used again. The slice count must stay 1, so the new slice replaces the
    // old one instead of joining it, and the first pixel changes from 0 - 1024 to 2 - 1024.
    reader->setFileName(folder->path("ct/CT0003.dcm"));
    reader->update();
    int dims[3];
    output(reader)->getDimensions(dims);
    EXPECT_EQ(dims[2], 1);
    EXPECT_EQ(sample<int16_t>(output(reader)->getSlice(0), 0), -1022);
    EXPECT_TRUE(reader->isReader());
}

// Tests the mapping from patient to world axes for every listed pair of direction and posture.
// Each mapping reorders the three axes and flips some signs, and is applied alike to row, column
// and position.
TEST(isDcmFileInfoTest, EachPostureAndDirectionHasItsSignedPermutation)
{
    // The nine numbers all differ, so a swapped axis or a vector used in place of another cannot
    // go unnoticed.
    const double row[3] = {1, 2, 3};
    const double column[3] = {4, 5, 6};
    const double position[3] = {7, 8, 9};
    struct Case
    {
        int direction;
        int posture;
        // For each world axis, axis names the patient axis it is taken from, and sign the factor.
        int axis[3];
        float sign[3];
    };
    // The first entry reads: x from x, y from z, z from minus y, so row (1, 2, 3) becomes (1, 3,
    // -2). Direction 2 gives the same mapping as direction 0 with posture 0, for both postures
    // listed.
    const Case cases[] = {
        {0, 0, {0, 2, 1}, {1, 1, -1}},   {0, 1, {0, 2, 1}, {-1, 1, 1}},  {0, 2, {1, 2, 0}, {1, 1, 1}},
        {0, 3, {1, 2, 0}, {-1, 1, -1}},  {1, 0, {0, 2, 1}, {-1, -1, -1}}, {1, 1, {0, 2, 1}, {1, -1, 1}},
        {1, 2, {1, 2, 0}, {-1, -1, 1}},  {1, 3, {1, 2, 0}, {1, -1, -1}}, {2, 0, {0, 2, 1}, {1, 1, -1}},
        {2, 3, {0, 2, 1}, {1, 1, -1}},
    };
    for (const Case& c : cases) {
        // The function takes posture before direction, the reverse of their order in Case. Both
        // are integers, so the compiler would not notice a swap.
        const cocos2d::Mat4 m = isDcmFileInfo::makeSliceToWorld(row, column, position, c.posture, c.direction);
        cocos2d::Vec3 r, k, p;
        float* mapped[3] = {&r.x, &r.y, &r.z};
        float* mappedColumn[3] = {&k.x, &k.y, &k.z};
        float* mappedPosition[3] = {&p.x, &p.y, &p.z};
        for (int i = 0; i < 3; ++i) {
            *mapped[i] = c.sign[i] * float(row[c.axis[i]]);
            *mappedColumn[i] = c.sign[i] * float(column[c.axis[i]]);
            *mappedPosition[i] = c.sign[i] * float(position[c.axis[i]]);
        }
        cocos2d::Vec3 n;
        // The normal is computed from the mapped row and column and is not scaled to length 1,
        // because the matrix is expected to hold the plain cross product. For the first entry that
        // is (-3, -3, -6).
        cocos2d::Vec3::cross(r, k, &n);
        SCOPED_TRACE("direction " + std::to_string(c.direction) + " posture " + std::to_string(c.posture));
        expectColumns(m, r, k, n, p);
    }
}

TEST(isDcmFileInfoTest, ValueAndDateTimeParsers)
{
    double values[3] = {0, 0, 0};
    // The doubled backslash in the source is a single one in the text, the separator between DICOM
    // values.
    EXPECT_EQ(isDcmFileInfo::parseValues("1.5\\-2\\3e1", values, 3), 3);
    EXPECT_EQ((std::vector<double>(values, values + 3)), (std::vector<double>{1.5, -2, 30}));
    double two[2] = {0, 0};
    // The result is the number of values in the text, 4, although only the two that fit are
    // stored. A caller can therefore tell that there were too many, which matters for a position
    // with four values.
    EXPECT_EQ(isDcmFileInfo::parseValues("4\\5\\6\\7", two, 2), 4);
    EXPECT_EQ((std::vector<double>(two, two + 2)), (std::vector<double>{4, 5}));
    EXPECT_EQ(isDcmFileInfo::parseValues("9", two, 2), 1);

    // The date call and the time call each fill their own three fields and leave the others alone,
    // so two separate elements add up to one point in time.
    isDateTime t{0, 0, 0, 0, 0, 0};
    isDcmFileInfo::parseDateTime("20240102", isDcmFileInfo::DateTimeMode::DATE, t);
    isDcmFileInfo::parseDateTime("101530.25", isDcmFileInfo::DateTimeMode::TIME, t);
    EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second}),
              (std::vector<int>{2024, 1, 2, 10, 15, 30}));
    // The fraction and the "+0100" offset are ignored: the clock time stays as written and is not
    // converted to another zone.
    isDcmFileInfo::parseDateTime("19991231235958.1+0100", isDcmFileInfo::DateTimeMode::DATE_TIME, t);
    EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second}),
              (std::vector<int>{1999, 12, 31, 23, 59, 58}));
    EXPECT_EQ(isDcmFileInfo::modalityCode("DX"), IS_MODALITY_DR);
    // The code must match exactly. A trailing blank is not removed here, so the text has to arrive
    // trimmed.
    EXPECT_EQ(isDcmFileInfo::modalityCode("CT "), IS_MODALITY_OTHER);
}

// An enhanced CT keeps rescale, window, spacing and orientation in its
// functional groups (tools/make_enhanced_ct.py): the Hounsfield values of a
// marked pixel come out right when they are shared or equal in every frame,
// and stored values are never rescaled with one frame's values for all.
TEST_F(isDcmReaderTest, EnhancedCtTakesItsValuesFromTheFunctionalGroups)
{
    // "shared" stores the values once for all frames, "perframe" repeats equal values in each, and
    // in "disagree" no single rescale holds for every frame.
    const struct
    {
        const char* groups;
        bool rescaled;
    } cases[] = {{"shared", true}, {"perframe", true}, {"disagree", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.groups);
        const std::string path = folder->path(std::string("enhanced-") + c.groups + ".dcm");
        // The last two arguments ask for 3 frames of 8 x 8 pixels.
        ASSERT_TRUE(dicomtest::run("/usr/bin/python3 " + testing_support::sourceDir() + "/tools/make_enhanced_ct.py " +
                                   path + " " + c.groups + " 3 8"));
        ReaderPtr reader = readFile(path);
        const isSliceInfo* slice = output(reader)->getSlice(0);
        ASSERT_NE(slice, nullptr);
        ASSERT_EQ(slice->frameCount, 3);
        // All frames lie one after another in a single slice's pixels, 64 to a frame, so this is
        // index 64 + 16 + 3 = 83. The expected value is 1525 - 1024 = 501.
        const size_t marked = 1 * 64 + 2 * 8 + 3; // frame 1, row 2, column 3: HU 501, stored 1525
        const size_t plain = 2 * 64;              // frame 2, row 0, column 0: HU -980, stored 44
        if (c.rescaled) {
            EXPECT_EQ(slice->pixelType, IS_PIXEL_INT16);
            EXPECT_FLOAT_EQ(slice->rescaleIntercept, -1024.0f);
            EXPECT_EQ(sample<int16_t>(slice, marked), 501);
            EXPECT_EQ(sample<int16_t>(slice, plain), -980);
            EXPECT_FLOAT_EQ(slice->windowCenter, 40.0f);
            EXPECT_FLOAT_EQ(slice->windowWidth, 400.0f);
            // Spacing is read rows first: 0.5 is the distance between rows and 0.6 between
            // columns.
            EXPECT_FLOAT_EQ(slice->spacingY, 0.5f);
            EXPECT_FLOAT_EQ(slice->spacingX, 0.6f);
            EXPECT_TRUE(slice->hasPixelSpacing);
        } else {
            // Without a common rescale the stored numbers are passed on as unsigned, and the
            // intercept reads 0, so the slice describes its pixels correctly.
            EXPECT_EQ(slice->pixelType, IS_PIXEL_UINT16);
            EXPECT_FLOAT_EQ(slice->rescaleIntercept, 0.0f);
            EXPECT_EQ(sample<uint16_t>(slice, marked), 1525);
            EXPECT_EQ(sample<uint16_t>(slice, plain), 44);
        }
    }
}
